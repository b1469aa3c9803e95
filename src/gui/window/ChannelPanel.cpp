#include "gui/window/ChannelPanel.h"

#include <QLabel>
#include <QToolButton>

#include "gui/common/Dialogs.h"
#include <algorithm>

#include "core/model/Sequence.h"
#include "gui/window/Lamps.h"
#include "gui/window/WindowLayout.h"

namespace velkon {

TChannelPanel::TChannelPanel(TSequence& sequence, QWidget* parent)
    : QWidget(parent), sequence_(sequence) {
  setObjectName("ChPanel");
  // A click on the panel (its buttons take no focus) gives it the focus, and with it Del, which
  // removes the step.
  setFocusPolicy(Qt::ClickFocus);
  setFixedWidth(kChannelPanelWidth);
  resize(kChannelPanelWidth, kChannelPanelDesignHeight);
  caption_ = new QLabel(QString::fromUtf8("Каналы текущего шага"), this);
  caption_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  caption_->setAlignment(Qt::AlignCenter);
  chS_ = new QWidget(this);
  chS_->setObjectName("ChS");
  hint_ = new QLabel(chS_);
  hint_->setObjectName("ChSHint");
  hint_->setWordWrap(true);
  hint_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // Readable while the panel is disabled (no step selected), which it is whenever it shows.
  QPalette palette = hint_->palette();
  palette.setColor(QPalette::Disabled, QPalette::WindowText,
                   palette.color(QPalette::Active, QPalette::WindowText));
  hint_->setPalette(palette);
  hint_->hide();
  PlaceChS();
}

void TChannelPanel::PlaceChS() {
  caption_->setGeometry(0, 0, width(), kCaptionStripHeight);
  chS_->setGeometry(0, kCaptionStripHeight, width(), std::max(0, height() - kCaptionStripHeight));
  // Where the first row of buttons would be.
  hint_->setGeometry(5, 6, std::max(0, chS_->width() - 10), std::max(0, chS_->height() - 6));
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
  button->setToolTip(showNamesHint_ ? PlainToolTip(name.section(QLatin1Char('|'), 0, 0))
                                    : QString());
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

void TChannelPanel::BuildChannelButtons(int count) {
  QWidget* top = window();
  const bool wasEnabled = top->updatesEnabled();
  top->setUpdatesEnabled(false);

  while (!buttons_.empty()) {
    delete buttons_.back();
    buttons_.pop_back();
  }
  shownOn_.assign(static_cast<size_t>(std::max(0, count)), false);

  int x = 5;
  int y = 6;
  for (int n = 1; n <= count; ++n) {
    auto* button = new QToolButton(chS_);
    button->setObjectName(QStringLiteral("ChBtn%1").arg(n));
    button->setText(QString::number(n));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(kLampSize, kLampSize));
    button->setIcon(LampIcon(kLampOff));
    button->setAutoRaise(false);
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(x, y, kChannelButtonWidth, kChannelButtonHeight);
    const int channel = n - 1;
    connect(button, &QToolButton::clicked, this, [this, channel] { ChBtnClick(channel); });
    buttons_.push_back(button);
    ApplyHint(channel);
    button->show();
    x += kChannelButtonWidth;
    if (chS_->width() < x + kChannelButtonWidth) {
      x = 5;
      y += kChannelButtonHeight;
    }
  }

  top->setUpdatesEnabled(wasEnabled);
}

void TChannelPanel::ShowChannel(int channel, bool on) {
  shownOn_[static_cast<size_t>(channel)] = on;
  buttons_[static_cast<size_t>(channel)]->setIcon(LampIcon(LampImageFor(on)));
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
  emit ChannelClicked(channel);
}

void TChannelPanel::RefreshChannelButtons() {
  const TStep* step = sequence_.CurrentStep();
  if (!step) step = offStep_;
  for (int i = 0; i < ButtonCount(); ++i)
    ShowChannel(i, step && i < step->ChannelCount && step->GetChannel(i));
}

}  // namespace velkon
