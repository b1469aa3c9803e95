// The step editor panel "P": duration, time from start, follow-on kind, jump target and repeat
// count of the current step. It fills itself from the sequence's current step and writes every
// change straight back into it, marking the sequence modified.
//
// Keys: Ins and Shift+Ins are never consumed by the fields, so the window's commands bound to
// them (add / insert before, as QAction shortcuts of the window) run while a field has the
// focus; a disabled command leaves the field untouched as well. Del edits the field's text (the
// window's remove command takes it only from the program list and the channel panel).
#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QSpinBox;

namespace velkon {

class TSequence;

// 297 x 156, object name "P"; disabled until the window enables it.
class TStepEditor : public QWidget {
  Q_OBJECT
 public:
  explicit TStepEditor(TSequence& sequence, QWidget* parent = nullptr);

  // Fills the controls from the current step and the selected row: header "Параметры шага №n",
  // duration, kind, NextStep / Loops / the condition and their labels shown by kind (NextStep
  // for Goto, Loop and IFGoto, Loops for Loop, the input and its state for IFGoto), NextStep's
  // maximum = row count (a hidden NextStep keeps its value), and the time from the start.
  // Writes nothing back. With no current step only the header returns to "Параметры текущего
  // шага". Does nothing while Updating().
  void ShowStepParams();
  // Writes the controls into the current step as one edit of the sequence (NextStep's value even
  // when hidden; an IFGoto step's Loops from its input and state, every other kind's from the
  // Loops field), which refreshes its row's texts and sets the sequence's Modified when
  // anything changed; emits StepEdited. Does nothing while Updating() or with no current step.
  // Edits through one field (`field`, one of the TField values) one after another are undone
  // together.
  enum TField { kNoField = 0, kDurationField, kTargetField, kLoopsField, kInputField };
  void ApplyStepParams(int field = kNoField);

  bool Updating() const { return updating_; }

  QLabel* Header() const { return header_; }
  QSpinBox* Duration() const { return duration_; }
  QLabel* TimeFromStart() const { return timeFromStart_; }
  QComboBox* NextList() const { return nextList_; }
  QLabel* LNStep() const { return lnStep_; }
  QSpinBox* NextStep() const { return nextStep_; }
  QLabel* LLoop() const { return lLoop_; }
  QSpinBox* Loops() const { return loops_; }
  // An IFGoto step's input (0: none) and whether it jumps when the input is on (item 0,
  // «вкл») or off (item 1, «выкл»).
  QLabel* LInput() const { return lInput_; }
  QSpinBox* Input() const { return input_; }
  QComboBox* InputState() const { return inputState_; }

 signals:
  // The user changed a field and the current step was written (Modified is already set).
  void StepEdited();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void NextListChange();
  void PassCommandKeys(QWidget* field);

  TSequence& sequence_;
  bool updating_ = false;
  QLabel* header_;
  QSpinBox* duration_;
  QLabel* timeFromStart_;
  QComboBox* nextList_;
  QLabel* lnStep_;
  QSpinBox* nextStep_;
  QLabel* lLoop_;
  QSpinBox* loops_;
  QLabel* lInput_;
  QSpinBox* input_;
  QComboBox* inputState_;
};

}  // namespace velkon
