#include "gui/window/MainForm.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <cstdio>
#include <exception>
#include <utility>

#include "core/modules/ModuleHost.h"
#include "core/names/CnNames.h"
#include "core/run/StepTimer.h"
#include "core/settings/IniStorage.h"
#include "core/settings/Options.h"
#include "gui/run/QtTickDispatcher.h"
#include "gui/settings/OptionsApply.h"
#include "gui/window/ChannelPanel.h"
#include "gui/window/EditCommands.h"
#include "gui/window/FileNames.h"
#include "gui/window/ProgramListModel.h"
#include "gui/window/ProgramListView.h"
#include "gui/window/RunView.h"
#include "gui/window/SpeedBarPlacement.h"
#include "gui/window/StepEditor.h"
#include "gui/window/WindowLayout.h"

namespace velkon {

std::chrono::nanoseconds DisplayFrame(double refreshRate) {
  // A screen that tells no rate, or an absurd one, is taken for 60 Hz.
  const double rate = refreshRate >= 1 && refreshRate <= 60 ? refreshRate : 60;
  return std::chrono::nanoseconds(static_cast<int64_t>(1e9 / rate));
}

TMainForm::TMainForm(TMainFormEnv env, TTimerFactory timerFactory, QWidget* parent)
    : QMainWindow(parent),
      options_(env.Options),
      storage_(env.Storage),
      modules_(env.Modules),
      names_(env.Names),
      listServices_(std::make_unique<TNamesListServices>(env.Names)),
      services_(listServices_.get()),
      sequence_(DefaultStepRuleOf(env.Options), EditRuleOf(env.Options)),
      offStep_(std::make_unique<TStep>(0)) {
  setObjectName("MainForm");
  BuildWindow();
  files_ = std::make_unique<TFileCommands>(
      *this, sequence_, [this] { return options_.ChanelsCount; },
      [this](bool selectFirst) { ShowSequence(selectFirst); });

  auto onTick = [this](bool outputSent) {
    if (engine_) engine_->TimerTimer(outputSent);
  };
  if (timerFactory) {
    timer_ = timerFactory(onTick);
  } else {
    dispatcher_ = std::make_unique<TQtTickDispatcher>(this);
    // Each step's bits go out from the timer's thread at their deadline, whatever the GUI thread
    // is busy with; the module host serialises these calls with the GUI thread's own.
    auto timer = std::make_unique<TStepTimer>(*dispatcher_, [this](const TTickOutput& out) {
      modules_.CallControl(out.Count, out.Bytes(), 0);
    });
    stepTimer_ = timer.get();
    timer_ = std::move(timer);
  }
  engine_ = std::make_unique<TRunEngine>(
      sequence_, SwitchOffRuleOf(options_), *timer_, *runView_,
      [this](int32_t count, const uint8_t* data, int32_t reserved) {
        return modules_.CallControl(count, data, reserved);
      },
      *offStep_);
  // IFGoto steps read the bound module's inputs on the step timer's thread when their step ends;
  // the host serialises those calls with Control and with binding.
  engine_->SetInputs([this](int32_t input) { return modules_.ReadInput(input); });
  runView_->SetEngine(*engine_);

  BindCommands();
  FormCreate();

  // The command update runs whenever the application has nothing else to do.
  if (auto* dispatcher = QAbstractEventDispatcher::instance())
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TMainForm::AMUpdate);
}

TMainForm::~TMainForm() {
  // The timer's tick handler reaches into the engine and the window: it goes first.
  timer_.reset();
  tray_->Remove();
}

void TMainForm::SetServices(TWindowServices& services) {
  services_ = &services;
  RefreshChannelNames();
}

QLabel* TMainForm::StatusPanel(int index) const { return runView_->Panel(index); }

void TMainForm::BuildWindow() {
  setWindowIcon(TrayFrame(0));
  setMinimumSize(kMinWindowWidth, kMinWindowHeight);
  resize(kDesignWindowWidth, kDesignWindowHeight);

  commands_ = new TCommands(this);
  commands_->FillMainMenu(menuBar());

  speedBar_ = new QToolBar(QStringLiteral("SpeedBar"), this);
  speedBar_->setObjectName("SpeedBar");
  speedBar_->setAllowedAreas(Qt::AllToolBarAreas);
  speedBar_->setMovable(true);
  speedBar_->setFloatable(false);
  speedBar_->setIconSize(QSize(24, 24));
  commands_->FillSpeedBar(speedBar_);
  addToolBar(Qt::TopToolBarArea, speedBar_);
  KeepWholeAtMinimumSize(*this, *speedBar_);

  auto* central = new QWidget(this);
  auto* row = new QHBoxLayout(central);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  model_ = new TProgramListModel(sequence_, this);
  list_ = new TProgramListView(central);
  list_->SetProgramModel(model_);
  list_->setMinimumWidth(kMinWindowWidth - kSidePanelLeft - kChannelPanelWidth - 4);
  list_->resize(kProgramListWidth, list_->height());
  programMenu_ = new QMenu(list_);
  programMenu_->setObjectName("ProgramMenu");
  commands_->FillProgramMenu(programMenu_);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { programMenu_->popup(list_->viewport()->mapToGlobal(pos)); });
  // The list takes what the window gains in width; the side panels keep theirs.
  row->addWidget(list_, 1);
  // The window opens with the focus in the list (not on the tool bar's first button), where
  // Del removes a step.
  list_->setFocus();

  auto* p2 = new QWidget(central);
  p2->setObjectName("P2");
  p2->setFixedWidth(kSidePanelLeft + kChannelPanelWidth);
  auto* column = new QVBoxLayout(p2);
  column->setContentsMargins(kSidePanelLeft, 0, 0, 0);
  column->setSpacing(0);
  chPanel_ = new TChannelPanel(sequence_, p2);
  chPanel_->setObjectName("ChPanel");
  editor_ = new TStepEditor(sequence_, p2);
  editor_->setEnabled(false);
  column->addWidget(chPanel_, 1);
  column->addWidget(editor_, 0);
  // Del removes steps from the list and the channel panel; in the editor's fields it edits text.
  commands_->KeepKeyTo(commands_->ActRemove, {list_, chPanel_});
  edits_ = new TEditCommands(sequence_, [this] { return options_.ChanelsCount; }, this);
  row->addWidget(p2, 0);
  setCentralWidget(central);

  tray_ = new TTray(*this, *commands_);

  auto* bar = statusBar();
  bar->setObjectName("StatusBar");
  bar->setSizeGripEnabled(true);
  bar->setFixedHeight(kStatusBarHeight);
  runView_ = new TWindowRunView(*this, *bar, sequence_, *list_, *editor_, *chPanel_, *tray_);
  modulePanel_ = new QLabel;
  modulePanel_->setTextFormat(Qt::PlainText);
  modulePanel_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  modulePanel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  modulePanel_->setObjectName("ModuleStatus");
  modulePanel_->hide();
  bar->addPermanentWidget(modulePanel_);
  // A few times a second is quick enough to see a broker go away or a board unplugged.
  moduleStatusTimer_ = new QTimer(this);
  moduleStatusTimer_->setInterval(500);
  connect(moduleStatusTimer_, &QTimer::timeout, this, &TMainForm::RefreshModuleStatus);

  connect(list_, &TProgramListView::SelectedRowChanged, this, [this] { ProgramListChange(); });
  connect(list_, &TProgramListView::ChannelToggled, this,
          [this] { chPanel_->RefreshChannelButtons(); });
  connect(list_, &TProgramListView::LampHovered, this, [this](int channel) {
    runView_->ShowHint(channel >= 0 ? chPanel_->ChannelHint(channel) : QString());
  });
  connect(chPanel_, &TChannelPanel::ChannelClicked, this, [this] { list_->RepaintCurrentRow(); });
  connect(editor_, &TStepEditor::StepEdited, this, [this] { list_->RepaintCurrentRow(); });
  // Every edit and every selection goes through the sequence and so through its model: the run
  // learns of them there, so that the step timer always holds the bits of the current step.
  connect(model_, &QAbstractItemModel::dataChanged, this,
          [this] { engine_->CurrentStepChanged(); });
  connect(model_, &TProgramListModel::SequenceSelectionChanged, this,
          [this] { engine_->CurrentStepChanged(); });
}

void TMainForm::BindCommands() {
  TCommands& c = *commands_;
  c.SetUpdate([this] { AMUpdate(); });
  auto bind = [this, &c](QAction* action, std::function<void()> operation) {
    c.Bind(action, [this, operation = std::move(operation)] { RunGuarded(operation); });
  };
  bind(c.ActNew, [this] { files_->New(); });
  bind(c.ActOpen, [this] { files_->Open(); });
  bind(c.ActAppend, [this] { files_->Append(); });
  bind(c.ActSave, [this] { files_->Save(); });
  bind(c.ActSaveAs, [this] { files_->SaveAs(); });
  bind(c.ActExit, [this] { close(); });
  bind(c.ActAdd, [this] { sequence_.AddStep(); });
  bind(c.ActInsertStep, [this] { sequence_.InsertStep(); });
  bind(c.ActInsertAfter, [this] { sequence_.InsertStepAfter(); });
  bind(c.ActRemove, [this] { Edited([this] { sequence_.RemoveStep(); }); });
  bind(c.ActUndo, [this] { Edited([this] { sequence_.Undo(); }); });
  bind(c.ActRedo, [this] { Edited([this] { sequence_.Redo(); }); });
  bind(c.ActCopy, [this] { edits_->Copy(); });
  bind(c.ActCut, [this] { Edited([this] { edits_->Cut(); }); });
  bind(c.ActPaste, [this] { Edited([this] { edits_->Paste(); }); });
  bind(c.ActDuplicate, [this] { Edited([this] { sequence_.DuplicateSteps(); }); });
  bind(c.ActMoveUp, [this] { Edited([this] { sequence_.MoveSelection(-1); }); });
  bind(c.ActMoveDown, [this] { Edited([this] { sequence_.MoveSelection(1); }); });
  bind(c.ActStart, [this] { StartingRun([this] { engine_->Start(); }); });
  bind(c.ActPause, [this] { engine_->Pause(); });
  bind(c.ActStop, [this] { engine_->Stop(); });
  bind(c.ActStep, [this] { StartingRun([this] { engine_->OneStep(); }); });
  bind(c.RunTo, [this] { StartingRun([this] { RunToExecute(); }); });
  bind(c.ActOn, [this] { ToggleAll(&TSequence::AllOn); });
  bind(c.ActOff, [this] { ToggleAll(&TSequence::AllOff); });
  bind(c.ActInv, [this] { ToggleAll(&TSequence::InvertAll); });
  bind(c.ActOptions, [this] { EditOptions(); });
  bind(c.ActHelp, [this] { services_->ShowHelp(); });
  bind(c.ActAbout, [this] { services_->ShowAbout(); });
  bind(c.ActNames, [this] { EditNames(); });
}

void TMainForm::Edited(const std::function<void()>& edit) {
  edit();
  // The rows, the selection or the current step may have changed under the editor and the
  // buttons.
  if (sequence_.Selected() < 0 && sequence_.CurrentRow() < 0) sequence_.SetCurrentStep(nullptr);
  editor_->ShowStepParams();
  runView_->RefreshChannelButtons();
}

void TMainForm::StartingRun(const std::function<void()>& start) {
  const bool wasRunning = engine_->Running();
  start();
  // What was edited before the run is not taken back after it: the run has moved on from it.
  if (!wasRunning && engine_->Running()) sequence_.ClearHistory();
}

void TMainForm::EditNames() {
  if (auto hints = services_->EditNames(options_.ChanelsCount)) SetChannelHints(*hints);
}

void TMainForm::EditOptions() {
  const int before = options_.ChanelsCount;
  sequenceMayGo_ = false;
  if (services_->EditOptions()) ApplyOptions(before);
  sequenceMayGo_ = false;
}

void TMainForm::ToggleAll(void (TSequence::*operation)()) {
  (sequence_.*operation)();
  runView_->RefreshChannelButtons();
}

void TMainForm::RunGuarded(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const std::exception& e) {
    ShowError(this, QString::fromUtf8(e.what()));
  }
}

// ---- Start-up and shut-down ----

void TMainForm::FormCreate() {
  // Each step is guarded on its own: an error is shown and start-up goes on, so OffStep, the
  // channel buttons and the names always exist afterwards. The errors wait until the window is
  // shown, so that they appear over it instead of in a corner of the screen.
  const auto step = [this](const std::function<void()>& operation) {
    try {
      operation();
    } catch (const std::exception& e) {
      startUpErrors_ << QString::fromUtf8(e.what());
    }
  };
  step([this] { RestoreSpeedBarLayout(*this, *speedBar_, storage_); });
  step([this] { RestoreBarsVisibility(*this, *speedBar_, storage_); });
  commands_->ActStart->setEnabled(true);
  commands_->ActStop->setEnabled(false);
  commands_->ActPause->setEnabled(false);
  step([this] { storage_.ReadOptions(options_, "Options"); });
  // The stored priority holds from the start, not only once the options dialog is confirmed.
  timer_->SetPriority(options_.Prioritet);
  tray_->SetActive(options_.MinimizeToTray);
  step([this] { options_.ChanelsCount = modules_.BindModule(options_.DLL); });
  RefreshModuleStatus();
  RemakeOffStep();
  step([this] { services_->ReloadNames(options_.ChanelsCount); });
  BuildChannelButtons();
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // A run is shown a frame at a time: the window hears of its steps no faster than its screen
  // can show them, and no faster than 60 times a second.
  if (auto* handle = windowHandle(); handle && stepTimer_) {
    auto follow = [this](QScreen* screen) {
      if (screen) stepTimer_->SetNoticeSpacing(DisplayFrame(screen->refreshRate()));
    };
    follow(handle->screen());
    connect(handle, &QWindow::screenChanged, this, follow, Qt::UniqueConnection);
  }
  // Once the window is on the screen (the next turn of the event loop).
  if (!startUpErrors_.isEmpty())
    QTimer::singleShot(0, this, [this] {
      const QStringList errors = std::exchange(startUpErrors_, {});
      for (const QString& error : errors) ShowError(this, error);
    });
}

void TMainForm::RemakeOffStep() {
  // The old all-off step stays alive until the engine has been pointed at the new one.
  auto fresh = std::make_unique<TStep>(std::max(0, options_.ChanelsCount));
  fresh->Duration = 0;
  engine_->SetOffStep(*fresh);
  chPanel_->SetOffStep(fresh.get());
  offStep_ = std::move(fresh);
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (terminating_) {
    event->accept();  // Terminate has done what closing does
    return;
  }
  if (closing_ || !FormCloseQuery()) {
    event->ignore();
    return;
  }
  closing_ = true;
  const bool close = FormClose();
  closing_ = false;
  if (!close) {
    event->ignore();
    return;
  }
  event->accept();
  tray_->Remove();
  emit Closed();
}

bool TMainForm::FormCloseQuery() {
  try {
    if (!files_->SaveQuestion()) return false;
  } catch (const std::exception& e) {
    ShowError(this, QString::fromUtf8(e.what()));
    return false;
  }
  if (engine_->Running()) RunGuarded([this] { engine_->Stop(); });
  return true;
}

bool TMainForm::FormClose() {
  // A failed write is shown, and the user decides: close without it, or keep the window open
  // to mend the cause (a full disk, a folder made read-only) and close again. Closing must never
  // become impossible, and names typed since the start must not be lost without being asked.
  auto write = [this](const std::function<void()>& operation, const char* question) {
    try {
      operation();
      return true;
    } catch (const std::exception& e) {
      ShowError(this, QString::fromUtf8(e.what()));
      return AskQuestion(this, QString::fromUtf8(question), false) == TAnswer::Yes;
    }
  };
  const bool settingsDone = write(
      [this] {
        SaveBars(*this, *speedBar_, storage_);
        storage_.WriteOptions(options_, "Options");
      },
      kCloseWithoutSettingsText);
  if (!settingsDone) return false;
  // The names are written even when the settings could not be: they are the user's own work.
  return write([this] { services_->WriteNames(options_.ChanelsCount); }, kCloseWithoutNamesText);
}

void TMainForm::Terminate() {
  if (terminating_) return;
  terminating_ = true;
  const auto guarded = [](const std::function<void()>& operation) {
    try {
      operation();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "velkon: %s\n", e.what());
      std::fflush(stderr);
    }
  };
  guarded([this] {
    if (engine_->Running()) engine_->Stop();
  });
  guarded([this] {
    SaveBars(*this, *speedBar_, storage_);
    storage_.WriteOptions(options_, "Options");
  });
  guarded([this] { services_->WriteNames(options_.ChanelsCount); });
  tray_->Remove();
  emit Closed();
  // Every event loop ends, a modal dialog's too, without asking the windows to close (which
  // would ask the user).
  QCoreApplication::exit(0);
}

// ---- The command update ----

TCommandState TMainForm::CommandState() const {
  TCommandState s;
  s.Count = sequence_.RowCount();
  s.Selected = sequence_.Selected() >= 0;
  s.HasCurrentStep = sequence_.CurrentStep() != nullptr;
  s.Running = engine_->Running();
  s.Paused = engine_->Paused();
  s.Modified = sequence_.Modified;
  s.FileName = files_->FileName().toStdString();
  s.CanUndo = sequence_.CanUndo();
  s.CanRedo = sequence_.CanRedo();
  s.SelectionFirst = sequence_.SelectionFirst();
  s.SelectionLast = sequence_.SelectionLast();
  s.ClipboardHasSteps = edits_->ClipboardHasSteps();
  return s;
}

void TMainForm::AMUpdate() {
  if (updating_) return;
  updating_ = true;
  const TEnabling e = ComputeEnabling(CommandState());
  commands_->Apply(e);
  list_->setEnabled(e.List);
  editor_->setEnabled(e.Editor);
  chPanel_->SetEditable(e.Channels);
  runView_->Status();
  updating_ = false;
}

bool TMainForm::event(QEvent* event) {
  // Hints reach the status bar's last panel instead of replacing the whole bar.
  if (event->type() == QEvent::StatusTip) {
    runView_->ShowHint(static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  return QMainWindow::event(event);
}

void TMainForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized()) tray_->WindowMinimised();
}

// ---- The window's side of the sequence ----

void TMainForm::ProgramListChange() {
  if (sequence_.Selected() < 0) return;
  if (engine_->Running() && !engine_->Paused()) return;
  runView_->ShowStepParams();
  editor_->setEnabled(true);
}

void TMainForm::ShowSequence(bool selectFirst) {
  if (selectFirst && !sequence_.IsEmpty()) list_->SelectStep(0);
  runView_->RefreshChannelButtons();
  editor_->ShowStepParams();
}

void TMainForm::BuildChannelButtons() {
  chPanel_->SetChannelNameProvider([this](int n) { return services_->ChannelName(n); });
  chPanel_->SetShowNamesHint(options_.ShowNamesHint);
  chPanel_->BuildChannelButtons(std::max(0, options_.ChanelsCount));
  chPanel_->RefreshChannelButtons();
  ShowModuleHint();
}

void TMainForm::ShowModuleHint() {
  chPanel_->SetHint(modules_.IsBound() ? QString() : QString::fromUtf8(kNoModuleHintText));
}

void TMainForm::RefreshChannelNames() {
  chPanel_->SetChannelNameProvider([this](int n) { return services_->ChannelName(n); });
  chPanel_->SetShowNamesHint(options_.ShowNamesHint);
  chPanel_->RefreshHints();
}

void TMainForm::ShowChannelHints(bool show) {
  // Only the pop-up hints are switched; the names the buttons carry (by key after the names
  // dialog) stay as they are.
  chPanel_->SetShowNamesHint(show);
}

void TMainForm::SetChannelHints(const QStringList& hints) {
  chPanel_->SetChannelNameProvider([hints](int n) { return hints.value(n - 1); });
  chPanel_->SetShowNamesHint(options_.ShowNamesHint);
  chPanel_->RefreshHints();
}

namespace {

// The window as the options dialog's apply steps see it.
class TOptionsApplyAdapter final : public TOptionsApplyView {
 public:
  TOptionsApplyAdapter(TMainForm& form, std::function<void()> remakeOffStep,
                       std::function<void()> reloadNames, std::function<void(int32_t)> setPriority)
      : form_(form),
        remakeOffStep_(std::move(remakeOffStep)),
        reloadNames_(std::move(reloadNames)),
        setPriority_(std::move(setPriority)) {}

  bool AskSaveChanges() override {
    return AskQuestion(&form_, QString::fromUtf8(kAskSaveChangesText), false) == TAnswer::Yes;
  }
  TAnswer AskSaveChangesOrCancel() override {
    return AskQuestion(&form_, QString::fromUtf8(kAskSaveChangesText), true);
  }
  bool SaveSequence() override { return form_.Files().Save(); }
  void ShowError(const std::string& message) override {
    velkon::ShowError(&form_, QString::fromStdString(message));
  }
  void ClearFileName() override { form_.Files().SetFileName(QString()); }
  void RemakeOffStep(int32_t) override { remakeOffStep_(); }
  void ReloadChannelNames() override { reloadNames_(); }
  void BuildChannelButtons() override { form_.BuildChannelButtons(); }
  void SetTrayIconActive(bool active) override { form_.Tray().SetActive(active); }
  void SetToolBarVisible(bool visible) override { form_.SpeedBar()->setVisible(visible); }
  void SetStatusBarVisible(bool visible) override { form_.statusBar()->setVisible(visible); }
  void SetTimerPriority(int32_t prioritet) override { setPriority_(prioritet); }
  void ShowChannelHints(bool show) override { form_.ShowChannelHints(show); }

 private:
  TMainForm& form_;
  std::function<void()> remakeOffStep_;
  std::function<void()> reloadNames_;
  std::function<void(int32_t)> setPriority_;
};

}  // namespace

void TMainForm::ApplyOptions(int previousChannelCount) {
  TOptionsApplyAdapter view(
      *this, [this] { RemakeOffStep(); },
      [this] { services_->ReloadNames(options_.ChanelsCount); },
      [this](int32_t prioritet) { timer_->SetPriority(prioritet); });
  ApplyConfirmedOptions(previousChannelCount, options_, sequence_, view,
                        std::exchange(sequenceMayGo_, false));
  ShowModuleHint();
  RefreshModuleStatus();
  runView_->RefreshChannelButtons();
  editor_->ShowStepParams();
  AMUpdate();
}

bool TMainForm::MayChangeChannelCount(int32_t newChannelCount) {
  sequenceMayGo_ = false;
  if (newChannelCount == options_.ChanelsCount) return true;
  TOptionsApplyAdapter view(
      *this, [] {}, [] {}, [](int32_t) {});
  if (!MayChangeModule(sequence_, view)) return false;
  // The user has answered for the sequence: applying the options asks no more.
  sequenceMayGo_ = true;
  return true;
}

void TMainForm::RefreshModuleStatus() {
  const TModuleStatus status = modules_.Status();
  // Asked again only while the bound module can answer.
  if (modules_.HasStatus() && !moduleStatusTimer_->isActive()) moduleStatusTimer_->start();
  if (!modules_.HasStatus()) moduleStatusTimer_->stop();
  if (status.Code == TModuleStatus::None) {
    modulePanel_->hide();
    return;
  }
  static const struct {
    const char* Text;
    const char* Color;
  } kLooks[] = {{"Связь есть", "#006000"}, {"Соединение…", "#806000"}, {"Нет связи", "#b00000"}};
  const auto& look = kLooks[status.Code];
  modulePanel_->setText(QString::fromUtf8(look.Text));
  modulePanel_->setStyleSheet(QStringLiteral("color: %1").arg(QLatin1String(look.Color)));
  // The module's own words: what is down and why. Plain text, whatever the module wrote.
  modulePanel_->setToolTip(PlainToolTip(QString::fromStdString(status.Text)));
  modulePanel_->show();
}

// ---- Command line, run to a step ----

void TMainForm::OpenCommandLineFile(const QString& fileName, bool start) {
  // Named relative to the folder the program was started from, kept as a full path so that a
  // later Save writes the same file.
  const QString path = QFileInfo(fileName).absoluteFilePath();
  RunGuarded([this, &path, start] {
    files_->OpenSequence(path);
    // Only a sequence that was read is started; after an error the window waits for the user.
    if (start && files_->FileName() == path && !sequence_.IsEmpty()) engine_->Start();
  });
}

void TMainForm::RunToExecute() {
  const int count = sequence_.RowCount();
  int number = count;
  if (!AskNumber(this, QString::fromUtf8(kRunToCaption), QString::fromUtf8(kRunToLabel).arg(count),
                 1, count, number))
    return;
  engine_->RunTo(number - 1);
}

}  // namespace velkon
