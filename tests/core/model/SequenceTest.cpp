#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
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


// ---- Undo and redo ----

// What a row holds, in a form a test can compare: duration, action, lost mark, channels.
std::string RowsOf(const TSequence& seq) {
  std::string out;
  for (const auto& s : seq.Rows()) {
    out += std::to_string(s->Duration) + ":" + s->Describe() + (s->TargetLost ? "!" : "") + ":";
    AppendChannelStates(out, s->ChannelCount, s->Data());
    out += ' ';
  }
  return out;
}

struct TSelectionState {
  int first, last, current;
  const TStep* step;
  bool operator==(const TSelectionState&) const = default;
};
TSelectionState SelectionOf(const TSequence& seq) {
  return {seq.SelectionFirst(), seq.SelectionLast(), seq.Selected(), seq.CurrentStep()};
}

std::vector<std::unique_ptr<TStep>> StepsWithDurations(std::initializer_list<int> durations) {
  std::vector<std::unique_ptr<TStep>> steps;
  for (int d : durations) {
    steps.push_back(std::make_unique<TStep>(12));
    steps.back()->Duration = d;
  }
  return steps;
}

// Every edit is taken back whole by one undo, selection included, and made again by one redo.
TEST_F(SequenceTest, UndoTakesBackEveryEditAndRedoMakesItAgain) {
  options.ChanelsCount = 12;
  const struct {
    const char* name;
    int anchor, selected;  // the selection before the edit
    std::function<void(TSequence&)> edit;
  } cases[] = {
      {"add", 1, 1, [](TSequence& s) { s.AddStep(); }},
      {"insert before", 1, 1, [](TSequence& s) { s.InsertStep(); }},
      {"insert after", 1, 2, [](TSequence& s) { s.InsertStepAfter(); }},
      {"remove one", 2, 2, [](TSequence& s) { s.RemoveStep(); }},
      {"remove three", 1, 3, [](TSequence& s) { s.RemoveStep(); }},
      {"remove the last rows", 4, 3, [](TSequence& s) { s.RemoveStep(); }},
      {"channel", 2, 2,
       [](TSequence& s) { s.EditStep(2, [](TStep& t) { t.SetChannel(5, true); }); }},
      {"all on", 0, 0, [](TSequence& s) { s.AllOn(); }},
      {"invert", 3, 3, [](TSequence& s) { s.InvertAll(); }},
      {"duration and kind", 1, 1,
       [](TSequence& s) {
         s.EditStep(1, [](TStep& t) {
           t.Duration = 77;
           t.SetNextKind(TNextKind::nkLoop);
           t.NextStep = 1;
           t.SetLoops(4);
         });
       }},
      {"paste after two rows", 1, 2,
       [](TSequence& s) { s.InsertSteps(StepsWithDurations({7, 8})); }},
      {"duplicate", 2, 3, [](TSequence& s) { s.DuplicateSteps(); }},
      {"move up", 2, 3, [](TSequence& s) { s.MoveSelection(-1); }},
      {"move down", 1, 0, [](TSequence& s) { s.MoveSelection(1); }},
      {"append", 0, 0, [](TSequence& s) { s.AppendSteps(StepsWithDurations({5})); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    seq.ClearSequence();
    MakeRows(5);
    seq.SelectRange(c.anchor, c.selected);
    const std::string before = RowsOf(seq);
    const TSelectionState selectionBefore = SelectionOf(seq);
    const size_t position = seq.History().Position();
    c.edit(seq);
    const std::string after = RowsOf(seq);
    const TSelectionState selectionAfter{seq.SelectionFirst(), seq.SelectionLast(),
                                         seq.Selected(), nullptr};
    ASSERT_NE(after, before);
    EXPECT_TRUE(seq.Modified);
    ASSERT_TRUE(seq.CanUndo());
    EXPECT_TRUE(seq.Undo());
    EXPECT_EQ(RowsOf(seq), before);
    const TSelectionState restored = SelectionOf(seq);
    EXPECT_EQ(restored.first, selectionBefore.first);
    EXPECT_EQ(restored.last, selectionBefore.last);
    EXPECT_EQ(restored.current, selectionBefore.current);
    EXPECT_EQ(restored.step, seq.Step(selectionBefore.current));
    EXPECT_FALSE(seq.Modified);  // back where MakeRows left it as saved
    EXPECT_EQ(seq.History().Position(), position);
    EXPECT_TRUE(seq.Redo());
    EXPECT_EQ(RowsOf(seq), after);
    EXPECT_EQ(seq.SelectionFirst(), selectionAfter.first);
    EXPECT_EQ(seq.SelectionLast(), selectionAfter.last);
    EXPECT_EQ(seq.Selected(), selectionAfter.current);
    EXPECT_TRUE(seq.Modified);
    EXPECT_FALSE(seq.Redo());
  }
}

// Modified follows the saved point: undoing back to it clears the flag, moving away sets it, and
// an edit made after undoing past it means the saved rows can no longer be reached.
TEST_F(SequenceTest, ModifiedFollowsTheSavedPointThroughUndoAndRedo) {
  MakeRows(2);  // saved here
  seq.SelectStep(0);
  seq.AddStep();
  seq.AddStep();
  seq.Modified = false;  // saved again, with four rows
  seq.RemoveStep();
  EXPECT_TRUE(seq.Modified);
  seq.Undo();
  EXPECT_FALSE(seq.Modified);
  seq.Undo();
  EXPECT_TRUE(seq.Modified);
  seq.Redo();
  EXPECT_FALSE(seq.Modified);
  seq.Undo();
  seq.SelectStep(0);
  seq.RemoveStep();  // a new edit on three rows: the four saved rows are out of reach
  EXPECT_TRUE(seq.Modified);
  while (seq.Undo()) EXPECT_TRUE(seq.Modified);

  // Rows taken from another place than their file are modified even after undoing everything
  // since.
  seq.ClearSequence();
  MakeRows(1);
  seq.ClearHistory();
  seq.Modified = true;
  seq.SelectStep(0);
  seq.AllOn();
  seq.Undo();
  EXPECT_TRUE(seq.Modified);
}

TEST_F(SequenceTest, EditsOfOneFieldOneAfterAnotherAreUndoneTogether) {
  MakeRows(2);
  const size_t made = seq.History().Count();
  seq.SelectStep(1);
  for (int d : {1, 12, 123}) seq.EditStep(1, [d](TStep& t) { t.Duration = d; }, 1);
  seq.EditStep(1, [](TStep& t) { t.SetChannel(0, true); });
  seq.EditStep(1, [](TStep& t) { t.Duration = 9; }, 1);  // not right after the others
  EXPECT_EQ(seq.History().Count(), made + 3);
  seq.Undo();
  seq.Undo();
  EXPECT_EQ(seq.Step(1)->Duration, 123);
  seq.Undo();
  EXPECT_EQ(seq.Step(1)->Duration, 101);
  // An edit that changes nothing is no edit.
  seq.Redo();
  const size_t count = seq.History().Count();
  seq.EditStep(1, [](TStep& t) { t.Duration = 123; }, 2);
  EXPECT_EQ(seq.History().Count(), count);
}

// What a long sequence's history holds is what the edits changed, never the whole sequence.
TEST_F(SequenceTest, HistoryOfALongSequenceStoresOnlyTheRowsEdited) {
  std::vector<std::unique_ptr<TStep>> rows;
  for (int i = 0; i < 100000; ++i) rows.push_back(std::make_unique<TStep>(12));
  seq.Replace(std::move(rows));
  seq.SelectStep(50000);
  seq.InvertAll();
  EXPECT_EQ(seq.History().StoredSteps(), 2u);  // before and after
  seq.RemoveStep();
  EXPECT_EQ(seq.History().StoredSteps(), 3u);
  seq.SelectRange(10, 19);
  seq.MoveSelection(1);
  EXPECT_EQ(seq.History().StoredSteps(), 3u);  // a move stores no step
  seq.DuplicateSteps();
  EXPECT_EQ(seq.History().StoredSteps(), 13u);
  for (int i = 0; i < 3000; ++i) seq.EditStep(i, [](TStep& t) { t.Duration += 1; });
  EXPECT_LE(seq.History().Count(), TEditHistory::kDefaultEditLimit);
  seq.Undo();
  EXPECT_EQ(seq.Step(2999)->Duration, 0);
  EXPECT_EQ(seq.RowCount(), 100009);
}

TEST_F(SequenceTest, ARangeOfRowsIsSelectedRemovedAndInsertedAround) {
  MakeRows(6);
  RecordingObserver obs;
  seq.SetObserver(&obs);
  seq.SelectRange(4, 2);
  EXPECT_EQ(seq.Selected(), 2);
  EXPECT_EQ(seq.SelectionFirst(), 2);
  EXPECT_EQ(seq.SelectionLast(), 4);
  EXPECT_EQ(seq.CurrentStep(), seq.Step(2));
  EXPECT_EQ(seq.CopySelected().size(), 3u);
  EXPECT_EQ(seq.InsertStepAfter(), 5);  // after the last selected row
  seq.SelectRange(2, 4);
  EXPECT_EQ(seq.InsertStep(), 2);  // before the first
  seq.SelectRange(1, 3);
  EXPECT_EQ(seq.RemoveStep(), 1);
  EXPECT_EQ(Durations(), (std::vector<int>{100, 103, 104, 10, 105}));
  EXPECT_EQ(seq.SelectionCount(), 1);
  EXPECT_EQ(obs.log.back(), "sel 1");
  seq.SetObserver(nullptr);
  seq.SelectRange(9, 0);  // an anchor out of range selects the row alone
  EXPECT_EQ(seq.SelectionCount(), 1);
  seq.ClearSelection();
  EXPECT_EQ(seq.SelectionFirst(), -1);
  EXPECT_EQ(seq.SelectionCount(), 0);
  EXPECT_EQ(seq.InsertSteps(StepsWithDurations({1})), 5);  // nothing selected: at the end
}

TEST_F(SequenceTest, MovedRowsStaySelectedAndStopAtTheEnds) {
  MakeRows(5);
  seq.SelectRange(1, 2);
  const TStep* current = seq.CurrentStep();
  EXPECT_EQ(seq.MoveSelection(-1), 0);
  EXPECT_EQ(Durations(), (std::vector<int>{101, 102, 100, 103, 104}));
  EXPECT_EQ(seq.SelectionFirst(), 0);
  EXPECT_EQ(seq.SelectionLast(), 1);
  EXPECT_EQ(seq.Selected(), 1);
  EXPECT_EQ(seq.CurrentStep(), current);
  EXPECT_EQ(seq.MoveSelection(-1), -1);
  EXPECT_EQ(seq.MoveSelection(1), 1);
  EXPECT_EQ(seq.MoveSelection(1), 2);
  EXPECT_EQ(seq.MoveSelection(1), 3);
  EXPECT_EQ(seq.MoveSelection(1), -1);
  EXPECT_EQ(Durations(), (std::vector<int>{100, 103, 104, 101, 102}));
  EXPECT_EQ(seq.CurrentStep(), current);
}

// ---- Targets that follow the steps ----

// Rows 1..6 (durations 100..105); row 6 (step 6) jumps to step `target`, and what each edit
// leaves of it: a following target names the same step, a deleted one is marked; without the
// option the number stays.
TEST_F(SequenceTest, TargetsFollowTheStepsTheyNameWhenTheOptionIsOn) {
  const struct {
    const char* name;
    bool follow;
    int anchor, selected;
    std::function<void(TSequence&)> edit;
    int target;
    int expected;
    bool lost;
  } cases[] = {
      {"insert before the target", true, 1, 1, [](TSequence& s) { s.InsertStep(); }, 3, 4, false},
      {"insert after the target", true, 3, 3, [](TSequence& s) { s.InsertStep(); }, 3, 3, false},
      {"add at the end", true, 0, 0, [](TSequence& s) { s.AddStep(); }, 3, 3, false},
      {"delete before the target", true, 0, 1, [](TSequence& s) { s.RemoveStep(); }, 3, 1, false},
      {"delete the target", true, 1, 2, [](TSequence& s) { s.RemoveStep(); }, 3, 3, true},
      {"move the target up", true, 2, 2, [](TSequence& s) { s.MoveSelection(-1); }, 3, 2, false},
      {"move a row past the target", true, 1, 1, [](TSequence& s) { s.MoveSelection(1); }, 3, 2,
       false},
      {"move a block down", true, 1, 2, [](TSequence& s) { s.MoveSelection(1); }, 2, 3, false},
      {"paste before the target", true, 0, 0,
       [](TSequence& s) { s.InsertSteps(StepsWithDurations({1, 2})); }, 3, 5, false},
      {"duplicate before the target", true, 0, 1, [](TSequence& s) { s.DuplicateSteps(); }, 4, 6,
       false},
      {"a target past the end stays", true, 0, 0, [](TSequence& s) { s.InsertStep(); }, 9, 9,
       false},
      {"without the option: insert", false, 1, 1, [](TSequence& s) { s.InsertStep(); }, 3, 3,
       false},
      {"without the option: delete", false, 1, 2, [](TSequence& s) { s.RemoveStep(); }, 3, 3,
       false},
      {"without the option: move", false, 2, 2, [](TSequence& s) { s.MoveSelection(-1); }, 3, 3,
       false},
  };
  TSequence follows(DefaultStepRuleOf(options), EditRuleOf(options));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    options.TargetsFollowSteps = c.follow;
    follows.ClearSequence();
    for (int i = 0; i < 6; ++i) {
      follows.AddStep();
      follows.CurrentStep()->Duration = 100 + i;
    }
    TStep* jumping = follows.Step(5);
    jumping->SetNextKind(TNextKind::nkGoto);
    jumping->NextStep = c.target;
    follows.ClearHistory();
    follows.SelectRange(c.anchor, c.selected);
    c.edit(follows);
    EXPECT_EQ(jumping->NextStep, c.expected);
    EXPECT_EQ(jumping->TargetLost, c.lost);
    // Undo brings the old number and mark back with the rows.
    while (follows.Undo()) {
    }
    EXPECT_EQ(follows.Step(5)->NextStep, c.target);
    EXPECT_FALSE(follows.Step(5)->TargetLost);
  }
}

// Steps that jump among themselves keep doing so when duplicated or pasted; Next and Stop steps'
// hidden numbers are left alone; setting a lost target again clears the mark.
TEST_F(SequenceTest, CopiedStepsThatJumpAmongThemselvesJumpAmongTheCopies) {
  options.TargetsFollowSteps = true;
  TSequence follows(DefaultStepRuleOf(options), EditRuleOf(options));
  for (int i = 0; i < 4; ++i) follows.AddStep();
  follows.Step(2)->SetNextKind(TNextKind::nkLoop);
  follows.Step(2)->NextStep = 2;  // loops back to step 2
  follows.Step(3)->SetNextKind(TNextKind::nkIFGoto);
  follows.Step(3)->NextStep = 1;  // outside the copied rows
  follows.Step(1)->NextStep = 4;  // a Next step: its number means nothing
  follows.SelectRange(1, 3);
  EXPECT_EQ(follows.DuplicateSteps(), 4);
  EXPECT_EQ(follows.Step(5)->NextStep, 5);  // the copy of step 2
  EXPECT_EQ(follows.Step(6)->NextStep, 1);
  EXPECT_EQ(follows.Step(4)->NextStep, 4);
  EXPECT_EQ(follows.Step(2)->NextStep, 2);  // the originals are untouched

  // Pasted at the top with the rows they were copied from known (rows 1..3).
  auto copied = [&] {
    std::vector<std::unique_ptr<TStep>> steps;
    for (int row = 1; row <= 3; ++row) steps.push_back(std::make_unique<TStep>(*follows.Step(row)));
    return steps;
  };
  follows.ClearSelection();
  follows.SelectStep(0);
  EXPECT_EQ(follows.InsertSteps(copied(), 1), 1);
  EXPECT_EQ(follows.Step(2)->NextStep, 2);  // the pasted loop names the pasted step 2
  EXPECT_EQ(follows.Step(3)->NextStep, 1);
  EXPECT_EQ(follows.Step(5)->NextStep, 5);  // the old loop followed its step down
  // Pasted from somewhere unknown: the numbers are this sequence's.
  follows.SelectStep(0);
  EXPECT_EQ(follows.InsertSteps(copied(), -1), 1);
  EXPECT_EQ(follows.Step(2)->NextStep, 5);

  follows.SelectStep(4);
  follows.RemoveStep();  // step 5, which the loop pasted last names
  TStep* loop = follows.Step(2);
  ASSERT_EQ(loop->NextKind, TNextKind::nkLoop);
  EXPECT_EQ(loop->NextStep, 5);
  EXPECT_TRUE(loop->TargetLost);
  follows.EditStep(2, [](TStep& t) { t.Duration = 3; });
  EXPECT_TRUE(loop->TargetLost);  // another field: the mark stays
  follows.EditStep(2, [](TStep& t) { t.NextStep = 1; });
  EXPECT_FALSE(loop->TargetLost);
  follows.Undo();
  EXPECT_TRUE(loop->TargetLost);
}

}  // namespace
}  // namespace velkon
