// The step timer's deadline arithmetic, kept apart from its thread so it can be checked with
// made-up time points. Deadlines are absolute: a step starts when the previous tick was due, not
// when its handling ended, so neither handling time nor a late wake-up adds up over a run. A
// tick found late still counts as due at its ideal time, so the ticks after a stall come at once
// until the run has caught up with its timeline.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>

namespace velkon {

class TTickSchedule {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;
  using Duration = Clock::duration;

  bool Enabled() const { return enabled_; }
  int64_t IntervalMs() const { return intervalMs_; }
  // When the current step's time runs out (meaningful while enabled).
  TimePoint Due() const { return anchor_ + Interval(); }

  // A new interval counts from the start of the current step. Set while disabled it also drops
  // the remainder kept by Disable, so the next Enable waits the new interval in full.
  void SetInterval(int64_t milliseconds) {
    intervalMs_ = std::max<int64_t>(milliseconds, 1);
    if (!enabled_) resumeElapsed_.reset();
  }

  void Enable(TimePoint now) {
    if (enabled_) return;
    enabled_ = true;
    anchor_ = now - resumeElapsed_.value_or(Duration::zero());
    resumeElapsed_.reset();
  }

  // Keeps how far the current step had got, at most its whole interval (a tick that was already
  // due then fires at once on the next Enable).
  void Disable(TimePoint now) {
    if (!enabled_) return;
    enabled_ = false;
    resumeElapsed_ = std::clamp<Duration>(now - anchor_, Duration::zero(), Interval());
  }

  // A stall on a busy machine lasts milliseconds, rarely tens of them; one of a second or more
  // is a suspended machine or a stopped process. Catching up after that would fire a long run
  // of steps back to back, so beyond this the timeline starts afresh.
  static constexpr Duration kCatchUpLimit = std::chrono::seconds(1);
  // Steps of 1 ms would still come a thousand at once within that second: a tick later than
  // this many of its own intervals starts afresh too.
  static constexpr int64_t kCatchUpIntervals = 100;

  // The moment a tick found due at `now` counts as: its due time, so the run keeps its timeline,
  // or `now` when it is later than CatchUpLimit.
  TimePoint TickTime(TimePoint now) const {
    const TimePoint due = Due();
    return now - due > CatchUpLimit() ? now : due;
  }
  Duration CatchUpLimit() const {
    return std::min<Duration>(kCatchUpLimit, Interval() * kCatchUpIntervals);
  }

  // The tick's handling begins: the next step starts at the tick's time.
  void BeginTick(TimePoint tickTime) { anchor_ = tickTime; }

 private:
  Duration Interval() const {
    return std::chrono::duration_cast<Duration>(std::chrono::milliseconds(intervalMs_));
  }

  bool enabled_ = false;
  int64_t intervalMs_ = 1;
  TimePoint anchor_{};
  std::optional<Duration> resumeElapsed_;
};

}  // namespace velkon
