#include "gui/window/Tray.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include "core/run/RunStatus.h"
#include "gui/window/Commands.h"

namespace velkon {

TTray::TTray(QWidget& window, TCommands& commands) : QObject(&window), window_(window) {
  icon_ = new QSystemTrayIcon(TrayFrame(0), this);
  // Parented to the window, so that it takes the window's style and goes with it.
  menu_ = new QMenu(&window);
  menu_->setObjectName("TrPopUpMenu");
  commands.FillTrayMenu(menu_);
  icon_->setContextMenu(menu_);
  icon_->setToolTip(QString::fromStdString(TrayHintText(StateText(false, false))));
  connect(icon_, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) RestoreWindow();
          });
  animation_ = new QTimer(this);
  animation_->setInterval(500);
  connect(animation_, &QTimer::timeout, this, [this] {
    frame_ = (frame_ + 1) % 4;
    icon_->setIcon(TrayFrame(frame_));
  });
}

TTray::~TTray() { icon_->hide(); }

void TTray::SetActive(bool active) {
  active_ = active;
  if (!active && hidden_) RestoreWindow();
}

void TTray::HideWindow() {
  hidden_ = true;
  icon_->show();
  window_.hide();
}

void TTray::RestoreWindow() {
  hidden_ = false;
  icon_->hide();
  window_.showNormal();
  window_.raise();
  window_.activateWindow();
}

void TTray::SetAnimation(bool on) {
  if (on)
    animation_->start();
  else
    animation_->stop();
}

void TTray::SetHint(const QString& hint) {
  // Asked at every idle moment of a run: the icon is told only of a change.
  if (icon_->toolTip() != hint) icon_->setToolTip(hint);
}

void TTray::ShowEndOfRunNotice() {
  if (icon_->isVisible())
    icon_->showMessage("Velkon", "Программа завершена", QSystemTrayIcon::NoIcon, 5000);
}

void TTray::Remove() { icon_->hide(); }

TMinimise TTray::MinimiseOutcome(bool dialogOpen, bool trayActive, bool trayAvailable) {
  // A window that waits for a dialog is not minimised, as on a desktop that disables it
  // meanwhile. Some window managers put a minimise button on dialogs whatever they ask for and
  // minimise the whole program with it; hidden in the tray it could then not be brought back,
  // since the dialog holds every click, the tray icon's too.
  if (dialogOpen) return TMinimise::BackWithDialog;
  // Without a system tray the window minimises as any window would, so it never becomes
  // unreachable.
  return trayActive && trayAvailable ? TMinimise::ToTray : TMinimise::Minimised;
}

void TTray::WindowMinimised() {
  switch (MinimiseOutcome(QApplication::activeModalWidget() != nullptr, active_,
                          QSystemTrayIcon::isSystemTrayAvailable())) {
    case TMinimise::BackWithDialog:
      QTimer::singleShot(0, this, [this] { ShowWithOpenDialog(); });
      break;
    case TMinimise::ToTray:
      QTimer::singleShot(0, this, [this] {
        if (window_.isMinimized()) HideWindow();
      });
      break;
    case TMinimise::Minimised:
      break;
  }
}

void TTray::ShowWithOpenDialog() {
  if (window_.isMinimized()) window_.showNormal();
  QWidget* dialog = QApplication::activeModalWidget();
  if (!dialog || dialog == &window_) return;
  if (dialog->isMinimized()) dialog->showNormal();
  dialog->raise();
  dialog->activateWindow();
}

}  // namespace velkon
