// The sequence's edit history: for every edit what it changed in the rows (the steps of the rows
// it changed, before and after; the steps it inserted or removed; the rows it moved), never a copy
// of the whole sequence, so that editing a long sequence costs no more memory than editing a short
// one. Past its budget of stored steps or edits the history forgets its oldest edits. It also
// knows which point of the history the saved file matches (the clean point).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "core/model/progstep.h"

namespace velkon {

// A selection of rows: First..Last, Current the row whose step is current; all -1 for none.
struct TRowSelection {
  int First = -1;
  int Last = -1;
  int Current = -1;
  bool operator==(const TRowSelection&) const = default;
};

// One change of the rows, as an edit made it.
struct TRowsChange {
  enum TKind : uint8_t {
    Change,  // the step of Row took other values: Steps = {before, after}
    Insert,  // Steps were inserted from Row on
    Remove,  // Steps were removed from Row on
    Move,    // the step of Row went to row To (the rows between close up)
  };
  TKind Kind = Change;
  int Row = 0;
  int To = 0;
  std::vector<TStep> Steps;
};

// One edit of the user's: its changes in the order they were made, and the selection before and
// after it, which undo and redo bring back.
struct TEdit {
  std::vector<TRowsChange> Changes;
  TRowSelection SelectionBefore;
  TRowSelection SelectionAfter;
  // Edits of one field of one step made one after another (typing a duration digit by digit)
  // share a key other than 0 and are taken back as one.
  int MergeKey = 0;

  size_t StoredSteps() const;
};

class TEditHistory {
 public:
  // About 70 bytes a step of up to 128 channels: some 35 MB at most.
  static constexpr size_t kDefaultStepBudget = 500000;
  static constexpr size_t kDefaultEditLimit = 1000;

  explicit TEditHistory(size_t stepBudget = kDefaultStepBudget,
                        size_t editLimit = kDefaultEditLimit)
      : stepBudget_(stepBudget), editLimit_(editLimit) {}

  // Adds an edit after the current one; the edits that were undone are dropped. An edit that
  // changes the same step as the current edit with the same merge key joins it, unless the clean
  // point lies between them. The oldest edits go while the history holds more than its budget
  // (the newest edit always stays).
  void Push(TEdit edit);

  bool CanUndo() const { return position_ > 0; }
  bool CanRedo() const { return position_ < edits_.size(); }
  // The edit to take back (the history then stands before it); nullptr when none.
  const TEdit* Undo();
  // The edit to make again (the history then stands after it); nullptr when none.
  const TEdit* Redo();
  // Forgets every edit; the clean point goes too.
  void Clear();

  // The rows as they are now are the saved ones.
  void SetClean() { clean_ = static_cast<int64_t>(position_); }
  // No point of the history matches the saved file any more.
  void ForgetClean() { clean_ = -1; }
  bool IsClean() const { return clean_ == static_cast<int64_t>(position_); }

  size_t Count() const { return edits_.size(); }
  // Edits that are done (and could be undone).
  size_t Position() const { return position_; }
  size_t StoredSteps() const { return storedSteps_; }

 private:
  bool MergeIntoCurrent(TEdit& edit);
  void DropOldest();

  size_t stepBudget_;
  size_t editLimit_;
  std::deque<TEdit> edits_;
  size_t position_ = 0;
  int64_t clean_ = -1;
  size_t storedSteps_ = 0;
};

}  // namespace velkon
