// The history on its own: positions, the clean point, merging and the budget that keeps it
// bounded.
#include <gtest/gtest.h>

#include "core/model/EditHistory.h"

namespace velkon {
namespace {

// An edit that changed `row` (its steps tell the edits apart by Duration), or inserted `steps`
// steps when inserted is set.
TEdit ChangeOf(int row, int duration, int mergeKey = 0) {
  TStep before(8), after(8);
  after.Duration = duration;
  TEdit edit;
  edit.Changes.push_back({TRowsChange::Change, row, 0, {before, after}});
  edit.MergeKey = mergeKey;
  return edit;
}

TEdit InsertOf(int steps) {
  TEdit edit;
  edit.Changes.push_back({TRowsChange::Insert, 0, 0, std::vector<TStep>(steps, TStep(8))});
  return edit;
}

int DurationAfter(const TEdit* edit) { return edit ? edit->Changes[0].Steps[1].Duration : -1; }

TEST(EditHistoryTest, UndoAndRedoWalkTheEditsAndANewEditDropsTheUndoneOnes) {
  TEditHistory h;
  EXPECT_FALSE(h.CanUndo());
  EXPECT_FALSE(h.CanRedo());
  EXPECT_EQ(h.Undo(), nullptr);
  for (int d : {1, 2, 3}) h.Push(ChangeOf(0, d));
  EXPECT_EQ(h.Position(), 3u);
  EXPECT_EQ(DurationAfter(h.Undo()), 3);
  EXPECT_EQ(DurationAfter(h.Undo()), 2);
  EXPECT_TRUE(h.CanRedo());
  EXPECT_EQ(DurationAfter(h.Redo()), 2);
  h.Push(ChangeOf(0, 9));  // the undone "3" is gone
  EXPECT_FALSE(h.CanRedo());
  EXPECT_EQ(h.Count(), 3u);
  EXPECT_EQ(DurationAfter(h.Undo()), 9);
  EXPECT_EQ(DurationAfter(h.Undo()), 2);
  EXPECT_EQ(h.StoredSteps(), 6u);
}

TEST(EditHistoryTest, TheCleanPointIsFoundAgainByUndoAndRedoAndLostWithTheEditsAfterIt) {
  TEditHistory h;
  EXPECT_FALSE(h.IsClean());  // nothing said yet
  h.Push(ChangeOf(0, 1));
  h.SetClean();
  h.Push(ChangeOf(0, 2));
  EXPECT_FALSE(h.IsClean());
  h.Undo();
  EXPECT_TRUE(h.IsClean());
  h.Undo();
  EXPECT_FALSE(h.IsClean());
  h.Redo();
  EXPECT_TRUE(h.IsClean());
  h.ForgetClean();
  EXPECT_FALSE(h.IsClean());

  // Saved after the second edit, then both undone and a new edit made: the saved state cannot
  // be reached again.
  TEditHistory g;
  g.Push(ChangeOf(0, 1));
  g.Push(ChangeOf(0, 2));
  g.SetClean();
  g.Undo();
  g.Undo();
  g.Push(ChangeOf(0, 3));
  EXPECT_FALSE(g.IsClean());
  g.Undo();
  EXPECT_FALSE(g.IsClean());
}

TEST(EditHistoryTest, MergingJoinsEditsOfOneFieldOfOneStep) {
  const struct {
    const char* name;
    int firstRow, firstKey, secondRow, secondKey;
    bool cleanBetween;
    size_t count;
  } cases[] = {
      {"same step and key", 2, 7, 2, 7, false, 1},
      {"another step", 2, 7, 3, 7, false, 2},
      {"another key", 2, 7, 2, 8, false, 2},
      {"no key", 2, 0, 2, 0, false, 2},
      {"saved between", 2, 7, 2, 7, true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TEditHistory h;
    h.Push(ChangeOf(c.firstRow, 1, c.firstKey));
    if (c.cleanBetween) h.SetClean();
    h.Push(ChangeOf(c.secondRow, 2, c.secondKey));
    EXPECT_EQ(h.Count(), c.count);
    const TEdit* undone = h.Undo();
    ASSERT_NE(undone, nullptr);
    EXPECT_EQ(DurationAfter(undone), 2);
    // A merged edit goes back to the first one's "before".
    EXPECT_EQ(undone->Changes[0].Steps[0].Duration, 0);
  }
  // An undone edit is not merged into: the new edit follows the one before it.
  TEditHistory h;
  h.Push(ChangeOf(0, 1, 5));
  h.Push(ChangeOf(0, 2, 6));
  h.Undo();
  h.Push(ChangeOf(0, 3, 6));
  EXPECT_EQ(h.Count(), 2u);
}

TEST(EditHistoryTest, TheBudgetDropsTheOldestEditsButNeverTheNewest) {
  TEditHistory h(10, 4);
  h.Push(InsertOf(3));
  h.SetClean();  // saved after the first edit
  h.Push(InsertOf(3));
  h.Push(InsertOf(3));
  EXPECT_EQ(h.StoredSteps(), 9u);
  h.Push(InsertOf(3));  // 12 > 10: the oldest goes
  EXPECT_EQ(h.Count(), 3u);
  EXPECT_EQ(h.StoredSteps(), 9u);
  // The saved state was right after the dropped edit, so it is still reachable.
  h.Undo();
  h.Undo();
  h.Undo();
  EXPECT_FALSE(h.CanUndo());
  EXPECT_TRUE(h.IsClean());
  for (int i = 0; i < 3; ++i) h.Redo();
  h.Push(ChangeOf(0, 1));  // 11 > 10 again: the saved state goes with the oldest edit
  EXPECT_EQ(h.Count(), 3u);
  while (h.CanUndo()) h.Undo();
  EXPECT_FALSE(h.IsClean());

  // One edit larger than the whole budget still stays, alone.
  h.Push(InsertOf(50));
  EXPECT_EQ(h.Count(), 1u);
  EXPECT_EQ(h.StoredSteps(), 50u);

  // The edit limit holds too.
  TEditHistory few(1000, 4);
  for (int i = 0; i < 10; ++i) few.Push(ChangeOf(0, i));
  EXPECT_EQ(few.Count(), 4u);
  EXPECT_EQ(DurationAfter(few.Undo()), 9);
}

}  // namespace
}  // namespace velkon
