#include "core/model/EditHistory.h"

#include <utility>

namespace velkon {

size_t TEdit::StoredSteps() const {
  size_t n = 0;
  for (const TRowsChange& change : Changes) n += change.Steps.size();
  return n;
}

bool TEditHistory::MergeIntoCurrent(TEdit& edit) {
  if (edit.MergeKey == 0 || position_ == 0 || position_ != edits_.size() || IsClean())
    return false;
  TEdit& last = edits_.back();
  if (last.MergeKey != edit.MergeKey || last.Changes.size() != 1 || edit.Changes.size() != 1)
    return false;
  TRowsChange& was = last.Changes.front();
  TRowsChange& now = edit.Changes.front();
  if (was.Kind != TRowsChange::Change || now.Kind != TRowsChange::Change || was.Row != now.Row)
    return false;
  // The first edit's "before" stays; the newest "after" replaces the earlier one.
  was.Steps[1] = std::move(now.Steps[1]);
  last.SelectionAfter = edit.SelectionAfter;
  return true;
}

void TEditHistory::Push(TEdit edit) {
  if (MergeIntoCurrent(edit)) return;
  while (edits_.size() > position_) {
    storedSteps_ -= edits_.back().StoredSteps();
    edits_.pop_back();
  }
  // The saved state was among the dropped edits: no edit can lead back to it now.
  if (clean_ > static_cast<int64_t>(position_)) clean_ = -1;
  storedSteps_ += edit.StoredSteps();
  edits_.push_back(std::move(edit));
  ++position_;
  while (edits_.size() > 1 && (storedSteps_ > stepBudget_ || edits_.size() > editLimit_))
    DropOldest();
}

void TEditHistory::DropOldest() {
  storedSteps_ -= edits_.front().StoredSteps();
  edits_.pop_front();
  --position_;
  if (clean_ >= 0) --clean_;  // 0 becomes -1: the state before the oldest edit is gone
}

const TEdit* TEditHistory::Undo() {
  if (!CanUndo()) return nullptr;
  return &edits_[--position_];
}

const TEdit* TEditHistory::Redo() {
  if (!CanRedo()) return nullptr;
  return &edits_[position_++];
}

void TEditHistory::Clear() {
  edits_.clear();
  position_ = 0;
  clean_ = -1;
  storedSteps_ = 0;
}

}  // namespace velkon
