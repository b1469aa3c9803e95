/*
 * Edits an ordered list of steps and keeps the selection, the current step and the undo history in
 * line with it. A public edit opens with BeginEdit, makes its changes through the Do... methods,
 * which record them and tell the observer, then renumbers targets, selects, and closes with
 * EndEdit. Undo and Redo run the recorded changes through the same Do... methods with recording
 * off, so views see a replay just as they see an edit. Calls that reset or load rows bypass this
 * path and clear the history instead.
 */
#include "core/model/Sequence.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <utility>

namespace velkon {

namespace {

// Everything an edit can change of a step, LoopsLeft aside (a run's count, reset by any edit of
// Loops; a change of it alone is no edit of the user's).
bool SameValues(const TStep& a, const TStep& b) {
  // TargetLost counts as a value, so an edit that only clears the mark is still recorded. The
  // four-iterator std::equal also reports channel lists of different lengths as different.
  return a.ChannelCount == b.ChannelCount && a.Duration == b.Duration &&
         a.NextKind == b.NextKind && a.NextStep == b.NextStep && a.Loops == b.Loops &&
         a.TargetLost == b.TargetLost &&
         std::equal(a.Channels.begin(), a.Channels.end(), b.Channels.begin(), b.Channels.end());
}

// A replayed insertion needs steps the rows can own, while the recorded values must stay for the
// next undo or redo. The steps therefore come back at new addresses: a TStep pointer from before a
// removal does not become valid again by undoing it.
std::vector<std::unique_ptr<TStep>> CopiesOf(const std::vector<TStep>& steps) {
  std::vector<std::unique_ptr<TStep>> copies;
  copies.reserve(steps.size());
  for (const TStep& step : steps) copies.push_back(std::make_unique<TStep>(step));
  return copies;
}

}  // namespace

TSequence::TSequence(TDefaultStepRule defaultStep, TEditRule editRule)
    : defaultStep_(std::move(defaultStep)), editRule_(std::move(editRule)) {}

TStep* TSequence::Step(int row) const {
  if (row < 0 || row >= RowCount()) return nullptr;
  return rows_[static_cast<size_t>(row)].get();
}

int TSequence::IndexOf(const TStep* step) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].get() == step) return static_cast<int>(i);
  return -1;
}

int TSequence::CurrentRow() const {
  // With nothing selected, Step(-1) is nullptr: that equals a null current step and gives -1 at
  // once, while a non-null one is searched for.
  return Step(selected_) == current_ ? selected_ : IndexOf(current_);
}

void TSequence::SelectStep(int row) { SelectRange(row, row); }

void TSequence::SelectRange(int anchor, int row) {
  if (row < 0 || row >= RowCount()) return;
  // A bad anchor falls back to the row itself, so the range is never left half set: selFirst_ <=
  // selected_ <= selLast_, and selected_ is the end opposite the anchor.
  if (anchor < 0 || anchor >= RowCount()) anchor = row;
  selected_ = row;
  selFirst_ = std::min(anchor, row);
  selLast_ = std::max(anchor, row);
  current_ = rows_[static_cast<size_t>(row)].get();
  if (observer_) observer_->SelectionChanged(row);
}

void TSequence::ClearSelection() {
  // Nothing selected means nothing to tell, so the observer gets no repeated -1.
  if (selected_ < 0 && selFirst_ < 0) return;
  selected_ = selFirst_ = selLast_ = -1;
  if (observer_) observer_->SelectionChanged(-1);
}

std::unique_ptr<TStep> TSequence::NewDefaultStep(const TStep* previous) const {
  // The rule is asked once per step, so the count, channels, duration and kind come from the same
  // settings.
  const TDefaultStep rule = defaultStep_ ? defaultStep_() : TDefaultStep{};
  auto step = std::make_unique<TStep>(rule.ChannelCount);
  for (int32_t i = 0; i < step->ChannelCount; ++i) {
    switch (rule.Channels) {
      case TDefaultStep::TChannels::AsPrevious:
        // As the step before it, when there is one with this channel count.
        if (previous && i < previous->ChannelCount) step->SetChannel(i, previous->GetChannel(i));
        break;
      case TDefaultStep::TChannels::AllOn:
        step->SetChannel(i, true);
        break;
      case TDefaultStep::TChannels::AllOff:
        break;
    }
  }
  step->Duration = rule.Duration;
  step->SetNextKind(rule.Kind);
  return step;
}

// ---- Recording ----

void TSequence::SettleCleanPoint() {
  // Modified as it stands now is the truth about the rows: cleared by a save or a load, or set
  // by hand for rows that differ from their file.
  if (!Modified)
    history_.SetClean();
  else if (history_.IsClean())
    history_.ForgetClean();
}

void TSequence::BeginEdit(int mergeKey) {
  // Must come before any change: Modified describes the rows as they are now, and the clean point
  // has to be fixed to this state before the history moves on.
  SettleCleanPoint();
  edit_ = TEdit{};
  edit_.SelectionBefore = Selection();
  edit_.MergeKey = mergeKey;
  recording_ = true;
}

// Called after the operation has selected its rows, since SelectionAfter is read here and is what
// Redo restores. An edit that recorded no change is dropped, leaving the history and Modified as
// they were.
void TSequence::EndEdit() {
  recording_ = false;
  if (edit_.Changes.empty()) return;
  edit_.SelectionAfter = Selection();
  history_.Push(std::move(edit_));
  edit_ = TEdit{};
  // Read after the push, because the clean point is judged against the history's new position.
  Modified = !history_.IsClean();
}

void TSequence::DoInsert(int row, std::vector<std::unique_ptr<TStep>> steps) {
  const int count = static_cast<int>(steps.size());
  if (count == 0) return;
  if (recording_) {
    TRowsChange change{TRowsChange::Insert, row, 0, {}};
    change.Steps.reserve(steps.size());
    // Values are copied while `steps` still owns them; the insertion below moves the pointers out.
    for (const auto& step : steps) change.Steps.push_back(*step);
    edit_.Changes.push_back(std::move(change));
  }
  if (observer_) observer_->RowsAboutToBeInserted(row, row + count - 1);
  rows_.insert(rows_.begin() + row, std::make_move_iterator(steps.begin()),
               std::make_move_iterator(steps.end()));
  // Rows below the insertion point shift; the selection follows its rows until reselected.
  for (int* index : {&selected_, &selFirst_, &selLast_})
    if (*index >= row) *index += count;
  if (observer_) observer_->RowsInserted();
}

// Takes out rows [row, row + count), which must exist. It does not send SelectionChanged even when
// it clears the selection; the caller selects again or reports that nothing is selected.
void TSequence::DoRemove(int row, int count) {
  if (count <= 0) return;
  const auto first = rows_.begin() + row;
  const auto last = first + count;
  if (recording_) {
    TRowsChange change{TRowsChange::Remove, row, 0, {}};
    change.Steps.reserve(static_cast<size_t>(count));
    for (auto it = first; it != last; ++it) change.Steps.push_back(**it);
    edit_.Changes.push_back(std::move(change));
  }
  if (observer_) observer_->RowsAboutToBeRemoved(row, row + count - 1);
  // Ownership moves here first, so that erase drops only null pointers and the steps outlive the
  // RowsRemoved call below.
  std::vector<std::unique_ptr<TStep>> owned(std::make_move_iterator(first),
                                            std::make_move_iterator(last));
  rows_.erase(first, last);
  // If the removed rows touch the selection at all, it is cleared whole. Otherwise a selection
  // below them moves up: removing rows 2 and 3 turns a selection of 5 to 6 into 3 to 4.
  if (selFirst_ >= 0 && selFirst_ < row + count && selLast_ >= row) {
    selected_ = selFirst_ = selLast_ = -1;
  } else {
    for (int* index : {&selected_, &selFirst_, &selLast_})
      if (*index >= row + count) *index -= count;
  }
  for (const auto& step : owned)
    if (current_ == step.get()) current_ = nullptr;
  if (observer_) observer_->RowsRemoved();
  // The steps go only after the observer has let go of them.
  owned.clear();
}

// `to` is the row the step ends up in, counted with the step already taken out. That makes the
// move its own mirror: DoMove(to, from) undoes DoMove(from, to). Observers see a removal and then
// an insertion, with the list one row shorter in between.
void TSequence::DoMove(int from, int to) {
  if (from == to) return;
  if (recording_) edit_.Changes.push_back({TRowsChange::Move, from, to, {}});
  // The step itself moves, so it stays the current one if it was.
  if (observer_) observer_->RowsAboutToBeRemoved(from, from);
  std::unique_ptr<TStep> step = std::move(rows_[static_cast<size_t>(from)]);
  rows_.erase(rows_.begin() + from);
  // The selection is set again by the operation that moves rows.
  selected_ = selFirst_ = selLast_ = -1;
  if (observer_) observer_->RowsRemoved();
  if (observer_) observer_->RowsAboutToBeInserted(to, to);
  rows_.insert(rows_.begin() + to, std::move(step));
  if (observer_) observer_->RowsInserted();
}

void TSequence::DoChange(int row, const TStep& values) {
  // The values are assigned into the existing step, so its address, and with it current_, stays
  // valid. The record holds the old values at index 0 and the new ones at index 1, which Replay
  // relies on.
  TStep& step = *rows_[static_cast<size_t>(row)];
  if (recording_) edit_.Changes.push_back({TRowsChange::Change, row, 0, {step, values}});
  step = values;
  NotifyRowChanged(row);
}

// Runs after the rows have changed but while the edit is open, so each renumbering is recorded and
// undone with it. `oldCount` is the row count before the edit; targets beyond it named no row and
// are left alone.
void TSequence::FollowTargets(const TRowMap& newRowOf, int oldCount, int skipFirst,
                              int skipCount) {
  if (!EditRules().TargetsFollowSteps) return;
  for (int row = 0; row < RowCount(); ++row) {
    // Inserted rows are skipped because their targets are already numbered for the new layout;
    // mapping them again would shift them twice.
    if (row >= skipFirst && row < skipFirst + skipCount) continue;
    const TStep& step = *rows_[static_cast<size_t>(row)];
    if (!HasTarget(step.NextKind) || step.NextStep < 1 || step.NextStep > oldCount) continue;
    const int moved = newRowOf(step.NextStep - 1);
    if (moved < 0) {
      // Already marked: recording the same values again would only add an empty change.
      if (step.TargetLost) continue;
      TStep marked = step;
      marked.TargetLost = true;
      DoChange(row, marked);
    } else if (moved + 1 != step.NextStep) {
      TStep renumbered = step;
      renumbered.NextStep = moved + 1;
      DoChange(row, renumbered);
    }
  }
}

// ---- Editing operations ----

int TSequence::InsertDefaultAt(int row) {
  auto step = NewDefaultStep(row > 0 ? Step(row - 1) : nullptr);
  const int oldCount = RowCount();
  BeginEdit();
  std::vector<std::unique_ptr<TStep>> inserted;
  inserted.push_back(std::move(step));
  DoInsert(row, std::move(inserted));
  // Inserting at row 2 sends old row 2 to row 3, so a target with NextStep 3 becomes 4, while
  // NextStep 2 stays.
  FollowTargets([row](int r) { return r >= row ? r + 1 : r; }, oldCount, row, 1);
  SelectStep(row);
  EndEdit();
  return row;
}

int TSequence::AddStep() { return InsertDefaultAt(RowCount()); }

int TSequence::InsertStep() {
  if (selected_ < 0) return -1;
  return InsertDefaultAt(selFirst_);
}

int TSequence::InsertStepAfter() {
  if (selected_ < 0) return -1;
  return InsertDefaultAt(selLast_ + 1);
}

int TSequence::RemoveStep() {
  if (selected_ < 0 || selFirst_ < 0 || selLast_ >= RowCount()) return -1;
  // Copied before DoRemove, which clears the selection.
  const int first = selFirst_;
  const int count = selLast_ - selFirst_ + 1;
  const int oldCount = RowCount();
  BeginEdit();
  DoRemove(first, count);
  // Removing rows 2 and 3 maps row 1 to 1, rows 2 and 3 to -1 (lost) and row 5 to 3.
  FollowTargets(
      [first, count](int r) { return r < first ? r : r >= first + count ? r - count : -1; },
      oldCount);
  if (first < RowCount()) {
    SelectStep(first);
    EndEdit();
    return first;
  }
  // The removed rows were the last ones, so no row takes their place. DoRemove cleared the
  // selection silently, so the observer is told here.
  current_ = nullptr;
  if (observer_) observer_->SelectionChanged(-1);
  EndEdit();
  return -1;
}

int TSequence::InsertSteps(std::vector<std::unique_ptr<TStep>> steps, int sourceFirst) {
  if (steps.empty()) return -1;
  const int at = selLast_ >= 0 ? selLast_ + 1 : RowCount();
  const int count = static_cast<int>(steps.size());
  const int oldCount = RowCount();
  const auto shifted = [at, count](int r) { return r >= at ? r + count : r; };
  // Targets are settled before DoInsert copies the steps into the record, so a redo inserts them
  // with their final numbers.
  if (EditRules().TargetsFollowSteps) {
    for (const auto& step : steps) {
      if (!HasTarget(step->NextKind) || step->NextStep < 1) continue;
      const int named = step->NextStep - 1;
      // Rows 1 and 2 copied to row 3: NextStep 3 names row 2, inside the copied block, and becomes
      // 3 + (2 - 1) + 1 = 5, the second copy. NextStep 5 names row 4, outside it, and becomes 7,
      // the same step after the shift by two.
      if (sourceFirst >= 0 && named >= sourceFirst && named < sourceFirst + count)
        step->NextStep = at + (named - sourceFirst) + 1;
      else if (named < oldCount)
        step->NextStep = shifted(named) + 1;
    }
  }
  BeginEdit();
  DoInsert(at, std::move(steps));
  FollowTargets(shifted, oldCount, at, count);
  // The anchor is the last inserted row, so all of them are selected and the first becomes the
  // current one.
  SelectRange(at + count - 1, at);
  EndEdit();
  return at;
}

std::vector<std::unique_ptr<TStep>> TSequence::CopySelected() const {
  std::vector<std::unique_ptr<TStep>> copies;
  if (selFirst_ < 0) return copies;
  for (int row = selFirst_; row <= selLast_ && row < RowCount(); ++row)
    copies.push_back(std::make_unique<TStep>(*rows_[static_cast<size_t>(row)]));
  return copies;
}

int TSequence::DuplicateSteps() {
  if (selFirst_ < 0) return -1;
  // Passing the source row makes jumps within the block lead to the copies instead of back to the
  // originals.
  return InsertSteps(CopySelected(), selFirst_);
}

int TSequence::MoveSelection(int delta) {
  if (selFirst_ < 0 || (delta != -1 && delta != 1)) return -1;
  const int first = selFirst_;
  const int last = selLast_;
  if ((delta < 0 && first == 0) || (delta > 0 && last + 1 >= RowCount())) return -1;
  // The end opposite the selected row, so the block keeps its direction. It is read now because
  // DoMove clears the selection.
  const int anchor = selected_ == first ? last : first;
  const int current = selected_;
  BeginEdit();
  // The row next to the block goes round it to its other side.
  const int passed = delta < 0 ? first - 1 : last + 1;
  // One move does for a block of any size. Moving rows 2 to 4 up takes row 1 to row 4; the block
  // slides to 1 to 3, and targets are mapped the same way: 1 to 4, 2 to 1.
  DoMove(passed, delta < 0 ? last : first);
  FollowTargets(
      [=](int r) {
        if (r == passed) return delta < 0 ? last : first;
        return r >= first && r <= last ? r + delta : r;
      },
      RowCount());
  SelectRange(anchor + delta, current + delta);
  EndEdit();
  return first + delta;
}

void TSequence::ClearSequence() {
  if (observer_) observer_->AboutToReset();
  rows_.clear();
  selected_ = selFirst_ = selLast_ = -1;
  current_ = nullptr;
  history_.Clear();
  if (observer_) observer_->ResetDone();
}

void TSequence::Replace(std::vector<std::unique_ptr<TStep>> steps) {
  if (observer_) observer_->AboutToReset();
  // The assignment destroys the old steps, so current_ must be cleared before ResetDone lets the
  // observer read it.
  rows_ = std::move(steps);
  selected_ = selFirst_ = selLast_ = -1;
  current_ = nullptr;
  history_.Clear();
  if (observer_) observer_->ResetDone();
}

void TSequence::Append(std::unique_ptr<TStep> step) {
  const int row = RowCount();
  // Recorded edits hold row numbers and counts for the rows without this one, so they are dropped.
  history_.Clear();
  if (observer_) observer_->RowsAboutToBeInserted(row, row);
  rows_.push_back(std::move(step));
  if (observer_) observer_->RowsInserted();
}

int TSequence::AppendSteps(std::vector<std::unique_ptr<TStep>> steps) {
  if (steps.empty()) return -1;
  const int first = RowCount();
  // With 4 rows present, a target of 2 becomes 6. The sum is made in 64 bits, so a large target is
  // capped instead of overflowing. Existing rows keep their numbers, so FollowTargets is not
  // needed.
  for (const auto& step : steps)
    if (step->NextStep >= 1)
      step->NextStep = static_cast<int32_t>(
          std::min<int64_t>(int64_t{step->NextStep} + first, std::numeric_limits<int32_t>::max()));
  BeginEdit();
  DoInsert(first, std::move(steps));
  SelectStep(first);
  EndEdit();
  return first;
}

template <typename F>
void TSequence::ForEachChannelOfCurrent(F&& f) {
  if (!current_) return;
  const int row = CurrentRow();
  if (row < 0) {
    // A step in no row (the run's all-off step) is no part of the sequence.
    for (int32_t i = 0; i < current_->ChannelCount; ++i) f(*current_, i);
    return;
  }
  // Going through EditStep makes the change to all channels one undoable edit, or none when every
  // channel already had its value.
  EditStep(row, [&f](TStep& step) {
    for (int32_t i = 0; i < step.ChannelCount; ++i) f(step, i);
  });
}

void TSequence::AllOff() {
  ForEachChannelOfCurrent([](TStep& s, int32_t i) { s.SetChannel(i, false); });
}

void TSequence::AllOn() {
  ForEachChannelOfCurrent([](TStep& s, int32_t i) { s.SetChannel(i, true); });
}

void TSequence::InvertAll() {
  ForEachChannelOfCurrent([](TStep& s, int32_t i) { s.ToggleChannel(i); });
}

void TSequence::EditStep(int row, const std::function<void(TStep&)>& edit, int mergeKey) {
  TStep* step = Step(row);
  if (!step) return;
  // `edit` works on a copy, so the row keeps its old values until DoChange has recorded them.
  TStep changed = *step;
  edit(changed);
  if (changed.NextStep != step->NextStep || changed.NextKind != step->NextKind)
    changed.TargetLost = false;
  if (SameValues(changed, *step)) {
    // A run's loop count starting over is no edit to take back.
    step->LoopsLeft = changed.LoopsLeft;
    return;
  }
  BeginEdit(mergeKey);
  DoChange(row, changed);
  EndEdit();
}

void TSequence::NotifyRowChanged(int row) {
  if (observer_ && row >= 0 && row < RowCount()) observer_->RowChanged(row);
}

// ---- Undo and redo ----

void TSequence::Replay(const TRowsChange& change, bool forward) {
  switch (change.Kind) {
    case TRowsChange::Change:
      DoChange(change.Row, change.Steps[forward ? 1 : 0]);
      break;
    case TRowsChange::Insert:
    case TRowsChange::Remove:
      // Redoing an insertion and undoing a removal both put the steps in; the other two cases take
      // them out.
      if (forward == (change.Kind == TRowsChange::Insert))
        DoInsert(change.Row, CopiesOf(change.Steps));
      else
        DoRemove(change.Row, static_cast<int>(change.Steps.size()));
      break;
    case TRowsChange::Move:
      if (forward)
        DoMove(change.Row, change.To);
      else
        DoMove(change.To, change.Row);
      break;
  }
}

void TSequence::RestoreSelection(const TRowSelection& selection) {
  if (selection.Current >= 0 && selection.Current < RowCount()) {
    // SelectRange wants the end opposite the selected row: First 2, Last 5, Current 2 gives anchor
    // 5.
    SelectRange(selection.Current == selection.First ? selection.Last : selection.First,
                selection.Current);
    return;
  }
  selected_ = selFirst_ = selLast_ = -1;
  // A current step that a row still holds stays current; one that is in no row is dropped.
  if (current_ && IndexOf(current_) < 0) current_ = nullptr;
  if (observer_) observer_->SelectionChanged(-1);
}

bool TSequence::Undo() {
  SettleCleanPoint();
  const TEdit* edit = history_.Undo();
  if (!edit) return false;
  // Newest change first, because each one's row numbers count on the changes before it being in
  // place.
  for (auto it = edit->Changes.rbegin(); it != edit->Changes.rend(); ++it) Replay(*it, false);
  RestoreSelection(edit->SelectionBefore);
  Modified = !history_.IsClean();
  return true;
}

bool TSequence::Redo() {
  SettleCleanPoint();
  const TEdit* edit = history_.Redo();
  if (!edit) return false;
  for (const TRowsChange& change : edit->Changes) Replay(change, true);
  RestoreSelection(edit->SelectionAfter);
  Modified = !history_.IsClean();
  return true;
}

}  // namespace velkon
