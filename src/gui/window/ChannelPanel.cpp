#include "gui/window/ChannelPanel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

#include "core/model/Sequence.h"
#include "gui/common/Dialogs.h"
#include "gui/window/Lamps.h"
#include "gui/window/WindowLayout.h"

namespace velkon {

TChannelPanel::TChannelPanel(TSequence& sequence, QWidget* parent)
    : QWidget(parent), sequence_(sequence) {
  setObjectName("ChPanel");
  setFixedWidth(kChannelPanelWidth);
  resize(kChannelPanelWidth, kChannelPanelDesignHeight);
  caption_ = new QLabel(QString::fromUtf8("Каналы текущего шага"), this);
  caption_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  caption_->setAlignment(Qt::AlignCenter);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName("ChScroll");
  scroll_->setFrameStyle(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The panel is the Tab stop and hands the focus to a button; the area itself is reached with
  // the wheel and its bar.
  scroll_->setFocusPolicy(Qt::NoFocus);
  setFocusPolicy(Qt::NoFocus);
  chS_ = new QWidget;
  chS_->setObjectName("ChS");
  scroll_->setWidget(chS_);  // sized by PlaceChS, not by the area
  hint_ = new QLabel(chS_);
  hint_->setObjectName("ChSHint");
  hint_->setWordWrap(true);
  hint_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // Readable while the buttons are not editable (no step selected), which they never are while
  // the hint shows.
  QPalette palette = hint_->palette();
  palette.setColor(QPalette::Disabled, QPalette::WindowText,
                   palette.color(QPalette::Active, QPalette::WindowText));
  hint_->setPalette(palette);
  hint_->hide();
  buttonWidth_ = kChannelButtonWidth;
  PlaceChS();
}

void TChannelPanel::PlaceChS() {
  caption_->setGeometry(0, 0, width(), kCaptionStripHeight);
  const int areaWidth = width();
  const int areaHeight = std::max(0, height() - kCaptionStripHeight);
  scroll_->setGeometry(0, kCaptionStripHeight, areaWidth, areaHeight);

  // Decided here rather than left to the area, so that the rows are known before it is shown:
  // the buttons scroll when their rows at the full width are taller than the area, and then
  // leave the scroll bar its width.
  const int count = ButtonCount();
  const auto columnsAt = [this](int width) {
    return std::max(1, (width - kButtonsLeft) / buttonWidth_);
  };
  const auto heightAt = [&](int width) {
    const int rows = (count + columnsAt(width) - 1) / columnsAt(width);
    return kButtonsTop + rows * kChannelButtonHeight;
  };
  const bool scrolls = count > 0 && heightAt(areaWidth) > areaHeight;
  const int contentWidth =
      scrolls ? std::max(0, areaWidth - scroll_->verticalScrollBar()->sizeHint().width())
              : areaWidth;
  columns_ = columnsAt(contentWidth);
  // Scrolled to the end, the last row keeps the same air below as the first has above.
  const int contentHeight = scrolls ? heightAt(contentWidth) + kButtonsTop : areaHeight;
  chS_->resize(contentWidth, contentHeight);
  for (int i = 0; i < count; ++i)
    buttons_[static_cast<size_t>(i)]->setGeometry(
        kButtonsLeft + (i % columns_) * buttonWidth_,
        kButtonsTop + (i / columns_) * kChannelButtonHeight, buttonWidth_, kChannelButtonHeight);
  // Where the first row of buttons would be.
  hint_->setGeometry(kButtonsLeft, kButtonsTop, std::max(0, contentWidth - 2 * kButtonsLeft),
                     std::max(0, contentHeight - kButtonsTop));
}

void TChannelPanel::SetHint(const QString& hint) {
  hint_->setText(hint);
  hint_->setVisible(!hint.isEmpty());
}

void TChannelPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceChS();
}

void TChannelPanel::SetChannelNameProvider(std::function<QString(int)> nameOf) {
  nameOf_ = std::move(nameOf);
  RefreshHints();
}

void TChannelPanel::SetShowNamesHint(bool show) {
  showNamesHint_ = show;
  RefreshHints();
}

void TChannelPanel::RefreshHints() {
  for (int i = 0; i < ButtonCount(); ++i) ApplyHint(i);
}

void TChannelPanel::ApplyHint(int channel) {
  QToolButton* button = buttons_[static_cast<size_t>(channel)];
  const QString name = nameOf_ ? nameOf_(channel + 1) : QString();
  // The hint is what the status bar shows (its long part, after a "|"); the tooltip, only when
  // the user asked for one, shows its short part (before the "|").
  button->setStatusTip(name);
  const QString shortName = name.section(QLatin1Char('|'), 0, 0);
  button->setToolTip(showNamesHint_ ? PlainToolTip(shortName) : QString());
  // What a screen reader says of the focused button.
  QString spoken = QString::fromUtf8("Канал %1").arg(channel + 1);
  if (!shortName.isEmpty()) spoken += QStringLiteral(": ") + shortName;
  button->setAccessibleName(spoken);
}

QString TChannelPanel::ChannelHint(int channel) const {
  const QToolButton* button = Button(channel);
  return button ? button->statusTip() : QString();
}

QToolButton* TChannelPanel::Button(int channel) const {
  if (channel < 0 || channel >= ButtonCount()) return nullptr;
  return buttons_[static_cast<size_t>(channel)];
}

bool TChannelPanel::ChannelShownOn(int channel) const {
  return channel >= 0 && channel < ButtonCount() && shownOn_[static_cast<size_t>(channel)];
}

int TChannelPanel::ButtonWidthFor(int count) const {
  if (count <= 0) return kChannelButtonWidth;
  const QToolButton* like = buttons_.front();
  const QFontMetrics metrics(like->font());
  // Digits may differ in width in a proportional font: every number is measured.
  int widest = 0;
  for (int n = 1; n <= count; ++n)
    widest = std::max(widest, metrics.horizontalAdvance(QString::number(n)));
  // The style cuts a text short ("…") that is wider than what its frame and the lamp leave;
  // a pixel of air on either side keeps it off the frame.
  const int frame = like->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, like);
  const int needed = 2 * frame + like->iconSize().width() + kIconTextGap + widest + 2;
  return std::max(kChannelButtonWidth, needed);
}

void TChannelPanel::BuildChannelButtons(int count) {
  QWidget* top = window();
  const bool wasEnabled = top->updatesEnabled();
  top->setUpdatesEnabled(false);

  while (!buttons_.empty()) {
    delete buttons_.back();
    buttons_.pop_back();
  }
  count = std::max(0, count);
  shownOn_.assign(static_cast<size_t>(count), false);
  keyChannel_ = 0;

  buttons_.reserve(static_cast<size_t>(count));
  for (int n = 1; n <= count; ++n) {
    auto* button = new QToolButton(chS_);
    button->setObjectName(QStringLiteral("ChBtn%1").arg(n));
    button->setText(QString::number(n));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(kLampSize, kLampSize));
    button->setIcon(LampIcon(kLampOff));
    button->setAutoRaise(false);
    // The focus comes through the panel: a click leaves it where it is.
    button->setFocusPolicy(Qt::NoFocus);
    button->installEventFilter(this);
    const int channel = n - 1;
    connect(button, &QToolButton::clicked, this, [this, channel] { ChBtnClick(channel); });
    buttons_.push_back(button);
    ApplyHint(channel);
    button->show();
  }
  buttonWidth_ = ButtonWidthFor(count);
  PlaceChS();
  scroll_->verticalScrollBar()->setValue(0);
  UpdateFocusPolicy();

  top->setUpdatesEnabled(wasEnabled);
}

void TChannelPanel::SetEditable(bool editable) {
  editable_ = editable;
  chS_->setEnabled(editable);
  UpdateFocusPolicy();
}

void TChannelPanel::ShowChannel(int channel, bool on) {
  const auto index = static_cast<size_t>(channel);
  if (shownOn_[index] == on) return;  // a run refreshes every button at every step
  shownOn_[index] = on;
  buttons_[index]->setIcon(LampIcon(LampImageFor(on)));
}

void TChannelPanel::ChBtnClick(int channel) {
  if (channel < 0 || channel >= ButtonCount()) return;
  const bool on = !shownOn_[static_cast<size_t>(channel)];
  ShowChannel(channel, on);
  TStep* step = sequence_.CurrentStep();
  if (step && channel < step->ChannelCount) {
    // An edit of the sequence (Modified, the history), unless the step is in no row.
    const int row = sequence_.CurrentRow();
    if (row >= 0)
      sequence_.EditStep(row, [channel, on](TStep& s) { s.SetChannel(channel, on); });
    else
      step->SetChannel(channel, on);
  }
  // With the focus among the buttons, it follows the click.
  keyChannel_ = channel;
  if (chS_->isAncestorOf(QApplication::focusWidget())) FocusChannel(channel);
  emit ChannelClicked(channel);
}

void TChannelPanel::RefreshChannelButtons() {
  const TStep* step = sequence_.CurrentStep();
  if (!step) step = offStep_;
  for (int i = 0; i < ButtonCount(); ++i)
    ShowChannel(i, step && i < step->ChannelCount && step->GetChannel(i));
}

// ---- Keyboard ----

int TChannelPanel::NavigationTarget(int from, int key) const {
  const int last = ButtonCount() - 1;
  const int rowsInView =
      std::max(1, (scroll_->viewport()->height() - kButtonsTop) / kChannelButtonHeight);
  switch (key) {
    case Qt::Key_Left:
      return std::max(0, from - 1);
    case Qt::Key_Right:
      return std::min(last, from + 1);
    case Qt::Key_Up:
      return from >= columns_ ? from - columns_ : from;
    case Qt::Key_Down:
      // Into a shorter last row: its last button.
      return from / columns_ < last / columns_ ? std::min(last, from + columns_) : from;
    case Qt::Key_PageUp:
      return from >= columns_ ? std::max(from % columns_, from - rowsInView * columns_) : from;
    case Qt::Key_PageDown:
      return from / columns_ < last / columns_ ? std::min(last, from + rowsInView * columns_)
                                               : from;
    case Qt::Key_Home:
      return 0;
    case Qt::Key_End:
      return last;
    default:
      return -1;
  }
}

void TChannelPanel::UpdateFocusPolicy() {
  // A Tab stop, and a click on a button (the buttons take no focus of their own) brings the
  // focus here too, and with it Del, which removes the step.
  setFocusPolicy(editable_ && ButtonCount() > 0 ? Qt::StrongFocus : Qt::NoFocus);
}

void TChannelPanel::FocusChannel(int channel) {
  QToolButton* button = Button(channel);
  if (!button) return;
  keyChannel_ = channel;
  button->setFocus(Qt::OtherFocusReason);
}

void TChannelPanel::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  FocusChannel(keyChannel_);
}

bool TChannelPanel::focusNextPrevChild(bool next) {
  // Tab and Shift+Tab from a button: the buttons, made after the rest of the window, come last
  // in its focus chain, so the way on starts from the panel's own place in it.
  if (!isAncestorOf(QApplication::focusWidget())) return QWidget::focusNextPrevChild(next);
  for (QWidget* w = this;;) {
    w = next ? w->nextInFocusChain() : w->previousInFocusChain();
    if (w == this) return true;  // nothing else takes the focus
    if (isAncestorOf(w) || w->window() != window()) continue;
    if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisible() && w->isEnabled()) {
      w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
}

bool TChannelPanel::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::FocusIn && type != QEvent::FocusOut)
    return QWidget::eventFilter(watched, event);
  const auto found = std::find(buttons_.begin(), buttons_.end(), watched);
  if (found == buttons_.end()) return QWidget::eventFilter(watched, event);
  QToolButton* button = *found;
  const int channel = static_cast<int>(found - buttons_.begin());
  switch (type) {
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      const int target = NavigationTarget(channel, key->key());
      if (target < 0) break;
      // With Ctrl, Shift or Alt a navigation key moves nothing; the button would otherwise take
      // an arrow to the next widget of the window.
      if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) FocusChannel(target);
      return true;
    }
    case QEvent::FocusIn: {
      keyChannel_ = channel;
      scroll_->ensureWidgetVisible(button, 0, kButtonsTop);
      // The focused channel's name shows in the status bar, as the pointer's would.
      QStatusTipEvent tip(button->statusTip());
      QApplication::sendEvent(button, &tip);
      break;
    }
    case QEvent::FocusOut: {
      QStatusTipEvent tip{QString()};
      QApplication::sendEvent(button, &tip);
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace velkon
