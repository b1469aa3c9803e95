// The program list: a report-style table of the sequence with grid lines, a selection of whole
// rows (one, or a run of them with Shift), no sorting and inert header clicks, whose "Каналы" column shows one lamp per
// channel. The list's selection and the sequence's selection are kept in step both ways, and a
// click on a lamp of the selected row toggles that channel of its step.
#pragma once

#include <QStyledItemDelegate>
#include <QTableView>

namespace velkon {

class TProgramListModel;
class TStep;

// Draws the lamps of the "Каналы" column: lamp i at (cell left + 10 * i, cell top + 1), grey
// for off and red for on, clipped to the cell; the other columns are drawn as usual.
class TLampDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
};

// Draws the texts of "№", "Длит." and "Действие" whole. The design's column widths were drawn
// for a narrower font than most desktops give, so a text wider than its cell is condensed
// sideways until it fits instead of being cut short with "…": a step number, a duration or a
// jump target read with digits missing would be read wrong.
class TFitTextDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  // Where and how wide a cell's text is drawn.
  struct TFit {
    QRect TextRect;     // the part of the cell the text may use
    qreal Scale = 1.0;  // horizontal scale of the text: 1 when it fits as it is
  };
  static constexpr int kTextMargin = 2;  // on either side of the text

  // The text drawn in a cell of the given rectangle and font.
  static TFit FitText(const QFont& font, const QRect& cell, const QString& text);

  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
};

// Object name "ProgramList". Give it its model with SetProgramModel; the window adds the
// context menu (e.g. setContextMenuPolicy(Qt::ActionsContextMenu) + addAction) itself.
class TProgramListView : public QTableView {
  Q_OBJECT
 public:
  explicit TProgramListView(QWidget* parent = nullptr);

  // Attaches the model (not owned) and sets the column widths: 50, 50, 70, the rest.
  void SetProgramModel(TProgramListModel* model);
  TProgramListModel* ProgramModel() const { return model_; }

  // Selects a row, scrolls it fully into view and makes its step current (the sequence's
  // SelectStep); emits SelectedRowChanged. Same as TSequence::SelectStep with this view attached.
  void SelectStep(int row);
  // Marks the selected row for repainting (after its step's channels changed in place).
  void RepaintCurrentRow();

  // The channel whose lamp lies under a point of the viewport, following the lamps as drawn
  // (the real position of the "Каналы" column and the horizontal scroll); -1 when none. `row`
  // receives the row under the point (-1 when none).
  int LampAt(const QPoint& viewportPos, int* row = nullptr) const;

 signals:
  // The selected row changed, whoever changed it (the user, the sequence's editing operations,
  // SelectStep, a run); -1 when no row is selected. The sequence has already followed: on a
  // selection its step is current, on none the current step stayed as it was. The window runs
  // its ProgramListChange on this (fill the editor unless a run is active, refresh buttons).
  void SelectedRowChanged(int row);
  // A left click on lamp `channel` of the selected row toggled that channel; the sequence's
  // Modified is already set and the row repainted. The window refreshes the channel buttons.
  void ChannelToggled(int row, int channel);
  // The pointer rests on lamp `channel` of some row (-1: on no lamp, or left the list). Emitted
  // only when the value changes. The window shows that channel's name in the status bar.
  void LampHovered(int channel);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  void PassSelectionToSequence();
  void FollowSequenceSelection(int row);
  void SetHovered(int channel);

  TProgramListModel* model_ = nullptr;
  TLampDelegate* lampDelegate_ = nullptr;
  TFitTextDelegate* textDelegate_ = nullptr;
  // Set while the view copies the sequence's selection, so that copy is not sent back.
  bool following_ = false;
  int hovered_ = -1;
};

}  // namespace velkon
