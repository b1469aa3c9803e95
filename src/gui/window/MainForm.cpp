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
#include <cstdio>
#include <exception>
#include <utility>

#include "core/common/AtomicFile.h"
#include "core/files/SequenceFile.h"
#include "core/modules/ModuleHost.h"
#include "core/names/CnNames.h"
#include "gui/run/QtTickDispatcher.h"
#include "core/run/RunStatus.h"
#include "core/run/StepTimer.h"
#include "core/settings/IniStorage.h"
#include "core/settings/Options.h"
#include "gui/settings/OptionsApply.h"
#include "core/settings/ToolBarLayout.h"
#include "gui/window/ChannelPanel.h"
#include "gui/window/ProgramListModel.h"
#include "gui/window/ProgramListView.h"
#include "gui/window/StepEditor.h"
#include "gui/window/WindowLayout.h"

namespace velkon {

namespace {

QStringList QtFilters() {
  QStringList filters;
  for (const TFilterEntry& entry : SequenceFilterEntries())
    filters << QString::fromStdString(entry.QtFilter);
  return filters;
}

QStringList FilterExtensions() {
  QStringList extensions;
  for (const TFilterEntry& entry : SequenceFilterEntries())
    extensions << QString::fromStdString(entry.Extension);
  return extensions;
}

// File names cross into core as the bytes the file system uses.
std::string NativePath(const QString& name) { return QFile::encodeName(name).toStdString(); }

Qt::ToolBarArea AreaFor(int edge) {
  switch (edge) {
    case beBottom:
      return Qt::BottomToolBarArea;
    case beLeft:
      return Qt::LeftToolBarArea;
    case beRight:
      return Qt::RightToolBarArea;
    default:
      return Qt::TopToolBarArea;
  }
}

int EdgeFor(Qt::ToolBarArea area) {
  switch (area) {
    case Qt::BottomToolBarArea:
      return beBottom;
    case Qt::LeftToolBarArea:
      return beLeft;
    case Qt::RightToolBarArea:
      return beRight;
    default:
      return beTop;
  }
}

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
  return label;
}

}  // namespace

TMainForm::TMainForm(TMainFormEnv env, TTimerFactory timerFactory, QWidget* parent)
    : QMainWindow(parent),
      options_(env.Options),
      storage_(env.Storage),
      modules_(env.Modules),
      names_(env.Names),
      sequence_(DefaultStepRuleOf(env.Options)),
      offStep_(std::make_unique<TStep>(0)),
      oDlg_(TFileDialog::Open, QString::fromUtf8(kOpenDialogTitle), QtFilters(),
            FilterExtensions()),
      sDlg_(TFileDialog::Save, QString::fromUtf8(kSaveDialogTitle), QtFilters(),
            FilterExtensions()),
      aDlg_(TFileDialog::Open, QString::fromUtf8(kAppendDialogTitle), QtFilters(),
            FilterExtensions()) {
  setObjectName("MainForm");
  SetFileName(QString());

  auto onTick = [this](bool outputSent) {
    if (engine_) engine_->TimerTimer(outputSent);
  };
  if (timerFactory) {
    timer_ = timerFactory(onTick);
  } else {
    dispatcher_ = std::make_unique<TQtTickDispatcher>(this);
    // Each step's bits go out from the timer's thread at their deadline, whatever the GUI thread
    // is busy with; the module host serialises these calls with the GUI thread's own.
    timer_ = std::make_unique<TStepTimer>(*dispatcher_, [this](const TTickOutput& out) {
      modules_.CallControl(out.Count, out.Bytes(), 0);
    });
  }
  engine_ = std::make_unique<TRunEngine>(
      sequence_, SwitchOffRuleOf(options_), *timer_, *this,
      [this](int32_t count, const uint8_t* data, int32_t reserved) {
        return modules_.CallControl(count, data, reserved);
      },
      *offStep_);

  WriteNames = [this] { WriteChannelNames(names_, options_.ChanelsCount); };
  ChannelNameOf = [this](int n) { return QString::fromStdString(ChannelName(names_, n)); };
  ReloadNames = [this] { LoadChannelNames(names_, options_.ChanelsCount); };

  BuildWindow();
  BindCommands();
  FormCreate();

  // The command update runs whenever the application has nothing else to do.
  if (auto* dispatcher = QAbstractEventDispatcher::instance())
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TMainForm::AMUpdate);
}

TMainForm::~TMainForm() {
  // The timer's tick handler reaches into the engine and the window: it goes first.
  timer_.reset();
  if (trIcon_) trIcon_->hide();
}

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

  auto* bar = statusBar();
  bar->setObjectName("StatusBar");
  bar->setSizeGripEnabled(true);
  bar->setFixedHeight(kStatusBarHeight);
  panels_[0] = MakePanel(kStatusPanelWidths[0], Qt::AlignHCenter, true, "9999/9999");
  panels_[1] = MakePanel(kStatusPanelWidths[1], Qt::AlignHCenter, false, "Остановлено");
  panels_[2] = MakePanel(kStatusPanelWidths[2], Qt::AlignHCenter, true, "999:59.59'9");
  panels_[3] = MakePanel(0, Qt::AlignLeft, true, QString());
  for (int i = 0; i < 4; ++i) {
    panels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    bar->addWidget(panels_[i], i == 3 ? 1 : 0);
  }
  modulePanel_ = MakePanel(0, Qt::AlignHCenter, true, QString());
  modulePanel_->setObjectName("ModuleStatus");
  modulePanel_->hide();
  bar->addPermanentWidget(modulePanel_);
  // A few times a second is quick enough to see a broker go away or a board unplugged.
  moduleStatusTimer_ = new QTimer(this);
  moduleStatusTimer_->setInterval(500);
  connect(moduleStatusTimer_, &QTimer::timeout, this, &TMainForm::RefreshModuleStatus);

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
  row->addWidget(p2, 0);
  setCentralWidget(central);

  connect(list_, &TProgramListView::SelectedRowChanged, this, [this] { ProgramListChange(); });
  connect(list_, &TProgramListView::ChannelToggled, this,
          [this] { chPanel_->RefreshChannelButtons(); });
  connect(list_, &TProgramListView::LampHovered, this, [this](int channel) {
    ShowHint(channel >= 0 ? chPanel_->ChannelHint(channel) : QString());
  });
  connect(chPanel_, &TChannelPanel::ChannelClicked, this, [this] { list_->RepaintCurrentRow(); });
  connect(editor_, &TStepEditor::StepEdited, this, [this] { list_->RepaintCurrentRow(); });
  // Every edit and every selection goes through the sequence and so through its model: the run
  // learns of them there, so that the step timer always holds the bits of the current step.
  connect(model_, &QAbstractItemModel::dataChanged, this,
          [this] { engine_->CurrentStepChanged(); });
  connect(model_, &TProgramListModel::SequenceSelectionChanged, this,
          [this] { engine_->CurrentStepChanged(); });

  // The tray icon exists for the window's lifetime; "active" decides whether minimising uses
  // it. It is shown only while the program is hidden in the tray.
  trIcon_ = new QSystemTrayIcon(TrayFrame(0), this);
  trayMenu_ = new QMenu(this);
  trayMenu_->setObjectName("TrPopUpMenu");
  commands_->FillTrayMenu(trayMenu_);
  trIcon_->setContextMenu(trayMenu_);
  trIcon_->setToolTip(QString::fromStdString(TrayHintText(StateText(false, false))));
  connect(trIcon_, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) RestoreFromTray();
          });
  trayAnimation_ = new QTimer(this);
  trayAnimation_->setInterval(500);
  connect(trayAnimation_, &QTimer::timeout, this, [this] {
    trayFrame_ = (trayFrame_ + 1) % 4;
    trIcon_->setIcon(TrayFrame(trayFrame_));
  });

  timerS_ = new QTimer(this);
  timerS_->setObjectName("TimerS");
  timerS_->setInterval(100);
  connect(timerS_, &QTimer::timeout, this, &TMainForm::TimerSTimer);
}

void TMainForm::BindCommands() {
  TCommands& c = *commands_;
  c.SetUpdate([this] { AMUpdate(); });
  auto bind = [this, &c](QAction* action, std::function<void()> operation) {
    c.Bind(action, [this, operation = std::move(operation)] { RunGuarded(operation); });
  };
  bind(c.ActNew, [this] { New(); });
  bind(c.ActOpen, [this] { Openfile(); });
  bind(c.ActAppend, [this] { AppendFile(); });
  bind(c.ActSave, [this] { SaveFile(); });
  bind(c.ActSaveAs, [this] { SaveAsFile(); });
  bind(c.ActExit, [this] { close(); });
  bind(c.ActAdd, [this] { sequence_.AddStep(); });
  bind(c.ActInsertStep, [this] { sequence_.InsertStep(); });
  bind(c.ActInsertAfter, [this] { sequence_.InsertStepAfter(); });
  bind(c.ActRemove, [this] {
    sequence_.RemoveStep();
    if (sequence_.Selected() < 0) {
      sequence_.SetCurrentStep(nullptr);
      editor_->ShowStepParams();
    }
    RefreshChannelButtons();
  });
  bind(c.ActStart, [this] { engine_->Start(); });
  bind(c.ActPause, [this] { engine_->Pause(); });
  bind(c.ActStop, [this] { engine_->Stop(); });
  bind(c.ActStep, [this] { engine_->OneStep(); });
  bind(c.RunTo, [this] { RunToExecute(); });
  bind(c.ActOn, [this] { BtnOnAllClick(); });
  bind(c.ActOff, [this] { BtnOffAllClick(); });
  bind(c.ActInv, [this] { BtnInvAllClick(); });
  bind(c.ActOptions, [this] {
    if (OnOptions) OnOptions();
  });
  bind(c.ActHelp, [this] {
    if (OnHelp) OnHelp();
  });
  bind(c.ActAbout, [this] {
    if (OnAbout) OnAbout();
  });
  bind(c.ActNames, [this] { N39Click(); });
}

void TMainForm::ToggleAll(void (TSequence::*operation)()) {
  (sequence_.*operation)();
  RefreshChannelButtons();
}

void TMainForm::BtnOffAllClick() { ToggleAll(&TSequence::AllOff); }
void TMainForm::BtnOnAllClick() { ToggleAll(&TSequence::AllOn); }
void TMainForm::BtnInvAllClick() { ToggleAll(&TSequence::InvertAll); }

void TMainForm::N39Click() {
  if (OnNames) OnNames();
}

// The run clock counts by itself; its 100 ms timer only brings the display up to date.
void TMainForm::TimerSTimer() { Status(); }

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
  step([this] { RestoreSpeedBarLayout(); });
  step([this] {
    speedBar_->setVisible(storage_.ReadBool(kSpeedBarVisibleKey, true));
    statusBar()->setVisible(storage_.ReadBool(kStatusBarVisibleKey, true));
  });
  commands_->ActStart->setEnabled(true);
  commands_->ActStop->setEnabled(false);
  commands_->ActPause->setEnabled(false);
  step([this] { storage_.ReadOptions(options_, "Options"); });
  // The stored priority holds from the start, not only once the options dialog is confirmed.
  timer_->SetPriority(options_.Prioritet);
  SetTrayActive(options_.MinimizeToTray);
  step([this] { options_.ChanelsCount = modules_.BindModule(options_.DLL); });
  RefreshModuleStatus();
  RemakeOffStep();
  step([this] { LoadChannelNames(names_, options_.ChanelsCount); });
  BuildChannelButtons();
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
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
  trIcon_->hide();
  emit Closed();
}

bool TMainForm::FormCloseQuery() {
  try {
    if (!SaveQuestion()) return false;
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
        SaveSpeedBarLayout();
        storage_.WriteBool(kSpeedBarVisibleKey, !speedBar_->isHidden());
        storage_.WriteBool(kStatusBarVisibleKey, !statusBar()->isHidden());
        storage_.WriteOptions(options_, "Options");
      },
      kCloseWithoutSettingsText);
  if (!settingsDone) return false;
  // The names are written even when the settings could not be: they are the user's own work.
  return write(
      [this] {
        if (WriteNames) WriteNames();
      },
      kCloseWithoutNamesText);
}

void TMainForm::Terminate() {
  if (terminating_) return;
  terminating_ = true;
  const auto tell = [](const std::exception& e) {
    std::fprintf(stderr, "velkon: %s\n", e.what());
    std::fflush(stderr);
  };
  try {
    if (engine_->Running()) engine_->Stop();
  } catch (const std::exception& e) {
    tell(e);
  }
  try {
    SaveSpeedBarLayout();
    storage_.WriteBool(kSpeedBarVisibleKey, !speedBar_->isHidden());
    storage_.WriteBool(kStatusBarVisibleKey, !statusBar()->isHidden());
    storage_.WriteOptions(options_, "Options");
  } catch (const std::exception& e) {
    tell(e);
  }
  try {
    if (WriteNames) WriteNames();
  } catch (const std::exception& e) {
    tell(e);
  }
  trIcon_->hide();
  emit Closed();
  // Every event loop ends, a modal dialog's too, without asking the windows to close (which
  // would ask the user).
  QCoreApplication::exit(0);
}

void TMainForm::SaveSpeedBarLayout() {
  TToolBarLayout layout;
  const Qt::ToolBarArea area = toolBarArea(speedBar_);
  layout.Position = EdgeFor(area);
  const bool horizontal = area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea;
  layout.Width = horizontal ? speedBar_->height() : speedBar_->width();
  for (const std::string& name : TCommands::SpeedBarButtonNames()) {
    auto* place = speedBar_->findChild<QAction*>(QString::fromStdString(name) + "Place");
    auto* button = speedBar_->findChild<QToolButton*>(QString::fromStdString(name));
    if (!place || !button || !place->isVisible()) continue;
    layout.Buttons.push_back({name, button->x(), button->y()});
  }
  SaveToolBarLayout(storage_, layout);
}

void TMainForm::RestoreSpeedBarLayout() {
  const int screenDpi = screen() ? qRound(screen()->logicalDotsPerInch()) : 96;
  const std::vector<std::string>& names = TCommands::SpeedBarButtonNames();
  const TToolBarRestore restore =
      RestoreToolBarLayout(storage_, EdgeFor(toolBarArea(speedBar_)), 96, screenDpi, names);
  addToolBar(AreaFor(restore.Position), speedBar_);
  if (!restore.ReplaceButtons) return;
  // Buttons keep the bar's own order; a stored place only decides whether a button is shown.
  std::vector<bool> shown(names.size(), false);
  for (const TToolButtonRestore& button : restore.Show)
    if (button.Index >= 0 && button.Index < static_cast<int>(names.size()))
      shown[button.Index] = true;
  for (size_t i = 0; i < names.size(); ++i)
    if (auto* place = speedBar_->findChild<QAction*>(QString::fromStdString(names[i]) + "Place"))
      place->setVisible(shown[i]);
  TCommands::TidySpeedBarSeparators(speedBar_);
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
  s.FileName = fileName_.toStdString();
  return s;
}

void TMainForm::AMUpdate() {
  if (updating_) return;
  updating_ = true;
  const TEnabling e = ComputeEnabling(CommandState());
  commands_->Apply(e);
  list_->setEnabled(e.List);
  editor_->setEnabled(e.Editor);
  chPanel_->setEnabled(e.Channels);
  Status();
  updating_ = false;
}

// ---- Status bar, run clock, tray ----

void TMainForm::Status() {
  if (!IsAppVisible()) return;
  const TStatusTexts texts = ComposeStatus(sequence_, *engine_);
  panels_[0]->setText(QString::fromStdString(texts.Rows));
  panels_[1]->setText(QString::fromStdString(texts.State));
  panels_[2]->setText(QString::fromStdString(texts.Clock));
  trIcon_->setToolTip(QString::fromStdString(texts.TrayHint));
}

void TMainForm::ShowHint(const QString& hint) {
  panels_[3]->setText(QString::fromStdString(LongHint(hint.toStdString())));
}

bool TMainForm::event(QEvent* event) {
  // Hints reach the status bar's last panel instead of replacing the whole bar.
  if (event->type() == QEvent::StatusTip) {
    ShowHint(static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  return QMainWindow::event(event);
}

void TMainForm::SetRunClockTimer(bool on) {
  if (on)
    timerS_->start();
  else
    timerS_->stop();
}

void TMainForm::SetTrayAnimation(bool on) {
  if (on)
    trayAnimation_->start();
  else
    trayAnimation_->stop();
}

bool TMainForm::IsAppVisible() const { return isVisible() && !isMinimized() && !hiddenInTray_; }

void TMainForm::ShowEndOfRunNotice() {
  if (trIcon_->isVisible())
    trIcon_->showMessage("Velkon", "Программа завершена", QSystemTrayIcon::NoIcon, 5000);
}

void TMainForm::SetTrayActive(bool active) {
  trayActive_ = active;
  if (!active && hiddenInTray_) RestoreFromTray();
}

void TMainForm::HideToTray() {
  hiddenInTray_ = true;
  trIcon_->show();
  hide();
}

void TMainForm::RestoreFromTray() {
  hiddenInTray_ = false;
  trIcon_->hide();
  showNormal();
  raise();
  activateWindow();
}

TMinimise TMainForm::MinimiseOutcome(bool dialogOpen, bool trayActive, bool trayAvailable) {
  // A window that waits for a dialog is not minimised, as on a desktop that disables it
  // meanwhile. Some window managers put a minimise button on dialogs whatever they ask for and
  // minimise the whole program with it; hidden in the tray it could then not be brought back,
  // since the dialog holds every click, the tray icon's too.
  if (dialogOpen) return TMinimise::BackWithDialog;
  // Without a system tray the window minimises as any window would, so it never becomes
  // unreachable.
  return trayActive && trayAvailable ? TMinimise::ToTray : TMinimise::Minimised;
}

void TMainForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || !isMinimized()) return;
  switch (MinimiseOutcome(QApplication::activeModalWidget() != nullptr, trayActive_,
                          QSystemTrayIcon::isSystemTrayAvailable())) {
    case TMinimise::BackWithDialog:
      QTimer::singleShot(0, this, [this] { ShowWithOpenDialog(); });
      break;
    case TMinimise::ToTray:
      QTimer::singleShot(0, this, [this] {
        if (isMinimized()) HideToTray();
      });
      break;
    case TMinimise::Minimised:
      break;
  }
}

void TMainForm::ShowWithOpenDialog() {
  if (isMinimized()) showNormal();
  QWidget* dialog = QApplication::activeModalWidget();
  if (!dialog || dialog == this) return;
  if (dialog->isMinimized()) dialog->showNormal();
  dialog->raise();
  dialog->activateWindow();
}

// ---- The window's side of the sequence ----

void TMainForm::ProgramListChange() {
  if (sequence_.Selected() < 0) return;
  if (engine_->Running() && !engine_->Paused()) return;
  ShowStepParams();
  editor_->setEnabled(true);
}

void TMainForm::SelectStep(int row) {
  if (row >= 0 && row < sequence_.RowCount()) {
    if (sequence_.Selected() != row) list_->SelectStep(row);
    list_->scrollTo(model_->index(row, 0), QAbstractItemView::EnsureVisible);
  }
}

void TMainForm::RefreshChannelButtons() {
  chPanel_->RefreshChannelButtons();
  RepaintCurrentRow();
}

void TMainForm::ShowStepParams() {
  editor_->ShowStepParams();
  chPanel_->RefreshChannelButtons();
}

void TMainForm::RepaintCurrentRow() { list_->RepaintCurrentRow(); }

void TMainForm::BuildChannelButtons() {
  chPanel_->SetChannelNameProvider(ChannelNameOf);
  chPanel_->SetShowNamesHint(options_.ShowNamesHint);
  chPanel_->BuildChannelButtons(std::max(0, options_.ChanelsCount));
  chPanel_->RefreshChannelButtons();
  ShowModuleHint();
}

void TMainForm::ShowModuleHint() {
  chPanel_->SetHint(modules_.IsBound() ? QString() : QString::fromUtf8(kNoModuleHintText));
}

void TMainForm::RefreshChannelNames() {
  chPanel_->SetChannelNameProvider(ChannelNameOf);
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
                       std::function<void()> reloadNames, std::function<void(bool)> setTray,
                       std::function<void(int32_t)> setPriority)
      : form_(form),
        remakeOffStep_(std::move(remakeOffStep)),
        reloadNames_(std::move(reloadNames)),
        setTray_(std::move(setTray)),
        setPriority_(std::move(setPriority)) {}

  bool AskSaveChanges() override {
    return AskQuestion(&form_, QString::fromUtf8(kAskSaveChangesText), false) == TAnswer::Yes;
  }
  bool SaveSequence() override { return form_.SaveFile(); }
  void ShowError(const std::string& message) override {
    velkon::ShowError(&form_, QString::fromStdString(message));
  }
  void ClearFileName() override { form_.SetFileName(QString()); }
  void RemakeOffStep(int32_t) override { remakeOffStep_(); }
  void ReloadChannelNames() override { reloadNames_(); }
  void BuildChannelButtons() override { form_.BuildChannelButtons(); }
  void SetTrayIconActive(bool active) override { setTray_(active); }
  void SetToolBarVisible(bool visible) override { form_.SpeedBar()->setVisible(visible); }
  void SetStatusBarVisible(bool visible) override { form_.statusBar()->setVisible(visible); }
  void SetTimerPriority(int32_t prioritet) override { setPriority_(prioritet); }
  void ShowChannelHints(bool show) override { form_.ShowChannelHints(show); }

 private:
  TMainForm& form_;
  std::function<void()> remakeOffStep_;
  std::function<void()> reloadNames_;
  std::function<void(bool)> setTray_;
  std::function<void(int32_t)> setPriority_;
};

}  // namespace

void TMainForm::ApplyOptions(int previousChannelCount) {
  TOptionsApplyAdapter view(
      *this, [this] { RemakeOffStep(); },
      [this] {
        if (ReloadNames) ReloadNames();
      },
      [this](bool active) { SetTrayActive(active); },
      [this](int32_t prioritet) { timer_->SetPriority(prioritet); });
  ApplyConfirmedOptions(previousChannelCount, options_, sequence_, view);
  ShowModuleHint();
  RefreshModuleStatus();
  RefreshChannelButtons();
  editor_->ShowStepParams();
  AMUpdate();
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

// ---- File commands ----

void TMainForm::SetFileName(const QString& fileName) {
  fileName_ = fileName;
  const std::string path = fileName.toStdString();
  SetAppTitle(QString::fromStdString(ApplicationTitleFor(path)));
  setWindowTitle(QString::fromStdString(WindowCaptionFor(path)));
}

TAnswer TMainForm::AskSaveChanges() {
  return AskQuestion(this, QString::fromUtf8(kAskSaveChangesText), true);
}

bool TMainForm::SaveQuestion() {
  if (!sequence_.Modified) return true;
  switch (AskSaveChanges()) {
    case TAnswer::Cancel:
      return false;
    case TAnswer::No:
      return true;
    case TAnswer::Yes:
      // A Save As cancelled here cancels the waiting command too: the user has just asked for
      // the changes to be kept.
      return SaveFile();
  }
  return false;
}

void TMainForm::New() {
  if (!SaveQuestion()) return;
  sequence_.SetCurrentStep(nullptr);
  sequence_.ClearSequence();
  sequence_.Modified = false;
  SetFileName(QString());
  RefreshChannelButtons();
  editor_->ShowStepParams();
}

void TMainForm::Openfile() {
  if (!SaveQuestion()) return;
  QString chosen;
  if (!oDlg_.Execute(this, chosen)) return;
  OpenSequence(chosen);
}

void TMainForm::OpenCommandLineFile(const QString& fileName, bool start) {
  // Named relative to the folder the program was started from, kept as a full path so that a
  // later Save writes the same file.
  const QString path = QFileInfo(fileName).absoluteFilePath();
  RunGuarded([this, &path, start] {
    OpenSequence(path);
    // Only a sequence that was read is started; after an error the window waits for the user.
    if (start && fileName_ == path && !sequence_.IsEmpty()) engine_->Start();
  });
}

void TMainForm::OpenSequence(const QString& chosen) {
  if (!IsKnownFileType(chosen.toStdString()) &&
      AskQuestion(this, QString::fromUtf8(kOpenUnknownTypeText), false) != TAnswer::Yes)
    return;
  // The copy an interrupted save left holds what the file held before it.
  const std::string kept = KeptCopyOf(NativePath(chosen));
  std::string source = NativePath(chosen);
  if (!kept.empty()) {
    const TAnswer answer =
        AskQuestion(this,
                    QString::fromUtf8(kOpenKeptCopyText)
                        .arg(chosen, QFile::decodeName(QByteArray::fromStdString(kept))),
                    true);
    if (answer == TAnswer::Cancel) return;
    if (answer == TAnswer::Yes) source = kept;
  }
  const QString previous = fileName_;
  SetFileName(chosen);
  try {
    LoadSequenceFile(source, sequence_, options_.ChanelsCount);
  } catch (...) {
    SetFileName(previous);
    throw;
  }
  // Taken from the copy: the file itself still waits for it.
  if (source == kept) sequence_.Modified = true;
  if (!sequence_.IsEmpty()) list_->SelectStep(0);
  RefreshChannelButtons();
  editor_->ShowStepParams();
}

bool TMainForm::MaySaveOverKeptCopy(const QString& fileName) {
  const std::string kept = KeptCopyOf(NativePath(fileName));
  return kept.empty() ||
         AskQuestion(this,
                     QString::fromUtf8(kSaveOverKeptCopyText)
                         .arg(fileName, QFile::decodeName(QByteArray::fromStdString(kept))),
                     false) == TAnswer::Yes;
}

bool TMainForm::SaveFile() {
  if (fileName_.isEmpty()) return SaveAsFile();
  if (!MaySaveOverKeptCopy(fileName_)) return false;
  if (IsBinaryFileName(fileName_.toStdString()))
    SaveBinary(NativePath(fileName_), sequence_, options_.ChanelsCount);
  else
    SaveText(NativePath(fileName_), sequence_, options_.ChanelsCount);
  return true;
}

bool TMainForm::SaveAsFile() {
  QString chosen;
  if (!sDlg_.Execute(this, chosen)) return false;
  const bool known = IsKnownFileType(chosen.toStdString());
  if (!known && AskQuestion(this, QString::fromUtf8(kSaveUnknownTypeText), false) != TAnswer::Yes)
    return false;
  if (!MaySaveOverKeptCopy(chosen)) return false;
  const QString previous = fileName_;
  SetFileName(chosen);
  try {
    if (known && !IsBinaryFileName(chosen.toStdString()))
      SaveText(NativePath(chosen), sequence_, options_.ChanelsCount);
    else
      SaveBinary(NativePath(chosen), sequence_, options_.ChanelsCount);
  } catch (...) {
    SetFileName(previous);
    throw;
  }
  return true;
}

void TMainForm::AppendFile() {
  QString chosen;
  if (!aDlg_.Execute(this, chosen)) return;
  AppendSequence(chosen);
}

void TMainForm::AppendSequence(const QString& chosen) {
  if (!IsKnownFileType(chosen.toStdString()) &&
      AskQuestion(this, QString::fromUtf8(kOpenUnknownTypeText), false) != TAnswer::Yes)
    return;
  TDecodedSequence appended =
      ReadSequenceFile(NativePath(chosen), std::max(options_.ChanelsCount, 0));
  if (sequence_.AppendSteps(std::move(appended.Steps)) < 0) return;
  RefreshChannelButtons();
  editor_->ShowStepParams();
}

// ---- Run to a step ----

void TMainForm::RunToExecute() {
  const int count = sequence_.RowCount();
  int number = count;
  if (!AskNumber(this, QString::fromUtf8(kRunToCaption), QString::fromUtf8(kRunToLabel).arg(count),
                 1, count, number))
    return;
  engine_->RunTo(number - 1);
}

}  // namespace velkon
