// The main window: the program list, the step editor and the channel buttons around the
// sequence it owns, the command list with its one update, the file commands, the tool bar,
// status bar and tray icon, and the window's side of a run (it is the run engine's view).
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/model/Sequence.h"
#include "core/model/progstep.h"
#include "core/run/RunEngine.h"
#include "gui/window/Commands.h"
#include "gui/common/Dialogs.h"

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

// An interrupted save of another user's file in a shared folder left the file's previous content
// in a copy beside it (%1: the file, %2: the copy). Opening offers it back (Yes: the copy's
// content, to be saved again; No: the file as it is; Cancel); saving tells that it goes.
inline constexpr const char* kOpenKeptCopyText =
    "Сохранение файла \"%1\" было прервано, и файл может быть испорчен. Его прежнее "
    "содержимое сохранилось в \"%2\".\r\nОткрыть прежнее содержимое?";
inline constexpr const char* kSaveOverKeptCopyText =
    "Прежнее содержимое файла \"%1\" хранится в \"%2\" после прерванного сохранения. "
    "Сохранение заменит файл и удалит эту копию.\r\nСохранить?";

// The dialogs of "Догрузить файл" and "Выполнить до..." (%1: the row count).
inline constexpr const char* kAppendDialogTitle = "Догрузить файл";
inline constexpr const char* kRunToCaption = "Выполнить до...";
inline constexpr const char* kRunToLabel = "Выполнить программу до шага (1–%1):";

class IniStorage;
class ModuleHost;
class TChannelNames;
class TChannelPanel;
class TMyOption;
class TProgramListModel;
class TProgramListView;
class TStepEditor;
class TTickDispatcher;

// The process-wide objects the window works with; created by main() (or a test) and owned
// there.
struct TMainFormEnv {
  TMyOption& Options;
  IniStorage& Storage;
  ModuleHost& Modules;
  TChannelNames& Names;
};

// What minimising the main window comes to.
enum class TMinimise { BackWithDialog, ToTray, Minimised };

class TMainForm : public QMainWindow, public TRunView {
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
  TProgramListView* ProgramList() const { return list_; }
  TStepEditor* StepEditor() const { return editor_; }
  TChannelPanel* ChannelPanel() const { return chPanel_; }
  QToolBar* SpeedBar() const { return speedBar_; }
  QLabel* StatusPanel(int index) const { return panels_[index]; }
  // The bound module's own word on its output (up, connecting, down), at the status bar's right;
  // hidden while the module says nothing.
  QLabel* ModuleStatusPanel() const { return modulePanel_; }
  void RefreshModuleStatus();
  QSystemTrayIcon* TrayIcon() const { return trIcon_; }
  const TStep& OffStep() const { return *offStep_; }
  TFileDialog& OpenDialog() { return oDlg_; }
  TFileDialog& SaveDialog() { return sDlg_; }
  TFileDialog& AppendDialog() { return aDlg_; }

  bool Modified() const { return sequence_.Modified; }
  const QString& FileName() const { return fileName_; }
  // Also sets the application title and the window caption.
  void SetFileName(const QString& fileName);

  // The command update: recomputes every enabled state from the rule set, then Status.
  void AMUpdate();
  TCommandState CommandState() const;

  // The file commands. The bool results say whether the file was written (false when a dialog
  // or question stopped it); errors are thrown as velkon::Error.
  void New();
  void Openfile();
  // Open after its file dialog: the unknown-type question, then the file is read (a channel
  // count other than the program's is refused with the file's message).
  void OpenSequence(const QString& fileName);
  // The file named on the command line: OpenSequence with the name made absolute; an error is
  // shown with the error display.
  void OpenCommandLineFile(const QString& fileName, bool start = false);
  // Ends the program as closing it during a run would, without asking anything: the run stops
  // (with the switch-off after a run when it is set), the settings and the names are written
  // (a failure is told on stderr), and the window closes. For SIGTERM, SIGHUP, SIGINT and the
  // end of the desktop session; the module is unbound (and leaves its safe state) as the
  // program ends.
  void Terminate();
  bool SaveFile();
  bool SaveAsFile();
  // False when the user would rather keep the copy an interrupted save left of the file.
  bool MaySaveOverKeptCopy(const QString& fileName);
  // "Догрузить файл": the steps of a file chosen in its own dialog go after the last row.
  void AppendFile();
  // Append after its file dialog: Open's unknown-type question, then the file is read in either
  // layout with the program's channel count (another count is refused with Open's message and
  // nothing changes) and its steps appended (TSequence::AppendSteps: targets moved on, the first
  // appended row selected, Modified set). The current file name stays.
  void AppendSequence(const QString& fileName);
  // "Выполнить до...": asks for a step number (1 to the row count, the last row offered) and
  // runs to that row (TRunEngine::RunTo).
  void RunToExecute();
  TAnswer AskSaveChanges();
  // The save question of New, Open and closing: false when the waiting command must not go on.
  bool SaveQuestion();

  // Runs a command's operation and shows any error it raises with the error display.
  void RunGuarded(const std::function<void()>& operation);

  // Every channel of the current step off, on or inverted.
  void BtnOffAllClick();
  void BtnOnAllClick();
  void BtnInvAllClick();
  // The "Каналы..." command: the names dialog (through OnNames).
  void N39Click();
  // The run clock's display tick.
  void TimerSTimer();

  // Window helpers.
  void BuildChannelButtons();
  void RepaintCurrentRow();
  void ProgramListChange();

  // Applies the settings after the options dialog has written them (settings/OptionsApply.h:
  // tray, bars, timer priority; a changed count replaces the sequence, the names and the
  // buttons).
  void ApplyOptions(int previousChannelCount);
  // Re-reads the channel names for the buttons' hints (after the names dialog).
  void RefreshChannelNames();

  // Hook points for the other windows; each runs on its command. Unset hooks do nothing
  // ("Каналы..." without a names dialog, Options without an options dialog, and so on).
  std::function<void()> OnNames;
  std::function<void()> OnOptions;
  std::function<void()> OnHelp;
  std::function<void()> OnAbout;
  // Writes the channel names at closing (default: the names list to the names file for the
  // current channel count); the names dialog replaces it with its own list.
  std::function<void()> WriteNames;
  // The name of channel n (1-based) for the hints; default: the names list by position.
  std::function<QString(int)> ChannelNameOf;
  // Reloads the names for the current channel count after the count changed (default: the
  // names list; the names dialog also takes a copy). May throw Error.
  std::function<void()> ReloadNames;

  // Switches the channel buttons' pop-up name hints on or off.
  void ShowChannelHints(bool show);
  // Gives the channel buttons these hints, button n the (n-1)-th entry (after the names dialog).
  void SetChannelHints(const QStringList& hints);

  // TRunView
  void SelectStep(int row) override;
  void RefreshChannelButtons() override;
  void ShowStepParams() override;
  void Status() override;
  void SetTrayAnimation(bool on) override;
  bool IsAppVisible() const override;
  void ShowEndOfRunNotice() override;
  void SetRunClockTimer(bool on) override;

  // The tray icon's state, for the desktop and for tests.
  bool TrayActive() const { return trayActive_; }
  int TrayFrameIndex() const { return trayFrame_; }
  bool HiddenInTray() const { return hiddenInTray_; }
  // Hides the program to the tray (what minimising does while the tray is active and the
  // desktop has one) and brings it back (a left click on the icon).
  void HideToTray();
  void RestoreFromTray();
  // Minimising while a dialog is open brings the window and the dialog straight back; else it
  // hides the program in the tray when the tray is in use and the desktop has one, and is an
  // ordinary minimise otherwise.
  static TMinimise MinimiseOutcome(bool dialogOpen, bool trayActive, bool trayAvailable);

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
  void SetTrayActive(bool active);
  void SaveSpeedBarLayout();
  void RestoreSpeedBarLayout();
  void ShowHint(const QString& hint);
  void RemakeOffStep();
  // The hint in the channel panel while no module is bound.
  void ShowModuleHint();
  // Brings the window and the dialog it waits for back from being minimised.
  void ShowWithOpenDialog();
  void ToggleAll(void (TSequence::*operation)());

  TMyOption& options_;
  IniStorage& storage_;
  ModuleHost& modules_;
  TChannelNames& names_;

  TSequence sequence_;
  std::unique_ptr<TStep> offStep_;
  std::unique_ptr<TTickDispatcher> dispatcher_;
  std::unique_ptr<TStepTimerControl> timer_;
  std::unique_ptr<TRunEngine> engine_;

  TCommands* commands_ = nullptr;
  TProgramListModel* model_ = nullptr;
  TProgramListView* list_ = nullptr;
  TStepEditor* editor_ = nullptr;
  TChannelPanel* chPanel_ = nullptr;
  QToolBar* speedBar_ = nullptr;
  QLabel* panels_[4] = {};
  QLabel* modulePanel_ = nullptr;
  QTimer* moduleStatusTimer_ = nullptr;
  QMenu* programMenu_ = nullptr;
  QMenu* trayMenu_ = nullptr;
  QSystemTrayIcon* trIcon_ = nullptr;
  QTimer* trayAnimation_ = nullptr;
  QTimer* timerS_ = nullptr;

  QString fileName_;
  // Errors of the start-up steps, shown once the window is.
  QStringList startUpErrors_;
  TFileDialog oDlg_;
  TFileDialog sDlg_;
  TFileDialog aDlg_;
  bool trayActive_ = false;
  bool hiddenInTray_ = false;
  int trayFrame_ = 0;
  bool updating_ = false;  // AMUpdate re-entry guard
  bool closing_ = false;
  bool terminating_ = false;
};

}  // namespace velkon
