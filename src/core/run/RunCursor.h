// A run's own copy of the sequence and where the run is on it. Taken when a run starts or
// resumes (every row's bits, interval and follow-on action, the loop counters, the current and
// selected rows), so that the run can move on from any thread while the sequence itself stays
// with the window: the follow-on rules are applied here, to the copy, and the window learns the
// outcome afterwards. Nothing is copied or allocated per move.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/model/progstep.h"

namespace velkon {

class TSequence;

class TRunCursor {
 public:
  // What moving on from the current row came to.
  struct TMove {
    enum TKind : uint8_t {
      kEnd,     // the run is over; the position is unchanged
      kMove,    // Row is now selected and current
      kTarget,  // as kMove, and Row is the run-to target: the run pauses there
    };
    TKind Kind = kEnd;
    int Row = -1;
    // The loop row whose counter this move changed (-1: none), and its count before.
    int LoopRow = -1;
    int32_t LoopsBefore = 0;
  };

  // Copies the sequence as it is now: O(rows). `target` is the row at which the run pauses when
  // a move selects it (run to a row).
  void Take(const TSequence& sequence, std::optional<int> target);

  int RowCount() const { return static_cast<int>(rows_.size()); }
  // The row whose bits the next tick sends (-1: none, as when the current row was removed).
  int Current() const { return current_; }
  // The row the following row is counted from (-1: none).
  int Selected() const { return selected_; }
  std::optional<int> Target() const { return target_; }
  void DropTarget() { target_.reset(); }

  // Of a row in range.
  int32_t ChannelCount(int row) const { return Row(row).ChannelCount; }
  int32_t ByteCount(int row) const { return Row(row).ByteCount; }
  const uint8_t* Bytes(int row) const { return bytes_.data() + Row(row).Offset; }
  int64_t IntervalMs(int row) const { return Row(row).IntervalMs; }
  int32_t LoopsLeft(int row) const { return loopsLeft_[static_cast<size_t>(row)]; }
  // The most bytes a row has.
  int32_t MaxByteCount() const { return maxByteCount_; }

  // The inputs an IFGoto row tests (none: every IFGoto row goes on to the following row). Kept
  // across Take. Asked from within Advance, on whichever thread moves the run (the step timer's
  // in the program), only for an IFGoto row with a condition; it must return promptly.
  void SetInputs(TInputSource inputs) { inputs_ = std::move(inputs); }

  // The current row's tick is over (its bits sent, or none to send): the follow-on rules choose
  // the next row, exactly as they do on the sequence itself (TStep::NextIndex), an IFGoto row
  // reading its input now.
  TMove Advance();

 private:
  struct TRow {
    int64_t IntervalMs;
    size_t Offset;
    int32_t ChannelCount;
    int32_t ByteCount;
    int32_t NextStep;
    int32_t Loops;
    TNextKind NextKind;
  };
  const TRow& Row(int row) const { return rows_[static_cast<size_t>(row)]; }
  TMove MoveTo(int row, TMove move);

  std::vector<TRow> rows_;
  std::vector<uint8_t> bytes_;
  std::vector<int32_t> loopsLeft_;
  int32_t maxByteCount_ = 0;
  int current_ = -1;
  int selected_ = -1;
  std::optional<int> target_;
  TInputSource inputs_;
};

}  // namespace velkon
