#include "core/run/RunCursor.h"

#include <algorithm>

#include "core/model/Sequence.h"
#include "core/run/RunEngine.h"

namespace velkon {

void TRunCursor::Take(const TSequence& sequence, std::optional<int> target) {
  const auto& steps = sequence.Rows();
  // Cleared, not freed: a resume reuses what the start allocated.
  rows_.clear();
  bytes_.clear();
  loopsLeft_.clear();
  maxByteCount_ = 0;
  rows_.reserve(steps.size());
  loopsLeft_.reserve(steps.size());
  size_t bytes = 0;
  for (const auto& step : steps) bytes += static_cast<size_t>(std::max(step->ByteCount, 0));
  bytes_.reserve(bytes);
  for (const auto& step : steps) {
    const int32_t byteCount = std::max(step->ByteCount, 0);
    rows_.push_back({IntervalFor(step->Duration), bytes_.size(), step->ChannelCount, byteCount,
                     step->NextStep, step->Loops, step->NextKind});
    bytes_.insert(bytes_.end(), step->Data(), step->Data() + byteCount);
    loopsLeft_.push_back(step->LoopsLeft);
    maxByteCount_ = std::max(maxByteCount_, byteCount);
  }
  current_ = sequence.CurrentRow();
  selected_ = sequence.Selected();
  target_ = target;
}

TRunCursor::TMove TRunCursor::Advance() {
  TMove move;
  const int rows = RowCount();
  if (current_ < 0) {
    // The current row was removed during a pause and nothing took its place: there was nothing
    // to send, so the run carries on from the top of what is left.
    if (rows == 0) return move;
    return MoveTo(0, move);
  }
  const TRow& row = Row(current_);
  int32_t& loopsLeft = loopsLeft_[static_cast<size_t>(current_)];
  const int32_t before = loopsLeft;
  const int32_t next =
      TStep::NextIndexOf(row.NextKind, row.NextStep, row.Loops, loopsLeft, inputs_);
  if (loopsLeft != before) {
    move.LoopRow = current_;
    move.LoopsBefore = before;
  }
  if (next == -1) return move;
  if (next >= 1) {
    // A target past the last row ends the run the way the end of the list does.
    if (next > rows) return move;
    return MoveTo(next - 1, move);
  }
  // With no row selected (cleared during a pause) the following row is the first one.
  if (selected_ + 1 >= rows) return move;
  return MoveTo(selected_ + 1, move);
}

TRunCursor::TMove TRunCursor::MoveTo(int row, TMove move) {
  current_ = selected_ = row;
  move.Row = row;
  move.Kind = TMove::kMove;
  if (target_ == row) {
    target_.reset();
    move.Kind = TMove::kTarget;
  }
  return move;
}

}  // namespace velkon
