// The time one Control call of a network module takes, as the host's step output sees it, while
// the module's peer answers (the baselines) and while it is slow or down:
//   DmxNet: a receiver socket on the loopback interface / an interface address that is not there
//     (every connection attempt fails and the worker keeps retrying);
//   Mqtt: a mosquitto broker of our own / no broker on the port (connections refused) / a
//     listener that accepts and never answers (connections hang until they time out) / the
//     broker stopped with SIGSTOP mid-run (its socket buffers fill, acknowledgements never come).
// Each case makes 20 000 calls, alternating two states of 64 channels, back to back, and prints
// the median, p99, p99.9 and the largest call, and its p99 against its module's baseline. The
// tail beyond p99 is the scheduler's: on a loaded machine a thread that is ready waits its turn,
// which is why the load average is printed with the figures.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "plugins/support/Broker.h"
#include "plugins/support/LoadedModule.h"
#include "plugins/support/UdpReceiver.h"
#include "support/TempDir.h"

namespace {

using velkon::testing_support::TBroker;
using velkon::testing_support::TempDir;
using velkon::testing_support::TLoadedModule;
using Clock = std::chrono::steady_clock;

constexpr int kCalls = 20000;
constexpr int kChannels = 64;

struct TFigures {
  double P50 = 0, P99 = 0, P999 = 0, Max = 0;  // microseconds
  int Refused = 0;                             // calls that said the link is down
};

TFigures Measure(const std::string& module, const std::function<void()>& duringRun = {}) {
  TLoadedModule m(module);
  if (!m.Loaded() || m.Count() != kChannels) {
    std::fprintf(stderr, "cannot load %s with %d channels\n", module.c_str(), kChannels);
    std::exit(1);
  }
  const std::string a = std::string(kChannels / 2, '1') + std::string(kChannels / 2, '0');
  const std::string b = std::string(kChannels / 2, '0') + std::string(kChannels / 2, '1');
  std::vector<double> times;
  times.reserve(kCalls);
  TFigures f;
  m.Control(a);  // starts the worker; not counted
  for (int i = 0; i < kCalls; ++i) {
    if (i == kCalls / 10 && duringRun) duringRun();
    const auto start = Clock::now();
    const int32_t result = m.Control(i % 2 ? a : b);
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (result != 0) ++f.Refused;
  }
  std::sort(times.begin(), times.end());
  f.P50 = times[times.size() / 2];
  f.P99 = times[times.size() * 99 / 100];
  f.P999 = times[times.size() * 999 / 1000];
  f.Max = times.back();
  return f;
}

void Print(const char* name, const TFigures& f, const TFigures& baseline) {
  std::printf("%-44s %8.2f %8.2f %8.2f %9.1f %7.2f %8d  %s\n", name, f.P50, f.P99, f.P999, f.Max,
              f.P99 / baseline.P99, f.Refused, f.P99 < 100.0 ? "yes" : "NO");
}

// A TCP listener that accepts connections and never reads or answers.
class TSilentListener {
 public:
  TSilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    ::listen(fd_, 64);  // the kernel completes the handshakes; nobody ever reads
  }
  ~TSilentListener() { ::close(fd_); }
  uint16_t Port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace

int main() {
  TempDir dir;
  ::setenv("VELKON_MODULES_CONFIG_DIR", dir.Dir().c_str(), 1);
  const std::string channels = "Channels=" + std::to_string(kChannels) + "\n";
  double load[1] = {0};
  ::getloadavg(load, 1);
  std::printf(
      "Control of a network module, %d calls of %d channels each, back to back (us); "
      "load average %.1f\n",
      kCalls, kChannels, load[0]);
  std::printf("%-44s %8s %8s %8s %9s %7s %8s  %s\n", "case", "p50", "p99", "p99.9", "max",
              "p99/base", "refused", "p99 < 100 us");

  velkon::testing_support::TUdpReceiver receiver;
  dir.Write("dmxnet.ini", "[Settings]\nTarget=127.0.0.1\nPort=" + std::to_string(receiver.Port()) +
                              "\n" + channels);
  const TFigures dmxBase = Measure(DMXNET_MODULE);
  Print("DmxNet, receiver answering (baseline)", dmxBase, dmxBase);
  dir.Write("dmxnet.ini", "[Settings]\nTarget=127.0.0.1\nInterface=192.0.2.1\n" + channels);
  Print("DmxNet, interface not there (retrying)", Measure(DMXNET_MODULE), dmxBase);

  ::mkdir(dir.File("broker").c_str(), 0700);
  TBroker broker(dir.File("broker"));
  if (!broker.Running()) {
    std::fprintf(stderr, "the broker did not start:\n%s", broker.Log().c_str());
    return 1;
  }
  const auto mqtt = [&](uint16_t port) {
    dir.Write("mqtt.ini",
              "[Settings]\nClientId=velkon-bench\nPort=" + std::to_string(port) + "\n" + channels);
  };
  mqtt(broker.Port());
  const TFigures mqttBase = Measure(MQTT_MODULE);
  Print("Mqtt, broker answering (baseline)", mqttBase, mqttBase);
  Print("Mqtt, broker stopped mid-run (SIGSTOP)",
        Measure(MQTT_MODULE, [&] { ::kill(broker.Pid(), SIGSTOP); }), mqttBase);
  ::kill(broker.Pid(), SIGCONT);
  broker.Stop();
  mqtt(broker.Port());
  Print("Mqtt, no broker (connections refused)", Measure(MQTT_MODULE), mqttBase);
  TSilentListener silent;
  mqtt(silent.Port());
  Print("Mqtt, listener never answering", Measure(MQTT_MODULE), mqttBase);
  return 0;
}
