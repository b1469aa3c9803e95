#include "core/run/StepTimer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

#include "core/run/ThreadPriority.h"
#include "core/run/TickSchedule.h"

namespace velkon {

namespace {

// The owner is told of an attached run's deadlines at most this often unless it asks otherwise,
// at once when the run has switched the timer off: a window shows a run at the display's pace,
// and does not spend itself on every millisecond's step.
constexpr auto kNoticeSpacing = std::chrono::milliseconds(10);

}  // namespace

// Everything the waiting thread and the queued ticks and notices touch; they share ownership so
// that a tick still in the owner's queue after the timer is gone finds live state and does
// nothing.
struct TStepTimer::TShared {
  TShared(TTickHandler tick, TTickSender sender)
      : onTick(std::move(tick)), send(std::move(sender)) {}

  std::mutex mutex;
  std::condition_variable wake;
  TTickSchedule schedule;
  TTickHandler onTick;
  TTickSender send;
  // Changes whenever the timer is enabled or disabled, so a tick posted before a pause is not
  // handled after it.
  uint64_t generation = 0;
  bool tickPending = false;
  TPendingTick* pendingTick = nullptr;  // the posted tick while tickPending
  bool stopping = false;
  std::optional<int32_t> priority;
  // The bits of the next tick, and those being sent. Swapped rather than copied, so the timer's
  // thread neither allocates nor frees at a deadline.
  bool hasPrepared = false;
  TTickOutput prepared;
  TTickOutput sending;  // touched by the timer's thread only
  // A deadline is under way without the lock: its output, and an attached run's move.
  bool inFlight = false;
  // The attached run (only for a timer made without a tick handler), and whether a notice to
  // catch up with it is posted and not yet run.
  std::shared_ptr<TTimedRun> run;
  bool noticePending = false;
  // Deadlines came since the last notice was posted, and when that was.
  bool noticeOwed = false;
  TTickSchedule::TimePoint lastNotice{};
  TTickSchedule::Clock::duration noticeSpacing = kNoticeSpacing;
};

// One posted tick. Whether it runs, is taken over by TakeSentTick or is dropped unrun with its
// queue, the waiting thread is let go exactly once.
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
    const bool outputSent = sent;
    lock.unlock();
    struct TGuard {
      TPendingTick* tick;
      ~TGuard() { tick->Release(); }
    } guard{this};
    shared->onTick(outputSent);
  }

  void Release() {
    {
      std::lock_guard lock(shared->mutex);
      if (released) return;
      MarkReleased();
    }
    shared->wake.notify_all();
  }
  // With shared->mutex held.
  void MarkReleased() {
    released = true;
    shared->tickPending = false;
    if (shared->pendingTick == this) shared->pendingTick = nullptr;
  }

  std::shared_ptr<TShared> shared;
  uint64_t generation;
  TTickSchedule::TimePoint tickTime;
  // Guarded by shared->mutex.
  bool sent = false;
  bool released = false;
};

// The notice to catch up with an attached run. Whether it runs or is dropped unrun with its
// queue, it is spent exactly once, and the next deadline posts another.
struct TStepTimer::TNotice {
  explicit TNotice(std::shared_ptr<TShared> s) : shared(std::move(s)) {}
  ~TNotice() { Release(); }
  TNotice(const TNotice&) = delete;
  TNotice& operator=(const TNotice&) = delete;

  void Run() {
    // Spent before the run catches up, so that a deadline meanwhile posts a notice of its own.
    if (const auto run = Release()) run->CatchUp();
  }
  std::shared_ptr<TTimedRun> Release() {
    std::shared_ptr<TTimedRun> run;
    bool owed;
    {
      std::lock_guard lock(shared->mutex);
      if (released) return nullptr;
      released = true;
      shared->noticePending = false;
      owed = shared->noticeOwed;
      if (!shared->stopping) run = shared->run;
    }
    // Deadlines came meanwhile: the waiting thread posts their notice when it is time.
    if (owed) shared->wake.notify_all();
    return run;
  }

  std::shared_ptr<TShared> shared;
  bool released = false;  // guarded by shared->mutex
};

TStepTimer::TStepTimer(TTickDispatcher& dispatcher, TTickSender send)
    : TStepTimer(dispatcher, TTickHandler(), std::move(send)) {}

TStepTimer::TStepTimer(TTickDispatcher& dispatcher, TTickHandler onTick, TTickSender send)
    : shared_(std::make_shared<TShared>(std::move(onTick), std::move(send))) {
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
    std::unique_lock lock(shared_->mutex);
    // A deadline under way sets the interval of the step it moves to: this one comes after.
    shared_->wake.wait(lock, [&] { return !shared_->inFlight; });
    shared_->schedule.SetInterval(milliseconds);
  }
  shared_->wake.notify_all();
}

void TStepTimer::SetEnabled(bool enabled) {
  {
    std::unique_lock lock(shared_->mutex);
    // An attached run may be switching the timer off at a deadline under way (its run ended or
    // paused): enabling comes after that.
    if (enabled) shared_->wake.wait(lock, [&] { return !shared_->inFlight; });
    if (enabled == shared_->schedule.Enabled()) return;
    const auto now = TTickSchedule::Clock::now();
    if (enabled)
      shared_->schedule.Enable(now);
    else
      shared_->schedule.Disable(now);
    ++shared_->generation;
    // An output already under way finishes before the owner goes on (to switch everything off,
    // say), so the module sees the outputs in the order they were made.
    if (!enabled) shared_->wake.wait(lock, [&] { return !shared_->inFlight; });
  }
  shared_->wake.notify_all();
}

void TStepTimer::PrepareOutput(std::optional<TTickOutput> output) {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->hasPrepared = output.has_value();
    if (output) std::swap(shared_->prepared, *output);
  }
  // The bits replaced are freed here, outside the lock.
}

bool TStepTimer::TakeSentTick() {
  {
    std::unique_lock lock(shared_->mutex);
    shared_->wake.wait(lock, [&] { return !shared_->inFlight; });
    TPendingTick* tick = shared_->pendingTick;
    // Only a tick of the enabled spell that the last disabling ended.
    if (shared_->schedule.Enabled() || !tick || !tick->sent || tick->released ||
        tick->generation + 1 != shared_->generation)
      return false;
    shared_->schedule.BeginTick(tick->tickTime);
    tick->MarkReleased();
  }
  shared_->wake.notify_all();
  return true;
}

bool TStepTimer::Attach(std::shared_ptr<TTimedRun> run) {
  std::unique_lock lock(shared_->mutex);
  if (shared_->onTick) return false;
  shared_->wake.wait(lock, [&] { return !shared_->inFlight; });
  shared_->run = std::move(run);
  return true;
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

void TStepTimer::SetNoticeSpacing(std::chrono::nanoseconds spacing) {
  std::lock_guard lock(shared_->mutex);
  shared_->noticeSpacing = std::max<TTickSchedule::Clock::duration>(
      std::chrono::duration_cast<TTickSchedule::Clock::duration>(spacing), {});
}

void TStepTimer::Wait(std::shared_ptr<TShared> shared, TTickDispatcher* dispatcher) {
  // Fine waits only while the timer runs: a program left open with no run going costs nothing.
  TFineTimerResolution resolution;
  std::unique_lock lock(shared->mutex);
  while (!shared->stopping) {
    resolution.Hold(shared->schedule.Enabled());
    if (shared->priority) {
      const int32_t level = *shared->priority;
      shared->priority.reset();
      lock.unlock();
      SetCurrentThreadPriority(level);  // a refusal leaves the thread as it was
      lock.lock();
      continue;
    }
    const auto now = TTickSchedule::Clock::now();
    std::optional<TTickSchedule::TimePoint> noticeAt;
    if (shared->noticeOwed && !shared->noticePending) {
      noticeAt = shared->lastNotice + shared->noticeSpacing;
      if (!shared->schedule.Enabled() || now >= *noticeAt) {
        PostNotice(shared, dispatcher, lock, now);
        continue;
      }
    }
    if (!shared->schedule.Enabled() || shared->tickPending) {
      if (noticeAt)
        shared->wake.wait_until(lock, *noticeAt);
      else
        shared->wake.wait(lock);
      continue;
    }
    const auto due = shared->schedule.Due();
    if (now < due) {
      // Woken early by any change (interval, pause, stop): everything is looked at again.
      shared->wake.wait_until(lock, noticeAt ? std::min(due, *noticeAt) : due);
      continue;
    }
    if (shared->run) {
      RunDeadline(shared, lock, now);
      continue;
    }
    if (!shared->onTick) {
      // Nothing attached yet, and no one to hand the tick to.
      shared->schedule.BeginTick(shared->schedule.TickTime(now));
      continue;
    }
    shared->tickPending = true;
    const uint64_t generation = shared->generation;
    const auto tickTime = shared->schedule.TickTime(now);
    bool sent = false;
    if (shared->send && shared->hasPrepared) {
      // The output belongs to the deadline: it goes out now, from this thread, before anything
      // else is done, and the owner is told so with the tick.
      std::swap(shared->sending, shared->prepared);
      shared->hasPrepared = false;
      shared->inFlight = true;
      lock.unlock();
      try {
        shared->send(shared->sending);
      } catch (...) {
        // Nothing is done with an output's result; a failure must not end the timer's thread.
      }
      lock.lock();
      shared->inFlight = false;
      sent = true;
    }
    // Registered in the same locked spell that ends the output, so TakeSentTick, which waits
    // for the output to end, finds it.
    auto tick = std::make_shared<TPendingTick>(shared, generation, tickTime);
    tick->sent = sent;
    shared->pendingTick = tick.get();
    if (sent) shared->wake.notify_all();
    lock.unlock();
    dispatcher->Post([tick = std::move(tick)] { tick->Run(); });
    lock.lock();
  }
}

void TStepTimer::RunDeadline(const std::shared_ptr<TShared>& shared,
                             std::unique_lock<std::mutex>& lock,
                             TTickSchedule::Clock::time_point now) {
  const auto tickTime = shared->schedule.TickTime(now);
  const uint64_t generation = shared->generation;
  const std::shared_ptr<TTimedRun> run = shared->run;
  shared->inFlight = true;
  lock.unlock();
  // The run sends, moves on and says how to go on, all on this thread: the owner is only told.
  TTimedRun::TNext next;
  try {
    next = run->Deadline(shared->send);
  } catch (...) {
    next = {};  // a run that cannot say how it goes on does not go on
  }
  lock.lock();
  shared->inFlight = false;
  if (generation == shared->generation) {
    // The next step starts when this deadline was due, however late it was found.
    shared->schedule.BeginTick(tickTime);
    if (!next.Continue) {
      shared->schedule.Disable(TTickSchedule::Clock::now());
      ++shared->generation;
    }
  }
  // Switched off (by the run, or by the owner while the deadline was under way), the step the
  // run moved to waits its whole interval once enabled again.
  shared->schedule.SetInterval(next.IntervalMs);
  shared->noticeOwed = true;
  lock.unlock();
  shared->wake.notify_all();
  lock.lock();
}

void TStepTimer::PostNotice(const std::shared_ptr<TShared>& shared, TTickDispatcher* dispatcher,
                            std::unique_lock<std::mutex>& lock,
                            TTickSchedule::Clock::time_point now) {
  shared->noticeOwed = false;
  shared->noticePending = true;
  shared->lastNotice = now;
  lock.unlock();
  dispatcher->Post([notice = std::make_shared<TNotice>(shared)] { notice->Run(); });
  lock.lock();
}

}  // namespace velkon
