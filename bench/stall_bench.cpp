// Output timing of runs while the GUI thread stalls. The real step timer, the run engine and the
// Qt tick dispatcher on a QCoreApplication event loop, wired as the program wires them, with a
// recording sink in place of the module that timestamps every output.
//
//   - 8000 steps of 1 ms and 80 steps of 100 ms (a step lasts whole tenths of a second, 0 being
//     the shortest step, 1 ms), each run lasting about 8 s;
//   - the GUI thread blocked three times during each run (a sleep inside a posted event, from
//     10 %, 40 % and 70 % of the run on) for 60 ms, 300 ms and 2 s: what a file dialog on a slow
//     network folder, swapping or a slow X server do to a program;
//   - the baselines: the same run without stalls, in the same process, just before; and a bare
//     thread at the timer's priority sleeping to the same deadlines, the best this machine does
//     as it is loaded at the time.
//
// For every run: the lateness of each output against the ideal timeline (the first output plus
// the intervals before it) as median, 99th percentile and maximum, and whether every step went
// out exactly once, in order. Goal: p99 under 2 ms with 300 ms and with 2 s stalls.
//
// The same source builds against an earlier commit of the run engine (the timer then handed
// every tick back to the GUI thread), so the two can be compared.
//
// Run: velkon-bench-stall [seconds per run, default 8]
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/model/Sequence.h"
#include "core/model/progstep.h"
#include "core/run/RunEngine.h"
#include "core/run/StepTimer.h"
#include "core/run/ThreadPriority.h"
#include "core/settings/Options.h"
#include "gui/run/QtTickDispatcher.h"
#include "Percentile.h"

namespace velkon {
namespace {

using velkon::bench::Percentile;

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
constexpr int32_t kChannels = 16;  // the row number, 1-based, in the first two bytes
constexpr int32_t kPriority = 4;   // the program's default

struct TOutput {
  Clock::time_point at;
  int row;  // 0-based
};

struct TFigures {
  double median = 0, p99 = 0, max = 0;
  size_t outputs = 0;
  bool inOrder = false;
};

// Row 1 at the start and again when its time runs out, then every row once: output k is due k
// intervals after the first.
TFigures Measure(const std::vector<TOutput>& outputs, int steps, milliseconds interval) {
  TFigures f;
  f.outputs = outputs.size();
  f.inOrder = outputs.size() == static_cast<size_t>(steps) + 1;
  for (size_t k = 0; f.inOrder && k < outputs.size(); ++k)
    f.inOrder = outputs[k].row == (k == 0 ? 0 : static_cast<int>(k) - 1);
  if (outputs.size() < 2) return f;
  std::vector<double> late;
  for (size_t k = 1; k < outputs.size(); ++k)
    late.push_back(std::chrono::duration<double, std::milli>(
                       outputs[k].at - (outputs[0].at + interval * static_cast<int64_t>(k)))
                       .count());
  f.median = Percentile(late, 0.5);
  f.p99 = Percentile(late, 0.99);
  f.max = *std::max_element(late.begin(), late.end());
  return f;
}

int RowOf(const uint8_t* data) { return ((data[0] << 8) | data[1]) - 1; }

// The program's timer: made without a tick handler where the run engine runs the run on the
// timer's thread, with the engine's tick handler where the timer hands every tick back.
template <typename Timer = TStepTimer>
std::unique_ptr<Timer> ProgramTimer(TTickDispatcher& dispatcher,
                                    std::function<void(bool)> onTick,
                                    typename Timer::TTickSender send) {
  if constexpr (std::is_constructible_v<Timer, TTickDispatcher&, typename Timer::TTickSender>)
    return std::make_unique<Timer>(dispatcher, std::move(send));
  else
    return std::make_unique<Timer>(dispatcher, std::move(onTick), std::move(send));
}

class TQuitOnStopView final : public TSilentRunView {
 public:
  void Status() override {
    if (engine && !engine->Running()) QCoreApplication::quit();
  }
  const TRunEngine* engine = nullptr;
};

// Posts the stalls to the GUI thread at their times; let go early when the run is over.
class TStaller {
 public:
  TStaller(QObject* context, Clock::time_point first, std::vector<milliseconds> at,
           milliseconds length)
      : thread_([this, context, first, at, length] {
          std::unique_lock lock(mutex_);
          for (const milliseconds offset : at) {
            if (wake_.wait_until(lock, first + offset, [this] { return done_; })) return;
            QMetaObject::invokeMethod(
                context, [length] { std::this_thread::sleep_for(length); },
                Qt::QueuedConnection);
          }
        }) {}
  ~TStaller() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

// One run on the application's thread; returns every output in the order it was made.
std::vector<TOutput> RunOnce(int steps, int32_t duration, milliseconds stall, bool* ended) {
  TMyOption options;
  TSequence sequence(DefaultStepRuleOf(options));
  for (int k = 0; k < steps; ++k) {
    auto step = std::make_unique<TStep>(kChannels);
    step->Duration = duration;
    step->Channels[0] = static_cast<uint8_t>((k + 1) >> 8);
    step->Channels[1] = static_cast<uint8_t>(k + 1);
    sequence.Append(std::move(step));
  }
  const TStep off(kChannels);
  std::vector<TOutput> outputs;
  outputs.reserve(static_cast<size_t>(steps) + 16);
  std::mutex sinkMutex;  // what the module host's serialisation costs
  auto record = [&](const uint8_t* data) {
    const Clock::time_point at = Clock::now();
    std::lock_guard lock(sinkMutex);
    outputs.push_back({at, RowOf(data)});
  };

  QObject context;
  TQtTickDispatcher dispatcher(&context);
  TQuitOnStopView view;
  std::unique_ptr<TRunEngine> engine;
  auto timer = ProgramTimer(
      dispatcher,
      [&](bool sent) {
        if (engine) engine->TimerTimer(sent);
      },
      [&](const TTickOutput& out) { record(out.Bytes()); });
  timer->SetPriority(kPriority);
  engine = std::make_unique<TRunEngine>(
      sequence, SwitchOffRuleOf(options), *timer, view,
      [&](int32_t, const uint8_t* data, int32_t) {
        record(data);
        return 0;
      },
      off);
  view.engine = engine.get();

  const milliseconds interval(IntervalFor(duration));
  const milliseconds length = interval * steps;
  // A run that never ends is reported, not waited for.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::quit(); });
  watchdog.start(length * 4 + std::chrono::seconds(20));

  engine->Start();
  {
    std::unique_ptr<TStaller> staller;
    if (stall.count() > 0) {
      Clock::time_point first;
      {
        std::lock_guard lock(sinkMutex);
        first = outputs.front().at;
      }
      staller = std::make_unique<TStaller>(
          &context, first,
          std::vector<milliseconds>{length / 10, length * 4 / 10, length * 7 / 10}, stall);
    }
    QCoreApplication::exec();
  }
  *ended = !engine->Running();
  if (engine->Running()) engine->Stop();
  timer.reset();
  engine.reset();
  std::lock_guard lock(sinkMutex);
  return outputs;
}

// The same deadlines slept to by a bare thread at the timer's priority; its outputs are the rows
// in order.
std::vector<TOutput> RunSleeper(int steps, milliseconds interval) {
  std::vector<TOutput> outputs;
  outputs.reserve(static_cast<size_t>(steps) + 1);
  std::thread sleeper([&] {
    SetCurrentThreadPriority(kPriority);
    const Clock::time_point first = Clock::now();
    for (int k = 0; k <= steps; ++k) {
      std::this_thread::sleep_until(first + interval * k);
      outputs.push_back({Clock::now(), k == 0 ? 0 : k - 1});
    }
  });
  sleeper.join();
  return outputs;
}

}  // namespace
}  // namespace velkon

int main(int argc, char** argv) {
  using namespace velkon;
  QCoreApplication app(argc, argv);
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
  const auto started = Clock::now();
  // The GUI thread keeps the ordinary priority, as in the program; the timer asks for level 4.
  std::printf("Lateness of each output against the ideal timeline, ms (positive = late); "
              "the GUI thread stalled 3 times per run\n\n");
  std::printf("%-14s %-10s | %8s %8s %8s | %7s %-8s | %s\n", "run", "stalls", "median", "p99",
              "max", "outputs", "order", "goal (p99 < 2 ms)");
  struct TScenario {
    int32_t duration;
    const char* name;
  };
  for (const TScenario s : {TScenario{0, "1 ms steps"}, TScenario{1, "100 ms steps"}}) {
    const milliseconds interval(IntervalFor(s.duration));
    const int steps = static_cast<int>(std::chrono::seconds(seconds) / interval);
    double baseP99 = 0;
    for (const int stallMs : {0, 60, 300, 2000}) {
      bool ended = false;
      const auto outputs = RunOnce(steps, s.duration, milliseconds(stallMs), &ended);
      const TFigures f = Measure(outputs, steps, interval);
      const std::string stalls = stallMs ? std::to_string(stallMs) + " ms" : "none";
      std::string goal = stallMs ? (f.p99 < 2.0 ? "met" : "MISSED") : "baseline";
      if (stallMs && baseP99 > 0) {
        char ratio[48];
        std::snprintf(ratio, sizeof ratio, ", p99 %.1fx the baseline's", f.p99 / baseP99);
        goal += ratio;
      }
      if (!stallMs) baseP99 = f.p99;
      if (!ended) goal += ", run did not end";
      const std::string name = std::to_string(steps) + " x " + std::to_string(interval.count()) +
                               " ms";
      std::printf("%-14s %-10s | %8.3f %8.3f %8.3f | %7zu %-8s | %s\n", name.c_str(),
                  stalls.c_str(), f.median, f.p99, f.max, f.outputs,
                  f.inOrder ? "in order" : "WRONG", goal.c_str());
      std::fflush(stdout);
      if (stallMs) continue;
      const TFigures b = Measure(RunSleeper(steps, interval), steps, interval);
      std::printf("%-14s %-10s | %8.3f %8.3f %8.3f | %7zu %-8s | %s\n", "", "bare thread",
                  b.median, b.p99, b.max, b.outputs, "", "the machine's floor");
      std::fflush(stdout);
    }
  }
  // What the timer's thread was given: a thread of this process asks for the same level.
  TPriorityResult granted = TPriorityResult::kRefused;
  std::thread([&] { granted = SetCurrentThreadPriority(kPriority); }).join();
  std::printf("\nThe timer's thread at level %d: %s\n", kPriority,
              granted == TPriorityResult::kRealtime ? "real-time"
              : granted == TPriorityResult::kOrdinary
                  ? "ordinary policy (real-time refused: no CAP_SYS_NICE, RLIMIT_RTPRIO 0)"
                  : "refused");
  std::printf("Total %.1f s\n", std::chrono::duration<double>(Clock::now() - started).count());
  std::ifstream loadavg("/proc/loadavg");
  std::string one, five;
  if (loadavg >> one >> five)
    std::printf("Load average %s (1 min), %s (5 min), %u processors\n", one.c_str(), five.c_str(),
                std::thread::hardware_concurrency());
  return 0;
}
