#include "gui/window/RunView.h"

#include <QLabel>
#include <QEvent>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "core/model/Sequence.h"
#include "core/run/RunStatus.h"
#include "gui/common/Dialogs.h"
#include "gui/window/ChannelPanel.h"
#include "gui/window/ProgramListModel.h"
#include "gui/window/ProgramListView.h"
#include "gui/window/StepEditor.h"
#include "gui/window/Tray.h"
#include "gui/window/WindowLayout.h"

namespace velkon {

namespace {

QLabel* MakePanel(int width, Qt::Alignment alignment, bool bevel, const QString& text) {
  auto* label = new QLabel(text);
  // Hints carry channel names, which are shown as written, never as markup.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(alignment | Qt::AlignVCenter);
  // The design's width, or what a longer text needs ("9999/9999" is wider than 60 pixels in
  // most desktop fonts): a panel never cuts its text.
  if (width > 0) {
    label->setMinimumWidth(width);
    label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
  }
  label->setFrameStyle(bevel ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame);
  // Opaque: a new text repaints the panel alone, not the status bar and window behind it.
  label->setAutoFillBackground(true);
  return label;
}

// A status bar panel's holder: the panel's label inside a widget of its own with no layout, so
// that the label's new texts reach no further. A run changes the row and the clock many times a
// second; a label straight in the status bar would have the bar, and the window with it, laid
// out again at each change. The holder grows for a wider or taller text, and never shrinks.
class TPanelHolder final : public QWidget {
 public:
  explicit TPanelHolder(QLabel* label) : label_(label) {
    label_->setParent(this);
    setSizePolicy(label_->sizePolicy());
    // The design width where the panel has one (its text at creation only stands in for the
    // widest it will show), else the text's.
    const QSize hint = label_->sizeHint();
    size_ = QSize(label_->minimumWidth() > 0 ? label_->minimumWidth() : hint.width(),
                  hint.height());
  }
  // After a new text: a larger size only when the label needs it.
  void Follow() {
    const QSize wanted = label_->sizeHint().expandedTo(label_->minimumSize());
    if (wanted.width() <= size_.width() && wanted.height() <= size_.height()) return;
    size_ = size_.expandedTo(wanted);
    updateGeometry();
  }
  QSize sizeHint() const override { return size_; }
  QSize minimumSizeHint() const override { return size_; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    label_->setGeometry(rect());
  }
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) Follow();
  }

 private:
  QLabel* label_;
  QSize size_;
};

}  // namespace

THintPanel::THintPanel() {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void THintPanel::SetHint(const QString& hint) {
  setText(hint);
  UpdateToolTip();
}

QRect THintPanel::TextRect() const {
  // Where QLabel puts a left-aligned line in a frame: half an "x" in from the frame.
  const int indent = this->indent() >= 0 ? this->indent()
                     : frameWidth() > 0  ? fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2
                                         : 0;
  return contentsRect().adjusted(margin() + indent, margin(), -margin(), -margin());
}

QString THintPanel::ShownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, TextRect().width());
}

QSize THintPanel::minimumSizeHint() const {
  // A few characters, however long the hint: the status bar must not widen the window.
  QSize size = QLabel::minimumSizeHint();
  size.setWidth(std::min(size.width(), fontMetrics().horizontalAdvance(QStringLiteral("xxxxxx"))));
  return size;
}

QSize THintPanel::sizeHint() const { return minimumSizeHint(); }

void THintPanel::paintEvent(QPaintEvent* event) {
  const QString shown = ShownText();
  if (shown == text()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  drawFrame(&painter);
  style()->drawItemText(&painter, TextRect(), Qt::AlignLeft | Qt::AlignVCenter, palette(),
                        isEnabled(), shown, foregroundRole());
}

void THintPanel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  UpdateToolTip();
}

void THintPanel::UpdateToolTip() {
  setToolTip(ShownText() == text() ? QString() : PlainToolTip(text()));
}

TWindowRunView::TWindowRunView(QWidget& window, QStatusBar& bar, TSequence& sequence,
                               TProgramListView& list, TStepEditor& editor,
                               TChannelPanel& channels, TTray& tray)
    : QObject(&window),
      window_(window),
      sequence_(sequence),
      list_(list),
      editor_(editor),
      channels_(channels),
      tray_(tray) {
  panels_[0] = MakePanel(kStatusPanelWidths[0], Qt::AlignHCenter, true, "9999/9999");
  panels_[1] = MakePanel(kStatusPanelWidths[1], Qt::AlignHCenter, false, "Остановлено");
  panels_[2] = MakePanel(kStatusPanelWidths[2], Qt::AlignHCenter, true, "999:59.59'9");
  hintPanel_ = new THintPanel;
  panels_[3] = hintPanel_;
  for (int i = 0; i < 4; ++i) {
    panels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    if (i == 3)
      bar.addWidget(panels_[i], 1);
    else
      bar.addWidget(new TPanelHolder(panels_[i]), 0);
  }
  // The run clock counts by itself; this timer only brings the display up to date.
  clockTimer_ = new QTimer(this);
  clockTimer_->setObjectName("TimerS");
  clockTimer_->setInterval(100);
  connect(clockTimer_, &QTimer::timeout, this, [this] { Status(); });
}

void TWindowRunView::SetPanelText(QLabel& panel, const QString& text) {
  if (panel.text() == text) return;
  panel.setText(text);
  if (auto* holder = dynamic_cast<TPanelHolder*>(panel.parentWidget())) holder->Follow();
}

void TWindowRunView::ShowHint(const QString& hint) {
  hintPanel_->SetHint(QString::fromStdString(LongHint(hint.toStdString())));
}

void TWindowRunView::SelectStep(int row) {
  if (row >= 0 && row < sequence_.RowCount()) {
    if (sequence_.Selected() != row) list_.SelectStep(row);
    list_.scrollTo(list_.ProgramModel()->index(row, 0), QAbstractItemView::EnsureVisible);
  }
}

void TWindowRunView::RefreshChannelButtons() {
  channels_.RefreshChannelButtons();
  list_.RepaintCurrentRow();
}

void TWindowRunView::ShowStepParams() {
  editor_.ShowStepParams();
  channels_.RefreshChannelButtons();
}

void TWindowRunView::Status() {
  if (!engine_ || !IsAppVisible()) return;
  const TStatusTexts texts = ComposeStatus(sequence_, *engine_);
  SetPanelText(*panels_[0], QString::fromStdString(texts.Rows));
  SetPanelText(*panels_[1], QString::fromStdString(texts.State));
  SetPanelText(*panels_[2], QString::fromStdString(texts.Clock));
  tray_.SetHint(QString::fromStdString(texts.TrayHint));
}

void TWindowRunView::SetTrayAnimation(bool on) { tray_.SetAnimation(on); }

bool TWindowRunView::IsAppVisible() const {
  return window_.isVisible() && !window_.isMinimized() && !tray_.Hidden();
}

void TWindowRunView::ShowEndOfRunNotice() { tray_.ShowEndOfRunNotice(); }

void TWindowRunView::SetRunClockTimer(bool on) {
  if (on)
    clockTimer_->start();
  else
    clockTimer_->stop();
}

}  // namespace velkon
