// The step timer: its deadline arithmetic with made-up time points, the core event loop, and
// the real timer's hand-off to the owner's thread. No test here asserts on how long anything
// took; the real-thread tests only check order and hand-off.
#include "core/run/StepTimer.h"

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

#include "core/model/Sequence.h"
#include "core/model/progstep.h"
#include "core/run/TickSchedule.h"
#include "core/settings/Options.h"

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
  } cases[] = {{100, 0, false},    {100, 50, false},  {100, 101, false},   {100, 950, false},
               {100, 1000, false}, {100, 1001, true}, {100, 9000, true},   {1, 99, false},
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
std::vector<int64_t> TickTimes(TTickSchedule& s, int ticks, int64_t stallFrom, int64_t stallMs) {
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
  TStepTimer timer(dispatcher, [&](bool) { ++handled; });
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
  TStepTimer timer(dispatcher, [&](bool) { ++handled; });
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
    TStepTimer timer(dispatcher, [&](bool) { ++handled; });
    timer.SetInterval(1);
    timer.SetEnabled(true);
    ASSERT_TRUE(dispatcher.WaitForPosted(1));
    queued = dispatcher.Take();
  }
  queued();
  EXPECT_EQ(handled, 0);

  // A tick dropped unrun lets the timer go on.
  TStepTimer timer(dispatcher, [&](bool) { ++handled; });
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
  timer = std::make_unique<TStepTimer>(loop, [&](bool) {
    timer.reset();
    loop.Quit();
  });
  timer->SetInterval(1);
  timer->SetEnabled(true);
  loop.Run();
  EXPECT_EQ(timer, nullptr);
}

TTickOutput Bits(uint8_t byte, int row) {
  TTickOutput out;
  out.Count = 8;
  out.Data = {byte};
  out.Row = row;
  return out;
}

// What the timer's thread sent, and from which thread.
struct TSentLog {
  void Record(const TTickOutput& out) {
    std::lock_guard lock(mutex);
    bytes.push_back(out.Data.at(0));
    rows.push_back(out.Row);
    threads.push_back(std::this_thread::get_id());
  }
  std::vector<int> Bytes() {
    std::lock_guard lock(mutex);
    return bytes;
  }
  std::mutex mutex;
  std::vector<int> bytes, rows;
  std::vector<std::thread::id> threads;
};

TEST(StepTimerTest, SendsThePreparedBitsFromItsOwnThreadOnceThenHandsTheTickOver) {
  THoldingDispatcher dispatcher;
  TSentLog sent;
  std::vector<bool> handled;
  TStepTimer timer(
      dispatcher, [&](bool outputSent) { handled.push_back(outputSent); },
      [&](const TTickOutput& out) { sent.Record(out); });
  timer.SetInterval(1);
  timer.PrepareOutput(Bits(0xA5, 2));
  timer.PrepareOutput(Bits(0x5A, 3));  // the later hand-over replaces the earlier
  timer.SetEnabled(true);
  ASSERT_TRUE(dispatcher.WaitForPosted(1));
  // Sent before the tick was posted, from the timer's own thread.
  EXPECT_EQ(sent.Bytes(), std::vector<int>{0x5A});
  EXPECT_EQ(sent.rows, std::vector<int>{3});
  EXPECT_NE(sent.threads.at(0), std::this_thread::get_id());
  dispatcher.Take()();
  EXPECT_EQ(handled, std::vector<bool>{true});

  // Nothing handed over for the next tick: nothing is sent, and the handler is told so.
  ASSERT_TRUE(dispatcher.WaitForPosted(2));
  EXPECT_EQ(sent.Bytes().size(), 1u);
  // "No step" hands over nothing either (handed over while the timer waits for its tick).
  timer.PrepareOutput(Bits(0x11, 0));
  timer.PrepareOutput(std::nullopt);
  dispatcher.Take()();
  EXPECT_EQ(handled, (std::vector<bool>{true, false}));
  ASSERT_TRUE(dispatcher.WaitForPosted(3));
  dispatcher.Take()();
  EXPECT_EQ(handled, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(sent.Bytes().size(), 1u);
  timer.SetEnabled(false);
}

TEST(StepTimerTest, ATickWhoseBitsWentOutIsTakenOverAfterDisablingOrDropped) {
  for (const bool take : {true, false}) {
    SCOPED_TRACE(take ? "taken over" : "dropped");
    THoldingDispatcher dispatcher;
    TSentLog sent;
    int handled = 0;
    TStepTimer timer(
        dispatcher, [&](bool) { ++handled; }, [&](const TTickOutput& out) { sent.Record(out); });
    timer.SetInterval(1);
    timer.PrepareOutput(Bits(1, 0));
    timer.SetEnabled(true);
    ASSERT_TRUE(dispatcher.WaitForPosted(1));
    timer.SetEnabled(false);
    if (take) {
      EXPECT_TRUE(timer.TakeSentTick());
      EXPECT_FALSE(timer.TakeSentTick()) << "taken once only";
    }
    dispatcher.Take()();  // the queued tick does nothing either way
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(sent.Bytes(), std::vector<int>{1});
  }
}

TEST(StepTimerTest, OnlyATickOfTheSpellJustEndedCanBeTakenOver) {
  THoldingDispatcher dispatcher;
  TStepTimer timer(
      dispatcher, [&](bool) {}, [&](const TTickOutput&) {});
  timer.SetInterval(1);
  // A tick that was not sent is not owed to anyone.
  timer.SetEnabled(true);
  ASSERT_TRUE(dispatcher.WaitForPosted(1));
  timer.SetEnabled(false);
  EXPECT_FALSE(timer.TakeSentTick());
  dispatcher.Take()();
  // A sent tick still queued from an earlier spell (stopped, started, paused again) is stale.
  timer.PrepareOutput(Bits(1, 0));
  timer.SetEnabled(true);
  ASSERT_TRUE(dispatcher.WaitForPosted(2));
  timer.SetEnabled(false);
  timer.SetEnabled(true);
  timer.SetEnabled(false);
  EXPECT_FALSE(timer.TakeSentTick());
  // While enabled nothing is taken over.
  timer.SetEnabled(true);
  EXPECT_FALSE(timer.TakeSentTick());
  timer.SetEnabled(false);
}

TEST(StepTimerTest, DisablingWaitsForAnOutputUnderWay) {
  THoldingDispatcher dispatcher;
  std::atomic<bool> sending = false, disabling = false, sendDone = false;
  TStepTimer timer(
      dispatcher, [&](bool) {},
      [&](const TTickOutput&) {
        sending = true;
        // Lingers until the owner is disabling, and a while after, as a slow module would.
        for (int i = 0; i < 20000 && !disabling; ++i) std::this_thread::sleep_for(milliseconds(1));
        std::this_thread::sleep_for(milliseconds(50));
        sendDone = true;
      });
  timer.SetInterval(1);
  timer.PrepareOutput(Bits(1, 0));
  timer.SetEnabled(true);
  for (int i = 0; i < 20000 && !sending; ++i) std::this_thread::sleep_for(milliseconds(1));
  ASSERT_TRUE(sending);
  disabling = true;
  timer.SetEnabled(false);
  // Whatever the owner does next (switching everything off) comes after that output.
  EXPECT_TRUE(sendDone);
  EXPECT_TRUE(timer.TakeSentTick());
}

// The view of the real-timer runs: Stop, or a pause, ends the owner's loop.
class TLoopView final : public TSilentRunView {
 public:
  explicit TLoopView(TEventLoop& loop) : loop_(loop) {}
  void SelectStep(int) override { CheckThread(); }
  void Status() override {
    CheckThread();
    if (engine && (!engine->Running() || engine->Paused())) loop_.Quit();
  }
  void CheckThread() { EXPECT_EQ(std::this_thread::get_id(), owner); }

  const TRunEngine* engine = nullptr;
  std::thread::id owner = std::this_thread::get_id();

 private:
  TEventLoop& loop_;
};

// The arrangement of the program and the CLI on rows of 8 channels whose first byte is the row
// number (1-based), 1 ms each: the owner sends the first row at Start and the switch-off; every
// tick's bits go out from the timer's thread; the rest of each tick runs on the owner's thread.
struct TRealRun {
  explicit TRealRun(int rows) {
    options.AutoOffAfter = true;
    for (int i = 0; i < rows; ++i) {
      auto step = std::make_unique<TStep>(8);
      step->Channels[0] = static_cast<uint8_t>(i + 1);
      sequence.Append(std::move(step));
    }
    timer.SetPriority(3);
    engine = std::make_unique<TRunEngine>(
        sequence, SwitchOffRuleOf(options), timer, view,
        [this](int32_t, const uint8_t* data, int32_t) {
          view.CheckThread();
          std::lock_guard lock(mutex);
          sent.push_back(std::to_string(data[0]) + "o");
          return 0;
        },
        off);
    view.engine = engine.get();
  }
  std::vector<std::string> Sent() {
    std::lock_guard lock(mutex);
    return sent;
  }

  TMyOption options;
  TSequence sequence{DefaultStepRuleOf(options)};
  TEventLoop loop;
  TLoopView view{loop};
  TStep off{8};
  std::mutex mutex;
  std::vector<std::string> sent;  // bits, "o" from the owner's thread or "t" from the timer's
  std::unique_ptr<TRunEngine> engine;
  TStepTimer timer{loop, [this](bool outputSent) { engine->TimerTimer(outputSent); },
                   [this](const TTickOutput& out) {
                     std::lock_guard lock(mutex);
                     EXPECT_NE(std::this_thread::get_id(), view.owner);
                     EXPECT_EQ(sequence.Step(out.Row)->Channels[0], out.Data.at(0))
                         << "the row handed over";
                     sent.push_back(std::to_string(out.Data.at(0)) + "t");
                   }};
};

// The module sees the same outputs in the same order as ever.
TEST(StepTimerTest, RealRunSendsTicksFromTheTimerThreadAndHandlesThemOnTheOwners) {
  TRealRun r(6);
  // Row 5 loops back to row 2 twice in all: 1 2 3 4 5 2 3 4 5 6.
  r.sequence.Step(4)->SetNextKind(TNextKind::nkLoop);
  r.sequence.Step(4)->NextStep = 2;
  r.sequence.Step(4)->SetLoops(2);
  for (int run = 0; run < 2; ++run) {
    r.sent.clear();
    r.engine->Start();
    r.loop.Run();
    EXPECT_FALSE(r.engine->Running());
    EXPECT_FALSE(r.timer.Enabled());
    EXPECT_EQ(r.Sent(), (std::vector<std::string>{"1o", "1t", "2t", "3t", "4t", "5t", "2t", "3t",
                                                  "4t", "5t", "6t", "0o"}))
        << "run " << run;
  }
}

// Run to row 4: the tick that selects it switches the timer off from inside, so the bits the
// timer already holds for row 4 never go out, however long the pause lasts; resuming sends
// them at row 4's deadline and the run goes on as ever.
TEST(StepTimerTest, RunToPausesBeforeTheTimerSendsTheRowsBits) {
  TRealRun r(6);
  r.engine->RunTo(3);
  r.loop.Run();
  EXPECT_TRUE(r.engine->Paused());
  EXPECT_EQ(r.sequence.Selected(), 3);
  EXPECT_FALSE(r.timer.Enabled());
  EXPECT_EQ(r.Sent(), (std::vector<std::string>{"1o", "1t", "2t", "3t"}));
  // Time for a wrongly armed timer to send row 4 many times over (no timing is checked).
  r.loop.RunUntil(TEventLoop::Clock::now() + std::chrono::milliseconds(200));
  EXPECT_EQ(r.Sent().size(), 4u);

  r.engine->Start();
  r.loop.Run();
  EXPECT_FALSE(r.engine->Running());
  EXPECT_EQ(r.Sent(), (std::vector<std::string>{"1o", "1t", "2t", "3t", "4t", "5t", "6t", "0o"}));
}

TEST(StepTimerTest, EveryPriorityLevelIsAcceptedAndTheTimerKeepsTicking) {
  TEventLoop loop;
  int ticks = 0;
  TStepTimer timer(loop, [&](bool) {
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

// ---- A run attached to the timer ----

// A stand-in for the run engine's run: counts its deadlines (one output each) and the notices
// that reach the owner; `onDeadline` may hold a deadline up, as a slow module would.
class TCountingRun final : public TTimedRun {
 public:
  TNext Deadline(const TTickSender& send) override {
    if (onDeadline) onDeadline();
    int count;
    {
      std::lock_guard lock(mutex);
      count = deadlines + 1;
    }
    if (send) send(Bits(static_cast<uint8_t>(count), count));
    {
      std::lock_guard lock(mutex);
      deadlines = count;
      offOwner &= std::this_thread::get_id() != owner;
    }
    changed.notify_all();
    if (count == stopAt) return {false, stopIntervalMs};
    return {true, 1};
  }
  void CatchUp() override {
    std::lock_guard lock(mutex);
    ++catchUps;
    onOwner &= std::this_thread::get_id() == owner;
  }
  bool WaitForDeadlines(int count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return deadlines >= count; });
  }
  int Deadlines() {
    std::lock_guard lock(mutex);
    return deadlines;
  }
  int CatchUps() {
    std::lock_guard lock(mutex);
    return catchUps;
  }

  std::function<void()> onDeadline;
  int stopAt = 0;  // the deadline at which the run says to stop (0: none)
  int64_t stopIntervalMs = 1;
  std::thread::id owner = std::this_thread::get_id();
  bool offOwner = true, onOwner = true;

 private:
  std::mutex mutex;
  std::condition_variable changed;
  int deadlines = 0, catchUps = 0;
};

// The owner does not answer (its queue is held): the run goes on deadline after deadline on
// the timer's thread, and the owner gets one notice for all of them; once it has caught up, the
// next deadline posts another.
TEST(StepTimerTest, AnAttachedRunGoesOnWhileTheOwnerDoesNotAnswer) {
  THoldingDispatcher dispatcher;
  TSentLog sent;
  TStepTimer timer(dispatcher, [&](const TTickOutput& out) { sent.Record(out); });
  auto run = std::make_shared<TCountingRun>();
  ASSERT_TRUE(timer.Attach(run));
  timer.SetInterval(1);
  timer.SetEnabled(true);
  ASSERT_TRUE(run->WaitForDeadlines(20));
  EXPECT_EQ(dispatcher.Posted(), 1);
  EXPECT_GE(sent.Bytes().size(), 20u);
  EXPECT_EQ(run->CatchUps(), 0);
  dispatcher.Take()();
  EXPECT_EQ(run->CatchUps(), 1);
  ASSERT_TRUE(dispatcher.WaitForPosted(2));
  timer.SetEnabled(false);
  EXPECT_TRUE(run->offOwner);
  EXPECT_TRUE(run->onOwner);
  for (const auto thread : sent.threads) EXPECT_NE(thread, run->owner);

  // A timer that hands its ticks to a handler takes no run.
  TStepTimer handing(dispatcher, [](bool) {});
  EXPECT_FALSE(handing.Attach(std::make_shared<TCountingRun>()));
}

// The run's word after a deadline: go on, or the timer switches itself off, with the interval
// the run gives either way.
TEST(StepTimerTest, AnAttachedRunSwitchesTheTimerOffWhenItSaysSo) {
  THoldingDispatcher dispatcher;
  TStepTimer timer(dispatcher, [](const TTickOutput&) {});
  auto run = std::make_shared<TCountingRun>();
  run->stopAt = 3;
  run->stopIntervalMs = 4321;
  ASSERT_TRUE(timer.Attach(run));
  timer.SetInterval(1);
  timer.SetEnabled(true);
  ASSERT_TRUE(run->WaitForDeadlines(3));
  for (int i = 0; i < 20000 && timer.Enabled(); ++i) std::this_thread::sleep_for(milliseconds(1));
  EXPECT_FALSE(timer.Enabled());
  EXPECT_EQ(run->Deadlines(), 3);
  EXPECT_EQ(timer.Interval(), 4321);
  // Enabled again, the run goes on.
  timer.SetInterval(1);
  timer.SetEnabled(true);
  ASSERT_TRUE(run->WaitForDeadlines(5));
  EXPECT_TRUE(timer.Enabled());
  timer.SetEnabled(false);
}

// The owner's calls wait for a deadline under way, so that they come after it: switched off,
// nothing of the timer's is still going on; an interval set is not overwritten by the deadline's;
// enabling is not undone by a deadline at which the run switched the timer off.
TEST(StepTimerTest, TheOwnersCallsWaitForADeadlineUnderWay) {
  const struct {
    const char* what;
    bool runStops;
    std::function<void(TStepTimer&)> call;
    std::function<void(TStepTimer&)> check;
  } cases[] = {
      {"switched off", false, [](TStepTimer& t) { t.SetEnabled(false); },
       [](TStepTimer& t) { EXPECT_FALSE(t.Enabled()); }},
      {"interval", false, [](TStepTimer& t) { t.SetInterval(600000); },
       [](TStepTimer& t) { EXPECT_EQ(t.Interval(), 600000); }},
      {"enabled", true, [](TStepTimer& t) { t.SetEnabled(true); },
       [](TStepTimer& t) { EXPECT_TRUE(t.Enabled()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    THoldingDispatcher dispatcher;
    std::atomic<bool> started = false, calling = false, done = false;
    TStepTimer timer(dispatcher, [](const TTickOutput&) {});
    auto run = std::make_shared<TCountingRun>();
    run->stopAt = c.runStops ? 1 : 0;
    run->onDeadline = [&] {
      if (started.exchange(true)) return;
      // Lingers until the owner is in its call, and a while after.
      for (int i = 0; i < 20000 && !calling; ++i) std::this_thread::sleep_for(milliseconds(1));
      std::this_thread::sleep_for(milliseconds(50));
      done = true;
    };
    ASSERT_TRUE(timer.Attach(run));
    timer.SetInterval(1);
    timer.SetEnabled(true);
    for (int i = 0; i < 20000 && !started; ++i) std::this_thread::sleep_for(milliseconds(1));
    ASSERT_TRUE(started);
    calling = true;
    c.call(timer);
    EXPECT_TRUE(done);
    c.check(timer);
    timer.SetEnabled(false);
  }
}

// However promptly the owner answers, it hears of a run's deadlines no more often than it asked
// (a window: once a frame). The notices' times while enabled lie between enabling and disabling,
// at least the spacing apart, and switching off may add one at once for the deadlines owed: their
// count has a hard ceiling, which the default spacing would go far past.
TEST(StepTimerTest, NoticesComeNoCloserThanTheOwnersSpacing) {
  constexpr auto kSpacing = milliseconds(100);
  THoldingDispatcher dispatcher;
  TStepTimer timer(dispatcher, [](const TTickOutput&) {});
  timer.SetNoticeSpacing(kSpacing);
  auto run = std::make_shared<TCountingRun>();
  ASSERT_TRUE(timer.Attach(run));
  timer.SetInterval(1);
  const auto enabled = std::chrono::steady_clock::now();
  timer.SetEnabled(true);
  int taken = 0;
  while (std::chrono::steady_clock::now() - enabled < milliseconds(650)) {
    if (dispatcher.Posted() > taken) {
      dispatcher.Take()();
      ++taken;
    } else {
      std::this_thread::sleep_for(milliseconds(1));
    }
  }
  timer.SetEnabled(false);
  const auto elapsed = std::chrono::steady_clock::now() - enabled;
  const int posted = dispatcher.Posted();
  EXPECT_LE(posted, elapsed / kSpacing + 2);
  EXPECT_GE(posted, 2);
  EXPECT_EQ(run->CatchUps(), taken);
  EXPECT_GT(run->Deadlines(), posted);
}

TEST(StepTimerTest, ANoticeOfAGoneTimerDoesNothingAndADroppedOneIsPostedAgain) {
  THoldingDispatcher dispatcher;
  auto run = std::make_shared<TCountingRun>();
  std::function<void()> queued;
  {
    TStepTimer timer(dispatcher, [](const TTickOutput&) {});
    ASSERT_TRUE(timer.Attach(run));
    timer.SetInterval(1);
    timer.SetEnabled(true);
    ASSERT_TRUE(dispatcher.WaitForPosted(1));
    queued = dispatcher.Take();
  }
  queued();
  EXPECT_EQ(run->CatchUps(), 0);

  TStepTimer timer(dispatcher, [](const TTickOutput&) {});
  ASSERT_TRUE(timer.Attach(run));
  timer.SetInterval(1);
  timer.SetEnabled(true);
  ASSERT_TRUE(dispatcher.WaitForPosted(2));
  { auto dropped = dispatcher.Take(); }
  ASSERT_TRUE(dispatcher.WaitForPosted(3));
  dispatcher.Take()();
  EXPECT_EQ(run->CatchUps(), 1);
  timer.SetEnabled(false);
}

// The program's arrangement: the engine's run attached to the real timer. The owner's thread is
// blocked from the start until the module has seen the switch-off: the whole run, loop and end
// included, goes out from the timer's thread meanwhile. Once the owner catches up, the sequence
// shows what the run left.
TEST(StepTimerTest, ARunGoesToItsEndWhileTheOwnerIsBlocked) {
  TMyOption options;
  options.AutoOffAfter = true;
  TSequence sequence(DefaultStepRuleOf(options));
  for (int i = 0; i < 6; ++i) {
    auto step = std::make_unique<TStep>(8);
    step->Channels[0] = static_cast<uint8_t>(i + 1);
    sequence.Append(std::move(step));
  }
  // Row 5 loops back to row 2 twice in all: 1 2 3 4 5 2 3 4 5 6.
  sequence.Step(4)->SetNextKind(TNextKind::nkLoop);
  sequence.Step(4)->NextStep = 2;
  sequence.Step(4)->SetLoops(2);
  TEventLoop loop;
  TLoopView view(loop);
  const TStep off(8);
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> sent;
  auto record = [&](const std::string& what) {
    {
      std::lock_guard lock(mutex);
      sent.push_back(what);
    }
    changed.notify_all();
  };
  TStepTimer timer(loop, [&](const TTickOutput& out) {
    EXPECT_NE(std::this_thread::get_id(), view.owner);
    record(std::to_string(out.Data.at(0)) + "t");
  });
  timer.SetPriority(3);
  TRunEngine engine(
      sequence, SwitchOffRuleOf(options), timer, view,
      [&](int32_t, const uint8_t* data, int32_t) {
        view.CheckThread();
        record(std::to_string(data[0]) + "o");
        return 0;
      },
      off);
  view.engine = &engine;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    {
      std::lock_guard lock(mutex);
      sent.clear();
    }
    bool switchedOffWhileBlocked = false;
    // First in the owner's queue, ahead of every notice of the run.
    loop.Post([&] {
      std::unique_lock lock(mutex);
      switchedOffWhileBlocked = changed.wait_for(lock, std::chrono::seconds(20), [&] {
        return !sent.empty() && sent.back() == "0t";
      });
    });
    engine.Start();
    loop.Run();
    EXPECT_TRUE(switchedOffWhileBlocked);
    EXPECT_FALSE(engine.Running());
    EXPECT_FALSE(timer.Enabled());
    std::lock_guard lock(mutex);
    EXPECT_EQ(sent, (std::vector<std::string>{"1o", "1t", "2t", "3t", "4t", "5t", "2t", "3t",
                                              "4t", "5t", "6t", "0t"}));
    EXPECT_EQ(sequence.Selected(), 5);
    EXPECT_EQ(sequence.Step(4)->LoopsLeft, 2);
  }
}

}  // namespace
}  // namespace velkon
