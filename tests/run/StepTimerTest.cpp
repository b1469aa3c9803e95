// The step timer: its deadline arithmetic with made-up time points, the core event loop, and
// the real timer's hand-off to the owner's thread. No test here asserts on how long anything
// took; the real-thread tests only check order and hand-off.
#include "run/StepTimer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/Sequence.h"
#include "model/progstep.h"
#include "run/TickSchedule.h"
#include "settings/Options.h"

namespace velkon {
namespace {

using std::chrono::milliseconds;
using TP = TTickSchedule::TimePoint;

TP At(int64_t ms) { return TP{} + milliseconds(ms); }

TEST(TickScheduleTest, EachStepStartsWhenThePreviousTickWasDueNotWhenItsHandlingEnded) {
  TTickSchedule s;
  s.SetInterval(100);
  s.Enable(At(1000));
  EXPECT_EQ(s.Due(), At(1100));
  int64_t handledAt = 1100;
  // Every tick is found 3 ms late and handled for 5 ms; the deadlines do not move.
  for (int k = 1; k <= 50; ++k) {
    const TP tick = s.TickTime(s.Due() + milliseconds(3));
    EXPECT_EQ(tick, At(1000 + 100 * k));
    s.BeginTick(tick);
    s.SetInterval(100);
    handledAt = 1000 + 100 * k + 8;
  }
  EXPECT_EQ(s.Due(), At(1000 + 100 * 51));
  EXPECT_LT(handledAt, 1000 + 100 * 51);
}

// How a tick found late counts: at its ideal time up to the catch-up limit (1 s, and at most
// 100 intervals), at the moment it was found beyond it.
TEST(TickScheduleTest, ALateTickKeepsItsIdealTimeUpToTheCatchUpLimit) {
  const struct {
    int64_t interval;
    int64_t foundLateBy;
    bool reanchors;
  } cases[] = {{100, 0, false},    {100, 50, false},  {100, 101, false}, {100, 950, false},
               {100, 1000, false}, {100, 1001, true}, {100, 9000, true}, {1, 99, false},
               {1, 100, false},    {1, 101, true},    {5000, 1000, false}, {5000, 1001, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.interval) + " ms late by " + std::to_string(c.foundLateBy));
    TTickSchedule s;
    s.SetInterval(c.interval);
    s.Enable(At(1000));
    const int64_t due = 1000 + c.interval;
    const TP tick = s.TickTime(At(due + c.foundLateBy));
    EXPECT_EQ(tick, At(c.reanchors ? due + c.foundLateBy : due));
    s.BeginTick(tick);
    s.SetInterval(50);
    EXPECT_EQ(s.Due(), tick + milliseconds(50));
  }
}

// Drives the schedule the way the timer's thread does, on a made-up clock: wait until due (or
// go at once when already due), tick, handle instantly, arm the next step.
std::vector<int64_t> TickTimes(TTickSchedule& s, int ticks, int64_t stallFrom,
                               int64_t stallMs) {
  std::vector<int64_t> times;
  int64_t now = 0;
  for (int k = 0; k < ticks; ++k) {
    now = std::max(now, (s.Due() - TP{}) / milliseconds(1));
    if (now >= stallFrom && now < stallFrom + stallMs) now = stallFrom + stallMs;
    const TP tick = s.TickTime(At(now));
    times.push_back((tick - TP{}) / milliseconds(1));
    s.BeginTick(tick);
    s.SetInterval(100);
  }
  return times;
}

TEST(TickScheduleTest, AStallShorterThanTheLimitIsCaughtUpWithNoTickLost) {
  TTickSchedule s;
  s.SetInterval(100);
  s.Enable(At(0));
  // The machine stalls for 950 ms from 520 ms on: the ticks due meanwhile come at once when
  // it is back, each counting as due at its ideal time, and the run is on time again after.
  const std::vector<int64_t> times = TickTimes(s, 20, 520, 950);
  for (size_t k = 0; k < times.size(); ++k) EXPECT_EQ(times[k], 100 * (int64_t(k) + 1)) << k;
}

TEST(TickScheduleTest, AStallLongerThanTheLimitStartsTheTimelineAfresh) {
  TTickSchedule s;
  s.SetInterval(100);
  s.Enable(At(0));
  // A 3 s stall from 520 ms: the tick due at 600 ms is found at 3520 ms and counts from then.
  const std::vector<int64_t> times = TickTimes(s, 8, 520, 3000);
  EXPECT_EQ(times, (std::vector<int64_t>{100, 200, 300, 400, 500, 3520, 3620, 3720}));
}

TEST(TickScheduleTest, ResumeWaitsWhatWasLeftUnlessANewIntervalWasSetMeanwhile) {
  const struct {
    const char* what;
    int64_t pausedAt;
    int64_t newInterval;  // 0: none set during the pause
    int64_t dueAfterResumeAt10000;
  } cases[] = {{"remainder", 1300, 0, 10700},
               {"new interval in full", 1300, 2000, 12000},
               {"same interval set again still runs in full", 1300, 1000, 11000},
               {"already due at pause fires at once", 2500, 0, 10000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TTickSchedule s;
    s.SetInterval(1000);
    s.Enable(At(1000));
    s.Disable(At(c.pausedAt));
    if (c.newInterval) s.SetInterval(c.newInterval);
    s.Enable(At(10000));
    EXPECT_EQ(s.Due(), At(c.dueAfterResumeAt10000));
  }
}

TEST(TickScheduleTest, RemainderIsUsedOnceAndIntervalIsAtLeastOneMillisecond) {
  TTickSchedule s;
  s.SetInterval(0);
  EXPECT_EQ(s.IntervalMs(), 1);
  s.SetInterval(-7);
  EXPECT_EQ(s.IntervalMs(), 1);
  s.SetInterval(1000);
  s.Enable(At(0));
  s.Disable(At(400));
  s.Enable(At(1000));
  EXPECT_EQ(s.Due(), At(1600));
  s.Enable(At(1200));  // already enabled: nothing moves
  EXPECT_EQ(s.Due(), At(1600));
}

TEST(EventLoopTest, RunsTasksInOrderOnTheCallingThreadUntilQuit) {
  TEventLoop loop;
  std::vector<int> order;
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i) loop.Post([&order, i] { order.push_back(i); });
    loop.Post([&] { loop.Quit(); });
  });
  loop.Run();
  poster.join();
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
  // A past deadline returns without waiting; nothing is left queued.
  EXPECT_TRUE(loop.RunUntil(TEventLoop::Clock::now()));
  EXPECT_EQ(loop.ProcessPending(), 0u);
  loop.Quit();
  EXPECT_FALSE(loop.RunUntil(TEventLoop::Clock::now() + std::chrono::hours(1)));
}

// A dispatcher that holds posted ticks until the test runs or drops them.
class THoldingDispatcher final : public TTickDispatcher {
 public:
  void Post(std::function<void()> task) override {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
      ++posted_;
    }
    changed_.notify_all();
  }
  // Waits (with a generous ceiling, not a timing check) until `count` ticks were posted in all.
  bool WaitForPosted(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return posted_ >= count; });
  }
  int Posted() {
    std::lock_guard lock(mutex_);
    return posted_;
  }
  std::function<void()> Take() {
    std::lock_guard lock(mutex_);
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    return task;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  int posted_ = 0;
};

TEST(StepTimerTest, NextTickIsPostedOnlyAfterTheQueuedOneWasHandled) {
  THoldingDispatcher dispatcher;
  int handled = 0;
  TStepTimer timer(dispatcher, [&] { ++handled; });
  timer.SetInterval(1);
  timer.SetEnabled(true);
  ASSERT_TRUE(dispatcher.WaitForPosted(1));
  // Many intervals pass while the owner is busy; still only one tick is waiting for it.
  std::this_thread::sleep_for(milliseconds(30));
  EXPECT_EQ(dispatcher.Posted(), 1);
  EXPECT_EQ(handled, 0);
  dispatcher.Take()();
  EXPECT_EQ(handled, 1);
  ASSERT_TRUE(dispatcher.WaitForPosted(2));
  timer.SetEnabled(false);
}

TEST(StepTimerTest, TickQueuedBeforeAPauseIsNotHandledAfterIt) {
  THoldingDispatcher dispatcher;
  int handled = 0;
  TStepTimer timer(dispatcher, [&] { ++handled; });
  timer.SetInterval(1);
  timer.SetEnabled(true);
  ASSERT_TRUE(dispatcher.WaitForPosted(1));
  timer.SetEnabled(false);
  dispatcher.Take()();
  EXPECT_EQ(handled, 0);
  // The step's time had run out at the pause, so a resume ticks again.
  timer.SetEnabled(true);
  ASSERT_TRUE(dispatcher.WaitForPosted(2));
  dispatcher.Take()();
  EXPECT_EQ(handled, 1);
  timer.SetEnabled(false);
}

TEST(StepTimerTest, DestroyedWithATickQueuedOrDroppedNeitherHangsNorCallsTheHandler) {
  THoldingDispatcher dispatcher;
  std::atomic<int> handled = 0;
  std::function<void()> queued;
  {
    TStepTimer timer(dispatcher, [&] { ++handled; });
    timer.SetInterval(1);
    timer.SetEnabled(true);
    ASSERT_TRUE(dispatcher.WaitForPosted(1));
    queued = dispatcher.Take();
  }
  queued();
  EXPECT_EQ(handled, 0);

  // A tick dropped unrun lets the timer go on.
  TStepTimer timer(dispatcher, [&] { ++handled; });
  timer.SetInterval(1);
  timer.SetEnabled(true);
  ASSERT_TRUE(dispatcher.WaitForPosted(2));
  { auto dropped = dispatcher.Take(); }
  ASSERT_TRUE(dispatcher.WaitForPosted(3));
  EXPECT_EQ(handled, 0);
}

TEST(StepTimerTest, DestroyedFromInsideItsOwnTick) {
  TEventLoop loop;
  std::unique_ptr<TStepTimer> timer;
  timer = std::make_unique<TStepTimer>(loop, [&] {
    timer.reset();
    loop.Quit();
  });
  timer->SetInterval(1);
  timer->SetEnabled(true);
  loop.Run();
  EXPECT_EQ(timer, nullptr);
}

// The view of the real-timer runs: Stop ends the owner's loop.
class TLoopView final : public TSilentRunView {
 public:
  explicit TLoopView(TEventLoop& loop) : loop_(loop) {}
  void SelectStep(int) override { CheckThread(); }
  void Status() override {
    CheckThread();
    if (engine && !engine->Running()) loop_.Quit();
  }
  void CheckThread() { EXPECT_EQ(std::this_thread::get_id(), owner); }

  const TRunEngine* engine = nullptr;
  std::thread::id owner = std::this_thread::get_id();

 private:
  TEventLoop& loop_;
};

TEST(StepTimerTest, RealRunHandsEveryTickToTheOwnerThreadInOrder) {
  TMyOption options;
  TSequence sequence(options);
  for (int i = 0; i < 6; ++i) {
    auto step = std::make_unique<TStep>(8);
    step->Channels[0] = static_cast<uint8_t>(i);
    sequence.Append(std::move(step));
  }
  // Row 5 loops back to row 2 twice in all: 0 1 2 3 4 1 2 3 4 5.
  sequence.Step(4)->SetNextKind(TNextKind::nkLoop);
  sequence.Step(4)->NextStep = 2;
  sequence.Step(4)->SetLoops(2);

  TEventLoop loop;
  TLoopView view(loop);
  TStep off(8);
  std::vector<int> sent;
  std::unique_ptr<TRunEngine> engine;
  TStepTimer timer(loop, [&] { engine->TimerTimer(); });
  timer.SetPriority(3);
  engine = std::make_unique<TRunEngine>(
      sequence, options, timer, view,
      [&](int32_t, const uint8_t* data, int32_t) {
        view.CheckThread();
        sent.push_back(data[0]);
        return 0;
      },
      off);
  view.engine = engine.get();

  for (int run = 0; run < 2; ++run) {
    sent.clear();
    engine->Start();
    loop.Run();
    EXPECT_FALSE(engine->Running());
    EXPECT_FALSE(timer.Enabled());
    EXPECT_EQ(sent, (std::vector<int>{0, 0, 1, 2, 3, 4, 1, 2, 3, 4, 5})) << "run " << run;
  }
}

TEST(StepTimerTest, EveryPriorityLevelIsAcceptedAndTheTimerKeepsTicking) {
  TEventLoop loop;
  int ticks = 0;
  TStepTimer timer(loop, [&] {
    if (++ticks == 7) loop.Quit();
    timer.SetPriority(ticks % 7);  // refusals are silent
  });
  timer.SetPriority(0);
  timer.SetInterval(1);
  timer.SetEnabled(true);
  loop.Run();
  EXPECT_EQ(ticks, 7);
  timer.SetEnabled(false);
}

}  // namespace
}  // namespace velkon
