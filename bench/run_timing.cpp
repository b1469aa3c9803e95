// Runs real sequences through the real step timer and run engine, with a recording sink in
// place of the module, and measures when each step's bits went out against the time the
// sequence says they should (the first output plus the sum of the intervals before it).
//
// Beside it, in the same process, the same engine runs on a baseline timer that measures each
// interval from the end of the previous tick's handling, with 1 ms of simulated handling per tick.
// The step timer is also measured with that handling, so the two timers meet on equal terms.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/Sequence.h"
#include "model/progstep.h"
#include "run/RunEngine.h"
#include "run/StepTimer.h"
#include "run/TickDispatcher.h"
#include "settings/Options.h"

namespace velkon {
namespace {

using Clock = std::chrono::steady_clock;

// Waits each interval from the end of the previous tick's handling: handling time adds up.
class TRelativeTimer final : public TStepTimerControl {
 public:
  TRelativeTimer(TTickDispatcher& dispatcher, std::function<void()> onTick)
      : dispatcher_(dispatcher), onTick_(std::move(onTick)), thread_([this] { Wait(); }) {}
  ~TRelativeTimer() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void SetInterval(int64_t ms) override {
    std::lock_guard lock(mutex_);
    intervalMs_ = std::max<int64_t>(ms, 1);
  }
  void SetEnabled(bool on) override {
    {
      std::lock_guard lock(mutex_);
      if (on && !enabled_) from_ = Clock::now();
      enabled_ = on;
    }
    wake_.notify_all();
  }

 private:
  void Wait() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (!enabled_ || pending_) {
        wake_.wait(lock);
        continue;
      }
      const auto due = from_ + std::chrono::milliseconds(intervalMs_);
      if (Clock::now() < due) {
        wake_.wait_until(lock, due);
        continue;
      }
      pending_ = true;
      lock.unlock();
      dispatcher_.Post([this] {
        bool run;
        {
          std::lock_guard l(mutex_);
          run = enabled_ && !stopping_;
        }
        if (run) onTick_();
        {
          std::lock_guard l(mutex_);
          from_ = Clock::now();
          pending_ = false;
        }
        wake_.notify_all();
      });
      lock.lock();
    }
  }

  TTickDispatcher& dispatcher_;
  std::function<void()> onTick_;
  std::mutex mutex_;
  std::condition_variable wake_;
  int64_t intervalMs_ = 1;
  bool enabled_ = false, pending_ = false, stopping_ = false;
  Clock::time_point from_;
  std::thread thread_;
};

class TQuitOnStopView final : public TSilentRunView {
 public:
  TQuitOnStopView(TEventLoop& loop) : loop_(loop) {}
  void Status() override {
    if (engine && !engine->Running()) loop_.Quit();
  }
  const TRunEngine* engine = nullptr;

 private:
  TEventLoop& loop_;
};

enum class TVariant { kStepTimer, kStepTimerHandling, kBaselineHandling };
const char* VariantName(TVariant v) {
  switch (v) {
    case TVariant::kStepTimer:
      return "step timer, sink only";
    case TVariant::kStepTimerHandling:
      return "step timer, 1 ms handling";
    default:
      return "baseline, 1 ms handling";
  }
}

struct TScenario {
  int steps;
  int32_t duration;
};

struct TResult {
  TScenario scenario;
  TVariant variant;
  std::vector<double> errorsMs;  // output k (k >= 1) minus its ideal time
};

void Spin(std::chrono::microseconds span) {
  const auto until = Clock::now() + span;
  while (Clock::now() < until) {
  }
}

TResult RunOne(TScenario scenario, TVariant variant) {
  TMyOption options;
  TSequence sequence(options);
  for (int i = 0; i < scenario.steps; ++i) {
    auto step = std::make_unique<TStep>(12);
    step->Duration = scenario.duration;
    sequence.Append(std::move(step));
  }
  TStep off(12);
  TEventLoop loop;
  TQuitOnStopView view(loop);
  std::vector<Clock::time_point> stamps;
  stamps.reserve(static_cast<size_t>(scenario.steps) + 1);
  const bool handling = variant != TVariant::kStepTimer;
  std::unique_ptr<TRunEngine> engine;
  std::unique_ptr<TStepTimerControl> timer;
  if (variant == TVariant::kBaselineHandling)
    timer = std::make_unique<TRelativeTimer>(loop, [&] { engine->TimerTimer(); });
  else
    timer = std::make_unique<TStepTimer>(loop, [&] { engine->TimerTimer(); });
  engine = std::make_unique<TRunEngine>(
      sequence, options, *timer, view,
      [&](int32_t, const uint8_t*, int32_t) {
        stamps.push_back(Clock::now());
        if (handling) Spin(std::chrono::microseconds(1000));
        return 0;
      },
      off);
  view.engine = engine.get();
  engine->Start();
  loop.Run();
  timer.reset();

  TResult result{scenario, variant, {}};
  const auto interval = std::chrono::milliseconds(IntervalFor(scenario.duration));
  for (size_t k = 1; k < stamps.size(); ++k) {
    const auto ideal = stamps[0] + interval * static_cast<int64_t>(k);
    result.errorsMs.push_back(std::chrono::duration<double, std::milli>(stamps[k] - ideal).count());
  }
  return result;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const size_t rank =
      static_cast<size_t>(std::max(1.0, std::ceil(p * static_cast<double>(v.size()))));
  return v[std::min(rank, v.size()) - 1];
}

void Print(const TResult& r) {
  const auto& e = r.errorsMs;
  std::printf(
      "%5d x %2d tenths | %-26s | median %8.3f  p99 %8.3f  max %8.3f | drift mid %9.3f  last %9.3f "
      "ms\n",
      r.scenario.steps, r.scenario.duration, VariantName(r.variant), Percentile(e, 0.5),
      Percentile(e, 0.99), *std::max_element(e.begin(), e.end()), e[e.size() / 2 - 1], e.back());
}

}  // namespace
}  // namespace velkon

int main() {
  using namespace velkon;
  const TVariant variants[] = {TVariant::kStepTimer, TVariant::kStepTimerHandling,
                               TVariant::kBaselineHandling};
  std::vector<TResult> results;
  const auto started = Clock::now();

  // The 1 ms steps run one at a time: their spinning handling would disturb each other.
  for (const TVariant v : variants) results.push_back(RunOne({1000, 0}, v));

  // The long steps mostly sleep, so they run side by side to keep the whole run short.
  const TScenario slow[] = {{200, 1}, {20, 10}};
  std::vector<TResult> parallel(std::size(slow) * std::size(variants));
  std::vector<std::thread> threads;
  size_t slot = 0;
  for (const auto& s : slow)
    for (const TVariant v : variants) {
      threads.emplace_back([&parallel, s, v, i = slot] { parallel[i] = RunOne(s, v); });
      ++slot;
    }
  for (auto& t : threads) t.join();
  results.insert(results.end(), parallel.begin(), parallel.end());

  std::printf("Error of each output against its ideal time (ms; positive = late)\n");
  for (const auto& r : results) Print(r);
  std::printf("\nDrift at the last step, baseline / step timer (both with 1 ms handling):\n");
  for (size_t i = 0; i + 2 < results.size(); i += 3) {
    const double timer = results[i + 1].errorsMs.back();
    const double base = results[i + 2].errorsMs.back();
    std::printf("%5d x %2d tenths: %9.3f / %7.3f ms = %.1fx\n", results[i].scenario.steps,
                results[i].scenario.duration, base, timer, timer != 0 ? base / timer : 0.0);
  }
  std::printf("\nTotal %.1f s\n", std::chrono::duration<double>(Clock::now() - started).count());
  // Late outputs on a loaded machine are the machine's, not the timer's: say how loaded it was.
  std::ifstream load("/proc/loadavg");
  std::string one, five;
  if (load >> one >> five)
    std::printf("Load average %s (1 min), %s (5 min)\n", one.c_str(), five.c_str());
  return 0;
}
