// Run rules driven tick by tick through a fake step timer and a recording view, with time kept
// by hand: what is sent when, what is selected, what the timer and the view are told.
#include "core/run/RunEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <ostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/model/Sequence.h"
#include "core/model/progstep.h"
#include "core/settings/Options.h"

namespace velkon {
namespace {

using Log = std::vector<std::string>;

class TFakeTimer final : public TStepTimerControl {
 public:
  explicit TFakeTimer(Log& log) : log_(log) {}
  void SetInterval(int64_t ms) override {
    interval = ms;
    log_.push_back("interval " + std::to_string(ms));
  }
  void SetEnabled(bool on) override {
    enabled = on;
    log_.push_back(on ? "timer on" : "timer off");
  }
  void PrepareOutput(std::optional<TTickOutput> output) override { prepared = std::move(output); }
  bool TakeSentTick() override {
    if (sentTickPending) log_.push_back("take sent tick");
    return std::exchange(sentTickPending, false);
  }
  int64_t interval = 0;
  bool enabled = false;
  std::optional<TTickOutput> prepared;
  bool sentTickPending = false;  // the timer's thread has sent a tick not yet handled

 private:
  Log& log_;
};

class TRecordingView final : public TRunView {
 public:
  TRecordingView(Log& log, const TSequence& sequence,
                 const std::map<const TStep*, std::string>& names)
      : log_(log), sequence_(sequence), names_(names) {}
  void SelectStep(int row) override {
    // The engine selects in the sequence before it tells the view.
    EXPECT_EQ(sequence_.Selected(), row);
    log_.push_back("select " + names_.at(sequence_.Step(row)));
  }
  void RefreshChannelButtons() override { log_.push_back("buttons"); }
  void ShowStepParams() override { log_.push_back("params"); }
  void Status() override { log_.push_back("status"); }
  void SetTrayAnimation(bool on) override { log_.push_back(on ? "tray on" : "tray off"); }
  bool IsAppVisible() const override { return visible; }
  void ShowEndOfRunNotice() override { log_.push_back("notice"); }
  void SetRunClockTimer(bool on) override { log_.push_back(on ? "clock on" : "clock off"); }
  bool visible = true;

 private:
  Log& log_;
  const TSequence& sequence_;
  const std::map<const TStep*, std::string>& names_;
};

struct TRow {
  std::string name;
  int32_t duration = 0;
  TNextKind kind = TNextKind::nkNext;
  int32_t target = 0;
  int32_t loops = 1;
};

class RunEngineTest : public ::testing::Test {
 protected:
  RunEngineTest() {
    names_[&off_] = "off";
    clockNow_ = TRunClock::Clock::time_point{};
    engine_.Clock().SetTimeSource([this] { return clockNow_; });
  }

  void AddRows(const std::vector<TRow>& rows) {
    for (const auto& r : rows) {
      auto step = std::make_unique<TStep>(12);
      step->Duration = r.duration;
      step->SetNextKind(r.kind);
      step->NextStep = r.target;
      step->SetLoops(r.loops);
      names_[step.get()] = r.name;
      sequence_.Append(std::move(step));
    }
  }

  // A fresh sequence for the next case of a table.
  void Reset(const std::vector<TRow>& rows) {
    log_.clear();
    now_ = 0;
    sequence_.ClearSequence();
    names_ = {{&off_, "off"}};
    AddRows(rows);
  }

  // Lets the fake timer expire: advances the hand-kept time by its interval and ticks.
  void Tick() {
    now_ += timer_.interval;
    clockNow_ += std::chrono::milliseconds(timer_.interval);
    engine_.TimerTimer();
  }
  // Ticks until the run ends (with a guard against a sequence that never ends).
  void RunToEnd() {
    for (int i = 0; i < 10000 && timer_.enabled; ++i) Tick();
    ASSERT_FALSE(timer_.enabled) << "run did not end";
  }

  // Only the log entries that start with one of the prefixes.
  Log Only(std::initializer_list<std::string> prefixes) const {
    Log out;
    for (const auto& e : log_)
      for (const auto& p : prefixes)
        if (e.rfind(p, 0) == 0) out.push_back(e);
    return out;
  }
  Log Sent() const {
    Log out;
    for (const auto& e : Only({"send "})) out.push_back(e.substr(5));
    return out;
  }
  // The step whose bits the timer holds for its next tick ("none"), with "(stale)" when they
  // are not that step's bits as they are now.
  std::string Prepared() const {
    if (!timer_.prepared) return "none";
    const TStep* step = sequence_.Step(timer_.prepared->Row);
    if (!step) return "row " + std::to_string(timer_.prepared->Row);
    const bool same =
        timer_.prepared->Count == step->ChannelCount &&
        timer_.prepared->Data == std::vector<uint8_t>(step->Data(), step->Data() + step->ByteCount);
    return names_.at(step) + (same ? "" : " (stale)");
  }
  std::string SelectedName() const {
    const int row = sequence_.Selected();
    return row < 0 ? "none" : names_.at(sequence_.Step(row));
  }

  Log log_;
  std::map<const TStep*, std::string> names_;
  TMyOption options_;
  TSequence sequence_{DefaultStepRuleOf(options_)};
  TStep off_{12};
  TFakeTimer timer_{log_};
  TRecordingView view_{log_, sequence_, names_};
  int64_t now_ = 0;
  TRunClock::Clock::time_point clockNow_;
  TRunEngine engine_{sequence_,
                     SwitchOffRuleOf(options_),
                     timer_,
                     view_,
                     [this](int32_t count, const uint8_t* data, int32_t reserved) {
                       EXPECT_EQ(count, 12);
                       EXPECT_EQ(reserved, 0);
                       // The switch-off is the all-off step's own bits.
                       if (data == off_.Data()) {
                         log_.push_back("send off @" + std::to_string(now_));
                         return 0;
                       }
                       // Only current steps are looked at: names_ keeps freed ones as keys.
                       const TStep* step = sequence_.CurrentStep();
                       EXPECT_NE(step, nullptr);
                       if (step && step->Data() == data)
                         log_.push_back("send " + names_.at(step) + " @" + std::to_string(now_));
                       else
                         log_.push_back("send ?");
                       return 0;
                     },
                     off_};
};

TEST_F(RunEngineTest, IntervalIsTenthsTimesHundredAtLeastOneMillisecond) {
  const struct {
    int32_t duration;
    int64_t ms;
  } cases[] = {{0, 1},
               {1, 100},
               {20, 2000},
               {65535, 6553500},
               {-5, 1},
               {INT32_MIN, 1},
               {INT32_MAX, int64_t{INT32_MAX} * 100}};
  for (const auto& c : cases) EXPECT_EQ(IntervalFor(c.duration), c.ms) << c.duration;
}

// Rows A (20), B (10), C (5, last): each row's bits go out when its own duration ends.
TEST_F(RunEngineTest, TimelineOfThreeRowsEndsAtTheLastRowOrAtStop) {
  for (const TNextKind lastKind : {TNextKind::nkNext, TNextKind::nkStop}) {
    SCOPED_TRACE(static_cast<int>(lastKind));
    Reset({{"A", 20}, {"B", 10}, {"C", 5, lastKind}});

    engine_.Start();
    // The timer is enabled after the first output, so no tick of its own can overtake it.
    EXPECT_EQ(log_, (Log{"tray on", "select A", "interval 2000", "send A @0", "buttons", "timer on",
                         "clock on", "status"}));
    EXPECT_EQ(Prepared(), "A");
    EXPECT_TRUE(engine_.Running());

    struct {
      int64_t at;
      std::string sent, selected;
      bool running;
    } const timeline[] = {
        {2000, "A @2000", "B", true}, {3000, "B @3000", "C", true}, {3500, "C @3500", "C", false}};
    for (const auto& row : timeline) {
      log_.clear();
      Tick();
      EXPECT_EQ(now_, row.at);
      EXPECT_EQ(Sent(), Log{row.sent});
      EXPECT_EQ(SelectedName(), row.selected);
      EXPECT_EQ(engine_.Running(), row.running);
      if (row.running) {
        EXPECT_EQ(Prepared(), row.selected);
      }
    }
    // The last tick ends in Stop, in its order; the window is visible, so no notice.
    EXPECT_EQ(log_, (Log{"send C @3500", "buttons", "timer off", "clock off", "status", "params",
                         "tray off", "buttons"}));
  }
}

TEST_F(RunEngineTest, OneRowIsSentAtStartAndAgainWhenItEnds) {
  AddRows({{"A", 7}});
  engine_.Start();
  RunToEnd();
  EXPECT_EQ(Sent(), (Log{"A @0", "A @700"}));
  EXPECT_FALSE(engine_.Running());
  EXPECT_EQ(SelectedName(), "A");
}

TEST_F(RunEngineTest, StartWithNoRowsDoesNothing) {
  engine_.Start();
  EXPECT_TRUE(log_.empty());
  EXPECT_FALSE(engine_.Running());
}

// Which rows' bits go out, in order, for the follow-on rules (durations 0 throughout).
TEST_F(RunEngineTest, FollowOnRules) {
  using K = TNextKind;
  const struct {
    const char* what;
    std::vector<TRow> rows;
    std::string sent;
  } cases[] = {
      {"loop of 3 back to step 2",
       {{"A"}, {"B"}, {"C", 0, K::nkLoop, 2, 3}, {"D"}},
       "A A B C B C B C D"},
      {"nested loops run the inner count on every outer pass",
       {{"A"}, {"B"}, {"C", 0, K::nkLoop, 2, 2}, {"D", 0, K::nkLoop, 1, 2}, {"E"}},
       "A A B C B C D A B C B C D E"},
      {"loops 1 never jumps", {{"A"}, {"B", 0, K::nkLoop, 1, 1}, {"C"}}, "A A B C"},
      {"goto forward skips rows", {{"A", 0, K::nkGoto, 3}, {"B"}, {"C"}}, "A A C"},
      {"goto 0 is the following row", {{"A", 0, K::nkGoto, 0}, {"B"}}, "A A B"},
      {"negative target other than -1 is the following row",
       {{"A", 0, K::nkGoto, -4}, {"B"}},
       "A A B"},
      {"target -1 stops", {{"A", 0, K::nkGoto, -1}, {"B"}}, "A A"},
      {"target past the last row ends the run", {{"A", 0, K::nkGoto, 3}, {"B"}}, "A A"},
      {"loop target past the last row ends the run",
       {{"A"}, {"B", 0, K::nkLoop, 9, 3}, {"C"}},
       "A A B"},
      {"IFGoto is the following row", {{"A", 0, K::nkIFGoto, 3}, {"B"}, {"C"}}, "A A B C"},
      {"stop in the middle", {{"A"}, {"B", 0, K::nkStop}, {"C"}}, "A A B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reset(c.rows);
    engine_.Start();
    RunToEnd();
    std::string sent;
    for (const auto& s : Sent()) sent += (sent.empty() ? "" : " ") + s.substr(0, s.find(' '));
    EXPECT_EQ(sent, c.sent);
  }
}

TEST_F(RunEngineTest, StartResetsLoopCountersLeftByAnEarlierRun) {
  AddRows({{"A"}, {"B", 0, TNextKind::nkLoop, 1, 3}, {"C"}});
  engine_.Start();
  Tick();  // A
  Tick();  // B: first arrival, back to A
  engine_.Stop();
  ASSERT_EQ(sequence_.Step(1)->LoopsLeft, 2);

  for (int run = 0; run < 2; ++run) {
    log_.clear();
    engine_.Start();
    RunToEnd();
    Log names;
    for (const auto& s : Sent()) names.push_back(s.substr(0, 1));
    EXPECT_EQ(names, (Log{"A", "A", "B", "A", "B", "A", "B", "C"})) << "run " << run;
  }
}

TEST_F(RunEngineTest, AutomaticSwitchOffBeforeAndAfter) {
  const struct {
    bool before, after;
    Log sent;
  } cases[] = {{false, false, {"A @0", "A @100"}},
               {true, false, {"off @0", "A @0", "A @100"}},
               {false, true, {"A @0", "A @100", "off @100"}},
               {true, true, {"off @0", "A @0", "A @100", "off @100"}}};
  AddRows({{"A", 1}});
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + std::to_string(c.after));
    log_.clear();
    now_ = 0;
    options_.AutoOffBefore = c.before;
    options_.AutoOffAfter = c.after;
    engine_.Start();
    RunToEnd();
    EXPECT_EQ(Sent(), c.sent);
    // The off step only stands in while it is sent.
    EXPECT_EQ(sequence_.CurrentStep(), sequence_.Step(0));
  }
}

TEST_F(RunEngineTest, ResumeSendsNothingAndTheNextTickSendsTheStepSelectedAtPause) {
  AddRows({{"A", 10}, {"B", 10}, {"C", 10}});
  engine_.Start();
  Tick();  // A sent, B selected
  log_.clear();
  engine_.Pause();
  EXPECT_EQ(log_, (Log{"timer off", "clock off", "tray off", "status", "params"}));
  EXPECT_TRUE(engine_.Running());
  EXPECT_TRUE(engine_.Paused());

  log_.clear();
  engine_.Start();
  EXPECT_EQ(log_, (Log{"tray on", "timer on", "clock on", "status"}));
  EXPECT_FALSE(engine_.Paused());

  log_.clear();
  Tick();
  EXPECT_EQ(Sent(), (Log{"B @2000"}));
  EXPECT_EQ(SelectedName(), "C");
}

TEST_F(RunEngineTest, RowChosenDuringPauseIsTheOneSentNext) {
  AddRows({{"A", 10}, {"B", 10}, {"C", 10}, {"D", 10}});
  engine_.Start();
  Tick();  // at B
  engine_.Pause();
  sequence_.SelectStep(3);  // the user picks D
  engine_.Start();
  log_.clear();
  RunToEnd();
  Log names;
  for (const auto& s : Sent()) names.push_back(s.substr(0, 1));
  EXPECT_EQ(names, Log{"D"});
}

TEST_F(RunEngineTest, RunClockLeavesOutPausesAndStopClearsIt) {
  using std::chrono::seconds;
  AddRows({{"A", 600}});
  engine_.Start();
  clockNow_ += seconds(5);
  EXPECT_EQ(engine_.Clock().Tenths(), 50);
  engine_.Pause();
  clockNow_ += seconds(100);
  EXPECT_EQ(engine_.Clock().Tenths(), 50);
  engine_.Start();
  clockNow_ += seconds(1);
  EXPECT_EQ(engine_.Clock().Tenths(), 60);

  log_.clear();
  engine_.Stop();
  EXPECT_EQ(engine_.Clock().Tenths(), 0);
  EXPECT_FALSE(engine_.Clock().Counting());
  EXPECT_TRUE(Sent().empty()) << "without AutoOffAfter the last bits stay on";
  EXPECT_FALSE(engine_.Running());
  EXPECT_FALSE(engine_.Paused());

  engine_.Start();
  EXPECT_EQ(engine_.Clock().Tenths(), 0);
}

TEST_F(RunEngineTest, StopFromPauseSwitchesOffWhenAsked) {
  options_.AutoOffAfter = true;
  AddRows({{"A", 10}, {"B", 10}});
  engine_.Start();
  engine_.Pause();
  log_.clear();
  engine_.Stop();
  EXPECT_EQ(Sent(), Log{"off @0"});
  EXPECT_FALSE(engine_.Paused());
  EXPECT_FALSE(engine_.Running());
}

TEST_F(RunEngineTest, OneStepFromStoppedOnTheLastRow) {
  for (const bool autoOffAfter : {false, true}) {
    SCOPED_TRACE(autoOffAfter);
    options_.AutoOffAfter = autoOffAfter;
    Reset({{"A", 10}, {"B", 10}});
    sequence_.SelectStep(1);
    engine_.OneStep();
    EXPECT_EQ(Sent(), autoOffAfter ? (Log{"B @0", "off @0"}) : Log{"B @0"});
    EXPECT_FALSE(engine_.Running());
    EXPECT_EQ(Only({"timer"}), Log{"timer off"});
    EXPECT_EQ(SelectedName(), "B");
  }
}

TEST_F(RunEngineTest, OneStepFromStoppedMovesOnWithoutStartingAndKeepsLoopCounters) {
  AddRows({{"A", 10}, {"B", 30, TNextKind::nkLoop, 1, 3}});
  sequence_.SelectStep(1);
  engine_.OneStep();  // B's first arrival: back to A
  EXPECT_EQ(SelectedName(), "A");
  engine_.OneStep();  // A
  engine_.OneStep();  // B's second arrival: back to A (no reset in between)
  EXPECT_EQ(SelectedName(), "A");
  engine_.OneStep();
  engine_.OneStep();  // third arrival: leaves the loop, past the last row
  EXPECT_EQ(Sent(), (Log{"B @0", "A @0", "B @0", "A @0", "B @0"}));
  EXPECT_FALSE(engine_.Running());
  EXPECT_EQ(Only({"timer on"}), Log{}) << "single steps never enable the timer";
  EXPECT_EQ(Only({"interval"}).front(), "interval 1000");
}

TEST_F(RunEngineTest, OneStepWhilePausedStaysPaused) {
  AddRows({{"A", 10}, {"B", 20}, {"C", 10}});
  engine_.Start();
  engine_.Pause();
  log_.clear();
  engine_.OneStep();
  EXPECT_EQ(Sent(), Log{"A @0"});
  EXPECT_EQ(SelectedName(), "B");
  EXPECT_EQ(timer_.interval, 2000);
  EXPECT_FALSE(timer_.enabled);
  EXPECT_TRUE(engine_.Paused());
}

TEST_F(RunEngineTest, SelectionClearedDuringPauseSendsCurrentThenGoesToTheFirstRow) {
  AddRows({{"A", 10}, {"B", 10}, {"C", 10}});
  engine_.Start();
  Tick();  // at B
  engine_.Pause();
  sequence_.ClearSelection();
  engine_.Start();
  log_.clear();
  Tick();
  EXPECT_EQ(Sent(), Log{"B @2000"});
  EXPECT_EQ(SelectedName(), "A");
  EXPECT_TRUE(engine_.Running());
}

TEST_F(RunEngineTest, CurrentRowRemovedDuringPause) {
  // A row takes the removed one's place: it becomes current and is the one sent.
  AddRows({{"A", 10}, {"B", 10}, {"C", 10}});
  engine_.Start();
  Tick();  // at B
  engine_.Pause();
  sequence_.RemoveStep();
  engine_.Start();
  log_.clear();
  Tick();
  EXPECT_EQ(Sent(), Log{"C @2000"});
  EXPECT_FALSE(engine_.Running());
}

TEST_F(RunEngineTest, LastRowRemovedDuringPauseSendsNothingAndStartsOver) {
  AddRows({{"A", 10}, {"B", 20}});
  engine_.Start();
  Tick();  // at B, the last row
  engine_.Pause();
  sequence_.RemoveStep();
  ASSERT_EQ(sequence_.CurrentStep(), nullptr);
  engine_.Start();
  log_.clear();
  Tick();
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(SelectedName(), "A");
  EXPECT_EQ(timer_.interval, 1000);
  EXPECT_TRUE(engine_.Running());
  Tick();
  EXPECT_EQ(Sent(), Log{"A @4000"});
  EXPECT_FALSE(engine_.Running());
}

TEST_F(RunEngineTest, EveryRowRemovedDuringPauseStopsWithoutSending) {
  options_.AutoOffAfter = true;
  AddRows({{"A", 10}});
  engine_.Start();
  engine_.Pause();
  sequence_.RemoveStep();
  engine_.Start();
  log_.clear();
  Tick();
  EXPECT_EQ(Sent(), Log{"off @1000"}) << "only the switch-off after the run";
  EXPECT_FALSE(engine_.Running());
  EXPECT_EQ(sequence_.CurrentStep(), nullptr);
}

TEST_F(RunEngineTest, HiddenApplicationGetsTheNoticeAndNoButtonRefreshOnOutput) {
  AddRows({{"A", 1}});
  view_.visible = false;
  engine_.Start();
  RunToEnd();
  EXPECT_EQ(Only({"send", "buttons", "notice"}),
            (Log{"send A @0", "send A @100", "notice", "buttons"}));
}

// A tick whose bits the timer's thread has sent does everything else a tick does, and sends
// nothing again.
TEST_F(RunEngineTest, ATickAlreadySentByTheTimerIsNotSentAgain) {
  for (const bool visible : {true, false}) {
    SCOPED_TRACE(visible);
    Reset({{"A", 10}, {"B", 20}, {"C", 5}});
    view_.visible = visible;
    engine_.Start();
    log_.clear();
    engine_.TimerTimer(true);
    EXPECT_EQ(log_, visible ? (Log{"buttons", "select B", "interval 2000"})
                            : (Log{"select B", "interval 2000"}));
    EXPECT_EQ(Prepared(), "B");
    engine_.TimerTimer(true);
    log_.clear();
    engine_.TimerTimer(true);  // C, the last row: the run ends as it would
    EXPECT_TRUE(Sent().empty());
    EXPECT_FALSE(engine_.Running());
    EXPECT_EQ(SelectedName(), "C");
  }
}

// What the timer holds for its next tick follows the step the tick would send, through
// everything that may change it during a pause.
TEST_F(RunEngineTest, TheTimerHoldsTheBitsOfTheStepItsNextTickSends) {
  AddRows({{"A", 10}, {"B", 10}, {"C", 10}, {"D", 10}});
  engine_.Start();
  Tick();
  EXPECT_EQ(Prepared(), "B");
  engine_.Pause();

  // The window tells the engine of every edit and selection.
  sequence_.Step(1)->SetChannel(3, true);
  EXPECT_EQ(Prepared(), "B (stale)");
  engine_.CurrentStepChanged();
  EXPECT_EQ(Prepared(), "B");
  sequence_.SelectStep(3);
  engine_.CurrentStepChanged();
  EXPECT_EQ(Prepared(), "D");

  // Whatever the engine was not told of, resuming hands over anew.
  sequence_.Step(3)->ToggleChannel(0);
  EXPECT_EQ(Prepared(), "D (stale)");
  engine_.Start();
  EXPECT_EQ(Prepared(), "D");

  // A single step while paused hands over the step it moves to.
  engine_.Pause();
  sequence_.SelectStep(1);
  engine_.OneStep();
  EXPECT_EQ(Sent().back(), "B @1000");
  EXPECT_EQ(Prepared(), "C");

  // No current step left: nothing is handed over.
  sequence_.RemoveStep();  // C goes, D takes its row
  EXPECT_EQ(SelectedName(), "D");
  sequence_.SetCurrentStep(nullptr);
  engine_.CurrentStepChanged();
  EXPECT_EQ(Prepared(), "none");

  // When stopped there is no tick to prepare: an edit changes nothing.
  engine_.Stop();
  sequence_.SelectStep(0);
  engine_.CurrentStepChanged();
  EXPECT_EQ(Prepared(), "none");
}

TEST_F(RunEngineTest, PauseFinishesATickWhoseBitsHadAlreadyGoneOut) {
  AddRows({{"A", 10}, {"B", 20}, {"C", 10}});
  engine_.Start();
  timer_.sentTickPending = true;  // A's time ran out and its bits went out; the tick is queued
  log_.clear();
  engine_.Pause();
  EXPECT_EQ(log_, (Log{"timer off", "take sent tick", "buttons", "select B", "interval 2000",
                       "clock off", "tray off", "status", "params"}));
  EXPECT_TRUE(engine_.Paused());
  EXPECT_EQ(SelectedName(), "B");
  EXPECT_EQ(Prepared(), "B");

  // On the last row that tick ends the run instead, switch-off included, and nothing pauses.
  options_.AutoOffAfter = true;
  engine_.Start();
  Tick();  // B
  timer_.sentTickPending = true;
  log_.clear();
  engine_.Pause();
  EXPECT_EQ(Sent(), Log{"off @2000"});
  EXPECT_FALSE(engine_.Running());
  EXPECT_FALSE(engine_.Paused());
  EXPECT_EQ(Only({"status"}).size(), 1u);
}

TEST_F(RunEngineTest, StopTurnsTheTimerOffBeforeSwitchingOffAndLeavesASentTickUnhandled) {
  options_.AutoOffAfter = true;
  AddRows({{"A", 10}, {"B", 10}});
  engine_.Start();
  timer_.sentTickPending = true;
  log_.clear();
  engine_.Stop();
  EXPECT_EQ(log_.at(0), "timer off");
  EXPECT_EQ(Sent(), Log{"off @0"});
  EXPECT_EQ(SelectedName(), "A") << "the step whose bits went out last stays selected";
}

// ---- Run to a row ----

// The tick that selects the target sends the row before it and pauses there: the target's bits
// are held but the timer is off; the run goes on from there with the target's whole duration.
TEST_F(RunEngineTest, RunToPausesWhenTheRowIsSelectedBeforeItsBitsGoOut) {
  AddRows({{"A", 10}, {"B", 20}, {"C", 30}, {"D", 10}});
  engine_.RunTo(2);
  Tick();
  EXPECT_FALSE(engine_.Paused());
  log_.clear();
  Tick();  // B ran out: C is selected, and the run pauses there
  EXPECT_EQ(log_, (Log{"send B @3000", "buttons", "select C", "interval 3000", "timer off",
                       "interval 3000", "clock off", "tray off", "status", "params"}));
  EXPECT_TRUE(engine_.Running());
  EXPECT_TRUE(engine_.Paused());
  EXPECT_EQ(Prepared(), "C");
  EXPECT_EQ(Sent(), (Log{"B @3000"}));

  log_.clear();
  engine_.Start();
  EXPECT_EQ(log_, (Log{"tray on", "timer on", "clock on", "status"}));
  RunToEnd();
  EXPECT_EQ(Sent(), (Log{"C @6000", "D @7000"}));
}

// Row 1 from stopped: the start selects and sends it, and the run pauses at once, the timer
// never switched on (so nothing can send row 1 a second time meanwhile).
TEST_F(RunEngineTest, RunToTheFirstRowPausesRightAfterTheStart) {
  AddRows({{"A", 10}, {"B", 10}});
  engine_.RunTo(0);
  EXPECT_EQ(log_, (Log{"tray on", "select A", "interval 1000", "send A @0", "buttons",
                       "interval 1000", "clock off", "tray off", "status", "params"}));
  EXPECT_TRUE(engine_.Paused());
  engine_.Start();
  RunToEnd();
  EXPECT_EQ(Sent(), (Log{"A @0", "A @1000", "B @2000"}));
}

// From a pause the run resumes; the row selected at the pause counts only when the run comes
// back to it (here by the loop).
TEST_F(RunEngineTest, RunToFromAPauseGoesOnFromThere) {
  const struct {
    int target;
    std::string pausedAt;
    Log sent;  // after the resume, up to the pause
  } cases[] = {{3, "D", {"B @2000", "C @3000", "B @4000", "C @5000"}},
               {1, "B", {"B @2000", "C @3000"}},
               {2, "C", {"B @2000"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    Reset({{"A", 10}, {"B", 10}, {"C", 10, TNextKind::nkLoop, 2, 2}, {"D", 10}});
    engine_.Start();
    Tick();  // at B
    engine_.Pause();
    log_.clear();
    engine_.RunTo(c.target);
    for (int i = 0; i < 100 && !engine_.Paused() && engine_.Running(); ++i) Tick();
    EXPECT_TRUE(engine_.Paused());
    EXPECT_EQ(SelectedName(), c.pausedAt);
    EXPECT_EQ(Sent(), c.sent);
    engine_.Stop();
  }
}

// Pause and Stop drop the target; a target the run never reaches is a normal run.
TEST_F(RunEngineTest, RunToTargetEndsWithPauseStopOrTheRun) {
  AddRows({{"A", 10}, {"B", 10, TNextKind::nkStop}, {"C", 10}});
  engine_.RunTo(2);  // C lies after a stop
  RunToEnd();
  EXPECT_FALSE(engine_.Running());
  EXPECT_EQ(Sent(), (Log{"A @0", "A @1000", "B @2000"}));

  sequence_.Step(1)->SetNextKind(TNextKind::nkNext);
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop);
    log_.clear();
    engine_.RunTo(2);
    if (stop) {
      engine_.Stop();
      engine_.Start();
    } else {
      engine_.Pause();
      engine_.Start();
    }
    RunToEnd();
    // The pause or stop asked for, and the end of the run: no pause at C.
    EXPECT_EQ(Only({"clock off"}).size(), 2u);
    EXPECT_EQ(SelectedName(), "C");
  }
}

TEST_F(RunEngineTest, RunToOutOfTurnOrOutOfRangeDoesNothing) {
  AddRows({{"A", 10}, {"B", 10}});
  for (const int row : {-1, 2}) engine_.RunTo(row);
  EXPECT_TRUE(log_.empty());
  engine_.Start();
  log_.clear();
  engine_.RunTo(1);  // already running
  EXPECT_TRUE(log_.empty());
  Tick();
  EXPECT_FALSE(engine_.Paused()) << "no target was set";
}

TEST_F(RunEngineTest, PauseAndResumeOutOfTurnChangeNothing) {
  AddRows({{"A", 10}});
  engine_.Pause();  // stopped
  engine_.Start();
  log_.clear();
  engine_.Start();  // already running
  EXPECT_TRUE(log_.empty());
  engine_.Pause();
  log_.clear();
  engine_.Pause();  // already paused
  EXPECT_TRUE(log_.empty());
}

// ---- A run on the timer's thread ----

// A timer that runs the run as the real one does, by hand on the test's thread: Deadline() is
// what the timer's thread does when the current step's time is up (send, move on, arm or switch
// itself off), CatchUp() the notice that reaches the owner's thread afterwards.
class TFakeRunningTimer final : public TStepTimerControl {
 public:
  explicit TFakeRunningTimer(Log& log) : log_(log) {}
  void SetInterval(int64_t ms) override { interval = ms; }
  void SetEnabled(bool on) override {
    enabled = on;
    log_.push_back(on ? "timer on" : "timer off");
  }
  void PrepareOutput(std::optional<TTickOutput>) override {
    ADD_FAILURE() << "a run on the timer's thread prepares its own bits";
  }
  bool Attach(std::shared_ptr<TTimedRun> r) override {
    run = std::move(r);
    return true;
  }
  // One deadline; false when the timer is off and none comes.
  bool Deadline() {
    if (!enabled) return false;
    const TTimedRun::TNext next = run->Deadline(send);
    interval = next.IntervalMs;
    enabled = next.Continue;
    return true;
  }
  void CatchUp() { run->CatchUp(); }

  std::shared_ptr<TTimedRun> run;
  TTickSender send;
  int64_t interval = 0;
  bool enabled = false;

 private:
  Log& log_;
};

std::unique_ptr<TStep> StepOf(const TRow& r, uint8_t bits) {
  auto step = std::make_unique<TStep>(12);
  step->Duration = r.duration;
  step->SetNextKind(r.kind);
  step->NextStep = r.target;
  step->SetLoops(r.loops);
  step->Channels[0] = bits;
  return step;
}

// What a run did and left: the rows whose bits went out in order ("off" for the switch-off),
// the interval armed after every tick that moved on, the selected row and the loop counters.
struct TOutcome {
  Log sent;
  std::vector<int64_t> intervals;
  int selected = -1;
  std::vector<int32_t> loopsLeft;
  bool operator==(const TOutcome&) const = default;
};

void PrintTo(const TOutcome& o, std::ostream* os) {
  for (const auto& s : o.sent) *os << s << ' ';
  *os << "| ";
  for (const auto i : o.intervals) *os << i << ' ';
  *os << "| selected " << o.selected << " | loops";
  for (const auto l : o.loopsLeft) *os << ' ' << l;
}

// The same rows run both ways, each row's first byte its index + 1: tick by tick on the owner's
// thread, and deadline after deadline on the timer's side with the owner catching up only once
// the run is over.
TOutcome RunRows(const std::vector<TRow>& rows, bool autoOffAfter, bool onTimersSide,
                 const TInputSource& inputs = {}) {
  Log log;
  TMyOption options;
  options.AutoOffAfter = autoOffAfter;
  TSequence sequence(DefaultStepRuleOf(options));
  for (size_t i = 0; i < rows.size(); ++i)
    sequence.Append(StepOf(rows[i], static_cast<uint8_t>(i + 1)));
  const TStep off(12);
  TOutcome out;
  auto name = [&](const uint8_t* data) {
    return data[0] == 0 ? std::string("off") : rows.at(data[0] - 1u).name;
  };
  auto output = [&](int32_t, const uint8_t* data, int32_t) {
    out.sent.push_back(name(data));
    return 0;
  };
  TSilentRunView view;
  if (onTimersSide) {
    TFakeRunningTimer timer(log);
    timer.send = [&](const TTickOutput& o) {
      EXPECT_EQ(o.SwitchOff, o.Row < 0);
      out.sent.push_back(name(o.Bytes()));
    };
    TRunEngine engine(sequence, SwitchOffRuleOf(options), timer, view, output, off);
    engine.SetInputs(inputs);
    engine.Start();
    for (int i = 0; i < 10000 && timer.Deadline(); ++i)
      if (timer.enabled) out.intervals.push_back(timer.interval);
    EXPECT_FALSE(timer.enabled) << "run did not end";
    // The owner has not caught up: the sequence is as the start left it.
    EXPECT_TRUE(engine.Running());
    EXPECT_EQ(sequence.Selected(), 0);
    timer.CatchUp();
    EXPECT_FALSE(engine.Running());
  } else {
    TFakeTimer timer(log);
    TRunEngine engine(sequence, SwitchOffRuleOf(options), timer, view, output, off);
    engine.SetInputs(inputs);
    engine.Start();
    for (int i = 0; i < 10000 && timer.enabled; ++i) {
      engine.TimerTimer();
      if (timer.enabled) out.intervals.push_back(timer.interval);
    }
    EXPECT_FALSE(timer.enabled) << "run did not end";
  }
  out.selected = sequence.Selected();
  for (const auto& step : sequence.Rows()) out.loopsLeft.push_back(step->LoopsLeft);
  return out;
}

// The follow-on rules give the same run whichever thread moves it: the same outputs in the same
// order, the same intervals, and the same selection and loop counters once the owner has
// caught up.
TEST(TimedRunTest, TheTimersSideRunsTheRulesAsTheOwnersSideDoes) {
  using K = TNextKind;
  const struct {
    const char* what;
    std::vector<TRow> rows;
    Log sent;
  } cases[] = {
      {"rows in turn", {{"A", 3}, {"B", 0}, {"C", 12}}, {"A", "A", "B", "C"}},
      {"loop of 3 back to step 2",
       {{"A"}, {"B", 1}, {"C", 2, K::nkLoop, 2, 3}, {"D"}},
       {"A", "A", "B", "C", "B", "C", "B", "C", "D"}},
      {"nested loops",
       {{"A"}, {"B"}, {"C", 0, K::nkLoop, 2, 2}, {"D", 0, K::nkLoop, 1, 2}, {"E"}},
       {"A", "A", "B", "C", "B", "C", "D", "A", "B", "C", "B", "C", "D", "E"}},
      {"a loop, then a stop",
       {{"A"}, {"B", 0, K::nkLoop, 1, 5}, {"C", 0, K::nkStop}, {"D"}},
       {"A", "A", "B", "A", "B", "A", "B", "A", "B", "A", "B", "C"}},
      {"goto forward", {{"A", 0, K::nkGoto, 3}, {"B"}, {"C", 4}}, {"A", "A", "C"}},
      {"target -1 stops", {{"A", 0, K::nkGoto, -1}, {"B"}}, {"A", "A"}},
      {"target past the last row ends the run", {{"A", 0, K::nkGoto, 3}, {"B"}}, {"A", "A"}},
      {"loop target past the last row",
       {{"A"}, {"B", 0, K::nkLoop, 9, 3}, {"C"}},
       {"A", "A", "B"}},
      {"negative target is the following row",
       {{"A", 0, K::nkGoto, -4}, {"B"}},
       {"A", "A", "B"}},
  };
  for (const auto& c : cases)
    for (const bool autoOffAfter : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (autoOffAfter ? ", switched off after" : ""));
      const TOutcome byHand = RunRows(c.rows, autoOffAfter, false);
      const TOutcome timed = RunRows(c.rows, autoOffAfter, true);
      Log sent = c.sent;
      if (autoOffAfter) sent.push_back("off");
      EXPECT_EQ(byHand.sent, sent);
      EXPECT_EQ(timed, byHand);
    }
}

// Inputs as a test scripts them: each input's answers in turn, one per read (the last one
// repeated; none at all: the module has no such input), and every read in order.
struct TScriptedInputs {
  std::map<int32_t, std::vector<std::optional<bool>>> answers;
  std::vector<int32_t> asked;

  TInputSource Source() {
    return [this](int32_t input) -> std::optional<bool> {
      asked.push_back(input);
      const auto found = answers.find(input);
      if (found == answers.end() || found->second.empty()) return std::nullopt;
      const size_t reads = static_cast<size_t>(
          std::count(asked.begin(), asked.end(), input));
      return found->second[std::min(reads, found->second.size()) - 1];
    };
  }
};

// An IFGoto step tests the input its Loops names when the step ends: k jumps when input k is
// on, -k when it is off; no condition, an input the module does not have, a failed read or a
// module without inputs go on to the following row as ever; targets out of range do what a
// Goto's do. Each case runs both ways (the owner's ticks and the timer's deadlines), which
// must read the same inputs at the same moments and give the same run.
TEST(TimedRunTest, IFGotoTestsTheInputItsStepNames) {
  using K = TNextKind;
  constexpr std::optional<bool> on = true, off = false, unknown = std::nullopt;
  const struct {
    const char* what;
    std::vector<TRow> rows;
    std::map<int32_t, std::vector<std::optional<bool>>> inputs;
    bool noInputs;  // the module has no inputs: the engine gets no source at all
    Log sent;
    std::vector<int32_t> asked;
  } cases[] = {
      {"k: input on jumps",
       {{"A", 0, K::nkIFGoto, 3, 2}, {"B", 0, K::nkStop}, {"C"}},
       {{2, {on}}}, false,
       {"A", "A", "C"}, {2}},
      {"k: input off goes on",
       {{"A", 0, K::nkIFGoto, 3, 2}, {"B", 0, K::nkStop}, {"C"}},
       {{2, {off}}}, false,
       {"A", "A", "B"}, {2}},
      {"-k: input off jumps",
       {{"A", 0, K::nkIFGoto, 3, -2}, {"B", 0, K::nkStop}, {"C"}},
       {{2, {off}}}, false,
       {"A", "A", "C"}, {2}},
      {"-k: input on goes on",
       {{"A", 0, K::nkIFGoto, 3, -2}, {"B", 0, K::nkStop}, {"C"}},
       {{2, {on}}}, false,
       {"A", "A", "B"}, {2}},
      {"0: no input is read",
       {{"A", 0, K::nkIFGoto, 3, 0}, {"B", 0, K::nkStop}, {"C"}},
       {{1, {on}}, {2, {on}}}, false,
       {"A", "A", "B"}, {}},
      {"an input the module does not have",
       {{"A", 0, K::nkIFGoto, 3, 7}, {"B", 0, K::nkStop}, {"C"}},
       {{1, {on}}, {2, {on}}}, false,
       {"A", "A", "B"}, {7}},
      {"... waited for off",
       {{"A", 0, K::nkIFGoto, 3, -7}, {"B", 0, K::nkStop}, {"C"}},
       {{1, {on}}}, false,
       {"A", "A", "B"}, {7}},
      {"a failed read",
       {{"A", 0, K::nkIFGoto, 3, 1}, {"B", 0, K::nkStop}, {"C"}},
       {{1, {unknown}}}, false,
       {"A", "A", "B"}, {1}},
      {"a module without inputs",
       {{"A", 0, K::nkIFGoto, 3, 1}, {"B", 0, K::nkStop}, {"C"}},
       {}, true,
       {"A", "A", "B"}, {}},
      {"a target past the last row ends the run",
       {{"A", 0, K::nkIFGoto, 4, 1}, {"B"}, {"C"}},
       {{1, {on}}}, false,
       {"A", "A"}, {1}},
      {"target -1 stops",
       {{"A", 0, K::nkIFGoto, -1, 1}, {"B"}},
       {{1, {on}}}, false,
       {"A", "A"}, {1}},
      {"target 0 is the following row",
       {{"A", 0, K::nkIFGoto, 0, 1}, {"B", 0, K::nkStop}, {"C"}},
       {{1, {on}}}, false,
       {"A", "A", "B"}, {1}},
      {"a one-row wait: itself until input 1 is on, read at every pass",
       {{"A"}, {"W", 1, K::nkIFGoto, 2, -1}, {"B", 2}},
       {{1, {off, off, off, on}}}, false,
       {"A", "A", "W", "W", "W", "W", "B"}, {1, 1, 1, 1}},
      {"a branch inside a loop reads at every pass",
       {{"A", 0, K::nkIFGoto, 3, 1}, {"B", 0, K::nkLoop, 1, 2}, {"C", 0, K::nkStop}},
       {{1, {off, on}}}, false,
       {"A", "A", "B", "A", "C"}, {1, 1}},
  };
  for (const auto& c : cases)
    for (const bool autoOffAfter : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (autoOffAfter ? ", switched off after" : ""));
      TScriptedInputs byHandInputs{c.inputs, {}};
      TScriptedInputs timedInputs{c.inputs, {}};
      const TOutcome byHand =
          RunRows(c.rows, autoOffAfter, false, c.noInputs ? TInputSource() : byHandInputs.Source());
      const TOutcome timed =
          RunRows(c.rows, autoOffAfter, true, c.noInputs ? TInputSource() : timedInputs.Source());
      Log sent = c.sent;
      if (autoOffAfter) sent.push_back("off");
      EXPECT_EQ(byHand.sent, sent);
      EXPECT_EQ(timed, byHand);
      EXPECT_EQ(byHandInputs.asked, c.asked);
      EXPECT_EQ(timedInputs.asked, c.asked);
      // A condition counts nothing: the IFGoto rows' counters are as the start left them.
      for (size_t row = 0; row < c.rows.size(); ++row) {
        if (c.rows[row].kind != K::nkIFGoto) continue;
        EXPECT_EQ(byHand.loopsLeft[row], c.rows[row].loops) << "row " << row;
      }
    }
}

// A sequence of an earlier version with IFGoto steps (whose Loops the editor of that version
// left at 1) runs as it always did against a module without inputs: each IFGoto step is a Next.
TEST(TimedRunTest, IFGotoWithoutInputsRunsAsItAlwaysDid) {
  using K = TNextKind;
  const std::vector<TRow> rows = {{"A", 3, K::nkIFGoto, 3, 1},
                                  {"B", 1, K::nkLoop, 1, 2},
                                  {"C", 2, K::nkIFGoto, 1, 1},
                                  {"D", 1}};
  const TOutcome timed = RunRows(rows, true, true);
  EXPECT_EQ(timed.sent, (Log{"A", "A", "B", "A", "B", "C", "D", "off"}));
  EXPECT_EQ(timed, RunRows(rows, true, false));
  // A source that knows no input is the same thing.
  EXPECT_EQ(timed, RunRows(rows, true, true, [](int32_t) { return std::optional<bool>(); }));
}

class TimedRunEngineTest : public ::testing::Test {
 protected:
  TimedRunEngineTest() {
    names_[&off_] = "off";
    engine_->Clock().SetTimeSource([this] { return clockNow_; });
    timer_.send = [this](const TTickOutput& out) {
      if (out.SwitchOff) {
        EXPECT_EQ(out.Data, std::vector<uint8_t>(off_.Data(), off_.Data() + off_.ByteCount));
        log_.push_back("tsend off");
        return;
      }
      const TStep* step = sequence_.Step(out.Row);
      ASSERT_NE(step, nullptr);
      const bool asNow = out.Count == step->ChannelCount &&
                         out.Data == std::vector<uint8_t>(step->Data(), step->Data() + step->ByteCount);
      log_.push_back("tsend " + names_.at(step) + (asNow ? "" : " (as taken)"));
    };
  }

  void AddRows(const std::vector<TRow>& rows) {
    for (const auto& r : rows) {
      auto step = StepOf(r, static_cast<uint8_t>(sequence_.RowCount() + 1));
      names_[step.get()] = r.name;
      sequence_.Append(std::move(step));
    }
  }
  // Deadlines until the timer is off or `count` have come; returns how many came.
  int Deadlines(int count = 10000) {
    int n = 0;
    while (n < count && timer_.Deadline()) {
      ++n;
      clockNow_ += std::chrono::milliseconds(100);
    }
    return n;
  }
  Log Only(std::initializer_list<std::string> prefixes) const {
    Log out;
    for (const auto& e : log_)
      for (const auto& p : prefixes)
        if (e.rfind(p, 0) == 0) out.push_back(e);
    return out;
  }
  std::string SelectedName() const {
    const int row = sequence_.Selected();
    return row < 0 ? "none" : names_.at(sequence_.Step(row));
  }

  Log log_;
  std::map<const TStep*, std::string> names_;
  TMyOption options_;
  TSequence sequence_{DefaultStepRuleOf(options_)};
  TStep off_{12};
  TFakeRunningTimer timer_{log_};
  TRecordingView view_{log_, sequence_, names_};
  TRunClock::Clock::time_point clockNow_{};
  std::unique_ptr<TRunEngine> engine_ = std::make_unique<TRunEngine>(
      sequence_, SwitchOffRuleOf(options_), timer_, view_,
      [this](int32_t, const uint8_t* data, int32_t) {
        const TStep* step = sequence_.CurrentStep();
        if (data == off_.Data())
          log_.push_back("send off");
        else if (step && step->Data() == data)
          log_.push_back("send " + names_.at(step));
        else
          log_.push_back("send ?");
        return 0;
      },
      off_);
};

// However many deadlines came while the owner was busy, it catches up once: the row the run has
// reached selected (after the lamps show the bits that went out last), the loop counters
// written back; a notice with nothing new changes nothing.
TEST_F(TimedRunEngineTest, TheOwnerCatchesUpOnceWithManyDeadlines) {
  AddRows({{"A", 1}, {"B", 2}, {"C", 3, TNextKind::nkLoop, 2, 3}, {"D", 4}, {"E", 5}});
  engine_->Start();
  EXPECT_EQ(timer_.interval, 100);
  log_.clear();
  EXPECT_EQ(Deadlines(4), 4);
  EXPECT_EQ(log_, (Log{"tsend A", "tsend B", "tsend C", "tsend B"}));
  EXPECT_EQ(timer_.interval, 300) << "armed for C by the timer's side";
  EXPECT_EQ(SelectedName(), "A") << "the owner has not caught up";
  EXPECT_EQ(sequence_.Step(2)->LoopsLeft, 3);

  log_.clear();
  timer_.CatchUp();
  EXPECT_EQ(log_, (Log{"buttons", "select C"}));
  EXPECT_EQ(SelectedName(), "C");
  EXPECT_EQ(sequence_.Step(2)->LoopsLeft, 2);
  EXPECT_TRUE(engine_->Running());
  EXPECT_FALSE(engine_->Paused());

  log_.clear();
  timer_.CatchUp();
  EXPECT_TRUE(log_.empty());

  // Kept up with: the lamps show the row just sent, which is already the current one.
  Deadlines(1);
  log_.clear();
  timer_.CatchUp();
  EXPECT_EQ(log_, (Log{"buttons", "select B"}));
  view_.visible = false;
  Deadlines(1);
  log_.clear();
  timer_.CatchUp();
  EXPECT_EQ(log_, (Log{"select C"})) << "no lamps while hidden";
}

// The run ends on the timer's side, its switch-off sent from there; the owner learns of it
// afterwards, from the notice or from a command that came first, and never switches off again.
TEST_F(TimedRunEngineTest, ARunThatEndedOnTheTimersSideIsNotSwitchedOffAgain) {
  options_.AutoOffAfter = true;
  AddRows({{"A", 1}, {"B", 1}});
  const struct {
    const char* what;
    void (TRunEngine::*command)();  // nullptr: the notice
  } cases[] = {{"notice", nullptr}, {"stop", &TRunEngine::Stop}, {"pause", &TRunEngine::Pause}};
  for (const auto& c : cases)
    for (const bool visible : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (visible ? "" : ", hidden"));
      view_.visible = visible;
      engine_->Start();
      log_.clear();
      clockNow_ += std::chrono::seconds(5);
      EXPECT_EQ(Deadlines(), 2);
      EXPECT_EQ(log_, (Log{"tsend A", "tsend B", "tsend off"}));
      // The clock stopped where the run ended, not where the owner caught up.
      const int64_t tenths = engine_->Clock().Tenths();
      clockNow_ += std::chrono::seconds(7);
      EXPECT_EQ(engine_->Clock().Tenths(), tenths);

      log_.clear();
      if (c.command)
        (engine_.get()->*c.command)();
      else
        timer_.CatchUp();
      timer_.CatchUp();  // a notice that comes after the command
      EXPECT_FALSE(engine_->Running());
      EXPECT_FALSE(engine_->Paused());
      EXPECT_EQ(SelectedName(), "B");
      EXPECT_EQ(Only({"send", "tsend"}), Log{});
      EXPECT_EQ(Only({"status"}).size(), 1u);
      EXPECT_EQ(Only({"notice"}).size(), visible ? 0u : 1u);
      EXPECT_EQ(engine_->Clock().Tenths(), 0);
    }
}

// The tick that reaches the run-to target sends the row before it and switches the timer off on
// the timer's side, the target's bits held and its whole interval armed; the clock stops there.
// The owner pauses when it catches up; the run goes on from the target.
TEST_F(TimedRunEngineTest, RunToPausesOnTheTimersSide) {
  AddRows({{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}});
  engine_->RunTo(2);
  log_.clear();
  EXPECT_EQ(Deadlines(), 2);
  EXPECT_EQ(log_, (Log{"tsend A", "tsend B"}));
  EXPECT_FALSE(timer_.enabled);
  EXPECT_EQ(timer_.interval, 300);
  const int64_t tenths = engine_->Clock().Tenths();
  clockNow_ += std::chrono::seconds(9);
  EXPECT_EQ(engine_->Clock().Tenths(), tenths);
  EXPECT_FALSE(engine_->Paused()) << "the owner has not caught up";

  log_.clear();
  timer_.CatchUp();
  EXPECT_EQ(log_, (Log{"select C", "clock off", "tray off", "status", "params"}));
  EXPECT_TRUE(engine_->Paused());
  EXPECT_EQ(SelectedName(), "C");

  log_.clear();
  engine_->Start();
  EXPECT_EQ(log_, (Log{"tray on", "timer on", "clock on", "status"}));
  log_.clear();
  Deadlines();
  EXPECT_EQ(Only({"tsend"}), (Log{"tsend C", "tsend D"}));
}

// A pause takes in what the timer's side did; a notice that comes after it finds nothing new and
// leaves the row the user chose meanwhile, which the run sends when it goes on.
TEST_F(TimedRunEngineTest, PauseCatchesUpAndALateNoticeChangesNothing) {
  AddRows({{"A", 1}, {"B", 1, TNextKind::nkLoop, 1, 4}, {"C", 1}, {"D", 1}});
  engine_->Start();
  Deadlines(2);  // A, B: back to A
  log_.clear();
  engine_->Pause();
  EXPECT_EQ(log_, (Log{"timer off", "buttons", "select A", "clock off", "tray off", "status",
                       "params"}));
  EXPECT_TRUE(engine_->Paused());
  EXPECT_EQ(sequence_.Step(1)->LoopsLeft, 3);

  sequence_.SelectStep(3);  // the user picks D
  log_.clear();
  timer_.CatchUp();
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(SelectedName(), "D");
  engine_->Start();
  log_.clear();
  Deadlines();
  EXPECT_EQ(Only({"tsend"}), Log{"tsend D"});
  timer_.CatchUp();
  EXPECT_FALSE(engine_->Running());
}

// Stop leaves the latest tick unhandled, as a stop before its handling always did: the row whose
// bits went out last stays selected, its loop counter as before that tick; the switch-off comes
// from the owner, after everything the timer's side sent.
TEST_F(TimedRunEngineTest, StopLeavesTheLatestTickUnhandled) {
  options_.AutoOffAfter = true;
  AddRows({{"A", 1}, {"B", 1, TNextKind::nkLoop, 1, 4}, {"C", 1}});
  engine_->Start();
  Deadlines(4);  // A, B (4 -> 3), A, B (3 -> 2): the run is at A again
  log_.clear();
  engine_->Stop();
  EXPECT_EQ(log_.front(), "timer off");
  EXPECT_EQ(Only({"send", "tsend"}), Log{"send off"});
  EXPECT_EQ(SelectedName(), "B");
  EXPECT_EQ(sequence_.Step(1)->LoopsLeft, 3);
  EXPECT_FALSE(engine_->Running());
  log_.clear();
  timer_.CatchUp();
  EXPECT_TRUE(log_.empty());
}

// The run works from its own copy of the sequence, taken at the start and at every resume: an
// edit during a pause goes out once the run goes on; the sequence changed behind a running
// run's back (the window cannot) does not reach the module.
TEST_F(TimedRunEngineTest, TheRunTakesTheSequenceAtStartAndResume) {
  AddRows({{"A", 1}, {"B", 1}, {"C", 1}});
  engine_->Start();
  Deadlines(1);
  engine_->Pause();
  sequence_.Step(1)->SetChannel(11, true);
  sequence_.Step(1)->Duration = 7;
  engine_->CurrentStepChanged();
  engine_->Start();
  sequence_.Step(2)->SetChannel(10, true);
  log_.clear();
  Deadlines(1);
  EXPECT_EQ(log_, Log{"tsend B"});
  Deadlines(1);
  EXPECT_EQ(log_, (Log{"tsend B", "tsend C (as taken)"}));
}

// A single step while the timer's side runs the run: the timer stands still, the owner catches
// up, sends the current row itself and moves on, and the timer goes on from there.
TEST_F(TimedRunEngineTest, OneStepWhileTheTimersSideRuns) {
  AddRows({{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}});
  engine_->Start();
  Deadlines(1);
  log_.clear();
  engine_->OneStep();
  EXPECT_EQ(Only({"timer", "send", "tsend", "select"}),
            (Log{"timer off", "select B", "send B", "select C", "timer on"}));
  EXPECT_EQ(timer_.interval, 300);
  log_.clear();
  Deadlines();
  EXPECT_EQ(log_, (Log{"tsend C", "tsend D"}));
}

// The engine may go before the timer: what the timer still holds of the run sends nothing and
// switches the timer off, and a notice still queued does nothing.
TEST_F(TimedRunEngineTest, WhatTheTimerHoldsOfAGoneEngineSendsNothing) {
  AddRows({{"A", 1}, {"B", 1}});
  engine_->Start();
  engine_.reset();
  log_.clear();
  EXPECT_TRUE(timer_.Deadline());
  EXPECT_FALSE(timer_.enabled);
  timer_.CatchUp();
  EXPECT_TRUE(log_.empty());
}

}  // namespace
}  // namespace velkon
