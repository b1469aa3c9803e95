// How DmxNet paces its packets, as a receiver on the loopback interface sees them. Each module
// given by path (this build's by default; an older build of the module for a baseline in the
// same run) is driven like a run with steps of no length: a new state every millisecond for two
// seconds, the last one then held for five seconds, then the module is unloaded as the host does
// at the end. Per module and protocol it prints:
//   pkt/s     packets a second while the states change every millisecond, and the most that
//             arrived in any one second;
//   last      whether the last state arrived, how long after it was handed over, and how many
//             copies of it came in the first 200 ms (a lost datagram then costs little);
//   hold      the gaps between packets while the last state is held: the longest, the range of
//             the keep-alive gaps (those over 200 ms), and how many exceeded one second;
//   stop      how long unloading took and whether the packets end with the safe state (three
//             times) and, for sACN, three Stream_Terminated packets;
//   lost      sACN packets missing by sequence number (the receiver fell behind).
// Usage: velkon-bench-dmxnet [label=]module.so ...
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "plugins/support/LoadedModule.h"
#include "plugins/support/UdpReceiver.h"
#include "support/TempDir.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using velkon::testing_support::TempDir;
using velkon::testing_support::TLoadedModule;
using velkon::testing_support::TUdpReceiver;
using Packet = std::vector<uint8_t>;

constexpr int kChannels = 16;
constexpr int kSteps = 2000;  // one a millisecond
constexpr auto kHold = std::chrono::seconds(5);

std::string StateBits(int i) {
  std::string bits;
  for (int c = 0; c < kChannels; ++c) bits += (i >> c) & 1 ? '1' : '0';
  return bits;
}

struct TData {
  int State = -1;  // the step whose state the packet carries; 0: all off
  bool Terminated = false;
};

TData Decode(const Packet& p) {
  TData d;
  size_t first = 0;
  if (p.size() == 638) {
    first = 126;
    d.Terminated = (p[112] & 0x40) != 0;
  } else if (p.size() == 530) {
    first = 18;
  } else {
    return d;
  }
  d.State = 0;
  for (int c = 0; c < kChannels; ++c)
    if (p[first + static_cast<size_t>(c)] != 0) d.State |= 1 << c;
  return d;
}

double Ms(nanoseconds d) { return std::chrono::duration<double, std::milli>(d).count(); }
nanoseconds Wall() { return std::chrono::system_clock::now().time_since_epoch(); }

struct TFigures {
  double Rate = 0;
  size_t MostInASecond = 0;
  bool LastArrived = false;
  double LastAfterMs = -1;
  int LastCopies200 = 0;
  double HoldMaxGapMs = 0;
  double KeepAliveMinMs = 0, KeepAliveMaxMs = 0;
  int GapsOverSecond = 0;
  double StopMs = 0;
  bool TailOk = false;
  int Lost = 0;
};

TFigures Measure(const std::string& module, const std::string& protocol) {
  TempDir dir, runtime;
  ::setenv("VELKON_MODULES_CONFIG_DIR", dir.Dir().c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  TUdpReceiver receiver;
  dir.Write("dmxnet.ini", "[Settings]\nProtocol=" + protocol +
                              "\nTarget=127.0.0.1\nPort=" + std::to_string(receiver.Port()) +
                              "\nChannels=" + std::to_string(kChannels) + "\n");
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop.load())
      receiver.ReceiveUntil([&](const auto&) { return stop.load(); }, milliseconds(50));
  });

  TLoadedModule m(module);
  if (!m.Loaded() || m.Count() != kChannels) {
    std::fprintf(stderr, "cannot load %s with %d channels\n", module.c_str(), kChannels);
    std::exit(1);
  }
  const nanoseconds burstStart = Wall();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 1; i <= kSteps; ++i) {
    std::this_thread::sleep_until(start + milliseconds(i - 1));
    m.Control(StateBits(i));
  }
  const nanoseconds lastPut = Wall();
  std::this_thread::sleep_for(kHold);
  const nanoseconds holdEnd = Wall();
  const auto unloading = std::chrono::steady_clock::now();
  m.Unload();
  const double stopMs = Ms(std::chrono::steady_clock::now() - unloading);
  std::this_thread::sleep_for(milliseconds(300));
  stop = true;
  reader.join();

  const auto& packets = receiver.Packets();
  const auto& at = receiver.Arrivals();
  TFigures f;
  f.StopMs = stopMs;
  size_t inBurst = 0;
  std::vector<nanoseconds> hold;
  for (size_t i = 0; i < packets.size(); ++i) {
    const TData d = Decode(packets[i]);
    if (at[i] <= lastPut) ++inBurst;
    if (d.State == kSteps && !d.Terminated) {
      // It may arrive before the bench notes the time it handed it over.
      if (!f.LastArrived) f.LastAfterMs = std::max(0.0, Ms(at[i] - lastPut));
      f.LastArrived = true;
      if (at[i] - lastPut <= milliseconds(200)) ++f.LastCopies200;
    }
    if (at[i] > lastPut && at[i] <= holdEnd) hold.push_back(at[i]);
    if (i > 0 && packets[i].size() == 638)
      f.Lost += static_cast<uint8_t>(packets[i][111] - packets[i - 1][111] - 1);
    size_t inSecond = 0;
    while (i + inSecond < packets.size() && at[i + inSecond] - at[i] < std::chrono::seconds(1))
      ++inSecond;
    if (at[i] <= lastPut) f.MostInASecond = std::max(f.MostInASecond, inSecond);
  }
  f.Rate = static_cast<double>(inBurst) / (Ms(lastPut - burstStart) / 1000);
  // The gaps while holding, the one into the hold's end included: silence up to there counts.
  hold.push_back(holdEnd);
  f.KeepAliveMinMs = 1e9;
  for (size_t i = 1; i < hold.size(); ++i) {
    const double gap = Ms(hold[i] - hold[i - 1]);
    f.HoldMaxGapMs = std::max(f.HoldMaxGapMs, gap);
    if (gap > 1000) ++f.GapsOverSecond;
    if (gap > 200 && i + 1 < hold.size()) {
      f.KeepAliveMinMs = std::min(f.KeepAliveMinMs, gap);
      f.KeepAliveMaxMs = std::max(f.KeepAliveMaxMs, gap);
    }
  }
  if (f.KeepAliveMinMs > f.KeepAliveMaxMs) f.KeepAliveMinMs = 0;
  // The end: the safe state (all off) three times, then for sACN three terminated packets.
  const size_t tail = protocol == "sacn" ? 6 : 3;
  f.TailOk = packets.size() > tail;
  for (size_t k = 0; f.TailOk && k < tail; ++k) {
    const TData d = Decode(packets[packets.size() - tail + k]);
    f.TailOk = d.State == 0 && d.Terminated == (protocol == "sacn" && k >= 3);
  }
  if (f.TailOk) f.TailOk = Decode(packets[packets.size() - tail - 1]).State != 0;
  ::unsetenv("XDG_RUNTIME_DIR");
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::pair<std::string, std::string>> modules;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto equals = arg.find('=');
    if (equals == std::string::npos)
      modules.emplace_back(arg, arg);
    else
      modules.emplace_back(arg.substr(0, equals), arg.substr(equals + 1));
  }
  if (modules.empty()) modules.emplace_back("this build", DMXNET_MODULE);

  double load[1] = {0};
  ::getloadavg(load, 1);
  std::printf(
      "DmxNet pacing on loopback: %d states 1 ms apart, the last held %lld s, then unloaded; "
      "load average %.1f\n",
      kSteps, static_cast<long long>(kHold.count()), load[0]);
  std::printf("%-12s %-7s %8s %6s | %-5s %8s %6s | %9s %15s %5s | %8s %5s | %5s\n", "module",
              "proto", "pkt/s", "max/1s", "last", "after ms", "copies", "max gap", "keep-alive ms",
              ">1s", "stop ms", "tail", "lost");
  for (const auto& [label, path] : modules) {
    for (const char* protocol : {"sacn", "artnet"}) {
      const TFigures f = Measure(path, protocol);
      char keepAlive[32];
      std::snprintf(keepAlive, sizeof keepAlive, "%.0f-%.0f", f.KeepAliveMinMs, f.KeepAliveMaxMs);
      std::printf("%-12s %-7s %8.1f %6zu | %-5s %8.1f %6d | %9.1f %15s %5d | %8.0f %5s | %5d\n",
                  label.c_str(), protocol, f.Rate, f.MostInASecond, f.LastArrived ? "yes" : "NO",
                  f.LastAfterMs, f.LastCopies200, f.HoldMaxGapMs, keepAlive, f.GapsOverSecond,
                  f.StopMs, f.TailOk ? "ok" : "BAD", f.Lost);
      std::fflush(stdout);
    }
  }
  return 0;
}
