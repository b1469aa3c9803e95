// Output timing of real runs through the step timer and the run engine, with a recording sink in
// place of the module: the lateness of every output against the ideal timeline (the first
// output plus the sum of the intervals before it), as median, 99th percentile and maximum, and
// the lateness of the last output, which shows whether a run keeps its timeline.
//
//   - 1000 steps of 1 ms and 200 steps of 100 ms, on a quiet machine and with two busy threads
//     competing for the processors, with real-time priority (level 4, as the program and the
//     CLI ask by default) and without it (no priority asked for);
//   - 40 steps of 100 ms while the thread that handles the ticks is blocked for 50 ms around
//     every fifth deadline (a stand-in for a slow repaint): the run going on on the timer's
//     thread, as the program and the CLI run, against outputs sent by the handling thread as
//     the tick is handled.
//
// The baseline, measured in the same run under the same load and priority: a bare thread that
// sleeps to the same absolute deadlines with clock_nanosleep, the best this machine can do.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BusyThreads.h"
#include "core/model/Sequence.h"
#include "core/model/progstep.h"
#include "core/run/RunEngine.h"
#include "core/run/StepTimer.h"
#include "core/run/ThreadPriority.h"
#include "core/run/TickDispatcher.h"
#include "core/settings/Options.h"
#include "Percentile.h"

namespace velkon {
namespace {

using velkon::bench::Percentile;

using Clock = std::chrono::steady_clock;
using Stamps = std::vector<Clock::time_point>;
constexpr int32_t kRealtimeLevel = 4;

struct TScenario {
  int steps;
  int32_t duration;  // tenths
  const char* name;
};

struct TFigures {
  double median = 0, p99 = 0, max = 0, last = 0;
  bool complete = false;
};

// Output k is due k intervals after the first output.
TFigures Measure(const Stamps& stamps, const TScenario& s) {
  TFigures f;
  f.complete = stamps.size() == static_cast<size_t>(s.steps) + 1;
  if (stamps.size() < 2) return f;
  const auto interval = std::chrono::milliseconds(IntervalFor(s.duration));
  std::vector<double> late;
  for (size_t k = 1; k < stamps.size(); ++k)
    late.push_back(std::chrono::duration<double, std::milli>(
                       stamps[k] - (stamps[0] + interval * static_cast<int64_t>(k)))
                       .count());
  f.median = Percentile(late, 0.5);
  f.p99 = Percentile(late, 0.99);
  f.max = *std::max_element(late.begin(), late.end());
  f.last = late.back();
  return f;
}

class TQuitOnStopView final : public TSilentRunView {
 public:
  explicit TQuitOnStopView(TEventLoop& loop) : loop_(loop) {}
  void Status() override {
    if (engine && !engine->Running()) loop_.Quit();
  }
  const TRunEngine* engine = nullptr;

 private:
  TEventLoop& loop_;
};

struct TRunOptions {
  bool realtime = false;
  bool timerSends = true;  // false: the handling thread sends, as the tick is handled
  // Started with the run's loop and its first output; disturbs the handling thread.
  std::function<void(TEventLoop&, Clock::time_point)> disturb;
};

// One run on a handling thread of its own (the timer's thread is started from it and inherits
// its policy). Returns the time of every output.
Stamps RunSequence(const TScenario& s, const TRunOptions& o, TPriorityResult* granted) {
  Stamps stamps;
  stamps.reserve(static_cast<size_t>(s.steps) + 1);
  std::thread handler([&] {
    if (o.realtime) *granted = SetCurrentThreadPriority(kRealtimeLevel);
    TMyOption options;
    TSequence sequence(DefaultStepRuleOf(options));
    for (int i = 0; i < s.steps; ++i) {
      auto step = std::make_unique<TStep>(12);
      step->Duration = s.duration;
      step->SetChannel(i % 12, true);
      sequence.Append(std::move(step));
    }
    TStep off(12);
    std::mutex sinkMutex;  // what the module host's serialisation costs
    auto record = [&] {
      std::lock_guard lock(sinkMutex);
      stamps.push_back(Clock::now());
    };
    TEventLoop loop;
    TQuitOnStopView view(loop);
    std::unique_ptr<TRunEngine> engine;
    auto timer = o.timerSends ? std::make_unique<TStepTimer>(
                                    loop, [&](const TTickOutput&) { record(); })
                              : std::make_unique<TStepTimer>(
                                    loop, [&](bool sent) { engine->TimerTimer(sent); });
    if (o.realtime) timer->SetPriority(kRealtimeLevel);
    engine = std::make_unique<TRunEngine>(
        sequence, SwitchOffRuleOf(options), *timer, view,
        [&](int32_t, const uint8_t*, int32_t) {
          record();
          return 0;
        },
        off);
    view.engine = engine.get();
    std::thread disturber;
    engine->Start();
    if (o.disturb) {
      std::lock_guard lock(sinkMutex);
      disturber = std::thread(o.disturb, std::ref(loop), stamps.front());
    }
    loop.Run();
    if (disturber.joinable()) disturber.join();
  });
  handler.join();
  return stamps;
}

// The same deadlines slept to by a bare thread.
Stamps RunBaseline(const TScenario& s, bool realtime, std::chrono::milliseconds phase) {
  Stamps stamps;
  std::thread sleeper([&] {
    if (realtime) SetCurrentThreadPriority(kRealtimeLevel);
    timespec at{};
    clock_gettime(CLOCK_MONOTONIC, &at);
    int64_t due =
        int64_t{at.tv_sec} * 1'000'000'000 + at.tv_nsec + std::chrono::nanoseconds(phase).count();
    const int64_t interval = IntervalFor(s.duration) * 1'000'000;
    for (int k = 0; k <= s.steps; ++k, due += interval) {
      at = {static_cast<time_t>(due / 1'000'000'000), static_cast<long>(due % 1'000'000'000)};
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
      }
      // The timeline starts at the first deadline, however late that wake-up was (the
      // steady clock is CLOCK_MONOTONIC).
      stamps.push_back(k == 0 ? Clock::time_point(std::chrono::nanoseconds(due)) : Clock::now());
    }
  });
  sleeper.join();
  return stamps;
}

void PrintHeader() {
  std::printf("%-13s %-5s %-24s | %8s %8s %8s | %8s | %s\n", "run", "load", "timer", "median",
              "p99", "max", "last", "goal");
}

std::string Goal(const TFigures& f, bool realtime) {
  if (!f.complete) return "outputs missing";
  if (realtime)
    return f.p99 < 1.0 && std::fabs(f.last) <= 2.0 ? "met (p99 < 1, last <= 2)"
                                                   : "MISSED (p99 < 1, last <= 2)";
  return std::fabs(f.last) <= 5.0 ? "met (last <= 5)" : "MISSED (last <= 5)";
}

void PrintRow(const char* run, const char* load, const char* timer, const TFigures& f,
              const std::string& goal) {
  std::printf("%-13s %-5s %-24s | %8.3f %8.3f %8.3f | %8.3f | %s\n", run, load, timer, f.median,
              f.p99, f.max, f.last, goal.c_str());
}

}  // namespace
}  // namespace velkon

int main() {
  using namespace velkon;
  const auto started = Clock::now();
  std::printf("Lateness of each output against the ideal timeline, ms (positive = late)\n\n");
  PrintHeader();

  bool refused = false;
  const TScenario scenarios[] = {{1000, 0, "1000 x 1 ms"}, {200, 1, "200 x 100 ms"}};
  for (const TScenario& s : scenarios)
    for (const bool busy : {false, true})
      for (const bool realtime : {true, false}) {
        std::unique_ptr<bench::TBusyThreads> load;
        if (busy) load = std::make_unique<bench::TBusyThreads>(2);
        TPriorityResult granted = TPriorityResult::kOrdinary;
        TRunOptions options;
        options.realtime = realtime;
        Stamps run, base;
        if (s.duration == 0) {
          run = RunSequence(s, options, &granted);
          base = RunBaseline(s, realtime, std::chrono::milliseconds(0));
        } else {
          // Long steps mostly sleep: the baseline runs beside the run, half a step out of phase.
          std::thread beside(
              [&] { base = RunBaseline(s, realtime, std::chrono::milliseconds(50)); });
          run = RunSequence(s, options, &granted);
          beside.join();
        }
        refused |= realtime && granted != TPriorityResult::kRealtime;
        const char* loadName = busy ? "busy" : "quiet";
        const TFigures f = Measure(run, s);
        const TFigures b = Measure(base, s);
        PrintRow(s.name, loadName, realtime ? "step timer, real-time" : "step timer, ordinary", f,
                 Goal(f, realtime));
        char ratio[64];
        std::snprintf(ratio, sizeof ratio, "p99 %.1fx the baseline's",
                      b.p99 > 0 ? f.p99 / b.p99 : 0.0);
        PrintRow("", "", realtime ? "nanosleep, real-time" : "nanosleep, ordinary", b, ratio);
      }

  // A slow handler: from 25 ms before every fifth deadline the handling thread is busy for 50 ms.
  const TScenario blocked{40, 1, "40 x 100 ms"};
  auto disturb = [steps = blocked.steps](TEventLoop& loop, Clock::time_point first) {
    for (int k = 5; k <= steps; k += 5) {
      std::this_thread::sleep_until(first + std::chrono::milliseconds(100 * k - 25));
      loop.Post([] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
    }
  };
  std::printf("\n%s, handling thread blocked 50 ms around every fifth deadline:\n", blocked.name);
  PrintHeader();
  for (const bool realtime : {true, false})
    for (const bool timerSends : {true, false}) {
      TRunOptions options;
      options.realtime = realtime;
      options.timerSends = timerSends;
      options.disturb = disturb;
      TPriorityResult granted = TPriorityResult::kOrdinary;
      const Stamps stamps = RunSequence(blocked, options, &granted);
      const TFigures f = Measure(stamps, blocked);
      refused |= realtime && granted != TPriorityResult::kRealtime;
      // The outputs due while the handling thread was blocked: did they move?
      std::vector<double> atBlocked;
      for (size_t k = 5; k < stamps.size(); k += 5)
        atBlocked.push_back(
            std::chrono::duration<double, std::milli>(
                stamps[k] - (stamps[0] + std::chrono::milliseconds(100) * static_cast<int64_t>(k)))
                .count());
      char blockedText[96] = "";
      if (!atBlocked.empty())
        std::snprintf(blockedText, sizeof blockedText, "blocked ticks: median %.3f, max %.3f",
                      Percentile(atBlocked, 0.5),
                      *std::max_element(atBlocked.begin(), atBlocked.end()));
      const std::string timer = std::string(timerSends ? "timer sends" : "handler sends") +
                                (realtime ? ", RT" : ", ordinary");
      PrintRow(blocked.name, "quiet", timer.c_str(), f, blockedText);
    }

  std::printf("\n");
  if (refused)
    std::printf(
        "Real-time priority was refused (no CAP_SYS_NICE, RLIMIT_RTPRIO 0): the "
        "real-time rows ran at the ordinary policy.\n");
  std::printf("Total %.1f s\n", std::chrono::duration<double>(Clock::now() - started).count());
  // Late outputs on a loaded machine are the machine's, not the timer's: say how loaded it was.
  std::ifstream loadavg("/proc/loadavg");
  std::string one, five;
  if (loadavg >> one >> five)
    std::printf("Load average %s (1 min), %s (5 min), %u processors\n", one.c_str(), five.c_str(),
                std::thread::hardware_concurrency());
  return 0;
}
