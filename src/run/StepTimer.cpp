#include "run/StepTimer.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

#include "run/ThreadPriority.h"
#include "run/TickSchedule.h"

namespace velkon {

// Everything the waiting thread and the queued ticks touch; they share ownership so that a tick
// still in the owner's queue after the timer is gone finds live state and does nothing.
struct TStepTimer::TShared {
  explicit TShared(std::function<void()> tick) : onTick(std::move(tick)) {}

  std::mutex mutex;
  std::condition_variable wake;
  TTickSchedule schedule;
  std::function<void()> onTick;
  // Changes whenever the timer is enabled or disabled, so a tick posted before a pause is not
  // handled after it.
  uint64_t generation = 0;
  bool tickPending = false;
  bool stopping = false;
  std::optional<int32_t> priority;
};

// One posted tick. Whether it runs or is dropped unrun with its queue, the waiting thread is let
// go exactly once.
struct TStepTimer::TPendingTick {
  TPendingTick(std::shared_ptr<TShared> s, uint64_t gen, TTickSchedule::TimePoint at)
      : shared(std::move(s)), generation(gen), tickTime(at) {}
  ~TPendingTick() { Release(); }

  void Run() {
    std::unique_lock lock(shared->mutex);
    if (released || shared->stopping || generation != shared->generation ||
        !shared->schedule.Enabled()) {
      lock.unlock();
      Release();
      return;
    }
    shared->schedule.BeginTick(tickTime);
    lock.unlock();
    struct TGuard {
      TPendingTick* tick;
      ~TGuard() { tick->Release(); }
    } guard{this};
    shared->onTick();
  }

  void Release() {
    {
      std::lock_guard lock(shared->mutex);
      if (released) return;
      released = true;
      shared->tickPending = false;
    }
    shared->wake.notify_all();
  }

  std::shared_ptr<TShared> shared;
  uint64_t generation;
  TTickSchedule::TimePoint tickTime;
  bool released = false;  // guarded by shared->mutex
};

TStepTimer::TStepTimer(TTickDispatcher& dispatcher, std::function<void()> onTick)
    : shared_(std::make_shared<TShared>(std::move(onTick))) {
  thread_ = std::thread(&TStepTimer::Wait, shared_, &dispatcher);
}

TStepTimer::~TStepTimer() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->wake.notify_all();
  thread_.join();
}

void TStepTimer::SetInterval(int64_t milliseconds) {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->schedule.SetInterval(milliseconds);
  }
  shared_->wake.notify_all();
}

void TStepTimer::SetEnabled(bool enabled) {
  {
    std::lock_guard lock(shared_->mutex);
    if (enabled == shared_->schedule.Enabled()) return;
    const auto now = TTickSchedule::Clock::now();
    if (enabled)
      shared_->schedule.Enable(now);
    else
      shared_->schedule.Disable(now);
    ++shared_->generation;
  }
  shared_->wake.notify_all();
}

int64_t TStepTimer::Interval() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->schedule.IntervalMs();
}

bool TStepTimer::Enabled() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->schedule.Enabled();
}

void TStepTimer::SetPriority(int32_t prioritet) {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->priority = prioritet;
  }
  shared_->wake.notify_all();
}

void TStepTimer::Wait(std::shared_ptr<TShared> shared, TTickDispatcher* dispatcher) {
  std::unique_lock lock(shared->mutex);
  while (!shared->stopping) {
    if (shared->priority) {
      const int32_t level = *shared->priority;
      shared->priority.reset();
      lock.unlock();
      SetCurrentThreadPriority(level);  // a refusal leaves the thread as it was
      lock.lock();
      continue;
    }
    if (!shared->schedule.Enabled() || shared->tickPending) {
      shared->wake.wait(lock);
      continue;
    }
    const auto due = shared->schedule.Due();
    const auto now = TTickSchedule::Clock::now();
    if (now < due) {
      // Woken early by any change (interval, pause, stop): everything is looked at again.
      shared->wake.wait_until(lock, due);
      continue;
    }
    shared->tickPending = true;
    auto tick =
        std::make_shared<TPendingTick>(shared, shared->generation, shared->schedule.TickTime(now));
    lock.unlock();
    dispatcher->Post([tick = std::move(tick)] { tick->Run(); });
    lock.lock();
  }
}

}  // namespace velkon
