// The tray icon of the main window. It exists for the window's lifetime and is shown only while
// the program is hidden in it; "active" (the settings' «Сворачивать в трей») decides whether
// minimising uses it. Its menu holds the window's commands, its frames turn during a run, its
// hint tells the run's state, and it carries the end-of-run notice.
#pragma once

#include <QObject>

class QMenu;
class QSystemTrayIcon;
class QTimer;
class QWidget;

namespace velkon {

class TCommands;

// What minimising the main window comes to.
enum class TMinimise { BackWithDialog, ToTray, Minimised };

class TTray final : public QObject {
 public:
  TTray(QWidget& window, TCommands& commands);
  ~TTray() override;

  QSystemTrayIcon* Icon() const { return icon_; }
  bool Active() const { return active_; }
  // Switching the tray off brings a program hidden in it back.
  void SetActive(bool active);
  bool Hidden() const { return hidden_; }
  int FrameIndex() const { return frame_; }

  // Hides the program to the tray (what minimising does while the tray is active and the
  // desktop has one) and brings it back (a left click on the icon).
  void HideWindow();
  void RestoreWindow();
  // The window has just been minimised: brought back at once when it waits for a dialog, else
  // hidden in the tray when that is in use and the desktop has one (see MinimiseOutcome).
  void WindowMinimised();

  void SetAnimation(bool on);
  void SetHint(const QString& hint);
  // The end-of-run notice, while the icon is shown.
  void ShowEndOfRunNotice();
  // The program closes: the icon goes from the desktop at once.
  void Remove();

  // Minimising while a dialog is open brings the window and the dialog straight back; else it
  // hides the program in the tray when the tray is in use and the desktop has one, and is an
  // ordinary minimise otherwise.
  static TMinimise MinimiseOutcome(bool dialogOpen, bool trayActive, bool trayAvailable);

 private:
  // Brings the window and the dialog it waits for back from being minimised.
  void ShowWithOpenDialog();

  QWidget& window_;
  QSystemTrayIcon* icon_ = nullptr;
  QMenu* menu_ = nullptr;
  QTimer* animation_ = nullptr;
  bool active_ = false;
  bool hidden_ = false;
  int frame_ = 0;
};

}  // namespace velkon
