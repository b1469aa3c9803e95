/*
 * Adapts the step sequence to Qt's table interface, reading each cell's value from the sequence
 * when a view asks for it. Changes come the other way: the sequence calls the observer methods,
 * which turn them into Qt's begin/end calls and signals. An insertion, removal or reset is
 * announced in two halves that must come in pairs around the actual change. The flag and first row
 * stored by the opening half of an insertion or removal serve the closing half.
 */
#include "gui/window/ProgramListModel.h"

#include <QBrush>
#include <QColor>

#include "core/model/Timing.h"

namespace velkon {

TProgramListModel::TProgramListModel(TSequence& sequence, QObject* parent)
    : QAbstractTableModel(parent), sequence_(sequence) {
  sequence_.SetObserver(this);
}

TProgramListModel::~TProgramListModel() { sequence_.SetObserver(nullptr); }

TStep* TProgramListModel::StepAt(const QModelIndex& index) const {
  // An index from another model, such as a proxy, is refused because its row may stand for a
  // different step.
  if (!index.isValid() || index.model() != this) return nullptr;
  return sequence_.Step(index.row());
}

int TProgramListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : sequence_.RowCount();
}

int TProgramListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant TProgramListModel::data(const QModelIndex& index, int role) const {
  const TStep* step = StepAt(index);
  if (!step) return {};
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case kNumberColumn:
          return QString::number(TSequence::StepNumber(index.row()));
        case kDurationColumn:
          return QString::fromStdString(FormatDuration(*step));
        case kActionColumn:
          return QString::fromStdString(step->Describe());
        default:
          return {};
      }
    case Qt::ForegroundRole:
      // A target whose step was deleted waits for the user to set it again.
      if (step->TargetLost) return QBrush(QColor(200, 0, 0));
      return {};
    case Qt::ToolTipRole:
      if (step->TargetLost) return QString::fromUtf8(kTargetLostHint);
      return {};
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(index.column() == kDurationColumn
                                     ? Qt::Alignment(Qt::AlignCenter)
                                     : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
      return {};
  }
}

QVariant TProgramListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // This range check also guards the caption array below: with four columns, sections 0 to 3 pass.
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
  if (role == Qt::DisplayRole) {
    static const char* const captions[kColumnCount] = {"№", "Длит.", "Действие", "Каналы"};
    return QString::fromUtf8(captions[section]);
  }
  // A column's alignment holds for its caption as for its cells: "Длит." is centred.
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(section == kDurationColumn
                                   ? Qt::Alignment(Qt::AlignCenter)
                                   : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
  return {};
}

Qt::ItemFlags TProgramListModel::flags(const QModelIndex& index) const {
  if (!StepAt(index)) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void TProgramListModel::RowsAboutToBeInserted(int first, int last) {
  // Set before the begin call, whose signals may make a view move its selection at once.
  inRowsChange_ = true;
  pendingFirst_ = first;
  beginInsertRows(QModelIndex(), first, last);
}

void TProgramListModel::RowsInserted() {
  endInsertRows();
  inRowsChange_ = false;
  // The end call comes first, so the row count is settled: inserting rows 2 to 3 into five steps
  // renumbers rows 2 to 6.
  RenumberRows(pendingFirst_);
}

void TProgramListModel::RowsAboutToBeRemoved(int first, int last) {
  inRowsChange_ = true;
  pendingFirst_ = first;
  // Qt needs this call while the rows still exist, so that views and persistent indexes can
  // prepare for their loss.
  beginRemoveRows(QModelIndex(), first, last);
}

void TProgramListModel::RowsRemoved() {
  endRemoveRows();
  inRowsChange_ = false;
  RenumberRows(pendingFirst_);
}

void TProgramListModel::AboutToReset() {
  inRowsChange_ = true;
  beginResetModel();
}

void TProgramListModel::ResetDone() {
  endResetModel();
  inRowsChange_ = false;
  // Clearing and loading leave nothing selected without saying so through SelectionChanged.
  emit SequenceSelectionChanged(sequence_.Selected());
}

void TProgramListModel::RowChanged(int row) {
  if (row < 0 || row >= rowCount()) return;
  // Without a role list the signal covers every role, so colour and tool tip are refreshed along
  // with the text.
  emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

void TProgramListModel::SelectionChanged(int row) { emit SequenceSelectionChanged(row); }

void TProgramListModel::RenumberRows(int row) {
  // The numbers come from the row index, so only the rows from `row` down read differently now.
  // One range signal whatever its length: views repaint what is visible.
  const int last = rowCount() - 1;
  // Nothing is left to renumber after removing the tail: taking rows 3 to 4 from five leaves last
  // at 2, below row 3. An emptied list gives last -1 and also stops here.
  if (row < 0 || row > last) return;
  emit dataChanged(index(row, kNumberColumn), index(last, kNumberColumn), {Qt::DisplayRole});
}

}  // namespace velkon
