// The program list's table model: a live view of a TSequence, one row per step, never holding a
// copy of a step. It is the sequence's observer, so every edit made through TSequence (add,
// insert, remove, clear, load, in-place edits announced by NotifyRowChanged) shows at once, and
// a selection made by the sequence is passed on as a signal for the view and the window.
#pragma once

#include <QAbstractTableModel>

#include "core/model/Sequence.h"

namespace velkon {

// The tool tip of a row whose target was lost (its text is red).
inline constexpr const char* kTargetLostHint =
    "Шаг, к которому вёл переход, удалён: укажите шаг перехода заново";

class TProgramListModel : public QAbstractTableModel, public TSequenceObserver {
  Q_OBJECT
 public:
  enum TColumn : int { kNumberColumn = 0, kDurationColumn, kActionColumn, kChannelsColumn };
  static constexpr int kColumnCount = 4;
  // Design widths of "№", "Длит." and "Действие"; "Каналы" takes the rest of the list's width.
  static constexpr int kColumnWidths[3] = {50, 50, 70};

  // Registers itself as the sequence's observer (the sequence has one observer slot) and
  // unregisters in the destructor. The sequence must outlive the model.
  explicit TProgramListModel(TSequence& sequence, QObject* parent = nullptr);
  ~TProgramListModel() override;

  TSequence& Sequence() const { return sequence_; }
  // The step shown in a row, nullptr for an invalid index.
  TStep* StepAt(const QModelIndex& index) const;
  TStep* StepAt(int row) const { return sequence_.Step(row); }
  // True between the begin and the end of a change of the rows: selections the view sees then
  // are Qt's bookkeeping, not the user's.
  bool InRowsChange() const { return inRowsChange_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  // DisplayRole: "№" the 1-based step number (from the row index), "Длит." FormatDuration,
  // "Действие" Describe, "Каналы" no text (the lamps are drawn by the view's delegate).
  // TextAlignmentRole: "Длит." centred, the others left. ForegroundRole red and ToolTipRole
  // kTargetLostHint for a step whose target was lost.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 signals:
  // The sequence selected a row (row >= 0) or left none selected (-1): by SelectStep,
  // ClearSelection, or an editing operation. The view follows it.
  void SequenceSelectionChanged(int row);

 private:
  // TSequenceObserver
  void RowsAboutToBeInserted(int first, int last) override;
  void RowsInserted() override;
  void RowsAboutToBeRemoved(int first, int last) override;
  void RowsRemoved() override;
  void AboutToReset() override;
  void ResetDone() override;
  void RowChanged(int row) override;
  void SelectionChanged(int row) override;

  // Rows below an insertion or removal change their numbers.
  void RenumberRows(int row);

  TSequence& sequence_;
  int pendingFirst_ = -1;
  bool inRowsChange_ = false;
};

}  // namespace velkon
