// How much of a run the MQTT module gets to its broker: states of 20 channels (a 10-bit counter
// and its complement, so that every step switches some channels off and others on, and a state
// can be recognised whole at a subscriber) handed to the module at steps of 1 ms and of 100 ms,
// with the broker on the loopback interface, behind a proxy that holds each direction 30 ms, and
// behind one that holds what comes back (the acknowledgements) for a second.
// For each case: how many of the states sent were seen whole at a subscriber of the broker, in
// order, and the spread (latest minus earliest arrival) of the commands that made up one step;
// through the proxy also the most reads of the proxy one step's commands came in (1: they left the
// module together). The proxy answers TCP at once, so Nagle's wait for a distant peer's ACK does
// not show in the spread here; the parts show the step split all the same.
//
//   velkon-bench-mqtt-delivery [module.so ...]
//
// Every module given is measured in the same run against the same broker (the one built with
// this tree when none is given), so that an earlier build of the module can be compared.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "plugins/support/Broker.h"
#include "plugins/support/DelayProxy.h"
#include "plugins/support/LoadedModule.h"
#include "support/TempDir.h"
#include "Percentile.h"

namespace {

using velkon::bench::Percentile;

using velkon::testing_support::TBroker;
using velkon::testing_support::TDelayProxy;
using velkon::testing_support::TempDir;
using velkon::testing_support::TLoadedModule;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kBits = 10;
constexpr int kChannels = 2 * kBits;

// State k: its bits on channels 1 to 10, their complements on 11 to 20.
std::string StateBits(int k) {
  std::string bits(kChannels, '0');
  for (int b = 0; b < kBits; ++b) {
    const bool on = (k >> b) & 1;
    bits[b] = on ? '1' : '0';
    bits[kBits + b] = on ? '0' : '1';
  }
  return bits;
}

// Everything that arrives at the broker on the module's topics, with its arrival time.
class TRecorder {
 public:
  struct TArrival {
    Clock::time_point At;
    int Channel = 0;  // from 0
    bool On = false;
    size_t FirstChunk = 0, LastChunk = 0;  // where the proxy read it, for what left the module
  };

  explicit TRecorder(uint16_t port) {
    mosquitto_lib_init();
    client_ = mosquitto_new(nullptr, true, this);
    mosquitto_connect_callback_set(client_, [](mosquitto* m, void*, int rc) {
      if (rc == 0) mosquitto_subscribe(m, nullptr, "cmnd/bench/#", 1);
    });
    mosquitto_subscribe_callback_set(client_, [](mosquitto*, void* self, int, int, const int*) {
      static_cast<TRecorder*>(self)->subscribed_ = true;
    });
    mosquitto_message_callback_set(client_, [](mosquitto*, void* self, const mosquitto_message* m) {
      const auto now = Clock::now();
      auto* r = static_cast<TRecorder*>(self);
      const std::string topic = m->topic;
      const std::string payload(static_cast<const char*>(m->payload),
                                static_cast<size_t>(m->payloadlen));
      const int channel = std::atoi(topic.c_str() + topic.rfind("POWER") + 5) - 1;
      std::lock_guard lock(r->mutex_);
      r->arrivals_.push_back({now, channel, payload == "ON"});
    });
    mosquitto_connect(client_, "127.0.0.1", port, 30);
    mosquitto_loop_start(client_);
    for (int i = 0; i < 1000 && !subscribed_; ++i) std::this_thread::sleep_for(milliseconds(5));
  }
  ~TRecorder() {
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, true);
    mosquitto_destroy(client_);
    mosquitto_lib_cleanup();
  }
  bool Subscribed() const { return subscribed_; }
  std::vector<TArrival> Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(arrivals_, {});
  }
  size_t Count() {
    std::lock_guard lock(mutex_);
    return arrivals_.size();
  }

 private:
  mosquitto* client_ = nullptr;
  std::atomic<bool> subscribed_{false};
  std::mutex mutex_;
  std::vector<TArrival> arrivals_;
};

struct TFigures {
  int Sent = 0;
  int Reached = 0;              // states seen whole
  bool InOrder = true;          // and each after the one before
  std::vector<double> Spreads;  // ms, per step of two or more commands
  std::vector<double> Parts;    // reads at the proxy a step's commands came in
};

// Replays the arrivals: a state is seen whole when every channel is known and each bit's
// complement holds; the commands since the state seen before make up one step.
TFigures Replay(const std::vector<TRecorder::TArrival>& arrivals, int sent) {
  TFigures f;
  f.Sent = sent;
  std::vector<int> channels(kChannels, -1);
  bool inStep = false;
  Clock::time_point stepStart{}, stepEnd{};
  size_t firstChunk = 0, lastChunk = 0;
  int commands = 0, last = 0;
  for (const auto& a : arrivals) {
    if (a.Channel < 0 || a.Channel >= kChannels) continue;
    if (!inStep) {
      stepStart = a.At;
      firstChunk = a.FirstChunk;
    }
    inStep = true;
    lastChunk = a.LastChunk;
    stepEnd = a.At;
    ++commands;
    channels[a.Channel] = a.On ? 1 : 0;
    int k = 0;
    bool whole = true;
    for (int b = 0; b < kBits && whole; ++b) {
      whole = channels[b] >= 0 && channels[kBits + b] >= 0 && channels[b] != channels[kBits + b];
      if (channels[b] == 1) k |= 1 << b;
    }
    if (!whole) continue;
    if (k > 0) {  // state 0 is the start, sent whole before the timed steps
      ++f.Reached;
      if (k <= last) f.InOrder = false;
      if (commands >= 2) {
        f.Spreads.push_back(std::chrono::duration<double, std::milli>(stepEnd - stepStart).count());
        f.Parts.push_back(static_cast<double>(lastChunk - firstChunk + 1));
      }
    }
    last = k;
    inStep = false;
    commands = 0;
  }
  return f;
}

// What left the module, as the proxy read it on its newest connection.
std::vector<TRecorder::TArrival> Sent(const TDelayProxy& proxy) {
  const auto chunks = proxy.ClientChunks();
  std::vector<TRecorder::TArrival> sent;
  if (chunks.empty()) return sent;
  for (const auto& p : velkon::testing_support::MqttPackets(chunks, chunks.back().Connection)) {
    if (p.Type != 3) continue;
    const int channel = std::atoi(p.Topic.c_str() + p.Topic.rfind("POWER") + 5) - 1;
    sent.push_back({chunks[p.LastChunk].At, channel, p.Payload == "ON", p.FirstChunk, p.LastChunk});
  }
  return sent;
}

TFigures Measure(const std::string& module, TRecorder& recorder, const TDelayProxy* proxy,
                 milliseconds step, int states) {
  TLoadedModule m(module);
  if (!m.Loaded() || m.Count() != kChannels) {
    std::fprintf(stderr, "cannot load %s with %d channels\n", module.c_str(), kChannels);
    std::exit(1);
  }
  recorder.Take();
  m.Control(StateBits(0));
  for (int i = 0; i < 1000 && recorder.Count() < kChannels; ++i)
    std::this_thread::sleep_for(milliseconds(5));
  auto at = Clock::now();
  for (int k = 1; k <= states; ++k) {
    at += step;
    std::this_thread::sleep_until(at);
    m.Control(StateBits(k));
  }
  // The newest state always gets there; until then the module is still delivering.
  const auto limit = Clock::now() + std::chrono::seconds(10);
  TFigures f;
  std::vector<TRecorder::TArrival> arrivals = recorder.Take();
  for (;;) {
    f = Replay(arrivals, states);
    std::vector<int> channels(kChannels, -1);
    for (const auto& a : arrivals)
      if (a.Channel >= 0 && a.Channel < kChannels) channels[a.Channel] = a.On ? 1 : 0;
    const std::string finalBits = StateBits(states);
    bool done = true;
    for (int c = 0; c < kChannels; ++c) done = done && channels[c] == (finalBits[c] == '1');
    if (done || Clock::now() > limit) break;
    std::this_thread::sleep_for(milliseconds(20));
    const auto more = recorder.Take();
    arrivals.insert(arrivals.end(), more.begin(), more.end());
  }
  if (proxy != nullptr) f.Parts = Replay(Sent(*proxy), states).Parts;
  m.Unload();
  recorder.Take();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> modules(argv + 1, argv + argc);
  if (modules.empty()) modules.push_back(MQTT_MODULE);
  TempDir dir;
  ::setenv("VELKON_MODULES_CONFIG_DIR", dir.Dir().c_str(), 1);
  ::mkdir(dir.File("broker").c_str(), 0700);
  TBroker broker(dir.File("broker"));
  if (!broker.Running()) {
    std::fprintf(stderr, "the broker did not start:\n%s", broker.Log().c_str());
    return 1;
  }
  TRecorder recorder(broker.Port());
  if (!recorder.Subscribed()) {
    std::fprintf(stderr, "the subscriber did not subscribe\n");
    return 1;
  }
  double load[1] = {0};
  ::getloadavg(load, 1);
  std::printf(
      "MQTT delivery: states of %d channels, each step switching some off and others on; "
      "load average %.1f\n",
      kChannels, load[0]);
  std::printf("%-10s %-24s %6s %6s %8s %7s %9s %12s %12s %11s\n", "module", "link", "step", "sent",
              "reached", "share", "in order", "spread p50", "spread max", "parts max");

  struct TLink {
    const char* Name;
    milliseconds Up, Down;  // to the broker, and back
  };
  struct TStep {
    milliseconds Step;
    int States;
  };
  for (size_t i = 0; i < modules.size(); ++i) {
    std::printf("module %zu: %s\n", i + 1, modules[i].c_str());
    for (const TLink& link :
         {TLink{"loopback", milliseconds(0), milliseconds(0)},
          TLink{"proxy 30 ms each way", milliseconds(30), milliseconds(30)},
          TLink{"proxy, answers 1 s late", milliseconds(30), milliseconds(1000)}}) {
      std::optional<TDelayProxy> proxy;
      uint16_t port = broker.Port();
      if (link.Up.count() > 0) port = proxy.emplace(broker.Port(), link.Up, link.Down).Port();
      dir.Write("mqtt.ini", "[Settings]\nClientId=velkon-bench-delivery\nHost=127.0.0.1\nPort=" +
                                std::to_string(port) +
                                "\nDevice=bench\nChannels=" + std::to_string(kChannels) + "\n");
      for (const TStep& step : {TStep{milliseconds(1), 300}, TStep{milliseconds(100), 30}}) {
        const TFigures f =
            Measure(modules[i], recorder, proxy ? &*proxy : nullptr, step.Step, step.States);
        const std::string parts =
            proxy ? std::to_string(static_cast<int>(Percentile(f.Parts, 1.0))) : "-";
        std::printf("%-10zu %-24s %4lldms %6d %8d %6.0f%% %9s %10.1fms %10.1fms %11s\n", i + 1,
                    link.Name, static_cast<long long>(step.Step.count()), f.Sent, f.Reached,
                    100.0 * f.Reached / f.Sent, f.InOrder ? "yes" : "NO",
                    Percentile(f.Spreads, 0.5), Percentile(f.Spreads, 1.0), parts.c_str());
        std::fflush(stdout);
      }
    }
  }
  return 0;
}
