#include "core/model/Sequence.h"

#include <utility>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>


namespace velkon {

TSequence::TSequence(TDefaultStepRule defaultStep) : defaultStep_(std::move(defaultStep)) {}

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
  return Step(selected_) == current_ ? selected_ : IndexOf(current_);
}

void TSequence::SelectStep(int row) {
  if (row < 0 || row >= RowCount()) return;
  selected_ = row;
  current_ = rows_[static_cast<size_t>(row)].get();
  if (observer_) observer_->SelectionChanged(row);
}

void TSequence::ClearSelection() {
  if (selected_ < 0) return;
  selected_ = -1;
  if (observer_) observer_->SelectionChanged(-1);
}

std::unique_ptr<TStep> TSequence::NewDefaultStep(const TStep* previous) const {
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

int TSequence::InsertDefaultAt(int row) {
  auto step = NewDefaultStep(row > 0 ? Step(row - 1) : nullptr);
  if (observer_) observer_->RowsAboutToBeInserted(row, row);
  rows_.insert(rows_.begin() + row, std::move(step));
  // Rows below the insertion point shift; the selected index follows its row until reselected.
  if (selected_ >= row) ++selected_;
  if (observer_) observer_->RowsInserted();
  SelectStep(row);
  Modified = true;
  return row;
}

int TSequence::AddStep() { return InsertDefaultAt(RowCount()); }

int TSequence::InsertStep() {
  if (selected_ < 0) return -1;
  return InsertDefaultAt(selected_);
}

int TSequence::InsertStepAfter() {
  if (selected_ < 0) return -1;
  return InsertDefaultAt(selected_ + 1);
}

int TSequence::RemoveStep() {
  const int row = selected_;
  if (row < 0 || row >= RowCount()) return -1;
  const TStep* removed = rows_[static_cast<size_t>(row)].get();
  if (observer_) observer_->RowsAboutToBeRemoved(row, row);
  auto owned = std::move(rows_[static_cast<size_t>(row)]);
  rows_.erase(rows_.begin() + row);
  selected_ = -1;
  if (current_ == removed) current_ = nullptr;
  if (observer_) observer_->RowsRemoved();
  owned.reset();
  Modified = true;
  if (row < RowCount()) {
    SelectStep(row);
    return row;
  }
  current_ = nullptr;
  if (observer_) observer_->SelectionChanged(-1);
  return -1;
}

void TSequence::ClearSequence() {
  if (observer_) observer_->AboutToReset();
  rows_.clear();
  selected_ = -1;
  current_ = nullptr;
  if (observer_) observer_->ResetDone();
}

void TSequence::Replace(std::vector<std::unique_ptr<TStep>> steps) {
  if (observer_) observer_->AboutToReset();
  rows_ = std::move(steps);
  selected_ = -1;
  current_ = nullptr;
  if (observer_) observer_->ResetDone();
}

void TSequence::Append(std::unique_ptr<TStep> step) {
  const int row = RowCount();
  if (observer_) observer_->RowsAboutToBeInserted(row, row);
  rows_.push_back(std::move(step));
  if (observer_) observer_->RowsInserted();
}

int TSequence::AppendSteps(std::vector<std::unique_ptr<TStep>> steps) {
  if (steps.empty()) return -1;
  const int first = RowCount();
  for (const auto& step : steps)
    if (step->NextStep >= 1)
      step->NextStep = static_cast<int32_t>(
          std::min<int64_t>(int64_t{step->NextStep} + first, std::numeric_limits<int32_t>::max()));
  if (observer_)
    observer_->RowsAboutToBeInserted(first, first + static_cast<int>(steps.size()) - 1);
  rows_.insert(rows_.end(), std::make_move_iterator(steps.begin()),
               std::make_move_iterator(steps.end()));
  if (observer_) observer_->RowsInserted();
  SelectStep(first);
  Modified = true;
  return first;
}

template <typename F>
void TSequence::ForEachChannelOfCurrent(F&& f) {
  if (!current_) return;
  for (int32_t i = 0; i < current_->ChannelCount; ++i) f(*current_, i);
  // Channel edits are edits of the sequence: without the flag they would be lost on closing.
  Modified = true;
  const int row = CurrentRow();
  if (row >= 0) NotifyRowChanged(row);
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

void TSequence::NotifyRowChanged(int row) {
  if (observer_ && row >= 0 && row < RowCount()) observer_->RowChanged(row);
}

}  // namespace velkon
