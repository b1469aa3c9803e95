// The run clock: how long a run has been running, paused time left out. It reads a monotonic
// clock rather than counting display ticks, so a slow or late display refresh never makes it
// lose time. The time source is injectable so tests can drive it by hand. Safe to use from any
// thread: the step timer's thread stops it where a run ends or pauses by itself, the window
// reads it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

namespace velkon {

class TRunClock {
 public:
  using Clock = std::chrono::steady_clock;
  using TimeSource = std::function<Clock::time_point()>;

  TRunClock() : now_([] { return Clock::now(); }) {}
  explicit TRunClock(TimeSource now) : now_(std::move(now)) {}

  // Replaces the time source; meant for tests, before the clock is first started.
  void SetTimeSource(TimeSource now) {
    std::lock_guard lock(mutex_);
    now_ = std::move(now);
  }

  // Starts counting, or continues after Pause. Starting a clock that counts changes nothing.
  void Start() {
    std::lock_guard lock(mutex_);
    if (counting_) return;
    counting_ = true;
    since_ = now_();
  }
  // Stops counting and keeps the time reached.
  void Pause() {
    std::lock_guard lock(mutex_);
    if (!counting_) return;
    banked_ += Span();
    counting_ = false;
  }
  // Stops counting and goes back to zero.
  void Reset() {
    std::lock_guard lock(mutex_);
    counting_ = false;
    banked_ = Clock::duration::zero();
  }

  bool Counting() const {
    std::lock_guard lock(mutex_);
    return counting_;
  }
  Clock::duration Elapsed() const {
    std::lock_guard lock(mutex_);
    return counting_ ? banked_ + Span() : banked_;
  }
  // Whole tenths of a second of running time, the unit of the clock display.
  int64_t Tenths() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Elapsed()).count() / 100;
  }

 private:
  // A time source that steps backwards must not make the clock run backwards. With mutex_ held.
  Clock::duration Span() const {
    const auto span = now_() - since_;
    return span < Clock::duration::zero() ? Clock::duration::zero() : span;
  }

  mutable std::mutex mutex_;
  TimeSource now_;
  bool counting_ = false;
  Clock::time_point since_{};
  Clock::duration banked_ = Clock::duration::zero();
};

}  // namespace velkon
