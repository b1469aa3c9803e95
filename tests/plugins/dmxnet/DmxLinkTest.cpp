// The link's pacing on fake time: the worker's core drives it as the worker's thread would, and
// the datagrams are recorded with the time they left instead of going out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "DmxLink.h"
#include "DmxNetSettings.h"
#include "kit/Ini.h"
#include "plugins/support/ChannelBits.h"
#include "support/TempDir.h"

namespace dmxnet {
namespace {

using kit::TClock;
using kit::testing::StateOf;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using Strings = std::vector<std::string>;

// An hour past the clock's epoch, so a default-constructed time_point lies well before the run
// instead of coinciding with its start.
const TClock::time_point T0 = TClock::time_point() + std::chrono::hours(1);

struct TSent {
  TClock::duration At;  // since T0
  std::vector<uint8_t> Packet;
};

// Holds references, not copies, to the driver's clock and list, so both must outlive the link that
// owns this output. The clock is read inside Send, which stamps a datagram with the fake time of
// the step that sent it.
class TRecordingOut final : public TDatagramOut {
 public:
  TRecordingOut(const TClock::time_point& now, std::vector<TSent>& sent) : now_(now), sent_(sent) {}
  bool Open(const std::string& host, uint16_t, const std::string&, std::string&) override {
    host_ = host;
    return open_ = true;
  }
  bool Send(const std::vector<uint8_t>& packet, std::string&) override {
    sent_.push_back({now_ - T0, packet});
    return true;
  }
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  std::string PeerAddress() const override { return host_; }

 private:
  const TClock::time_point& now_;
  std::vector<TSent>& sent_;
  std::string host_;
  bool open_ = false;
};

// A state handed to the output at a time, in milliseconds from T0.
struct TPut {
  double AtMs;
  std::string Bits;
};

// Fields not set here keep their defaults, and BitsOf relies on that: it takes a channel as on
// only at level 255. The host is never contacted in Drive, where the recording output stands in
// for the socket.
TDmxTarget Target(TProtocol protocol, int maxRate) {
  TDmxTarget target;
  target.Protocol = protocol;
  target.Host = "127.0.0.1";
  target.MaxRate = maxRate;
  return target;
}

// Runs the core over the puts until endMs as the worker does: a wake-up at every put and at the
// time each step asks for. Gives what was sent.
std::vector<TSent> Drive(const TDmxTarget& target, const std::vector<TPut>& puts, double endMs) {
  // Declared before the link, as now is, because the link's output refers to both and locals are
  // destroyed in reverse order.
  std::vector<TSent> sent;
  TClock::time_point now = T0;
  TDmxLink link(target, std::make_unique<TRecordingOut>(now, sent));
  kit::TOutputCore core(link, kit::TWorkerTiming{});
  const auto at = [](double ms) {
    return T0 + std::chrono::duration_cast<TClock::duration>(
                    std::chrono::duration<double, std::milli>(ms));
  };
  const TClock::time_point end = at(endMs);
  kit::TChannelState wanted;
  bool hasWanted = false;
  size_t next = 0;
  // The bound turns a core that never gets past endMs into a test failure instead of a hang.
  for (int wakeUps = 0; wakeUps < 100000; ++wakeUps) {
    // The wake-up is cut to the next put below, so time never jumps over one. Several puts are
    // taken in one pass only if they share a time, and then the last wins.
    for (; next < puts.size() && at(puts[next].AtMs) <= now; ++next) {
      wanted = StateOf(puts[next].Bits);
      hasWanted = true;
    }
    TClock::time_point wake = core.Step(now, hasWanted ? &wanted : nullptr);
    EXPECT_GT(wake, now) << "a step that wants to run again at once";
    // A new state interrupts the wait, as it would wake the worker: with a step asking for 20 ms
    // and a put at 5 ms, the core runs at 5 ms and must itself hold the packet back.
    if (next < puts.size()) wake = std::min(wake, at(puts[next].AtMs));
    // A wake-up exactly at endMs still runs. The second condition also stops a run whose step
    // asked for no later time, since the expectation above does not end the function.
    if (wake > end || wake <= now) {
      EXPECT_EQ(core.Health(), kit::THealth::Up) << core.LastError();
      return sent;
    }
    now = wake;
  }
  ADD_FAILURE() << "the run did not come to its end";
  return sent;
}

// The state a packet carries, as bits of count channels from slot 1.
std::string BitsOf(const std::vector<uint8_t>& packet, int count) {
  // Offset of slot 1 in the packet, told by size alone: whatever is not of the sACN size is read
  // as Art-Net.
  const size_t first = packet.size() == kSacnPacketSize ? 126 : 18;
  std::string bits;
  for (int c = 0; c < count; ++c) bits += packet[first + static_cast<size_t>(c)] == 255 ? '1' : '0';
  return bits;
}

std::string MsText(TClock::duration d) {
  const auto us = std::chrono::duration_cast<microseconds>(d).count();
  std::string text = std::to_string(us / 1000);
  // Adding 1000 and dropping the first digit keeps leading zeros: 22727 us gives 727, then "1727",
  // then "22.727", while a remainder of 5 gives "005".
  if (us % 1000 != 0) text += "." + std::to_string(1000 + us % 1000).substr(1);
  return text;
}

// "ms bits" for each packet.
Strings Timeline(const std::vector<TSent>& sent, int channels) {
  Strings lines;
  for (const TSent& s : sent) lines.push_back(MsText(s.At) + " " + BitsOf(s.Packet, channels));
  return lines;
}

// Counter states of 8 channels, so a packet tells which put it came from.
std::string Nth(int i) {
  std::string bits;
  // Lowest bit first, so 21 gives "10101000". Eight channels tell 0 to 255 apart; 256 would look
  // like 0 again.
  for (int c = 0; c < 8; ++c) bits += (i >> c) & 1 ? '1' : '0';
  return bits;
}

// Times start at 0 whatever first is, so EveryMs(1, 50) has state t + 1 wanted at t ms. That is
// why the packet at 20 ms is expected to carry Nth(21).
std::vector<TPut> EveryMs(int first, int count) {
  std::vector<TPut> puts;
  for (int i = 0; i < count; ++i) puts.push_back({static_cast<double>(i), Nth(first + i)});
  return puts;
}

// The worker locks the link's identity across processes: in a folder of the test's own, so that
// runs side by side do not refuse each other's outputs.
struct DmxLinkPacing : ::testing::Test {
  velkon::testing_support::TempDir runtime;
  DmxLinkPacing() { ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1); }
  // This body runs before the folder's own destructor, so the variable stops naming the folder
  // before the folder goes.
  ~DmxLinkPacing() override { ::unsetenv("XDG_RUNTIME_DIR"); }
};

TEST_F(DmxLinkPacing, CopiesKeepAlivesAndTheRateCapOnFakeTime) {
  struct Case {
    const char* what;
    TProtocol protocol;
    int maxRate;
    std::vector<TPut> puts;
    double endMs;
    Strings sent;
  };
  const std::string a = Nth(1), b = Nth(2);
  // At a cap of 50 packets are 20 ms apart, and a keep-alive is due 850 ms after the last packet
  // of any kind: copies at 0, 20 and 40, then 890 and 1740. Each endMs cuts the run before the
  // next one due. In the replaced-state case b comes and goes between 0 and 20 ms, so the core
  // sees a still wanted and simply continues its copies.
  const Case cases[] = {
      {"a change: three copies at the cap's pace, then a keep-alive every 850 ms",
       TProtocol::Sacn,
       50,
       {{0, a}},
       2600,
       {"0 " + a, "20 " + a, "40 " + a, "890 " + a, "1740 " + a, "2590 " + a}},
      {"Art-Net paces the same way",
       TProtocol::ArtNet,
       50,
       {{0, a}},
       1000,
       {"0 " + a, "20 " + a, "40 " + a, "890 " + a}},
      {"a change during the copies replaces them and has three of its own",
       TProtocol::Sacn,
       50,
       {{0, a}, {5, b}},
       1000,
       {"0 " + a, "20 " + b, "40 " + b, "60 " + b, "910 " + b}},
      {"a change between keep-alives goes at once",
       TProtocol::Sacn,
       50,
       {{0, a}, {300, b}},
       1200,
       {"0 " + a, "20 " + a, "40 " + a, "300 " + b, "320 " + b, "340 " + b, "1190 " + b}},
      {"a state replaced while the cap held it back never goes out, nor anything older after "
       "the newest",
       TProtocol::Sacn,
       50,
       {{0, a}, {10, b}, {15, a}},
       1000,
       {"0 " + a, "20 " + a, "40 " + a, "890 " + a}},
      {"1 ms steps: the newest state each time the cap opens, the last three times",
       TProtocol::Sacn,
       50,
       EveryMs(1, 50),
       1000,
       {"0 " + Nth(1), "20 " + Nth(21), "40 " + Nth(41), "60 " + Nth(50), "80 " + Nth(50),
        "100 " + Nth(50), "950 " + Nth(50)}},
      {"the default cap, 44 a second: 22.727 ms apart, copies on the next whole ms",
       TProtocol::Sacn,
       kDefaultMaxRate,
       {{0, a}, {1, b}},
       100,
       {"0 " + a, "22.727 " + b, "45.727 " + b, "68.727 " + b}},
      {"a user's higher cap lets every 1 ms step out",
       TProtocol::ArtNet,
       1000,
       EveryMs(1, 3),
       900,
       {"0 " + Nth(1), "1 " + Nth(2), "2 " + Nth(3), "3 " + Nth(3), "4 " + Nth(3),
        "854 " + Nth(3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Timeline(Drive(Target(c.protocol, c.maxRate), c.puts, c.endMs), 8), c.sent);
  }
}

TEST_F(DmxLinkPacing, OneMillisecondStepsForSecondsKeepToTheDefaultCapInEverySecond) {
  // Twelve bits reach 4095, so each of the 3000 states has its own pattern and a packet can be
  // traced back to its number.
  constexpr int kChannels = 12, kStates = 3000;
  std::vector<TPut> puts;
  for (int i = 1; i <= kStates; ++i) {
    std::string bits;
    for (int c = 0; c < kChannels; ++c) bits += (i >> c) & 1 ? '1' : '0';
    puts.push_back({static_cast<double>(i - 1), bits});
  }
  // The last put is at 2999 ms. Running to 3500 leaves room for its three copies but not for a
  // keep-alive 850 ms after them, which would spoil the count of three below.
  const std::vector<TSent> sent = Drive(Target(TProtocol::Sacn, kDefaultMaxRate), puts, 3500);
  ASSERT_FALSE(sent.empty());
  // The inverse of the encoding above: channel c gives back bit c.
  const auto index = [&](const TSent& s) {
    const std::string bits = BitsOf(s.Packet, kChannels);
    int i = 0;
    for (int c = 0; c < kChannels; ++c) i |= (bits[static_cast<size_t>(c)] == '1') << c;
    return i;
  };
  size_t mostInASecond = 0;
  for (size_t i = 0; i < sent.size(); ++i) {
    if (i > 0) {
      EXPECT_GE(sent[i].At - sent[i - 1].At, std::chrono::nanoseconds(22'727'272)) << i;
      // Equal numbers are allowed, because the copies of the last state repeat it.
      EXPECT_GE(index(sent[i]), index(sent[i - 1])) << "an older state after a newer one, at " << i;
    }
    size_t inSecond = 0;
    // A window of one second opens at every packet and excludes its far end, so a packet exactly 1
    // s later is not counted.
    while (i + inSecond < sent.size() &&
           sent[i + inSecond].At - sent[i].At < std::chrono::seconds(1))
      ++inSecond;
    mostInASecond = std::max(mostInASecond, inSecond);
  }
  // Equality shows that the cap is used in full as well as kept. The gap check alone would not do:
  // 44 gaps of 22,727,272 ns span 999,999,968 ns and would let a 45th packet into the window.
  EXPECT_EQ(mostInASecond, 44u);
  const auto last =
      std::count_if(sent.begin(), sent.end(), [&](const TSent& s) { return index(s) == kStates; });
  EXPECT_EQ(last, kCopies) << "the last state, three times";
  EXPECT_EQ(index(sent.back()), kStates);
}

// The section header and the CID come first, so callers pass only the keys that matter to them.
// The CID is in capitals here, while the identity test expects it in lower case.
kit::TSettings Settings(const std::string& lines) {
  return kit::TSettings::FromDocument(
      Definition().Schema,
      kit::TIniDocument::Parse("[Settings]\nCID=00112233-4455-6677-8899-AABBCCDDEEFF\n" + lines));
}

TEST(DmxLinkIdentity, OneSourceWhereverItsPacketsGoOneArtNetOutputPerPeerAndPortAddress) {
  struct Case {
    std::string lines;
    std::string key;
    std::string name;
  };
  const std::string cid = "00112233-4455-6677-8899-aabbccddeeff";
  // An sACN key is made of CID and universe only, so a change of target or port leaves it the
  // same. An Art-Net key has address, port and port address, and localhost must give the same key
  // as 127.0.0.1.
  const Case cases[] = {
      {"Universe=7\n", "sacn:" + cid + ":7", "источник sACN " + cid + " во вселенной 7"},
      {"Universe=7\nTarget=127.0.0.1\nPort=6000\n", "sacn:" + cid + ":7",
       "источник sACN " + cid + " во вселенной 7"},
      {"Universe=8\nTarget=broadcast\n", "sacn:" + cid + ":8",
       "источник sACN " + cid + " во вселенной 8"},
      {"Protocol=artnet\nTarget=127.0.0.1\n", "artnet:127.0.0.1:6454:1",
       "источник Art-Net порт-адреса 1 на 127.0.0.1:6454"},
      {"Protocol=artnet\nTarget=localhost\n", "artnet:127.0.0.1:6454:1",
       "источник Art-Net порт-адреса 1 на 127.0.0.1:6454"},
      {"Protocol=artnet\nTarget=127.0.0.1\nPort=6455\nUniverse=300\n", "artnet:127.0.0.1:6455:300",
       "источник Art-Net порт-адреса 300 на 127.0.0.1:6455"},
      {"Protocol=artnet\n", "artnet:255.255.255.255:6454:1",
       "источник Art-Net порт-адреса 1 на 255.255.255.255:6454"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    const kit::TSettings s = Settings(c.lines);
    ASSERT_TRUE(s.Problems().empty()) << s.Problems().front();
    // Opening makes a socket and resolves the name; nothing is sent.
    TDmxLink link(TargetFor(s));
    std::string error;
    // Opened before the identity is read, as the Art-Net key is expected to hold the resolved
    // address, not the name from the settings.
    ASSERT_EQ(link.Open(error), kit::TLinkStatus::Ready) << error;
    const kit::TIdentity identity = link.Identity();
    EXPECT_EQ(identity.Key, c.key);
    EXPECT_EQ(identity.Name, c.name);
    link.Drop();
  }
}

TEST(DmxNetSettings, TheRateCapIsTheUsersWithinItsRange) {
  EXPECT_EQ(TargetFor(Settings("")).MaxRate, 44);
  EXPECT_EQ(TargetFor(Settings("MaxRate=200\n")).MaxRate, 200);
  // The values just outside the range and one that is no number. Each falls back to the default of
  // 44, not to the nearest limit, and is reported as exactly one problem.
  for (const char* bad : {"MaxRate=9\n", "MaxRate=1001\n", "MaxRate=fast\n"}) {
    SCOPED_TRACE(bad);
    const kit::TSettings s = Settings(bad);
    EXPECT_EQ(TargetFor(s).MaxRate, 44);
    EXPECT_EQ(s.Problems().size(), 1u);
  }
}

}  // namespace
}  // namespace dmxnet
