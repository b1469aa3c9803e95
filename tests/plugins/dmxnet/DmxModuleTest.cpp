// DmxNet as the host loads it, against a receiver socket on the loopback interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "DmxPackets.h"
#include "plugins/support/ChannelBits.h"
#include "plugins/support/LoadedModule.h"
#include "plugins/support/ModuleConfigDir.h"
#include "plugins/support/UdpReceiver.h"

namespace dmxnet {
namespace {

using kit::testing::StateOf;
using velkon::testing_support::TLoadedModule;
using velkon::testing_support::TModuleConfigDir;
using velkon::testing_support::TUdpReceiver;
using Packet = std::vector<uint8_t>;

constexpr const char* kCid = "00112233-4455-6677-8899-aabbccddeeff";

struct DmxModule : ::testing::Test {
  TModuleConfigDir dir;
  void Configure(const std::string& lines) {
    dir.Write("dmxnet.ini", "[Settings]\nCID=" + std::string(kCid) + "\n" + lines);
  }
};

// What the packets carried, with repeats of the same universe (keep-alive) folded: the slots of
// each run, and how many packets each run had.
struct TRuns {
  std::vector<TSlots> Slots;
  std::vector<int> Lengths;
};

TRuns Fold(const std::vector<TSlots>& universes) {
  TRuns runs;
  for (const TSlots& u : universes) {
    if (!runs.Slots.empty() && runs.Slots.back() == u) {
      ++runs.Lengths.back();
    } else {
      runs.Slots.push_back(u);
      runs.Lengths.push_back(1);
    }
  }
  return runs;
}

TSacnSource Source(uint16_t universe, const std::string& name, uint8_t priority) {
  TSacnSource source;
  ParseCid(kCid, source.Cid);
  source.Name = name;
  source.Priority = priority;
  source.Universe = universe;
  return source;
}

// Checks every sACN packet against the layout with the expected sequence number (counting from
// 0), and gives the universes of those not terminated; terminated counts the others, which must
// all come at the end.
std::vector<TSlots> CheckSacn(const std::vector<Packet>& packets, const TSacnSource& source,
                              int& terminated) {
  std::vector<TSlots> universes;
  terminated = 0;
  for (size_t i = 0; i < packets.size(); ++i) {
    const Packet& p = packets[i];
    EXPECT_EQ(p.size(), kSacnPacketSize) << "packet " << i;
    if (p.size() != kSacnPacketSize) continue;
    TSlots slots;
    std::copy(p.begin() + 126, p.end(), slots.begin());
    const bool end = p[112] == 0x40;
    EXPECT_EQ(p, SacnDataPacket(source, static_cast<uint8_t>(i), end, slots)) << "packet " << i;
    if (end)
      ++terminated;
    else
      EXPECT_EQ(terminated, 0) << "data after a terminated packet, at " << i;
    if (!end) universes.push_back(slots);
  }
  return universes;
}

TEST_F(DmxModule, SacnUnicastCarriesEveryStateKeepsAliveAndTerminatesOnUnload) {
  TUdpReceiver receiver;
  ASSERT_TRUE(receiver.Bound());
  Configure("Target=127.0.0.1\nPort=" + std::to_string(receiver.Port()) +
            "\nChannels=4\nStartSlot=10\nOnValue=200\nOffValue=5\nUniverse=7\n"
            "SourceName=bench\nPriority=150\nSafeOn=4\n");
  TLoadedModule module(DMXNET_MODULE);
  ASSERT_TRUE(module.Loaded());
  EXPECT_EQ(module.Count(), 4);
  EXPECT_EQ(module.Control("1000"), crOk);
  receiver.ReceiveCount(1);
  EXPECT_EQ(module.Control("0110"), crOk);
  receiver.ReceiveCount(2);
  receiver.ReceiveCount(3);  // nothing changes: the same universe again within about a second
  module.Unload();
  const auto packets = receiver.ReceiveCount(3 + 3 + 3, std::chrono::seconds(3));

  int terminated = 0;
  const TRuns runs = Fold(CheckSacn(packets, Source(7, "bench", 150), terminated));
  const auto slots = [](const std::string& bits) { return SlotsFor(StateOf(bits), 10, 200, 5); };
  ASSERT_EQ(runs.Slots, (std::vector<TSlots>{slots("1000"), slots("0110"), slots("0001")}));
  EXPECT_GE(runs.Lengths[1], 2) << "no keep-alive";
  EXPECT_EQ(runs.Lengths[2], 3) << "the safe state, three times";
  EXPECT_EQ(terminated, 3);
}

TEST_F(DmxModule, ArtNetUnicastCarriesEveryStateToThePortAddress) {
  TUdpReceiver receiver;
  Configure("Protocol=artnet\nTarget=127.0.0.1\nPort=" + std::to_string(receiver.Port()) +
            "\nChannels=512\nUniverse=" + std::to_string((3 << 8) | (2 << 4) | 1) + "\n");
  TLoadedModule module(DMXNET_MODULE);
  ASSERT_TRUE(module.Loaded());
  ASSERT_EQ(module.Count(), 512);
  std::string first(512, '0'), second(512, '0');
  first[0] = first[511] = '1';
  second[255] = '1';
  module.Control(first);
  receiver.ReceiveCount(1);
  module.Control(second);
  receiver.ReceiveCount(2);
  module.Unload();
  // Done once the last three packets carry the safe state (all off).
  const auto packets = receiver.ReceiveUntil([](const std::vector<Packet>& all) {
    if (all.size() < 5) return false;
    for (size_t i = all.size() - 3; i < all.size(); ++i)
      if (all[i].size() != kArtDmxPacketSize ||
          std::any_of(all[i].begin() + 18, all[i].end(), [](uint8_t b) { return b != 0; }))
        return false;
    return true;
  });
  std::vector<TSlots> universes;
  for (size_t i = 0; i < packets.size(); ++i) {
    const Packet& p = packets[i];
    ASSERT_EQ(p.size(), kArtDmxPacketSize);
    TSlots slots;
    std::copy(p.begin() + 18, p.end(), slots.begin());
    EXPECT_EQ(p, ArtDmxPacket((3 << 8) | (2 << 4) | 1, static_cast<uint8_t>(i + 1), slots))
        << "packet " << i;
    universes.push_back(slots);
  }
  const TRuns runs = Fold(universes);
  ASSERT_EQ(runs.Slots, (std::vector<TSlots>{SlotsFor(StateOf(first), 1, 255, 0),
                                             SlotsFor(StateOf(second), 1, 255, 0), TSlots{}}));
  EXPECT_EQ(runs.Lengths.back(), 3);
}

// Whether this machine delivers multicast over the loopback interface at all.
bool LoopbackMulticastWorks(TUdpReceiver& receiver, const std::string& group) {
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  in_addr local{};
  ::inet_pton(AF_INET, "127.0.0.1", &local);
  ::setsockopt(s, IPPROTO_IP, IP_MULTICAST_IF, &local, sizeof local);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(receiver.Port());
  ::inet_pton(AF_INET, group.c_str(), &to.sin_addr);
  const char probe[] = "probe";
  ::sendto(s, probe, sizeof probe, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  ::close(s);
  return !receiver.ReceiveCount(1, std::chrono::seconds(2)).empty();
}

TEST_F(DmxModule, SacnMulticastReachesTheUniversesGroup) {
  const uint16_t universe = 0x0A0B;
  const std::string group = SacnMulticastAddress(universe);
  TUdpReceiver receiver(group);
  if (!receiver.Bound() || !receiver.Join(group, "127.0.0.1") ||
      !LoopbackMulticastWorks(receiver, group))
    GTEST_SKIP() << "multicast over the loopback interface is not available here";

  Configure("Interface=127.0.0.1\nPort=" + std::to_string(receiver.Port()) +
            "\nChannels=2\nUniverse=" + std::to_string(universe) + "\n");
  TLoadedModule module(DMXNET_MODULE);
  ASSERT_TRUE(module.Loaded());
  module.Count();
  module.Control("11");
  receiver.ReceiveCount(2);  // the probe and the first packet
  module.Unload();
  auto packets = receiver.ReceiveCount(2 + 3 + 3, std::chrono::seconds(3));
  packets.erase(packets.begin());  // the probe
  int terminated = 0;
  const TRuns runs = Fold(CheckSacn(packets, Source(universe, "Velkon", 100), terminated));
  ASSERT_EQ(runs.Slots, (std::vector<TSlots>{SlotsFor(StateOf("11"), 1, 255, 0), TSlots{}}));
  EXPECT_EQ(terminated, 3);
}

TEST_F(DmxModule, AnInterfaceThatIsNotThereIsReportedAndControlStillReturns) {
  Configure("Target=127.0.0.1\nInterface=192.0.2.1\n");
  TLoadedModule module(DMXNET_MODULE);
  ASSERT_TRUE(module.Loaded());
  module.Count();
  int32_t result = crOk;
  for (int i = 0; i < 5000 && (result = module.Control("10000000")) != crIoError; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(result, crIoError);
  const std::string info = module.Info();
  EXPECT_NE(info.find("\r\nНет связи: адрес 192.0.2.1 недоступен: "), std::string::npos) << info;
  EXPECT_NE(info.find("\r\nНастройки: " + dir.Dir() + "dmxnet.ini"), std::string::npos) << info;
}

}  // namespace
}  // namespace dmxnet
