#include "gui/window/ProgramListView.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "core/model/Sequence.h"
#include "gui/window/Lamps.h"
#include "gui/window/ProgramListModel.h"
#include "gui/window/WindowLayout.h"

namespace velkon {

void TLampDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
  // The cell has no text, so the base draws just its background and selection.
  QStyledItemDelegate::paint(painter, option, index);
  const auto* model = qobject_cast<const TProgramListModel*>(index.model());
  const TStep* step = model ? model->StepAt(index) : nullptr;
  if (!step) return;
  painter->save();
  painter->setClipRect(option.rect);
  const int x0 = option.rect.left();
  const int y = option.rect.top() + 1;
  for (int32_t i = 0; i < step->ChannelCount; ++i) {
    const int x = x0 + kLampSize * i;
    if (x > option.rect.right()) break;
    painter->drawPixmap(x, y, LampPixmap(step->GetChannel(i)));
  }
  painter->restore();
}

TFitTextDelegate::TFit TFitTextDelegate::FitText(const QFont& font, const QRect& cell,
                                                 const QString& text) {
  TFit fit;
  fit.TextRect = cell.adjusted(kTextMargin, 0, -kTextMargin, 0);
  const qreal width = QFontMetricsF(font).horizontalAdvance(text);
  if (width > fit.TextRect.width() && width > 0)
    fit.Scale = std::max<qreal>(fit.TextRect.width(), 1) / width;
  return fit;
}

void TFitTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  QStyleOptionViewItem opt(option);
  initStyleOption(&opt, index);
  const QString text = opt.text;
  // The style draws the background, the selection and the focus; the text is drawn here.
  opt.text.clear();
  const QWidget* widget = opt.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
  if (text.isEmpty()) return;

  const TFit fit = FitText(opt.font, opt.rect, text);
  const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                     : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                          : QPalette::Inactive;
  const QPalette::ColorRole role =
      (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
  painter->save();
  painter->setClipRect(opt.rect);
  painter->setFont(opt.font);
  painter->setPen(opt.palette.color(group, role));
  const Qt::Alignment alignment = opt.displayAlignment;
  if (fit.Scale >= 1.0) {
    painter->drawText(fit.TextRect, static_cast<int>(alignment), text);
  } else {
    painter->translate(fit.TextRect.left(), 0);
    painter->scale(fit.Scale, 1.0);
    const QRectF stretched(0, fit.TextRect.top(), fit.TextRect.width() / fit.Scale,
                           fit.TextRect.height());
    painter->drawText(stretched, static_cast<int>(alignment), text);
  }
  painter->restore();
}

TProgramListView::TProgramListView(QWidget* parent) : QTableView(parent) {
  setObjectName("ProgramList");
  setShowGrid(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // One row, or with Shift a run of rows (copied, cut, moved and removed together).
  setSelectionMode(QAbstractItemView::ContiguousSelection);
  setSortingEnabled(false);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  setTabKeyNavigation(false);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setMouseTracking(true);

  QHeaderView* header = horizontalHeader();
  header->setSectionsClickable(false);
  header->setSectionsMovable(false);
  header->setHighlightSections(false);
  header->setSortIndicatorShown(false);
  header->setStretchLastSection(true);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  // Fixed, uniform rows keep a list of 100 000 steps as quick as one of ten.
  QHeaderView* rows = verticalHeader();
  rows->hide();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->setDefaultSectionSize(std::max(kLampSize + 4, fontMetrics().height() + 3));

  // The selected row stays marked while another control (the step editor) has the focus.
  QPalette pal = palette();
  for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
    pal.setColor(QPalette::Inactive, role, pal.color(QPalette::Active, role));
  setPalette(pal);

  lampDelegate_ = new TLampDelegate(this);
  setItemDelegateForColumn(TProgramListModel::kChannelsColumn, lampDelegate_);
  textDelegate_ = new TFitTextDelegate(this);
  for (int column : {TProgramListModel::kNumberColumn, TProgramListModel::kDurationColumn,
                     TProgramListModel::kActionColumn})
    setItemDelegateForColumn(column, textDelegate_);
}

void TProgramListView::SetProgramModel(TProgramListModel* model) {
  if (model_) disconnect(model_, nullptr, this, nullptr);
  model_ = model;
  setModel(model);
  if (!model_) return;
  // The header marks no selected columns, but with the list's selection model it would repaint
  // itself whole at every change of the selected row, which a run makes at every frame. A
  // selection model of its own leaves it alone.
  horizontalHeader()->setSelectionModel(new QItemSelectionModel(model, horizontalHeader()));
  for (int c = 0; c < 3; ++c) setColumnWidth(c, TProgramListModel::kColumnWidths[c]);
  connect(model_, &TProgramListModel::SequenceSelectionChanged, this,
          &TProgramListView::FollowSequenceSelection);
  FollowSequenceSelection(model_->Sequence().Selected());
}

void TProgramListView::SelectStep(int row) {
  if (model_) model_->Sequence().SelectStep(row);
}

void TProgramListView::RepaintCurrentRow() {
  if (!model_) return;
  const int row = model_->Sequence().Selected();
  if (row < 0 || row >= model_->rowCount()) return;
  viewport()->update(QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row)));
}

int TProgramListView::LampAt(const QPoint& viewportPos, int* row) const {
  const QModelIndex index = indexAt(viewportPos);
  if (row) *row = index.isValid() ? index.row() : -1;
  if (!model_ || !index.isValid() || index.column() != TProgramListModel::kChannelsColumn)
    return -1;
  const TStep* step = model_->StepAt(index);
  // The delegate draws lamp i at the cell's left + 10 * i; visualRect carries the column's real
  // position and the horizontal scroll.
  const QRect cell = visualRect(index);
  const int dx = viewportPos.x() - cell.left();
  if (!step || dx < 0) return -1;
  const int channel = dx / kLampSize;
  return channel < step->ChannelCount ? channel : -1;
}

void TProgramListView::mousePressEvent(QMouseEvent* event) {
  if (model_ && event->button() == Qt::LeftButton) {
    TSequence& sequence = model_->Sequence();
    int row = -1;
    const int channel = LampAt(event->position().toPoint(), &row);
    // Only a lamp of the row that was already selected toggles; a press on another row selects.
    if (channel >= 0 && row >= 0 && row == sequence.Selected()) {
      if (sequence.Step(row)) {
        sequence.EditStep(row, [channel](TStep& step) { step.ToggleChannel(channel); });
        emit ChannelToggled(row, channel);
      }
    }
  }
  QTableView::mousePressEvent(event);
}

void TProgramListView::mouseMoveEvent(QMouseEvent* event) {
  QTableView::mouseMoveEvent(event);
  SetHovered(LampAt(event->position().toPoint()));
}

void TProgramListView::leaveEvent(QEvent* event) {
  QTableView::leaveEvent(event);
  SetHovered(-1);
}

void TProgramListView::SetHovered(int channel) {
  if (channel == hovered_) return;
  hovered_ = channel;
  emit LampHovered(channel);
}

void TProgramListView::selectionChanged(const QItemSelection& selected,
                                        const QItemSelection& deselected) {
  QTableView::selectionChanged(selected, deselected);
  PassSelectionToSequence();
}

void TProgramListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  // A key that extends the selection moves the current row after the selection changed.
  PassSelectionToSequence();
}

void TProgramListView::PassSelectionToSequence() {
  if (!model_ || following_ || model_->InRowsChange() || !selectionModel()) return;
  // The user moved the selection: the sequence follows, and tells us back through
  // FollowSequenceSelection, which reports the change once.
  TSequence& sequence = model_->Sequence();
  int first = -1;
  int last = -1;
  for (const QItemSelectionRange& range : selectionModel()->selection()) {
    first = first < 0 ? range.top() : std::min(first, range.top());
    last = std::max(last, range.bottom());
  }
  if (first < 0) {
    sequence.ClearSelection();
    return;
  }
  // The current row is the end the user moved; the other end is the anchor.
  int row = currentIndex().row();
  if (row < first || row > last) row = sequence.Selected() == last ? last : first;
  const int anchor = row == first ? last : first;
  if (sequence.SelectionFirst() == first && sequence.SelectionLast() == last &&
      sequence.Selected() == row)
    return;
  sequence.SelectRange(anchor, row);
}

void TProgramListView::FollowSequenceSelection(int row) {
  following_ = true;
  // Bring the row fully into view without undoing a sideways scroll the user made (moving the
  // current index scrolls to column 0 by itself).
  const int sideways = horizontalScrollBar()->value();
  if (row >= 0 && row < model_->rowCount()) {
    const QModelIndex index = model_->index(row, 0);
    const TSequence& sequence = model_->Sequence();
    int first = std::max(0, sequence.SelectionFirst());
    int last = std::min(model_->rowCount() - 1, sequence.SelectionLast());
    if (row < first || row > last) first = last = row;
    const QItemSelection wanted(model_->index(first, 0),
                                model_->index(last, TProgramListModel::kColumnCount - 1));
    if (selectionModel()->selection() != wanted || currentIndex().row() != row) {
      selectionModel()->select(wanted, QItemSelectionModel::ClearAndSelect);
      selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
    scrollTo(index, QAbstractItemView::EnsureVisible);
    horizontalScrollBar()->setValue(sideways);
  } else if (selectionModel() && selectionModel()->hasSelection()) {
    selectionModel()->clearSelection();
  }
  following_ = false;
  emit SelectedRowChanged(row);
}

}  // namespace velkon
