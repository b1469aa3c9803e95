// The main window: the program list, the step editor and the channel buttons around the
// sequence it owns, the command list with its one update, start-up and closing. Its parts of
// their own: the file commands (window/FileCommands.h), the run's view (window/RunView.h), the
// tray icon (window/Tray.h) and the bars' persistence (window/SpeedBarPlacement.h); what it asks
// of the program's other windows and the channel names comes through TWindowServices, wired in
// main().
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

#include "core/model/Sequence.h"
#include "core/model/progstep.h"
#include "core/run/RunEngine.h"
#include "gui/common/Dialogs.h"
#include "gui/window/Commands.h"
#include "gui/window/FileCommands.h"
#include "gui/window/Tray.h"
#include "gui/window/WindowServices.h"

class QLabel;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QToolBar;

namespace velkon {

// The questions after a write at closing has failed (caption "Предупреждение", Yes/No): Yes
// closes without that file, No keeps the window open.
inline constexpr const char* kCloseWithoutSettingsText =
    "Настройки программы не удалось сохранить.\r\nЗакрыть программу без их сохранения?";
inline constexpr const char* kCloseWithoutNamesText =
    "Названия каналов не удалось сохранить.\r\nЗакрыть программу без их сохранения?";

// Without /proc the program's folder could not be told (see ProgramDir): no module is loaded.
inline constexpr const char* kNoProgramFolderText =
    "Папка программы не определена (недоступен /proc): модули не загружаются. Запустите Velkon "
    "по полному пути";

// The dialog of "Выполнить до..." (%1: the row count).
inline constexpr const char* kRunToCaption = "Выполнить до...";
inline constexpr const char* kRunToLabel = "Выполнить программу до шага (1–%1):";

class IniStorage;
class ModuleHost;
class TChannelNames;
class TChannelPanel;
class TEditCommands;
class TMyOption;
class TProgramListModel;
class TProgramListView;
class TStepEditor;
class TStepTimer;
class TTickDispatcher;
class TWindowRunView;

// The process-wide objects the window works with; created by main() (or a test) and owned
// there.
// The time a screen of the given refresh rate (per second) shows one frame, at least 1/60 s.
std::chrono::nanoseconds DisplayFrame(double refreshRate);

struct TMainFormEnv {
  TMyOption& Options;
  IniStorage& Storage;
  ModuleHost& Modules;
  TChannelNames& Names;
};

class TMainForm : public QMainWindow {
  Q_OBJECT
 public:
  // Makes the step timer the window runs with; tests hand in a fake one. The tick handler is
  // what the timer calls on the GUI thread for every tick (true: the timer's own thread has
  // already sent the tick's bits).
  using TTimerFactory =
      std::function<std::unique_ptr<TStepTimerControl>(std::function<void(bool)> onTick)>;

  // Runs FormCreate. Without a timer factory the real step timer is used.
  explicit TMainForm(TMainFormEnv env, TTimerFactory timerFactory = nullptr,
                     QWidget* parent = nullptr);
  ~TMainForm() override;

  TSequence& Sequence() { return sequence_; }
  TCommands& Commands() { return *commands_; }
  TRunEngine& Engine() { return *engine_; }
  TFileCommands& Files() { return *files_; }
  TTray& Tray() { return *tray_; }
  TWindowRunView& RunView() { return *runView_; }
  TProgramListView* ProgramList() const { return list_; }
  TStepEditor* StepEditor() const { return editor_; }
  TChannelPanel* ChannelPanel() const { return chPanel_; }
  QToolBar* SpeedBar() const { return speedBar_; }
  QLabel* StatusPanel(int index) const;
  // The bound module's own word on its output (up, connecting, down), at the status bar's right;
  // hidden while the module says nothing.
  QLabel* ModuleStatusPanel() const { return modulePanel_; }
  void RefreshModuleStatus();
  QSystemTrayIcon* TrayIcon() const { return tray_->Icon(); }
  const TStep& OffStep() const { return *offStep_; }

  // The program's other windows and its channel names from now on (main() wires them once);
  // the buttons' hints are read again.
  void SetServices(TWindowServices& services);

  // The command update: recomputes every enabled state from the rule set, then Status.
  void AMUpdate();
  TCommandState CommandState() const;

  // The file named on the command line: opened as Open opens a file after its dialog, with the
  // name made absolute (and started with `start`); an error is shown with the error display.
  void OpenCommandLineFile(const QString& fileName, bool start = false);
  // Ends the program as closing it during a run would, without asking anything: the run stops
  // (with the switch-off after a run when it is set), the settings and the names are written
  // (a failure is told on stderr), and the window closes. For SIGTERM, SIGHUP, SIGINT and the
  // end of the desktop session; the module is unbound (and leaves its safe state) as the
  // program ends.
  void Terminate();
  // "Выполнить до...": asks for a step number (1 to the row count, the last row offered) and
  // runs to that row (TRunEngine::RunTo).
  void RunToExecute();

  // Runs a command's operation and shows any error it raises with the error display.
  void RunGuarded(const std::function<void()>& operation);

  // Window helpers.
  void BuildChannelButtons();

  // Applies the settings after the options dialog has written them (settings/OptionsApply.h:
  // tray, bars, timer priority; a changed count replaces the sequence, the names and the
  // buttons).
  void ApplyOptions(int previousChannelCount);
  // The options dialog's question before it binds a module that would give `newChannelCount`
  // channels: while the sequence is modified and the count changes, the save question with
  // Yes, No and Cancel. False on Cancel: the dialog keeps the bound module and the settings.
  bool MayChangeChannelCount(int32_t newChannelCount);
  // Re-reads the channel names for the buttons' hints (after the names dialog).
  void RefreshChannelNames();

  // Switches the channel buttons' pop-up name hints on or off.
  void ShowChannelHints(bool show);
  // Gives the channel buttons these hints, button n the (n-1)-th entry (after the names dialog).
  void SetChannelHints(const QStringList& hints);

 signals:
  // The window has been allowed to close and FormClose has run (and did not keep it open).
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void FormCreate();
  bool FormCloseQuery();
  // False when a write failed and the user chose to keep the window open.
  bool FormClose();
  void BuildWindow();
  void BindCommands();
  void RemakeOffStep();
  // The hint in the channel panel while no module is bound.
  void ShowModuleHint();
  // The sequence was read, replaced or extended by a file command: the window shows it.
  void ShowSequence(bool selectFirst);
  void ProgramListChange();
  void ToggleAll(void (TSequence::*operation)());
  // Runs an edit of the rows, then shows the current step in the editor and on the buttons.
  void Edited(const std::function<void()>& edit);
  // Runs a command that may start a run; a run that starts forgets the edit history.
  void StartingRun(const std::function<void()>& start);
  void EditNames();
  void EditOptions();

  TMyOption& options_;
  IniStorage& storage_;
  ModuleHost& modules_;
  TChannelNames& names_;
  // The program's, once main() has handed them in; the names list's own until then.
  std::unique_ptr<TWindowServices> listServices_;
  TWindowServices* services_ = nullptr;

  TSequence sequence_;
  std::unique_ptr<TStep> offStep_;
  std::unique_ptr<TTickDispatcher> dispatcher_;
  std::unique_ptr<TStepTimerControl> timer_;
  TStepTimer* stepTimer_ = nullptr;  // timer_, when it is the real one
  std::unique_ptr<TRunEngine> engine_;
  std::unique_ptr<TFileCommands> files_;
  TEditCommands* edits_ = nullptr;

  TCommands* commands_ = nullptr;
  TProgramListModel* model_ = nullptr;
  TProgramListView* list_ = nullptr;
  TStepEditor* editor_ = nullptr;
  TChannelPanel* chPanel_ = nullptr;
  QToolBar* speedBar_ = nullptr;
  TWindowRunView* runView_ = nullptr;
  TTray* tray_ = nullptr;
  QLabel* modulePanel_ = nullptr;
  QTimer* moduleStatusTimer_ = nullptr;
  QMenu* programMenu_ = nullptr;

  // Errors of the start-up steps, shown once the window is.
  QStringList startUpErrors_;
  bool updating_ = false;  // AMUpdate re-entry guard
  bool closing_ = false;
  bool terminating_ = false;
  // MayChangeChannelCount had the user's word on the sequence for the options being applied.
  bool sequenceMayGo_ = false;
};

}  // namespace velkon
