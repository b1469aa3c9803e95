// DmxNet as the host loads it, against a receiver socket on the loopback interface.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <thread>

#include "DmxPackets.h"
#include "plugins/support/ChannelBits.h"
#include "plugins/support/LoadedModule.h"
#include "plugins/support/ModuleConfigDir.h"
#include "plugins/support/UdpReceiver.h"

namespace dmxnet {
namespace {

using kit::testing::StateOf;
using velkon::testing_support::TempDir;
using velkon::testing_support::TLoadedModule;
using velkon::testing_support::TModuleConfigDir;
using velkon::testing_support::TUdpReceiver;
using Packet = std::vector<uint8_t>;
using std::chrono::milliseconds;

constexpr const char* kCid = "00112233-4455-6677-8899-aabbccddeeff";

struct DmxModule : ::testing::Test {
  TModuleConfigDir dir;
  // The locks of sources in a folder of the test's own: runs of these tests side by side (other
  // work trees, other users) must not find each other's sources in use.
  TempDir runtime;
  DmxModule() { ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1); }
  ~DmxModule() override { ::unsetenv("XDG_RUNTIME_DIR"); }
  void Configure(const std::string& lines) {
    dir.Write("dmxnet.ini", "[Settings]\nCID=" + std::string(kCid) + "\n" + lines);
  }
};

// The settings lines of each protocol, for the cases both must pass.
struct TProtocolCase {
  const char* Name;
  std::string Lines;
};
const TProtocolCase kProtocols[] = {{"sacn", "Protocol=sacn\n"}, {"artnet", "Protocol=artnet\n"}};

// A data packet of either protocol as a receiver reads it.
struct TSeen {
  TSlots Slots{};
  bool Terminated = false;  // sACN's Stream_Terminated
};

TSeen Decode(const Packet& p) {
  TSeen seen;
  if (p.size() == kSacnPacketSize) {
    std::copy(p.begin() + 126, p.end(), seen.Slots.begin());
    seen.Terminated = (p[112] & 0x40) != 0;
  } else {
    EXPECT_EQ(p.size(), kArtDmxPacketSize);
    if (p.size() == kArtDmxPacketSize) std::copy(p.begin() + 18, p.end(), seen.Slots.begin());
  }
  return seen;
}

// How many of the packets carry these slots and are no terminated ones.
size_t Carrying(const std::vector<Packet>& packets, const TSlots& slots) {
  size_t count = 0;
  for (const Packet& p : packets) {
    const TSeen seen = Decode(p);
    if (!seen.Terminated && seen.Slots == slots) ++count;
  }
  return count;
}

double Ms(std::chrono::nanoseconds gap) {
  return std::chrono::duration<double, std::milli>(gap).count();
}

// The states of a burst: state i has channel c on when bit c of i is set, so the slots tell which
// state a packet carried.
constexpr int kBurstChannels = 10;
std::string BurstBits(int i) {
  std::string bits;
  for (int c = 0; c < kBurstChannels; ++c) bits += (i >> c) & 1 ? '1' : '0';
  return bits;
}
int BurstIndex(const TSlots& slots) {
  int index = 0;
  for (int c = 0; c < kBurstChannels; ++c)
    if (slots[static_cast<size_t>(c)] == 255) index |= 1 << c;
  return index;
}

// States 1 to count handed to the module one a millisecond, as a run of steps of no length does.
void Burst(TLoadedModule& module, int count) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 1; i <= count; ++i) {
    std::this_thread::sleep_until(start + milliseconds(i - 1));
    module.Control(BurstBits(i));
  }
}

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
  receiver.ReceiveCount(3);  // nothing changes: the same universe again
  module.Unload();
  // Done once the last three packets are the terminated ones.
  const auto packets = receiver.ReceiveUntil([](const std::vector<Packet>& all) {
    return all.size() >= 6 && std::all_of(all.end() - 3, all.end(), [](const Packet& p) {
             return p.size() == kSacnPacketSize && p[112] == 0x40;
           });
  });

  int terminated = 0;
  const TRuns runs = Fold(CheckSacn(packets, Source(7, "bench", 150), terminated));
  const auto slots = [](const std::string& bits) { return SlotsFor(StateOf(bits), 10, 200, 5); };
  ASSERT_EQ(runs.Slots, (std::vector<TSlots>{slots("1000"), slots("0110"), slots("0001")}));
  EXPECT_GE(runs.Lengths[1], 2) << "sent once only";
  EXPECT_EQ(runs.Lengths[2], 3) << "the safe state, three times";
  EXPECT_EQ(terminated, 3);
}

// The host closes the module before it unloads it: the safe state and the terminated packets
// are out, and the module's thread is gone, when the close returns, with the module still
// loaded; nothing is left to be done while it is unloaded.
TEST_F(DmxModule, TheHostsCloseEndsTheOutputWithTheSafeStateBeforeTheUnload) {
  const auto threads = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                         std::filesystem::directory_iterator());
  };
  TUdpReceiver receiver;
  ASSERT_TRUE(receiver.Bound());
  Configure("Target=127.0.0.1\nPort=" + std::to_string(receiver.Port()) +
            "\nChannels=4\nStartSlot=10\nOnValue=200\nOffValue=5\nUniverse=7\n"
            "SourceName=bench\nPriority=150\nSafeOn=4\n");
  TLoadedModule module(DMXNET_MODULE);
  ASSERT_TRUE(module.Loaded());
  const auto before = threads();
  ASSERT_TRUE(module.Open());
  EXPECT_EQ(module.Count(), 4);
  EXPECT_EQ(module.Control("1000"), crOk);
  receiver.ReceiveCount(1);
  EXPECT_EQ(threads(), before + 1);
  ASSERT_TRUE(module.Close());
  EXPECT_EQ(threads(), before);
  const auto packets = receiver.ReceiveUntil(
      [](const std::vector<Packet>& all) {
        return all.size() >= 6 && std::all_of(all.end() - 3, all.end(), [](const Packet& p) {
                 return p.size() == kSacnPacketSize && p[112] == 0x40;
               });
      },
      std::chrono::milliseconds(500));
  module.Unload();

  int terminated = 0;
  const TRuns runs = Fold(CheckSacn(packets, Source(7, "bench", 150), terminated));
  const auto slots = [](const std::string& bits) { return SlotsFor(StateOf(bits), 10, 200, 5); };
  ASSERT_EQ(runs.Slots, (std::vector<TSlots>{slots("1000"), slots("0001")}));
  EXPECT_EQ(runs.Lengths[1], 3) << "the safe state, three times";
  EXPECT_EQ(terminated, 3);
  EXPECT_EQ(receiver.ReceiveCount(packets.size() + 1, std::chrono::milliseconds(300)).size(),
            packets.size())
      << "nothing after the close";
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

TEST_F(DmxModule, AChangeGoesOutThreeTimesAtOnceThenAKeepAliveEvery850Ms) {
  for (const TProtocolCase& protocol : kProtocols) {
    SCOPED_TRACE(protocol.Name);
    TUdpReceiver receiver;
    Configure(protocol.Lines + "Target=127.0.0.1\nPort=" + std::to_string(receiver.Port()) +
              "\nChannels=4\n");
    TLoadedModule module(DMXNET_MODULE);
    ASSERT_TRUE(module.Loaded());
    module.Count();
    module.Control("1000");
    receiver.ReceiveCount(3 + 2, std::chrono::seconds(4));  // three copies, two keep-alives
    module.Control("0110");
    const auto packets = receiver.ReceiveUntil(
        [](const auto& all) { return Carrying(all, SlotsFor(StateOf("0110"), 1, 255, 0)) >= 3; },
        std::chrono::seconds(3));
    const auto& at = receiver.Arrivals();

    std::vector<std::string> seen;
    for (const Packet& p : packets) seen.push_back(BurstBits(BurstIndex(Decode(p).Slots)));
    const std::string a = "1000000000", b = "0110000000";
    ASSERT_EQ(seen, (std::vector<std::string>{a, a, a, a, a, b, b, b}));
    // Copies follow at the rate cap (23 ms by default); keep-alives about every 850 ms, never
    // as late as the second after which a receiver may start to worry.
    EXPECT_LT(Ms(at[2] - at[0]), 200) << "the copies of a change come at once";
    for (size_t i : {3u, 4u}) {
      EXPECT_GE(Ms(at[i] - at[i - 1]), 800) << "keep-alive " << i;
      EXPECT_LT(Ms(at[i] - at[i - 1]), 1000) << "keep-alive " << i;
    }
    EXPECT_LT(Ms(at[7] - at[5]), 200) << "the copies of a change come at once";
  }
}

TEST_F(DmxModule, ABurstOfOneMillisecondStepsStaysUnderTheRateCapAndEndsWithTheLastState) {
  constexpr int kStates = 600;
  for (const TProtocolCase& protocol : kProtocols) {
    SCOPED_TRACE(protocol.Name);
    TUdpReceiver receiver;
    Configure(protocol.Lines + "Target=127.0.0.1\nPort=" + std::to_string(receiver.Port()) +
              "\nChannels=" + std::to_string(kBurstChannels) + "\n");
    TLoadedModule module(DMXNET_MODULE);
    ASSERT_TRUE(module.Loaded());
    module.Count();
    const auto burstStart = std::chrono::steady_clock::now();
    Burst(module, kStates);
    const double burstSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - burstStart).count();
    const TSlots last = SlotsFor(StateOf(BurstBits(kStates)), 1, 255, 0);
    const auto packets = receiver.ReceiveUntil(
        [&](const auto& all) { return Carrying(all, last) >= 3; }, std::chrono::seconds(3));
    ASSERT_FALSE(packets.empty());

    int previous = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
      const int index = BurstIndex(Decode(packets[i]).Slots);
      EXPECT_GE(index, previous) << "an older state after a newer one, at packet " << i;
      previous = index;
    }
    EXPECT_EQ(previous, kStates) << "the last state did not arrive";
    EXPECT_EQ(Carrying(packets, last), 3u);
    // The cap held most states back: while the states came, no more than 44 a second (and the
    // first at once), then the three copies of the last. Counted against the burst's length as
    // the test itself saw it, which only errs on the generous side: on a loaded machine the
    // loopback interface stamps datagrams in batches, so their arrival times say nothing exact
    // about when they were sent. The cap's exact pace is checked on fake time (DmxLinkPacing)
    // and measured by velkon-bench-dmxnet.
    EXPECT_LE(static_cast<double>(packets.size()), 44 * burstSeconds + 1 + 3 + 2)
        << packets.size() << " packets for a burst of " << burstSeconds << " s";
  }
}

TEST_F(DmxModule, StoppingInABurstEndsWithTheSafeStateAndTheTerminatedPacketsInTime) {
  TUdpReceiver receiver;
  Configure("Target=127.0.0.1\nPort=" + std::to_string(receiver.Port()) +
            "\nChannels=" + std::to_string(kBurstChannels) + "\n");
  TLoadedModule module(DMXNET_MODULE);
  ASSERT_TRUE(module.Loaded());
  module.Count();
  Burst(module, 300);
  const auto start = std::chrono::steady_clock::now();
  module.Unload();
  const double stopping = Ms(std::chrono::steady_clock::now() - start);
  EXPECT_LT(stopping, 2000 + 500) << "the stop timing is 2 s";
  const auto packets = receiver.ReceiveUntil(
      [](const std::vector<Packet>& all) {
        return all.size() >= 6 && std::all_of(all.end() - 3, all.end(),
                                              [](const Packet& p) { return Decode(p).Terminated; });
      },
      std::chrono::seconds(3));
  ASSERT_GE(packets.size(), 6u);
  std::vector<int> tail;
  int previous = 0;
  for (size_t i = 0; i < packets.size() - 6; ++i) {
    const int index = BurstIndex(Decode(packets[i]).Slots);
    EXPECT_GE(index, previous) << "an older state after a newer one, at packet " << i;
    previous = index;
  }
  for (size_t i = packets.size() - 6; i < packets.size(); ++i) {
    const TSeen seen = Decode(packets[i]);
    EXPECT_EQ(seen.Slots, TSlots{}) << "packet " << i << " of the end";
    EXPECT_EQ(seen.Terminated, i >= packets.size() - 3) << "packet " << i << " of the end";
  }
  if (packets.size() > 6) {
    EXPECT_FALSE(Decode(packets[packets.size() - 7]).Slots == TSlots{})
        << "the safe state three times, then the terminated packets";
  }
}

// A module loaded in a child process of its own: the first output, from another program.
class TOtherProcess {
 public:
  explicit TOtherProcess(const std::string& bits) {
    if (::pipe(ready_) != 0 || ::pipe(done_) != 0) return;
    pid_ = ::fork();
    if (pid_ != 0) {
      ::close(ready_[1]);
      ::close(done_[0]);
      return;
    }
    // The child: no test framework here, only the exit code says how it went. It ends when the
    // parent closes its end of done (or after a generous wait).
    ::close(ready_[0]);
    ::close(done_[1]);
    TLoadedModule module(DMXNET_MODULE);
    const char started = module.Loaded() && module.Count() == static_cast<int32_t>(bits.size()) &&
                                 module.Control(bits) == crOk
                             ? 1
                             : 0;
    const bool told = ::write(ready_[1], &started, 1) == 1;
    pollfd wait{done_[0], POLLIN, 0};
    ::poll(&wait, 1, 30000);
    module.Unload();
    ::_exit(started == 1 && told ? 0 : 1);
  }
  ~TOtherProcess() { Finish(); }

  pid_t Pid() const { return pid_; }
  // Whether the child's module took the state.
  bool Started() {
    pollfd wait{ready_[0], POLLIN, 0};
    char started = 0;
    return pid_ > 0 && ::poll(&wait, 1, 20000) == 1 && ::read(ready_[0], &started, 1) == 1 &&
           started == 1;
  }
  // Unloads the child's module and waits for the child; its exit code, or -1.
  int Finish() {
    if (pid_ <= 0) return -1;
    ::close(done_[1]);
    int status = 0;
    for (int i = 0; i < 1000 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(milliseconds(10));
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      status = -1;
    }
    ::close(ready_[0]);
    pid_ = -1;
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  int ready_[2] = {-1, -1};
  int done_[2] = {-1, -1};
  pid_t pid_ = -1;
};

TEST_F(DmxModule, ASecondProcessOnTheSameSourceIsRefusedWhileTheFirstKeepsSending) {
  for (const TProtocolCase& protocol : kProtocols) {
    SCOPED_TRACE(protocol.Name);
    TUdpReceiver receiver;
    Configure(protocol.Lines + "Target=127.0.0.1\nPort=" + std::to_string(receiver.Port()) +
              "\nChannels=2\nUniverse=9\n");
    const std::string name =
        protocol.Name == std::string("sacn")
            ? "источник sACN " + std::string(kCid) + " во вселенной 9"
            : "источник Art-Net порт-адреса 9 на 127.0.0.1:" + std::to_string(receiver.Port());
    const TSlots first = SlotsFor(StateOf("10"), 1, 255, 0);

    TOtherProcess other("10");
    ASSERT_TRUE(other.Started());
    receiver.ReceiveUntil([&](const auto& all) { return Carrying(all, first) >= 3; });

    TLoadedModule module(DMXNET_MODULE);
    ASSERT_TRUE(module.Loaded());
    module.Count();
    int32_t result = crOk;
    for (int i = 0; i < 5000 && (result = module.Control("01")) != crIoError; ++i)
      std::this_thread::sleep_for(milliseconds(2));
    EXPECT_EQ(result, crIoError);
    const std::string info = module.Info();
    EXPECT_NE(info.find("\r\nНет связи: " + name + " уже используется другой программой Velkon " +
                        "(процесс " + std::to_string(other.Pid()) + ")."),
              std::string::npos)
        << info;
    // Stopping the refused output takes its stop timing, trying again all along; meanwhile the
    // first goes on, and nothing of the second (its state, its safe state) reaches the receiver.
    const size_t before = receiver.Packets().size();
    module.Unload();
    const auto packets =
        receiver.ReceiveUntil([](const auto&) { return false; }, milliseconds(300));
    EXPECT_GE(packets.size(), before + 1) << "the first stopped sending";
    EXPECT_EQ(Carrying(packets, first), packets.size()) << "another state reached the receiver";
    if (protocol.Name == std::string("sacn")) {
      for (size_t i = 1; i < packets.size(); ++i)
        EXPECT_EQ(static_cast<uint8_t>(packets[i][111] - packets[i - 1][111]), 1)
            << "two streams of one source, at packet " << i;
    }
    EXPECT_EQ(other.Finish(), 0);
  }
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
