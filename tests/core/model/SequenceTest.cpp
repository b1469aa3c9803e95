#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/model/Sequence.h"
#include "core/model/Timing.h"
#include "core/settings/Options.h"

namespace velkon {
namespace {

// Records what a view would be told, to check the observer protocol stays balanced.
class RecordingObserver : public TSequenceObserver {
 public:
  void RowsAboutToBeInserted(int first, int last) override { Log("ins", first, last); }
  void RowsInserted() override { log.push_back("inserted"); }
  void RowsAboutToBeRemoved(int first, int last) override { Log("rem", first, last); }
  void RowsRemoved() override { log.push_back("removed"); }
  void AboutToReset() override { log.push_back("reset?"); }
  void ResetDone() override { log.push_back("reset"); }
  void RowChanged(int row) override { Log("changed", row, row); }
  void SelectionChanged(int row) override { Log("sel", row, row); }
  void Log(const char* what, int a, int b) {
    log.push_back(std::string(what) + " " + std::to_string(a) +
                  (a == b ? "" : "-" + std::to_string(b)));
  }
  std::vector<std::string> log;
};

class SequenceTest : public testing::Test {
 protected:
  SequenceTest() : seq(DefaultStepRuleOf(options)) {}

  // Marks each row by its Duration so positions can be followed.
  void MakeRows(int n) {
    for (int i = 0; i < n; ++i) {
      seq.AddStep();
      seq.CurrentStep()->Duration = 100 + i;
    }
    seq.Modified = false;
  }
  std::vector<int> Durations() const {
    std::vector<int> d;
    for (const auto& s : seq.Rows()) d.push_back(s->Duration);
    return d;
  }

  TMyOption options;
  TSequence seq;
};

TEST_F(SequenceTest, StartsEmptyWithoutSelection) {
  EXPECT_EQ(seq.RowCount(), 0);
  EXPECT_EQ(seq.Selected(), -1);
  EXPECT_EQ(seq.CurrentStep(), nullptr);
  EXPECT_FALSE(seq.Modified);
}

TEST_F(SequenceTest, AddStepSelectsNewLastRowAndSetsModified) {
  EXPECT_EQ(seq.AddStep(), 0);
  EXPECT_EQ(seq.Selected(), 0);
  EXPECT_EQ(seq.CurrentStep(), seq.Step(0));
  EXPECT_TRUE(seq.Modified);
  seq.SelectStep(0);
  EXPECT_EQ(seq.AddStep(), 1);
  EXPECT_EQ(seq.CurrentStep(), seq.Step(1));
}

TEST_F(SequenceTest, InsertOperationsPlaceAndSelectTheNewRow) {
  struct Case {
    const char* name;
    int selected;
    bool after;
    int newRow;
    std::vector<int> durations;  // 0 marks the new row (default duration replaced below)
  };
  const Case cases[] = {
      {"before first", 0, false, 0, {0, 100, 101, 102}},
      {"before middle", 1, false, 1, {100, 0, 101, 102}},
      {"after middle", 1, true, 2, {100, 101, 0, 102}},
      {"after last appends", 2, true, 3, {100, 101, 102, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    seq.ClearSequence();
    MakeRows(3);
    seq.SelectStep(c.selected);
    const int row = c.after ? seq.InsertStepAfter() : seq.InsertStep();
    EXPECT_EQ(row, c.newRow);
    EXPECT_EQ(seq.Selected(), c.newRow);
    EXPECT_EQ(seq.CurrentStep(), seq.Step(c.newRow));
    EXPECT_TRUE(seq.Modified);
    seq.CurrentStep()->Duration = 0;
    EXPECT_EQ(Durations(), c.durations);
  }
}

TEST_F(SequenceTest, InsertWithoutSelectionDoesNothing) {
  MakeRows(2);
  seq.ClearSelection();
  EXPECT_EQ(seq.InsertStep(), -1);
  EXPECT_EQ(seq.InsertStepAfter(), -1);
  EXPECT_EQ(seq.RowCount(), 2);
  EXPECT_FALSE(seq.Modified);
}

TEST_F(SequenceTest, RemoveSelectsRowThatTakesThePlace) {
  struct Case {
    int rows, removed, selectedAfter;
    std::vector<int> durations;
  };
  const Case cases[] = {
      {3, 0, 0, {101, 102}},
      {3, 1, 1, {100, 102}},
      {3, 2, -1, {100, 101}},
      {1, 0, -1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "remove " << c.removed << " of " << c.rows);
    seq.ClearSequence();
    MakeRows(c.rows);
    seq.SelectStep(c.removed);
    EXPECT_EQ(seq.RemoveStep(), c.selectedAfter);
    EXPECT_EQ(seq.Selected(), c.selectedAfter);
    EXPECT_EQ(seq.CurrentStep(), c.selectedAfter < 0 ? nullptr : seq.Step(c.selectedAfter));
    EXPECT_TRUE(seq.Modified);
    EXPECT_EQ(Durations(), c.durations);
  }
}

TEST_F(SequenceTest, ClearEmptiesWithoutTouchingModified) {
  MakeRows(3);
  seq.Modified = true;
  seq.ClearSequence();
  EXPECT_EQ(seq.RowCount(), 0);
  EXPECT_EQ(seq.Selected(), -1);
  EXPECT_EQ(seq.CurrentStep(), nullptr);
  EXPECT_TRUE(seq.Modified);
}

TEST_F(SequenceTest, ClearingSelectionKeepsCurrentStep) {
  MakeRows(2);
  seq.SelectStep(1);
  TStep* current = seq.CurrentStep();
  seq.ClearSelection();
  EXPECT_EQ(seq.Selected(), -1);
  EXPECT_EQ(seq.CurrentStep(), current);
  seq.SelectStep(5);  // no such row: nothing changes
  EXPECT_EQ(seq.CurrentStep(), current);
}

// The row of the current step is found whether or not it is the selected one, and a step in
// no row (the run's all-off step) has none.
TEST_F(SequenceTest, CurrentRowFollowsTheCurrentStep) {
  EXPECT_EQ(seq.CurrentRow(), -1);
  MakeRows(3);
  seq.SelectStep(1);
  EXPECT_EQ(seq.CurrentRow(), 1);
  seq.ClearSelection();
  EXPECT_EQ(seq.CurrentRow(), 1);
  seq.SelectStep(0);
  seq.SetCurrentStep(seq.Step(2));
  EXPECT_EQ(seq.CurrentRow(), 2);
  TStep offStep(8);
  seq.SetCurrentStep(&offStep);
  EXPECT_EQ(seq.CurrentRow(), -1);
  seq.SetCurrentStep(nullptr);
  EXPECT_EQ(seq.CurrentRow(), -1);
}

TEST_F(SequenceTest, JumpTargetsAreNotAdjustedByEdits) {
  MakeRows(3);
  seq.Step(2)->SetNextKind(TNextKind::nkGoto);
  seq.Step(2)->NextStep = 2;
  seq.SelectStep(0);
  seq.InsertStep();
  EXPECT_EQ(seq.Step(3)->NextStep, 2);
}

// "Догрузить файл": the appended part keeps pointing at its own steps, past its end and at
// "the following row" and "stop" exactly as it did in its file.
TEST_F(SequenceTest, AppendedStepsKeepTheirTargetsMeaning) {
  const struct {
    int32_t target;
    int32_t expected;                     // with three rows already there and two appended
  } cases[] = {{1, 4}, {2, 5},   {3, 6},  // past the appended part: past the end still
               {0, 0}, {-1, -1}, {-9, -9}, {INT32_MAX - 2, INT32_MAX}, {INT32_MAX, INT32_MAX}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    seq.ClearSequence();
    MakeRows(3);
    seq.Step(2)->NextStep = 2;  // the rows already there are left alone
    RecordingObserver obs;
    seq.SetObserver(&obs);
    std::vector<std::unique_ptr<TStep>> appended;
    for (const TNextKind kind : {TNextKind::nkGoto, TNextKind::nkStop}) {
      auto step = std::make_unique<TStep>(12);
      step->SetNextKind(kind);
      step->NextStep = c.target;  // kinds that do not jump keep theirs as step numbers too
      step->Duration = 7;
      appended.push_back(std::move(step));
    }
    const TStep* first = appended.front().get();
    EXPECT_EQ(seq.AppendSteps(std::move(appended)), 3);
    EXPECT_EQ(Durations(), (std::vector<int>{100, 101, 102, 7, 7}));
    EXPECT_EQ(seq.Step(2)->NextStep, 2);
    EXPECT_EQ(seq.Step(3)->NextStep, c.expected);
    EXPECT_EQ(seq.Step(4)->NextStep, c.expected);
    EXPECT_EQ(seq.Selected(), 3);
    EXPECT_EQ(seq.CurrentStep(), first);
    EXPECT_TRUE(seq.Modified);
    EXPECT_EQ(obs.log, (std::vector<std::string>{"ins 3-4", "inserted", "sel 3"}));
    seq.SetObserver(nullptr);
  }
}

TEST_F(SequenceTest, AppendingNothingChangesNothing) {
  MakeRows(2);
  seq.SelectStep(0);
  EXPECT_EQ(seq.AppendSteps({}), -1);
  EXPECT_EQ(seq.RowCount(), 2);
  EXPECT_EQ(seq.Selected(), 0);
  EXPECT_FALSE(seq.Modified);
}

TEST_F(SequenceTest, AllChannelCommandsEditCurrentStepAndSetModified) {
  options.ChanelsCount = 12;
  MakeRows(2);
  seq.SelectStep(1);
  TStep& s = *seq.CurrentStep();
  s.SetChannel(3, true);
  seq.Modified = false;

  seq.InvertAll();
  EXPECT_FALSE(s.GetChannel(3));
  EXPECT_TRUE(s.GetChannel(11));
  EXPECT_EQ(s.Channels[1], 0xF0);  // spare bits stay clear
  EXPECT_TRUE(seq.Modified);

  seq.AllOff();
  EXPECT_EQ(s.Channels.ToVector(), (std::vector<uint8_t>{0, 0}));
  seq.AllOn();
  EXPECT_EQ(s.Channels.ToVector(), (std::vector<uint8_t>{0xFF, 0xF0}));
  EXPECT_FALSE(seq.Step(0)->GetChannel(0));
}

TEST_F(SequenceTest, NewDefaultStepFollowsSettings) {
  struct Case {
    int state, next, duration;
    bool firstOn;
    TNextKind kind;
    const char* describe;
  };
  const Case cases[] = {
      {1, 1, 10, false, TNextKind::nkNext, "Next"},
      {2, 1, 10, true, TNextKind::nkNext, "Next"},
      {2, 0, 5, true, TNextKind::nkStop, "Stop"},
      {1, 2, 0, false, TNextKind::nkLoop, "Loop(0,1)"},
      {1, 7, 0, false, TNextKind::nkNext, "Next"},  // out of range: an ordinary step
      {1, -1, 0, false, TNextKind::nkNext, "Next"},
      {9, 1, 0, false, TNextKind::nkNext, "Next"},  // unknown state: all off
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " next " << c.next);
    options.ChanelsCount = 12;
    options.DefChanelState = c.state;
    options.DefNext = c.next;
    options.DefDuration = c.duration;
    const auto s = seq.NewDefaultStep(nullptr);
    EXPECT_EQ(s->ChannelCount, 12);
    EXPECT_EQ(s->GetChannel(0), c.firstOn);
    EXPECT_EQ(s->GetChannel(11), c.firstOn);
    EXPECT_EQ(s->Duration, c.duration);
    EXPECT_EQ(s->NextKind, c.kind);
    EXPECT_EQ(s->NextStep, 0);
    EXPECT_EQ(s->Describe(), c.describe);
    if (c.kind != TNextKind::nkNext) {
      EXPECT_EQ(s->Loops, 1);
      EXPECT_EQ(s->LoopsLeft, 1);
    }
  }
}

TEST_F(SequenceTest, DefaultStateAsPreviousCopiesTheRowAboveTheNewOne) {
  options.ChanelsCount = 8;
  options.DefChanelState = 0;
  seq.AddStep();  // nothing before it: all off
  EXPECT_EQ(seq.Step(0)->Channels[0], 0);
  seq.Step(0)->SetChannel(1, true);
  seq.AddStep();  // appended: copies the last row
  EXPECT_EQ(seq.Step(1)->Channels[0], 0x40);
  seq.Step(1)->SetChannel(7, true);
  seq.SelectStep(1);
  seq.InsertStep();  // before row 1: copies row 0, the row above the insertion point
  EXPECT_EQ(seq.Step(1)->Channels[0], 0x40);
  seq.SelectStep(2);
  seq.InsertStepAfter();  // after row 2: copies row 2
  EXPECT_EQ(seq.Step(3)->Channels[0], 0x41);
  seq.SelectStep(0);
  seq.InsertStep();  // at the top: nothing above, all off
  EXPECT_EQ(seq.Step(0)->Channels[0], 0);
}

TEST_F(SequenceTest, NewRowTextsFromSettings) {
  SetDecimalSeparatorOverride(".");
  options.DefChanelState = 2;
  options.DefDuration = 10;
  options.DefNext = 1;
  seq.AddStep();
  EXPECT_EQ(FormatDuration(*seq.Step(0)), "1.0с");
  EXPECT_EQ(seq.Step(0)->Describe(), "Next");
  SetDecimalSeparatorOverride("");
}

TEST_F(SequenceTest, ObserverSeesBalancedNotifications) {
  RecordingObserver obs;
  seq.SetObserver(&obs);
  seq.AddStep();
  seq.AddStep();
  seq.SelectStep(0);
  seq.RemoveStep();
  seq.AllOn();
  seq.ClearSequence();
  const std::vector<std::string> expected = {
      "ins 0", "inserted", "sel 0", "ins 1",     "inserted", "sel 1", "sel 0",
      "rem 0", "removed",  "sel 0", "changed 0", "reset?",   "reset"};
  EXPECT_EQ(obs.log, expected);
}

}  // namespace
}  // namespace velkon
