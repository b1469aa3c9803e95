// The sequence: the ordered rows of a program, each owning its step, the selected rows, the
// current step and the unsaved-changes flag, with the editing operations on them and their
// history (undo and redo). A window shows it through an observer; it never holds copies of the
// steps.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/model/EditHistory.h"
#include "core/model/progstep.h"

namespace velkon {

// What a new step looks like: the channel count it is made with, its channels, duration and
// follow-on action (the options dialog's "Программа" page, translated by the settings).
struct TDefaultStep {
  enum class TChannels { AsPrevious, AllOff, AllOn };
  int32_t ChannelCount = 0;
  TChannels Channels = TChannels::AllOff;
  int32_t Duration = 10;
  TNextKind Kind = TNextKind::nkNext;
};
// Asked each time a step is made, so that it follows the settings as they are then.
using TDefaultStepRule = std::function<TDefaultStep()>;

// What edits do besides changing their own rows (the options dialog's "Программа" page,
// translated by the settings).
struct TEditRules {
  // Goto, Loop and IFGoto targets follow the steps they name when rows are inserted, deleted or
  // moved; a target whose step was deleted is marked (TStep::TargetLost). Off, targets are plain
  // row numbers that no edit changes.
  bool TargetsFollowSteps = false;
};
// Asked at each edit, so that it follows the settings as they are then.
using TEditRule = std::function<TEditRules()>;

// Told about every change of the rows, so a view can follow them (Qt's model protocol maps
// onto these one to one).
class TSequenceObserver {
 public:
  virtual ~TSequenceObserver() = default;
  virtual void RowsAboutToBeInserted(int first, int last) = 0;
  virtual void RowsInserted() = 0;
  virtual void RowsAboutToBeRemoved(int first, int last) = 0;
  virtual void RowsRemoved() = 0;
  virtual void AboutToReset() = 0;
  virtual void ResetDone() = 0;
  // A row's texts or channel bits changed.
  virtual void RowChanged(int row) = 0;
  // The selected row changed (-1: none), or the selected rows around it did.
  virtual void SelectionChanged(int row) = 0;
};

class TSequence {
 public:
  // Without a rule, new steps have no channels (a sequence that is only read never makes any).
  explicit TSequence(TDefaultStepRule defaultStep = {}, TEditRule editRule = {});
  TSequence(const TSequence&) = delete;
  TSequence& operator=(const TSequence&) = delete;

  void SetObserver(TSequenceObserver* observer) { observer_ = observer; }

  int RowCount() const { return static_cast<int>(rows_.size()); }
  bool IsEmpty() const { return rows_.empty(); }
  // The step of a row, or nullptr when there is no such row.
  TStep* Step(int row) const;
  int IndexOf(const TStep* step) const;
  // Step numbers shown to the user are 1-based.
  static int StepNumber(int row) { return row + 1; }

  // The selected row, -1 when none. It is one end of the selected rows, which run from
  // SelectionFirst() to SelectionLast() (both -1 when none).
  int Selected() const { return selected_; }
  int SelectionFirst() const { return selFirst_; }
  int SelectionLast() const { return selLast_; }
  int SelectionCount() const { return selFirst_ < 0 ? 0 : selLast_ - selFirst_ + 1; }
  TRowSelection Selection() const { return {selFirst_, selLast_, selected_}; }
  // Selects a row alone and makes its step current; a row out of range selects nothing and keeps
  // the current step.
  void SelectStep(int row);
  // Selects the rows from `anchor` to `row`; `row` becomes the selected row and its step current.
  // Out of range: as SelectStep(row).
  void SelectRange(int anchor, int row);
  // Leaves no row selected; the current step stays as it was.
  void ClearSelection();

  TStep* CurrentStep() const { return current_; }
  // The row that holds the current step: the selected row when it does (found without a
  // search), -1 when no row does (none current, or a step that is no row).
  int CurrentRow() const;
  // Makes a step current without selecting anything (nullptr: none).
  void SetCurrentStep(TStep* step) { current_ = step; }

  // Unsaved changes. Every edit sets it; undoing and redoing set it to whether the rows differ
  // from the saved ones. Whoever saves or loads the rows clears it, and whoever sets it by hand
  // (rows taken from a copy, not from the file) says the rows differ from the file; the next edit
  // or undo takes that as the truth about the rows as they are then.
  bool Modified = false;

  // The editing operations. Each is one edit of the history and returns the row it selected
  // afterwards (-1: none).
  int AddStep();
  int InsertStep();       // before the selected row
  int InsertStepAfter();  // after the selected row
  int RemoveStep();       // the selected rows; the row that takes their place is selected
  // Inserts steps of this sequence's channel count after the selected rows (after the last row
  // when none is selected) and selects them. With targets following the steps, a pasted target
  // inside the copied rows (`sourceFirst`: the row the first of them was copied from; -1 when
  // not known) names the pasted copy, and one outside names the same row of this sequence as
  // before the insertion. Returns the first inserted row, -1 when there was nothing to insert.
  int InsertSteps(std::vector<std::unique_ptr<TStep>> steps, int sourceFirst = -1);
  // Copies of the selected rows' steps, in order.
  std::vector<std::unique_ptr<TStep>> CopySelected() const;
  // The selected rows once more, right after them (InsertSteps of their copies).
  int DuplicateSteps();
  // Moves the selected rows one row up (delta -1) or down (+1), past the row next to them; they
  // stay selected. Returns the new first selected row, -1 when they cannot move.
  int MoveSelection(int delta);
  // Empties the sequence; not an edit: the history is forgotten.
  void ClearSequence();

  // Every channel of the current step off, on or inverted.
  void AllOff();
  void AllOn();
  void InvertAll();
  // Changes the step of a row in place through `edit` as one edit of the history (nothing when
  // its values stay as they were). A changed target or kind clears TargetLost. Edits with the
  // same merge key (not 0) of the same step one after another are undone as one.
  void EditStep(int row, const std::function<void(TStep&)>& edit, int mergeKey = 0);
  // Tells the observer that a row's step was edited in place.
  void NotifyRowChanged(int row);

  // Takes back the last edit, or makes again the last one taken back; each restores the
  // selection of its time and sets Modified to whether the rows differ from the saved ones.
  // False when there was nothing to do.
  bool Undo();
  bool Redo();
  bool CanUndo() const { return history_.CanUndo(); }
  bool CanRedo() const { return history_.CanRedo(); }
  // Forgets every edit (a run starts, another sequence is read, the channel count changes).
  void ClearHistory() { history_.Clear(); }
  const TEditHistory& History() const { return history_; }

  // A new step by the default-step rule; `previous` is the step the new one will follow (its
  // channels are copied for "as the previous one"), nullptr when none.
  std::unique_ptr<TStep> NewDefaultStep(const TStep* previous) const;

  // Inserts a ready step (file loading, tests); no selection change, Modified untouched; not an
  // edit: the history is forgotten.
  void Append(std::unique_ptr<TStep> step);
  // Replaces every row at once (file loading); selection and current step become none, and the
  // history is forgotten.
  void Replace(std::vector<std::unique_ptr<TStep>> steps);
  // Appends the steps of another sequence after the last row ("Догрузить файл"). Their targets
  // are step numbers of that sequence, so every target from 1 up moves on by the rows already
  // here: a target inside the appended part still names the same step, and one past its end
  // still lies past the end (at most INT32_MAX). Targets of 0 and below (the following row,
  // stop) mean the same anywhere and are kept. Selects the first appended row and sets Modified;
  // appending no step changes nothing. One edit of the history. Returns the first appended row,
  // -1 when none.
  int AppendSteps(std::vector<std::unique_ptr<TStep>> steps);

  const std::vector<std::unique_ptr<TStep>>& Rows() const { return rows_; }

 private:
  // Where the rows of before an edit went: the new row of an old one, -1 for a deleted row.
  using TRowMap = std::function<int(int oldRow)>;

  int InsertDefaultAt(int row);
  template <typename F>
  void ForEachChannelOfCurrent(F&& f);
  TEditRules EditRules() const { return editRule_ ? editRule_() : TEditRules{}; }

  // An edit: Begin takes the selection and settles the clean point with Modified; every change
  // made until End is recorded; End files the edit (when it changed anything) and sets Modified.
  void BeginEdit(int mergeKey = 0);
  void EndEdit();
  void SettleCleanPoint();
  // The changes themselves, told to the observer and recorded while an edit is open.
  void DoInsert(int row, std::vector<std::unique_ptr<TStep>> steps);
  void DoRemove(int row, int count);
  void DoMove(int from, int to);
  void DoChange(int row, const TStep& values);
  // With targets following the steps: the targets of the rows outside [skipFirst, skipFirst +
  // skipCount) that named one of the `oldCount` rows of before the edit name its new row now,
  // or are marked lost.
  void FollowTargets(const TRowMap& newRowOf, int oldCount, int skipFirst = -1, int skipCount = 0);
  void Replay(const TRowsChange& change, bool forward);
  void RestoreSelection(const TRowSelection& selection);

  TDefaultStepRule defaultStep_;
  TEditRule editRule_;
  std::vector<std::unique_ptr<TStep>> rows_;
  int selected_ = -1;
  int selFirst_ = -1;
  int selLast_ = -1;
  TStep* current_ = nullptr;
  TSequenceObserver* observer_ = nullptr;
  TEditHistory history_;
  TEdit edit_;
  bool recording_ = false;
};

}  // namespace velkon
