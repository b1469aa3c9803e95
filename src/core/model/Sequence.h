// The sequence: the ordered rows of a program, each owning its step, the selected row, the
// current step and the unsaved-changes flag, with the editing operations on them. A window
// shows it through an observer; it never holds copies of the steps.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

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
  // The selected row changed (-1: none).
  virtual void SelectionChanged(int row) = 0;
};

class TSequence {
 public:
  // Without a rule, new steps have no channels (a sequence that is only read never makes any).
  explicit TSequence(TDefaultStepRule defaultStep = {});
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

  // The selected row, -1 when none.
  int Selected() const { return selected_; }
  // Selects a row and makes its step current; a row out of range selects nothing and keeps the
  // current step.
  void SelectStep(int row);
  // Leaves no row selected; the current step stays as it was.
  void ClearSelection();

  TStep* CurrentStep() const { return current_; }
  // The row that holds the current step: the selected row when it does (found without a
  // search), -1 when no row does (none current, or a step that is no row).
  int CurrentRow() const;
  // Makes a step current without selecting anything (nullptr: none).
  void SetCurrentStep(TStep* step) { current_ = step; }

  bool Modified = false;

  // The editing operations. Each returns the row it selected afterwards (-1: none).
  int AddStep();
  int InsertStep();       // before the selected row
  int InsertStepAfter();  // after the selected row
  int RemoveStep();       // the selected row
  void ClearSequence();

  // Every channel of the current step off, on or inverted.
  void AllOff();
  void AllOn();
  void InvertAll();
  // Tells the observer that a row's step was edited in place.
  void NotifyRowChanged(int row);

  // A new step by the default-step rule; `previous` is the step the new one will follow (its
  // channels are copied for "as the previous one"), nullptr when none.
  std::unique_ptr<TStep> NewDefaultStep(const TStep* previous) const;

  // Inserts a ready step (file loading, tests); no selection change, Modified untouched.
  void Append(std::unique_ptr<TStep> step);
  // Replaces every row at once (file loading); selection and current step become none.
  void Replace(std::vector<std::unique_ptr<TStep>> steps);
  // Appends the steps of another sequence after the last row ("Догрузить файл"). Their targets
  // are step numbers of that sequence, so every target from 1 up moves on by the rows already
  // here: a target inside the appended part still names the same step, and one past its end
  // still lies past the end (at most INT32_MAX). Targets of 0 and below (the following row,
  // stop) mean the same anywhere and are kept. Selects the first appended row and sets Modified;
  // appending no step changes nothing. Returns the first appended row, -1 when none.
  int AppendSteps(std::vector<std::unique_ptr<TStep>> steps);

  const std::vector<std::unique_ptr<TStep>>& Rows() const { return rows_; }

 private:
  int InsertDefaultAt(int row);
  template <typename F>
  void ForEachChannelOfCurrent(F&& f);

  TDefaultStepRule defaultStep_;
  std::vector<std::unique_ptr<TStep>> rows_;
  int selected_ = -1;
  TStep* current_ = nullptr;
  TSequenceObserver* observer_ = nullptr;
};

}  // namespace velkon
