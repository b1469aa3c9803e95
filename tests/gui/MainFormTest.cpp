// The real main window, offscreen, on a scratch settings file and the recording test module
// (12 channels); questions and file dialogs are answered through the dialog seam, and the step
// timer is a fake whose ticks the test gives by hand.
#include <QAction>
#include <QBrush>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegion>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <tuple>

#include "core/common/AtomicFile.h"
#include "core/files/SequenceFile.h"
#include "core/files/SequenceText.h"
#include "core/modules/ModuleHost.h"
#include "core/names/CnNames.h"
#include "core/settings/IniStorage.h"
#include "gui/settings/OptionForm.h"
#include "core/settings/Options.h"
#include "core/settings/ToolBarLayout.h"
#include "support/QuietWindowServices.h"
#include "support/TempDir.h"
#include "gui/window/ChannelPanel.h"
#include "gui/window/EditCommands.h"
#include "gui/window/InterfaceFont.h"
#include "gui/window/FileNames.h"
#include "gui/window/MainForm.h"
#include "gui/window/RunView.h"
#include "gui/window/ProgramListModel.h"
#include "gui/window/ProgramListView.h"
#include "gui/window/StepEditor.h"
#include "gui/window/WindowLayout.h"

using namespace velkon;
using velkon::testing_support::TempDir;

namespace {

class FakeTimer : public TStepTimerControl {
 public:
  void SetInterval(int64_t ms) override { Interval = ms; }
  void SetEnabled(bool on) override { Enabled = on; }
  void PrepareOutput(std::optional<TTickOutput> output) override { Prepared = std::move(output); }
  void SetPriority(int32_t prioritet) override { Priority = prioritet; }
  int64_t Interval = 0;
  bool Enabled = false;
  std::optional<TTickOutput> Prepared;
  int32_t Priority = -1;
};

// One window on its own settings file; the names file goes nowhere.
struct Fixture {
  explicit Fixture(bool minimizeToTray = true, const char* module = "Recording.so")
      : storage(dir.File("1.ini")) {
    storage.WriteString("Options\\DLL", module);
    storage.WriteBool("Options\\MinimizeToTray", minimizeToTray);
    Make();
  }
  // A settings file that cannot be created: the defaults and the given module are in force.
  explicit Fixture(const std::string& storagePath) : storage(storagePath) {
    options.DLL = "Recording.so";
    Make();
  }
  void Make(bool show = true) {
    modules = std::make_unique<ModuleHost>(VELKON_FIXTURE_MODULES_DIR);
    form = std::make_unique<TMainForm>(TMainFormEnv{options, storage, *modules, names},
                                       [this](std::function<void(bool)>) {
                                         auto t = std::make_unique<FakeTimer>();
                                         timer = t.get();
                                         return t;
                                       });
    services = std::make_unique<TQuietWindowServices>(names);
    form->SetServices(*services);
    if (!show) return;
    form->show();
    form->AMUpdate();
  }
  // Closes the window, answering nothing; returns whether it closed.
  bool Close() { return form->close(); }

  TempDir dir;
  TMyOption options;
  IniStorage storage;
  TChannelNames names;
  std::unique_ptr<ModuleHost> modules;
  // Before the window, which uses them until it goes.
  std::unique_ptr<TQuietWindowServices> services;
  std::unique_ptr<TMainForm> form;
  FakeTimer* timer = nullptr;

  TCommands& C() { return form->Commands(); }
  TSequence& Seq() { return form->Sequence(); }
  QString NumberText(int row) const {
    auto* model = form->ProgramList()->ProgramModel();
    return model->data(model->index(row, 0)).toString();
  }
  void Add(int n) {
    for (int i = 0; i < n; ++i) QVERIFY(C().Execute(C().ActAdd));
    form->AMUpdate();  // what the idle moment after the command would do
  }
};

// An environment variable set for one test, whatever way the test ends.
struct TScopedEnv {
  TScopedEnv(const char* name, const char* value) : Name(name) { setenv(name, value, 1); }
  ~TScopedEnv() { unsetenv(Name); }
  const char* Name;
};

// Pixels of a widget, as it draws itself, in the red of a lit lamp; a lamp that is off, or one
// greyed out, has none.
int RedPixels(QWidget* widget) {
  const QImage image = widget->grab().toImage();
  int red = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 150 && c.green() < 90 && c.blue() < 90) ++red;
    }
  return red;
}

// The parts of a widget that were painted since the spy was made or cleared.
struct TPaintSpy : QObject {
  explicit TPaintSpy(QWidget* widget) { widget->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) Painted += static_cast<QPaintEvent*>(event)->region();
    return QObject::eventFilter(watched, event);
  }
  QRegion Painted;
};

std::string NativeName(const QString& name) { return name.toStdString(); }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}


// The rows as a test compares them: duration, action, channels, a "!" for a lost target.
QString RowsText(const TSequence& seq) {
  std::string out;
  for (const auto& step : seq.Rows()) {
    out += std::to_string(step->Duration) + ":" + step->Describe() + (step->TargetLost ? "!" : "") +
           ":";
    AppendChannelStates(out, step->ChannelCount, step->Data());
    out += ' ';
  }
  return QString::fromStdString(out);
}

// The middle of a row's cell in the program list's viewport.
QPoint CellPoint(TProgramListView* list, int row, int column, int dx = -1) {
  const QRect cell = list->visualRect(list->model()->index(row, column));
  return dx < 0 ? cell.center() : QPoint(cell.left() + dx, cell.center().y());
}

}  // namespace

class MainFormTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { ApplyInterfaceFont(); }
  void init() {
    TDialogSeam::SetActive(true);
    TDialogSeam::Reset();
    // What an earlier test copied does not enable Paste in the next.
    QGuiApplication::clipboard()->clear();
  }
  void cleanup() {
    // Every question a test provoked was answered by it.
    QCOMPARE(TDialogSeam::UnexpectedQuestions(), 0);
    QCOMPARE(TDialogSeam::PendingAnswers(), 0);
    QCOMPARE(TDialogSeam::PendingFileNames(), 0);
    QCOMPARE(TDialogSeam::PendingNumbers(), 0);
  }

  void StartUpState() {
    Fixture f;
    QCOMPARE(f.options.ChanelsCount, 12);  // from the module
    QCOMPARE(f.form->windowTitle(), QString("Velkon"));
    QCOMPARE(AppTitle(), QString("Velkon"));
    QCOMPARE(f.form->OffStep().ChannelCount, 12);
    QCOMPARE(f.form->ChannelPanel()->ButtonCount(), 12);
    // Eight buttons in the first row, four in the second, 20 pixels lower.
    QCOMPARE(f.form->ChannelPanel()->Button(0)->pos(), QPoint(5, 6));
    QCOMPARE(f.form->ChannelPanel()->Button(7)->pos(), QPoint(257, 6));
    QCOMPARE(f.form->ChannelPanel()->Button(8)->pos(), QPoint(5, 26));
    QCOMPARE(f.form->ChannelPanel()->Button(11)->pos(), QPoint(113, 26));
    QVERIFY(!f.form->StepEditor()->isEnabled());
    QVERIFY(f.form->Tray().Active());
    QVERIFY(!f.form->TrayIcon()->isVisible());
    QCOMPARE(f.form->StatusPanel(0)->text(), QString("0/0"));
    QCOMPARE(f.form->StatusPanel(1)->text(), QString("Остановлено"));
    QCOMPARE(f.form->StatusPanel(2)->text(), QString());
    QVERIFY(f.Close());
  }

  void TrayFollowsStoredSetting() {
    Fixture f(false);
    QVERIFY(!f.form->Tray().Active());
    f.form->showMinimized();
    QCoreApplication::processEvents();
    QVERIFY(!f.form->Tray().Hidden());
    QVERIFY(f.Close());
  }

  // Until a module is bound the empty channel panel says where to choose one.
  void NoModuleHintUntilAModuleIsBound() {
    Fixture f(true, "");
    QLabel* hint = f.form->ChannelPanel()->Hint();
    QCOMPARE(f.form->ChannelPanel()->ButtonCount(), 0);
    QVERIFY(hint->isVisible());
    QCOMPARE(hint->text().replace(QChar(0xA0), ' '),
             QString("Модуль не выбран — Сервис → Параметры → Аппаратура"));
    f.options.DLL = "Recording.so";
    f.options.ChanelsCount = f.modules->BindModule(f.options.DLL);
    f.form->ApplyOptions(0);
    QCOMPARE(f.form->ChannelPanel()->ButtonCount(), 12);
    QVERIFY(!hint->isVisible());
    // Bound to nothing again (a module that cannot be loaded): the hint is back.
    f.options.DLL = "Missing.so";
    f.options.ChanelsCount = f.modules->BindModule(f.options.DLL);
    f.form->ApplyOptions(12);
    QVERIFY(hint->isVisible());
    QVERIFY(f.Close());
  }

  // A start-up error waits for the window, so it is shown over it rather than in a corner of
  // the screen.
  // The bound module's own word on its output shows at the status bar's right, kept current, with
  // the module's text as a tool tip; a module that cannot tell shows nothing.
  void ModuleStatusShowsInTheStatusBar() {
    TScopedEnv status("VELKON_RECORD_STATUS", "2:Нет связи: брокер <b>10.0.0.5</b> не отвечает.");
    Fixture f;
    QLabel* panel = f.form->ModuleStatusPanel();
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->text(), QString("Нет связи"));
    // The module's words as written, markup included.
    QVERIFY(panel->toolTip().contains("брокер &lt;b&gt;10.0.0.5&lt;/b&gt; не отвечает."));
    setenv("VELKON_RECORD_STATUS", "1:", 1);
    QTRY_COMPARE(panel->text(), QString("Соединение…"));
    setenv("VELKON_RECORD_STATUS", "0:Связь есть.", 1);
    QTRY_COMPARE(panel->text(), QString("Связь есть"));
    setenv("VELKON_RECORD_STATUS", "", 1);
    QTRY_VERIFY(!panel->isVisible());
    // A module without the export: nothing, and nothing asked.
    f.options.DLL = "Good.so";
    f.options.ChanelsCount = f.modules->BindModule(f.options.DLL);
    f.form->RefreshModuleStatus();
    QVERIFY(!panel->isVisible());
  }

  void StartUpErrorsWaitForTheWindow() {
    TempDir cwd;
    Fixture f;
    {
      const velkon::testing_support::CurrentDirScope inDir(cwd.Path());
      std::filesystem::create_directory(cwd.Path() / "chnames12.txt");  // cannot be read
      f.form.reset();
      f.Make(false);
    }
    QApplication::processEvents();
    QVERIFY(TDialogSeam::Shown().empty());
    f.form->show();
    QTRY_COMPARE(TDialogSeam::Shown().size(), size_t(1));
    QVERIFY(TDialogSeam::Shown()[0].IsError);
    QVERIFY(TDialogSeam::Shown()[0].Text.startsWith("Cannot open file"));
    QVERIFY(TDialogSeam::Shown()[0].OverShownWindow);
    // Start-up went on: the buttons exist.
    QCOMPARE(f.form->ChannelPanel()->ButtonCount(), 12);
    QVERIFY(f.Close());
  }

  // While a dialog is open the program is not minimised (nor hidden in the tray, where the
  // dialog would keep the tray icon from bringing it back).
  void MinimiseOutcomes_data() {
    QTest::addColumn<bool>("dialogOpen");
    QTest::addColumn<bool>("trayActive");
    QTest::addColumn<bool>("trayAvailable");
    QTest::addColumn<int>("outcome");
    const int back = int(TMinimise::BackWithDialog);
    const int tray = int(TMinimise::ToTray);
    const int plain = int(TMinimise::Minimised);
    QTest::newRow("dialog open, tray in use") << true << true << true << back;
    QTest::newRow("dialog open, no tray") << true << false << false << back;
    QTest::newRow("tray in use") << false << true << true << tray;
    QTest::newRow("tray in use, desktop has none") << false << true << false << plain;
    QTest::newRow("tray not in use") << false << false << true << plain;
  }
  void MinimiseOutcomes() {
    QFETCH(bool, dialogOpen);
    QFETCH(bool, trayActive);
    QFETCH(bool, trayAvailable);
    QFETCH(int, outcome);
    QCOMPARE(int(TTray::MinimiseOutcome(dialogOpen, trayActive, trayAvailable)), outcome);
  }

  void TrayHideAndRestore() {
    Fixture f;
    f.form->Tray().HideWindow();
    QVERIFY(!f.form->isVisible());
    QVERIFY(f.form->TrayIcon()->isVisible());
    QVERIFY(!f.form->RunView().IsAppVisible());
    f.form->Tray().RestoreWindow();
    QVERIFY(f.form->isVisible());
    QVERIFY(!f.form->TrayIcon()->isVisible());
    QVERIFY(f.Close());
  }

  // The rule set as the window applies it, in each run state, with and without a selection.
  void EnablingThroughTheWindow() {
    Fixture f;
    TCommands& c = f.C();
    auto enabledSet = [&] {
      QStringList on;
      for (QAction* a : c.All())
        if (a->isEnabled()) on << a->objectName();
      if (f.form->ProgramList()->isEnabled()) on << "list";
      if (f.form->StepEditor()->isEnabled()) on << "editor";
      if (f.form->ChannelPanel()->Editable()) on << "channels";
      on.sort();
      return on.join(' ');
    };
    auto sorted = [](const QString& names) {
      QStringList list = names.split(' ', Qt::SkipEmptyParts);
      list.sort();
      return list.join(' ');
    };
    const QString always = "ActExit ActHelp ActAbout ActNames";
    QCOMPARE(enabledSet(),
             sorted("ActNew ActOpen ActAppend ActAdd ActOptions " + always + " list"));
    f.Add(2);
    f.form->AMUpdate();
    // Unsaved rows without a name: Save asks for one. The last row is selected: it moves up
    // only.
    QCOMPARE(enabledSet(),
             sorted("ActNew ActOpen ActAppend ActSave ActSaveAs ActAdd ActInsertStep "
                    "ActInsertAfter ActRemove ActStart RunTo ActStep ActOn ActOff ActInv "
                    "ActOptions ActUndo ActCopy ActCut ActDuplicate ActMoveUp " +
                    always + " list editor channels"));
    f.Seq().Modified = true;
    f.form->Files().SetFileName(QString::fromStdString(f.dir.File("a.sqb")));
    f.form->AMUpdate();
    QVERIFY(c.ActSave->isEnabled());

    QVERIFY(c.Execute(c.ActStart));
    QVERIFY(f.timer->Enabled);
    f.form->AMUpdate();
    QCOMPARE(enabledSet(), sorted("ActPause ActStop " + always));

    QVERIFY(c.Execute(c.ActPause));
    f.form->AMUpdate();
    // The run's start forgot the edits before it: nothing to undo. The run stands at the first
    // row: it moves down only.
    QCOMPARE(enabledSet(), sorted("ActInsertStep ActInsertAfter ActRemove ActStart RunTo ActStop "
                                  "ActStep ActOn ActOff ActInv ActCopy ActCut ActDuplicate "
                                  "ActMoveDown " +
                                  always + " list editor channels"));
    f.Seq().ClearSelection();
    f.form->AMUpdate();
    QCOMPARE(enabledSet(), sorted("ActStart RunTo ActStop ActStep " + always + " list"));

    QVERIFY(c.Execute(c.ActStop));
    TDialogSeam::QueueAnswer(TAnswer::No);
    QVERIFY(f.Close());
  }

  void EditCommandsKeepNumbering() {
    Fixture f;
    TCommands& c = f.C();
    f.Add(3);
    QCOMPARE(f.Seq().RowCount(), 3);
    QCOMPARE(f.Seq().Selected(), 2);  // the appended row
    TStep* second = f.Seq().Step(1);
    f.form->ProgramList()->SelectStep(1);
    QVERIFY(c.Execute(c.ActInsertStep));
    QCOMPARE(f.Seq().RowCount(), 4);
    QCOMPARE(f.Seq().Selected(), 1);
    QCOMPARE(f.Seq().Step(2), second);  // the new step went before it
    QVERIFY(c.Execute(c.ActInsertAfter));
    QCOMPARE(f.Seq().Selected(), 2);
    QCOMPARE(f.Seq().Step(3), second);
    for (int row = 0; row < 5; ++row) QCOMPARE(f.NumberText(row), QString::number(row + 1));
    f.form->ProgramList()->SelectStep(3);
    QVERIFY(c.Execute(c.ActRemove));
    QCOMPARE(f.Seq().RowCount(), 4);
    QVERIFY(f.Seq().IndexOf(second) < 0);
    QCOMPARE(f.Seq().Selected(), 3);
    QCOMPARE(f.NumberText(3), QString("4"));
    QCOMPARE(f.form->StepEditor()->Header()->text(), QString("Параметры шага №4"));
    // Removing the last row leaves nothing selected; Remove is then disabled.
    QVERIFY(c.Execute(c.ActRemove));
    QCOMPARE(f.Seq().Selected(), -1);
    QVERIFY(!c.Execute(c.ActRemove));
    QCOMPARE(f.Seq().RowCount(), 3);
    TDialogSeam::QueueAnswer(TAnswer::No);
    QVERIFY(f.Close());
  }

  void KeysRunEnabledCommandsOnly() {
    Fixture f;
    f.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    QTest::keyClick(f.form->ProgramList(), Qt::Key_Insert);
    QTest::keyClick(f.form->ProgramList(), Qt::Key_Insert);
    QCOMPARE(f.Seq().RowCount(), 2);
    // Shift+Ins inserts before the selected row.
    TStep* last = f.Seq().Step(1);
    QTest::keyClick(f.form->ProgramList(), Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(f.Seq().RowCount(), 3);
    QCOMPARE(f.Seq().Step(2), last);
    // Del in the duration field edits the field's text; the step stays. In the list it removes
    // the selected step.
    QSpinBox* duration = f.form->StepEditor()->Duration();
    duration->setFocus();
    QCOMPARE(QApplication::focusWidget(), duration);
    duration->findChild<QLineEdit*>()->setCursorPosition(0);
    QTest::keyClick(duration, Qt::Key_Delete);
    QCOMPARE(f.Seq().RowCount(), 3);
    QCOMPARE(duration->value(), 0);  // "10" less its first digit
    QCOMPARE(f.Seq().CurrentStep()->Duration, 0);
    f.form->ProgramList()->setFocus();
    QTest::keyClick(f.form->ProgramList(), Qt::Key_Delete);
    QCOMPARE(f.Seq().RowCount(), 2);
    // During a run Ins is disabled and the key does nothing.
    QVERIFY(f.C().Execute(f.C().ActStart));
    f.form->AMUpdate();
    QTest::keyClick(f.form.get(), Qt::Key_Insert);
    QCOMPARE(f.Seq().RowCount(), 2);
    QVERIFY(f.C().Execute(f.C().ActStop));
    TDialogSeam::QueueAnswer(TAnswer::No);
    QVERIFY(f.Close());
  }

  void ChannelEditsSetModified() {
    Fixture f;
    f.Add(1);
    f.Seq().Modified = false;
    f.form->ChannelPanel()->Button(3)->click();
    QVERIFY(f.Seq().CurrentStep()->GetChannel(3));
    QVERIFY(f.Seq().Modified);
    f.Seq().Modified = false;
    QVERIFY(f.C().Execute(f.C().ActOn));
    QVERIFY(f.Seq().Modified);
    for (int i = 0; i < 12; ++i) QVERIFY(f.form->ChannelPanel()->ChannelShownOn(i));
    QVERIFY(f.C().Execute(f.C().ActInv));
    QVERIFY(!f.form->ChannelPanel()->ChannelShownOn(0));
    TDialogSeam::QueueAnswer(TAnswer::No);
    QVERIFY(f.Close());
  }

  // The status bar's panels keep their design widths and grow for the longest texts they show
  // rather than cut them.
  void StatusPanelsHoldTheirLongestTexts() {
    Fixture f;
    const QString shortest[] = {"0/0", "Пауза", ""};
    for (int i = 0; i < 3; ++i) TWindowRunView::SetPanelText(*f.form->StatusPanel(i), shortest[i]);
    QApplication::processEvents();
    for (int i = 0; i < 3; ++i) QCOMPARE(f.form->StatusPanel(i)->width(), kStatusPanelWidths[i]);
    const QString longest[] = {"9999/9999", "Остановлено", "999:59.59'9"};
    for (int i = 0; i < 3; ++i) TWindowRunView::SetPanelText(*f.form->StatusPanel(i), longest[i]);
    QApplication::processEvents();
    for (int i = 0; i < 3; ++i) {
      QLabel* panel = f.form->StatusPanel(i);
      QVERIFY2(panel->contentsRect().width() >= panel->fontMetrics().horizontalAdvance(longest[i]),
               qPrintable(longest[i]));
      QVERIFY(panel->width() >= kStatusPanelWidths[i]);
    }
    QVERIFY(f.Close());
  }

  // The window refuses sizes below 500 x 310 (Qt clamps to the bound).
  void MinimumSize() {
    Fixture f;
    QCOMPARE(f.form->minimumSize(), QSize(500, 310));
    f.form->resize(499, 400);
    QVERIFY(f.form->width() >= 500);
    f.form->resize(600, 309);
    QVERIFY(f.form->height() >= 310);
    QVERIFY(f.Close());
  }

  // At the smallest size the window takes, with the tool bar at any edge, every part is whole
  // inside it: the list, the channel panel with its buttons, the step editor's fields, every
  // button of the tool bar (no overflow arrow) and the status bar's panels.
  void NothingIsCutAtTheSmallestSize_data() {
    QTest::addColumn<int>("area");
    QTest::newRow("top") << int(Qt::TopToolBarArea);
    QTest::newRow("bottom") << int(Qt::BottomToolBarArea);
    QTest::newRow("left") << int(Qt::LeftToolBarArea);
    QTest::newRow("right") << int(Qt::RightToolBarArea);
  }
  void NothingIsCutAtTheSmallestSize() {
    QFETCH(int, area);
    Fixture f;
    f.Add(1);
    f.form->SetChannelHints({"Свет"});
    f.form->addToolBar(Qt::ToolBarArea(area), f.form->SpeedBar());
    QApplication::processEvents();
    f.form->resize(1, 1);  // Qt gives the smallest size instead
    QApplication::processEvents();
    QCOMPARE(f.form->size(), f.form->minimumSize());
    QVERIFY(f.form->width() >= kMinWindowWidth && f.form->height() >= kMinWindowHeight);

    const QRect window = f.form->rect();
    auto whole = [&](QWidget* w) {
      QVERIFY2(w && w->isVisible(), w ? qPrintable(w->objectName()) : "missing");
      const QRect r(w->mapTo(f.form.get(), QPoint(0, 0)), w->size());
      QVERIFY2(window.contains(r), qPrintable(w->objectName()));
    };
    QWidget* central = f.form->centralWidget();
    const QRect centralRect(central->mapTo(f.form.get(), QPoint(0, 0)), central->size());
    QWidget* const parts[] = {f.form->ProgramList(), f.form->ChannelPanel(),
                              f.form->StepEditor()};
    for (QWidget* w : parts) {
      whole(w);
      QVERIFY(centralRect.contains(QRect(w->mapTo(f.form.get(), QPoint(0, 0)), w->size())));
    }
    TStepEditor* editor = f.form->StepEditor();
    const QWidget* const fields[] = {editor->Duration(), editor->TimeFromStart(),
                                     editor->NextList()};
    for (const QWidget* w : fields)
      QVERIFY(editor->rect().contains(w->geometry()));
    // The buttons in view, the last of the first row among them.
    TChannelPanel* panel = f.form->ChannelPanel();
    QVERIFY(panel->ColumnCount() >= 7);
    for (int i = 0; i < panel->ButtonCount(); ++i) {
      QWidget* viewport = panel->ScrollArea()->viewport();
      const QRect r(panel->Button(i)->mapTo(viewport, QPoint(0, 0)), panel->Button(i)->size());
      if (viewport->rect().contains(r)) whole(panel->Button(i));
    }
    whole(panel->Button(panel->ColumnCount() - 1));
    for (const std::string& name : TCommands::SpeedBarButtonNames())
      whole(f.form->SpeedBar()->findChild<QToolButton*>(QString::fromStdString(name)));
    auto* more = f.form->SpeedBar()->findChild<QToolButton*>("qt_toolbar_ext_button");
    QVERIFY(!more || !more->isVisible());
    for (int i = 0; i < 4; ++i) whole(f.form->StatusPanel(i));
    QVERIFY(f.form->StatusPanel(3)->width() > 100);
    TDialogSeam::QueueAnswer(TAnswer::No);
    QVERIFY(f.Close());
  }

  // The window's run reads the bound module's inputs: an IFGoto step jumps on the input it
  // names as the module reads it at the step's end.
  void RunThroughTheWindowReadsTheModulesInputs() {
    Fixture f(true, "Inputs.so");
    const std::string inputs = f.dir.File("inputs");
    TScopedEnv file("VELKON_INPUTS_FILE", inputs.c_str());
    f.Add(3);
    TStep& first = *f.Seq().Step(0);
    first.SetNextKind(TNextKind::nkIFGoto);
    first.NextStep = 3;
    first.SetLoops(-2);  // jumps when input 2 is off
    for (const auto& [states, reached] : {std::pair{"01", 1}, std::pair{"10", 2}}) {
      f.dir.Write("inputs", states);
      QVERIFY(f.C().Execute(f.C().ActStart));
      QCOMPARE(f.Seq().Selected(), 0);
      f.form->Engine().TimerTimer();
      QCOMPARE(f.Seq().Selected(), reached);
      QVERIFY(f.C().Execute(f.C().ActStop));
    }
    TDialogSeam::QueueAnswer(TAnswer::No);
    QVERIFY(f.Close());
  }

  // A run through the window: outputs reach the module, the selection moves, the status bar
  // and the clock follow.
  void RunThroughTheWindow() {
    Fixture f;
    const std::string recordFile = f.dir.File("record.txt");
    ::setenv("VELKON_RECORD_FILE", recordFile.c_str(), 1);
    f.Add(2);
    f.form->ProgramList()->SelectStep(0);
    f.form->ChannelPanel()->Button(0)->click();
    QVERIFY(f.C().Execute(f.C().ActStart));
    QCOMPARE(f.Seq().Selected(), 0);
    QCOMPARE(f.timer->Interval, int64_t(f.Seq().Step(0)->Duration) * 100);
    f.form->AMUpdate();
    QCOMPARE(f.form->StatusPanel(1)->text(), QString("Выполнение"));
    QCOMPARE(f.form->StatusPanel(0)->text(), QString("2/1"));
    QVERIFY(!f.form->StatusPanel(2)->text().isEmpty());
    f.form->Engine().TimerTimer();
    QCOMPARE(f.Seq().Selected(), 1);
    f.form->AMUpdate();
    QCOMPARE(f.form->StatusPanel(0)->text(), QString("2/2"));
    f.form->Engine().TimerTimer();  // the last step ran out: the run ends
    QVERIFY(!f.form->Engine().Running());
    f.form->AMUpdate();
    QCOMPARE(f.form->StatusPanel(1)->text(), QString("Остановлено"));
    QCOMPARE(f.form->StatusPanel(2)->text(), QString());
    ::unsetenv("VELKON_RECORD_FILE");
    // Start sent row 1, the two ticks rows 1 and 2: channel 1 on in the first step only.
    const std::string lines = ReadAll(recordFile);
    QCOMPARE(std::count(lines.begin(), lines.end(), '\n'), 3);
    QVERIFY(lines.find(" 12 8000\n") != std::string::npos);
    TDialogSeam::QueueAnswer(TAnswer::No);
    QVERIFY(f.Close());
  }

  // A run shown at the display's pace repaints what changed and no more: a new row selected and
  // a new text in the status bar neither repaint the list's header nor lay the status bar (and
  // with it the whole window) out again.
  void ARunRepaintsOnlyWhatChanged() {
    Fixture f;
    f.Add(4);
    f.form->ProgramList()->SelectStep(0);
    QVERIFY(f.C().Execute(f.C().ActStart));
    f.form->AMUpdate();
    QApplication::processEvents();
    struct TCount : QObject {
      std::map<QObject*, std::map<QEvent::Type, int>> seen;
      bool eventFilter(QObject* o, QEvent* e) override {
        ++seen[o][e->type()];
        return false;
      }
    } count;
    qApp->installEventFilter(&count);
    for (int i = 0; i < 2; ++i) {
      f.form->Engine().TimerTimer();
      f.form->AMUpdate();
      QApplication::processEvents();
    }
    qApp->removeEventFilter(&count);
    QVERIFY(f.form->Engine().Running());
    auto* list = f.form->ProgramList();
    QVERIFY(count.seen[list->viewport()][QEvent::Paint] > 0);
    QCOMPARE(count.seen[list->horizontalHeader()->viewport()][QEvent::Paint], 0);
    QCOMPARE(count.seen[f.form->statusBar()][QEvent::LayoutRequest], 0);
    QCOMPARE(count.seen[f.form->statusBar()][QEvent::Paint], 0);
    QCOMPARE(f.form->StatusPanel(0)->text(), QString("4/3"));
    f.form->Engine().Stop();
    TDialogSeam::QueueAnswer(TAnswer::No);
    QVERIFY(f.Close());
  }

  // A window hears of a run once a frame of its screen, and never more than 60 times a second.
  void DisplayFrameFollowsTheScreen_data() {
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("frameMs");
    QTest::newRow("60 Hz") << 60.0 << 1000.0 / 60;
    QTest::newRow("30 Hz") << 30.0 << 1000.0 / 30;
    QTest::newRow("144 Hz: still 60 a second") << 144.0 << 1000.0 / 60;
    QTest::newRow("no rate told") << 0.0 << 1000.0 / 60;
    QTest::newRow("absurd") << -5.0 << 1000.0 / 60;
  }
  void DisplayFrameFollowsTheScreen() {
    QFETCH(double, rate);
    QFETCH(double, frameMs);
    QVERIFY(std::abs(DisplayFrame(rate).count() / 1e6 - frameMs) < 0.01);
  }

  // During a run the buttons take no clicks but keep showing the lamps of the step whose bits
  // went out last, lit in red, as the list does.
  void LampsShowTheRunningStep() {
    Fixture f;
    f.Add(3);
    f.form->ProgramList()->SelectStep(0);
    TChannelPanel* panel = f.form->ChannelPanel();
    for (int channel : {0, 5}) panel->Button(channel)->click();
    f.form->ProgramList()->SelectStep(1);
    panel->Button(7)->click();
    f.form->ProgramList()->SelectStep(0);
    QVERIFY(f.C().Execute(f.C().ActStart));
    f.form->AMUpdate();
    QVERIFY(!panel->Editable());
    QVERIFY(!panel->Button(0)->isEnabled());
    auto lit = [panel] {
      QString shown;
      for (int i = 0; i < panel->ButtonCount(); ++i)
        shown += RedPixels(panel->Button(i)) >= 10 ? '1' : '0';
      return shown;
    };
    QCOMPARE(lit(), QString("100001000000"));
    f.form->Engine().TimerTimer();
    f.form->Engine().TimerTimer();  // the second step's bits
    f.form->AMUpdate();
    QCOMPARE(lit(), QString("000000010000"));
    // A click during the run changes nothing.
    panel->Button(2)->click();
    for (int row = 0; row < 3; ++row) QVERIFY(!f.Seq().Step(row)->GetChannel(2));
    QCOMPARE(lit(), QString("000000010000"));
    QVERIFY(f.C().Execute(f.C().ActStop));
    f.form->AMUpdate();
    QVERIFY(panel->Editable());
    TDialogSeam::QueueAnswer(TAnswer::No);
    QVERIFY(f.Close());
  }

  // From the keyboard alone: Tab from the list reaches the channel buttons (before the step
  // editor), an arrow moves along them, and Space switches the focused channel of the current
  // step as a click does, the row of the list repainted; the focused channel's name shows in the
  // status bar.
  void KeyboardSwitchesAChannel() {
    Fixture f;
    f.Add(2);
    f.form->SetChannelHints({"Свет|Свет в зале", "Насос", "Вентилятор|Вентилятор на крыше"});
    f.Seq().Modified = false;
    f.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    TChannelPanel* panel = f.form->ChannelPanel();
    TProgramListView* list = f.form->ProgramList();
    // The window opens with the focus in the list: the tool bar's buttons are no Tab stops.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
    QTest::keyClick(list, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), panel->Button(0));
    QCOMPARE(f.form->StatusPanel(3)->text(), QString("Свет в зале"));
    QTest::keyClick(panel->Button(0), Qt::Key_Right);
    QTest::keyClick(panel->Button(1), Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), panel->Button(2));
    QCOMPARE(f.form->StatusPanel(3)->text(), QString("Вентилятор на крыше"));

    TPaintSpy paints(list->viewport());
    const QRect row = list->visualRect(list->ProgramModel()->index(1, 3));
    QApplication::processEvents();
    paints.Painted = QRegion();
    QTest::keyClick(panel->Button(2), Qt::Key_Space);
    QCOMPARE(f.Seq().Selected(), 1);
    QVERIFY(f.Seq().CurrentStep()->GetChannel(2));
    QVERIFY(f.Seq().Modified);
    QVERIFY(panel->ChannelShownOn(2));
    QTRY_VERIFY(paints.Painted.intersects(row));

    QTest::keyClick(panel->Button(2), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.form->StepEditor()->Duration());
    QTest::keyClick(f.form->StepEditor()->Duration(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), panel->Button(2));
    QTest::keyClick(panel->Button(2), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), list);
    TDialogSeam::QueueAnswer(TAnswer::No);
    QVERIFY(f.Close());
  }

  // The bits the step timer holds for its next tick follow what the user does during a pause:
  // a channel clicked on the current step, another row chosen.
  void TimerBitsFollowEditsDuringAPause() {
    Fixture f;
    f.Add(3);
    QVERIFY(f.C().Execute(f.C().ActStart));
    f.form->Engine().TimerTimer();  // row 1 ran out: row 2 is current
    QVERIFY(f.C().Execute(f.C().ActPause));
    f.form->AMUpdate();
    auto prepared = [&f] { return f.timer->Prepared ? f.timer->Prepared->Row : -2; };
    auto preparedBits = [&f] { return f.timer->Prepared->Data; };
    auto bitsOf = [&f](int row) {
      const TStep& step = *f.Seq().Step(row);
      return std::vector<uint8_t>(step.Data(), step.Data() + step.ByteCount);
    };
    QCOMPARE(prepared(), 1);
    f.form->ChannelPanel()->Button(4)->click();
    QVERIFY(f.Seq().Step(1)->GetChannel(4));
    QCOMPARE(preparedBits(), bitsOf(1));
    QVERIFY(f.C().Execute(f.C().ActOn));
    QCOMPARE(preparedBits(), bitsOf(1));
    f.form->ProgramList()->SelectStep(2);
    QCOMPARE(prepared(), 2);
    QCOMPARE(preparedBits(), bitsOf(2));
    QVERIFY(f.C().Execute(f.C().ActStop));
    TDialogSeam::QueueAnswer(TAnswer::No);
    QVERIFY(f.Close());
  }

  // The stored priority reaches the step timer when the window is made, not only once the
  // options dialog is confirmed.
  void StoredPriorityIsAppliedAtStartUp() {
    Fixture f;
    QCOMPARE(f.timer->Priority, 4);  // the default
    for (const int stored : {0, 6}) {
      QVERIFY(f.Close());
      f.storage.WriteInteger("Options\\Prioritet", stored);
      f.Make();
      QCOMPARE(f.timer->Priority, stored);
    }
    QVERIFY(f.Close());
  }

  // A stored layout that hides buttons leaves a section gap only between two shown buttons.
  void HiddenButtonsLeaveNoStrayGaps_data() {
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("shown");  // the bar's shown items, "|" for a gap
    QTest::newRow("first and last") << QStringList{"BtnNew", "BtnHelp"} << "BtnNew | BtnHelp";
    QTest::newRow("one section") << QStringList{"BtnOpen", "BtnSave"} << "BtnOpen BtnSave";
    QTest::newRow("a middle button") << QStringList{"BtnStep"} << "BtnStep";
    QTest::newRow("last of each") << QStringList{"BtnSave", "BtnStop", "BtnDel"}
                                  << "BtnSave | BtnStop | BtnDel";
    QTest::newRow("every button") << QStringList{}
                                  << "BtnNew BtnOpen BtnSave | BtnRun BtnPause "
                                     "BtnStep BtnStop | BtnAdd BtnDel | BtnUndo BtnRedo | BtnHelp";
  }
  void HiddenButtonsLeaveNoStrayGaps() {
    QFETCH(QStringList, stored);
    QFETCH(QString, shown);
    Fixture f;
    if (!stored.isEmpty()) {
      TToolBarLayout layout;
      layout.Width = 33;
      for (const QString& name : stored) layout.Buttons.push_back({name.toStdString(), 3, 3});
      SaveToolBarLayout(f.storage, layout);
      f.form.reset();
      f.Make();
    }
    QStringList items;
    for (QAction* action : f.form->SpeedBar()->actions()) {
      if (!action->isVisible()) continue;
      items << (action->isSeparator() ? QString("|") : action->objectName().chopped(5));
    }
    QCOMPARE(items.join(' '), shown);
    QVERIFY(f.Close());
  }

  // Docked at the left edge of a window of the design size, with the height the undo and redo
  // buttons add, the bar shows every button.
  void LeftDockedSpeedBarShowsEveryButton() {
    Fixture f;
    f.form->addToolBar(Qt::LeftToolBarArea, f.form->SpeedBar());
    f.form->resize(kDesignWindowWidth, kDesignWindowHeight + 2 * TCommands::kSpeedButtonSize + 2);
    QApplication::processEvents();
    QToolBar* bar = f.form->SpeedBar();
    QCOMPARE(bar->orientation(), Qt::Vertical);
    for (const std::string& name : TCommands::SpeedBarButtonNames()) {
      auto* button = bar->findChild<QToolButton*>(QString::fromStdString(name));
      QVERIFY2(button && button->isVisible(), name.c_str());
      QVERIFY2(bar->rect().contains(button->geometry()), name.c_str());
    }
    // No overflow arrow.
    auto* more = bar->findChild<QToolButton*>("qt_toolbar_ext_button");
    QVERIFY(!more || !more->isVisible());
    QVERIFY(f.Close());
  }

  void SpeedBarLayoutAndBarsPersist() {
    Fixture f;
    f.form->addToolBar(Qt::LeftToolBarArea, f.form->SpeedBar());
    f.form->statusBar()->hide();
    QVERIFY(f.Close());
    QCOMPARE(f.storage.ReadInteger(std::string(kToolBarSection) + "\\Position", 0), int(beLeft));
    QVERIFY(!f.storage.ReadBool(kStatusBarVisibleKey, true));
    QVERIFY(f.storage.ReadBool(kSpeedBarVisibleKey, false));
    f.form.reset();
    f.Make();
    QCOMPARE(f.form->toolBarArea(f.form->SpeedBar()), Qt::LeftToolBarArea);
    QVERIFY(f.form->statusBar()->isHidden());
    QVERIFY(!f.form->SpeedBar()->isHidden());
    QVERIFY(f.Close());
  }

  // ---- File commands ----

  void TitleAndCaptionFollowFileName() {
    Fixture f;
    f.form->Files().SetFileName("/seq/test.sqb");
    QCOMPARE(AppTitle(), QString("test.sqb-Velkon"));
    QCOMPARE(f.form->windowTitle(), QString("Velkon [test.sqb]"));
    QVERIFY(f.C().Execute(f.C().ActNew));
    QCOMPARE(AppTitle(), QString("Velkon"));
    QCOMPARE(f.form->windowTitle(), QString("Velkon"));
    QVERIFY(f.Close());
  }

  // After New the editor, disabled, shows no step: none of the one that is gone. The next step
  // added is shown whole.
  void NewLeavesTheEditorEmpty() {
    Fixture f;
    f.Add(2);
    f.form->ProgramList()->SelectStep(1);
    TStepEditor* editor = f.form->StepEditor();
    editor->Duration()->setValue(37);
    editor->NextList()->setCurrentIndex(static_cast<int>(TNextKind::nkLoop));
    f.form->AMUpdate();
    QCOMPARE(editor->Duration()->text(), QString("37"));
    TDialogSeam::QueueAnswer(TAnswer::No);  // do not save the changes
    QVERIFY(f.C().Execute(f.C().ActNew));
    f.form->AMUpdate();
    QVERIFY(!editor->isEnabled());
    QCOMPARE(editor->Duration()->text(), QString());
    QCOMPARE(editor->NextList()->currentIndex(), -1);
    QVERIFY(editor->TimeFromStart()->text().isEmpty());
    f.Add(1);
    QVERIFY(editor->isEnabled());
    QCOMPARE(editor->Duration()->text(), QString::number(f.Seq().Step(0)->Duration));
    QCOMPARE(editor->NextList()->currentIndex(), static_cast<int>(f.Seq().Step(0)->NextKind));
    QVERIFY(!editor->TimeFromStart()->text().isEmpty());
    TDialogSeam::QueueAnswer(TAnswer::No);
    QVERIFY(f.Close());
  }

  void OpenTypeTest_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("asks");
    QTest::newRow("upper-case sqb") << "test.SQB" << false;
    QTest::newRow("txt") << "notes.txt" << true;
    QTest::newRow("no extension") << "plan" << false;
    QTest::newRow("ends in a dot") << "name." << false;
    QTest::newRow(".s") << "a.s" << false;
    QTest::newRow(".sq") << "a.sq" << false;
    QTest::newRow(".sqbx") << "a.sqbx" << true;
  }
  // Every name is read in the binary layout once accepted; an unknown type asks first.
  void OpenTypeTest() {
    QFETCH(QString, name);
    QFETCH(bool, asks);
    Fixture f;
    f.Add(2);
    const QString path = QString::fromStdString(f.dir.File(name.toStdString()));
    SaveBinary(NativeName(path), f.Seq(), 12);
    QVERIFY(!f.Seq().Modified);
    QVERIFY(f.C().Execute(f.C().ActNew));
    QCOMPARE(f.Seq().RowCount(), 0);
    TDialogSeam::QueueFileName(path);
    if (asks) TDialogSeam::QueueAnswer(TAnswer::Yes);
    QVERIFY(f.C().Execute(f.C().ActOpen));
    QCOMPARE(TDialogSeam::Shown().size(), size_t(asks ? 1 : 0));
    if (asks)
      QCOMPARE(TDialogSeam::Shown()[0].Text,
               QString("Файл имеет незнакомый тип.\r\nОткрыть как двоичную последовательность?"));
    QCOMPARE(f.Seq().RowCount(), 2);
    QCOMPARE(f.Seq().Selected(), 0);
    QCOMPARE(f.form->Files().FileName(), path);
    QVERIFY(f.Close());
  }

  // An interrupted in-place save left the file's previous content beside it: Open offers it back
  // (the window then holds it, modified, under the file's own name), Save says it goes.
  void AKeptCopyIsOfferedAtOpenAndGoesWithTheNextSave() {
    Fixture f;
    f.Add(3);
    const QString path = QString::fromStdString(f.dir.File("plan.sqb"));
    const std::string kept = f.dir.File(std::string(kKeptCopyPrefix) + "plan.sqb");
    SaveBinary(kept, f.Seq(), 12);  // the content before the broken save: three steps
    { std::ofstream(NativeName(path), std::ios::binary) << "half"; }
    QVERIFY(f.C().Execute(f.C().ActNew));

    TDialogSeam::QueueFileName(path);
    TDialogSeam::QueueAnswer(TAnswer::Yes);
    QVERIFY(f.C().Execute(f.C().ActOpen));
    QCOMPARE(TDialogSeam::Shown().size(), size_t(1));
    QCOMPARE(TDialogSeam::Shown()[0].Text,
             QString("Сохранение файла \"%1\" было прервано, и файл может быть испорчен. Его "
                     "прежнее содержимое сохранилось в \"%2\".\r\nОткрыть прежнее содержимое?")
                 .arg(path, QString::fromStdString(kept)));
    QCOMPARE(f.Seq().RowCount(), 3);
    QCOMPARE(f.form->Files().FileName(), path);
    QVERIFY(f.Seq().Modified);

    TDialogSeam::QueueAnswer(TAnswer::No);  // keep the copy: nothing is saved
    QVERIFY(f.C().Execute(f.C().ActSave));
    QCOMPARE(ReadAll(NativeName(path)), std::string("half"));
    QVERIFY(std::filesystem::exists(kept));
    TDialogSeam::QueueAnswer(TAnswer::Yes);
    QVERIFY(f.C().Execute(f.C().ActSave));
    QCOMPARE(ReadAll(NativeName(path)), EncodeSequence(f.Seq().Rows(), 12));
    QVERIFY(!f.Seq().Modified);
    QVERIFY(!std::filesystem::exists(kept));
    QVERIFY(f.Close());
  }

  void OpenUnknownTypeAnsweredNo() {
    Fixture f;
    f.Add(1);
    f.form->Files().SetFileName("/seq/old.sqb");
    const std::string notes = f.dir.File("notes.txt");
    { std::ofstream(notes) << "hello"; }
    TDialogSeam::QueueAnswer(TAnswer::No);  // do not save the changes
    TDialogSeam::QueueFileName(QString::fromStdString(notes));
    TDialogSeam::QueueAnswer(TAnswer::No);  // not as a binary sequence
    QVERIFY(f.C().Execute(f.C().ActOpen));
    QCOMPARE(f.Seq().RowCount(), 1);
    QVERIFY(f.Seq().Modified);
    QCOMPARE(f.form->Files().FileName(), QString("/seq/old.sqb"));
    QCOMPARE(f.form->windowTitle(), QString("Velkon [old.sqb]"));
    TDialogSeam::QueueAnswer(TAnswer::No);
    QVERIFY(f.Close());
  }

  void OpenDamagedFileKeepsEverything() {
    Fixture f;
    f.Add(2);
    f.form->Files().SetFileName("/seq/old.sqb");
    const std::string bad = f.dir.File("bad.sqb");
    { std::ofstream(bad, std::ios::binary) << std::string("\x0c\0\0\0\x05\0\0\0", 8); }
    TDialogSeam::QueueAnswer(TAnswer::No);
    TDialogSeam::QueueFileName(QString::fromStdString(bad));
    QVERIFY(f.C().Execute(f.C().ActOpen));
    QCOMPARE(f.Seq().RowCount(), 2);
    QCOMPARE(f.form->Files().FileName(), QString("/seq/old.sqb"));
    QCOMPARE(TDialogSeam::Shown().back().Text, QString::fromStdString(DamagedFileMessage(bad)));
    QVERIFY(TDialogSeam::Shown().back().IsError);
    TDialogSeam::QueueAnswer(TAnswer::No);
    QVERIFY(f.Close());
  }

  void CommandLineFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("content");  // "twelve", "eight" channels, or "" for no file
    QTest::addColumn<int>("answer");       // to the unknown-type question; -1: none asked
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("message");  // the error shown, with the full path as %1
    QTest::newRow("relative sqb") << "seq.sqb"
                                  << "twelve" << -1 << 2 << "";
    QTest::newRow("unknown type, yes") << "seq.txt"
                                       << "twelve" << int(TAnswer::Yes) << 2 << "";
    QTest::newRow("unknown type, no") << "seq.txt"
                                      << "twelve" << int(TAnswer::No) << 0 << "";
    QTest::newRow("other channel count")
        << "eight.sqb"
        << "eight" << -1 << 0
        << "В файле \"%1\"\r\nсохранена последовательность с недопустимым количеством "
           "каналов!\r\nЗагрузка невозможна.";
    QTest::newRow("missing") << "none.sqb"
                             << "" << -1 << 0 << "Cannot open file \"%1\".";
  }
  // "velkon FILE": the name is taken from the folder the program was started in and goes through
  // Open's own checks and messages.
  void CommandLineFile() {
    QFETCH(QString, name);
    QFETCH(QString, content);
    QFETCH(int, answer);
    QFETCH(int, rows);
    QFETCH(QString, message);
    Fixture f;
    const QString path = QString::fromStdString(f.dir.File(name.toStdString()));
    if (content == "twelve") {
      f.Add(2);
      SaveBinary(NativeName(path), f.Seq(), 12);
      QVERIFY(f.C().Execute(f.C().ActNew));
    } else if (content == "eight") {
      f.dir.Write(name.toStdString(), std::string("\x08\0\0\0\0\0\0\0", 8));
    }
    if (answer >= 0) TDialogSeam::QueueAnswer(TAnswer(answer));
    const QString startedIn = QDir::currentPath();
    QVERIFY(QDir::setCurrent(QString::fromStdString(f.dir.Path().string())));
    f.form->OpenCommandLineFile(name);
    QDir::setCurrent(startedIn);

    QCOMPARE(f.Seq().RowCount(), rows);
    QCOMPARE(f.form->Files().FileName(), rows > 0 ? path : QString());
    QCOMPARE(f.form->windowTitle(), rows > 0 ? "Velkon [" + name + "]" : QString("Velkon"));
    QCOMPARE(TDialogSeam::FileDialogsShown().size(), size_t(0));
    const auto& shown = TDialogSeam::Shown();
    QCOMPARE(shown.size(), size_t((answer >= 0 ? 1 : 0) + (message.isEmpty() ? 0 : 1)));
    if (answer >= 0)
      QCOMPARE(shown.front().Text,
               QString("Файл имеет незнакомый тип.\r\nОткрыть как двоичную последовательность?"));
    if (!message.isEmpty()) {
      QVERIFY(shown.back().IsError);
      QVERIFY2(shown.back().Text.startsWith(message.arg(path)), qPrintable(shown.back().Text));
    }
    QVERIFY(f.Close());
  }

  // ".sqt" is written in the text layout (Save As through any filter entry, then Save) and
  // opens again; a ".sqt" that an earlier version wrote in the binary layout opens too, and is
  // text from its next save on.
  void SqtIsTheTextLayout() {
    Fixture f;
    f.Add(2);
    f.Seq().Step(1)->SetNextKind(TNextKind::nkGoto);
    f.Seq().Step(1)->NextStep = 1;
    const std::string sqt = f.dir.File("plan.SQT");
    TDialogSeam::QueueFileName(QString::fromStdString(sqt), 2);
    QVERIFY(f.C().Execute(f.C().ActSaveAs));
    QVERIFY(TDialogSeam::Shown().empty());
    QCOMPARE(ReadAll(sqt), EncodeSequenceText(f.Seq().Rows(), 12));
    QVERIFY(!f.Seq().Modified);
    QCOMPARE(f.form->Files().FileName(), QString::fromStdString(sqt));
    f.Add(1);
    QVERIFY(f.C().Execute(f.C().ActSave));
    QCOMPARE(ReadAll(sqt), EncodeSequenceText(f.Seq().Rows(), 12));
    const std::string binary = EncodeSequence(f.Seq().Rows(), 12);

    QVERIFY(f.C().Execute(f.C().ActNew));
    TDialogSeam::QueueFileName(QString::fromStdString(sqt));
    QVERIFY(f.C().Execute(f.C().ActOpen));
    QCOMPARE(EncodeSequence(f.Seq().Rows(), 12), binary);
    QCOMPARE(f.Seq().Selected(), 0);

    const std::string old = f.dir.File("old.sqt");
    f.dir.Write("old.sqt", binary);
    TDialogSeam::QueueFileName(QString::fromStdString(old));
    QVERIFY(f.C().Execute(f.C().ActOpen));
    QCOMPARE(EncodeSequence(f.Seq().Rows(), 12), binary);
    f.Seq().Modified = true;
    QVERIFY(f.C().Execute(f.C().ActSave));
    QCOMPARE(ReadAll(old), EncodeSequenceText(f.Seq().Rows(), 12));
    QVERIFY(TDialogSeam::Shown().empty());
    QVERIFY(f.Close());
  }

  void OpenTextWithAWrongLineKeepsEverything() {
    Fixture f;
    f.Add(2);
    f.form->Files().SetFileName("/seq/old.sqb");
    const std::string bad = f.dir.File("bad.sqt");
    f.dir.Write("bad.sqt", "velkon-sequence-text 1\nchannels 12\n10 Next 0 1 1\n");
    TDialogSeam::QueueAnswer(TAnswer::No);
    TDialogSeam::QueueFileName(QString::fromStdString(bad));
    QVERIFY(f.C().Execute(f.C().ActOpen));
    QCOMPARE(f.Seq().RowCount(), 2);
    QVERIFY(f.Seq().Modified);
    QCOMPARE(f.form->Files().FileName(), QString("/seq/old.sqb"));
    QVERIFY(TDialogSeam::Shown().back().IsError);
    QCOMPARE(
        TDialogSeam::Shown().back().Text,
        QString::fromStdString(TextLineMessage(bad, 3, "состояний каналов 1, а должно быть 12")));
    TDialogSeam::QueueAnswer(TAnswer::No);
    QVERIFY(f.Close());
  }

  // ---- Append a file ----

  void AppendShiftsTargetsAndSetsModified_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("binary") << "more.sqb";
    QTest::newRow("text") << "more.sqt";
  }
  // Two rows of a saved file, then three from another file: their targets move on by two,
  // 0 and -1 (the following row, stop) stay; the first appended row is selected; the changes
  // are unsaved (Save becomes available) and the file name stays.
  void AppendShiftsTargetsAndSetsModified() {
    QFETCH(QString, name);
    Fixture f;
    f.Add(2);
    f.Seq().Step(1)->NextStep = 1;
    const QString own = QString::fromStdString(f.dir.File("own.sqb"));
    f.form->Files().SetFileName(own);
    SaveBinary(NativeName(own), f.Seq(), 12);

    TMyOption options;
    options.ChanelsCount = 12;
    TSequence other(DefaultStepRuleOf(options));
    for (const auto& [kind, target, loops] :
         {std::tuple{TNextKind::nkGoto, 3, 1}, std::tuple{TNextKind::nkLoop, 1, 4},
          std::tuple{TNextKind::nkGoto, 0, 1}, std::tuple{TNextKind::nkStop, -1, 1}}) {
      other.AddStep();
      other.CurrentStep()->SetNextKind(kind);
      other.CurrentStep()->NextStep = target;
      other.CurrentStep()->SetLoops(loops);
      other.CurrentStep()->SetChannel(other.RowCount(), true);
    }
    const std::string path = f.dir.File(name.toStdString());
    if (name.endsWith(".sqt"))
      SaveText(path, other, 12);
    else
      SaveBinary(path, other, 12);
    f.form->AMUpdate();
    QVERIFY(!f.C().ActSave->isEnabled());

    TDialogSeam::QueueFileName(QString::fromStdString(path));
    QVERIFY(f.C().Execute(f.C().ActAppend));
    QCOMPARE(TDialogSeam::FileDialogsShown().back().Title, QString("Догрузить файл"));
    QVERIFY(TDialogSeam::Shown().empty());
    QCOMPARE(f.Seq().RowCount(), 6);
    QCOMPARE(f.Seq().Step(1)->NextStep, 1);  // the rows that were there keep theirs
    const int32_t targets[] = {5, 3, 0, -1};
    for (int i = 0; i < 4; ++i) {
      QCOMPARE(f.Seq().Step(2 + i)->NextStep, targets[i]);
      QVERIFY(f.Seq().Step(2 + i)->GetChannel(i + 1));
    }
    QCOMPARE(f.Seq().Step(3)->Describe(), std::string("Loop(3,4)"));
    QCOMPARE(f.NumberText(5), QString("6"));
    QCOMPARE(f.Seq().Selected(), 2);
    QCOMPARE(f.form->StepEditor()->Header()->text(), QString("Параметры шага №3"));
    QVERIFY(f.Seq().Modified);
    QCOMPARE(f.form->Files().FileName(), own);
    f.form->AMUpdate();
    QVERIFY(f.C().ActSave->isEnabled());
    TDialogSeam::QueueAnswer(TAnswer::No);
    QVERIFY(f.Close());
  }

  void AppendThatCannotBeDoneChangesNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("content");  // "eight" channels, "damaged", "twelve"; "" cancel
    QTest::addColumn<int>("answer");       // to the unknown-type question; -1: none asked
    QTest::addColumn<QString>("message");  // the error shown, with the full path as %1
    QTest::newRow("dialog cancelled") << ""
                                      << "" << -1 << "";
    QTest::newRow("unknown type, no") << "more.txt"
                                      << "twelve" << int(TAnswer::No) << "";
    QTest::newRow("other channel count")
        << "eight.sqt"
        << "eight" << -1
        << "В файле \"%1\"\r\nсохранена последовательность с недопустимым количеством "
           "каналов!\r\nЗагрузка невозможна.";
    QTest::newRow("damaged") << "cut.sqb"
                             << "damaged" << -1
                             << "В файле \"%1\"\r\nпоследовательность повреждена или записана "
                                "не полностью!\r\nЗагрузка невозможна.";
  }
  void AppendThatCannotBeDoneChangesNothing() {
    QFETCH(QString, name);
    QFETCH(QString, content);
    QFETCH(int, answer);
    QFETCH(QString, message);
    Fixture f;
    f.Add(2);
    f.Seq().SelectStep(0);
    f.Seq().Modified = false;
    const std::string before = EncodeSequence(f.Seq().Rows(), 12);
    const QString path = QString::fromStdString(f.dir.File(name.toStdString()));
    if (content == "eight")
      f.dir.Write(name.toStdString(), "velkon-sequence-text 1\nchannels 8\n1 Next 0 1 10000000\n");
    else if (content == "damaged")
      f.dir.Write(name.toStdString(), std::string("\x0c\0\0\0\x05\0\0\0", 8));
    else if (content == "twelve")
      f.dir.Write(name.toStdString(), before);
    if (name.isEmpty())
      TDialogSeam::QueueFileCancel();
    else
      TDialogSeam::QueueFileName(path);
    if (answer >= 0) TDialogSeam::QueueAnswer(TAnswer(answer));
    QVERIFY(f.C().Execute(f.C().ActAppend));
    QCOMPARE(EncodeSequence(f.Seq().Rows(), 12), before);
    QCOMPARE(f.Seq().Selected(), 0);
    QVERIFY(!f.Seq().Modified);
    const auto& shown = TDialogSeam::Shown();
    QCOMPARE(shown.size(), size_t((answer >= 0 ? 1 : 0) + (message.isEmpty() ? 0 : 1)));
    if (!message.isEmpty()) {
      QVERIFY(shown.back().IsError);
      QCOMPARE(shown.back().Text, message.arg(path));
    }
    QVERIFY(f.Close());
  }

  // ---- Run to a step ----

  // The step number is asked for (the last row offered); the run pauses when the step timer
  // selects that row, and a second "Выполнить до..." from the pause goes on to the next one.
  void RunToPausesAtTheChosenRow() {
    Fixture f;
    const std::string recordFile = f.dir.File("record.txt");
    const TScopedEnv record("VELKON_RECORD_FILE", recordFile.c_str());
    f.Add(4);
    for (int row = 0; row < 4; ++row) f.Seq().Step(row)->SetChannel(row, true);

    TDialogSeam::QueueNumberCancel();
    QVERIFY(f.C().Execute(f.C().RunTo));
    QVERIFY(!f.form->Engine().Running());
    const auto& asked = TDialogSeam::NumberDialogsShown();
    QCOMPARE(asked.size(), size_t(1));
    QCOMPARE(asked[0].Caption, QString("Выполнить до..."));
    QCOMPARE(asked[0].Label, QString("Выполнить программу до шага (1–4):"));
    QCOMPARE(asked[0].Min, 1);
    QCOMPARE(asked[0].Max, 4);
    QCOMPARE(asked[0].Value, 4);

    TDialogSeam::QueueNumber(3);
    QVERIFY(f.C().Execute(f.C().RunTo));
    QVERIFY(f.timer->Enabled);
    f.form->Engine().TimerTimer();
    QVERIFY(!f.form->Engine().Paused());
    f.form->Engine().TimerTimer();  // row 2 ran out: row 3 is selected and the run pauses
    QVERIFY(f.form->Engine().Paused());
    QVERIFY(!f.timer->Enabled);
    QCOMPARE(f.Seq().Selected(), 2);
    QCOMPARE(f.timer->Prepared->Row, 2);
    f.form->AMUpdate();
    QCOMPARE(f.form->StatusPanel(1)->text(), QString("Пауза"));
    QVERIFY(f.form->StepEditor()->isEnabled());
    QCOMPARE(f.form->StepEditor()->Header()->text(), QString("Параметры шага №3"));
    // Start sent row 1, the ticks rows 1 and 2; row 3 is not sent.
    auto sentLines = [&] {
      const std::string lines = ReadAll(recordFile);
      return std::count(lines.begin(), lines.end(), '\n');
    };
    QCOMPARE(sentLines(), 3);

    TDialogSeam::QueueNumber(4);
    QVERIFY(f.C().Execute(f.C().RunTo));
    QVERIFY(f.timer->Enabled);
    QVERIFY(!f.form->Engine().Paused());
    f.form->Engine().TimerTimer();
    QVERIFY(f.form->Engine().Paused());
    QCOMPARE(f.Seq().Selected(), 3);
    QCOMPARE(sentLines(), 4);
    QVERIFY(f.C().Execute(f.C().ActStop));
    TDialogSeam::QueueAnswer(TAnswer::No);
    QVERIFY(f.Close());
  }

  void SaveAsUnknownTypeAndResave() {
    Fixture f;
    f.Add(1);
    const std::string dat = f.dir.File("plan.dat");
    TDialogSeam::QueueFileName(QString::fromStdString(dat));
    TDialogSeam::QueueAnswer(TAnswer::Yes);
    QVERIFY(f.C().Execute(f.C().ActSaveAs));
    QCOMPARE(TDialogSeam::Shown().back().Text,
             QString("Задано имя файла недопустимого типа.\r\nСохранить как двоичную "
                     "последовательность?"));
    QCOMPARE(ReadAll(dat).size(), size_t(8 + 25));
    f.C().Execute(f.C().ActAdd);
    QVERIFY(f.C().Execute(f.C().ActSave));  // no question, same file
    QCOMPARE(ReadAll(dat).size(), size_t(8 + 2 * 25));
    QVERIFY(f.Close());
  }

  void SaveWithoutNameActsAsSaveAs() {
    Fixture f;
    f.Add(1);
    QVERIFY(f.C().Execute(f.C().ActSaveAs));  // the dialog is cancelled: nothing queued
    QCOMPARE(TDialogSeam::FileDialogsShown().size(), size_t(1));
    QVERIFY(f.form->Files().Save() == false);
    QCOMPARE(TDialogSeam::FileDialogsShown().size(), size_t(2));
    QCOMPARE(TDialogSeam::FileDialogsShown().back().Title, QString("Сохранить последовательность"));
    const std::string path = f.dir.File("x");
    TDialogSeam::QueueFileName(QString::fromStdString(path), 0);
    QVERIFY(f.form->Files().Save());
    QCOMPARE(f.form->Files().FileName(), QString::fromStdString(path) + ".sqb");
    QVERIFY(!f.Seq().Modified);
    QVERIFY(f.Close());
  }

  void NewWithEachAnswer_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("nameSet");
    QTest::addColumn<bool>("saveDialogCancelled");
    QTest::addColumn<int>("rowsAfter");
    QTest::addColumn<bool>("fileWritten");
    QTest::newRow("Cancel") << int(TAnswer::Cancel) << true << false << 2 << false;
    QTest::newRow("No") << int(TAnswer::No) << true << false << 0 << false;
    QTest::newRow("Yes, named") << int(TAnswer::Yes) << true << false << 0 << true;
    QTest::newRow("Yes, Save As cancelled") << int(TAnswer::Yes) << false << true << 2 << false;
  }
  void NewWithEachAnswer() {
    QFETCH(int, answer);
    QFETCH(bool, nameSet);
    QFETCH(bool, saveDialogCancelled);
    QFETCH(int, rowsAfter);
    QFETCH(bool, fileWritten);
    Fixture f;
    f.Add(2);
    const std::string path = f.dir.File("n.sqb");
    if (nameSet) f.form->Files().SetFileName(QString::fromStdString(path));
    TDialogSeam::QueueAnswer(TAnswer(answer));
    if (saveDialogCancelled) TDialogSeam::QueueFileCancel();
    QVERIFY(f.C().Execute(f.C().ActNew));
    QCOMPARE(f.Seq().RowCount(), rowsAfter);
    QCOMPARE(std::filesystem::exists(path), fileWritten);
    if (rowsAfter == 0) {
      QVERIFY(!f.Seq().Modified);
      QCOMPARE(f.form->Files().FileName(), QString());
      QVERIFY(f.Seq().CurrentStep() == nullptr);
    } else {
      QVERIFY(f.Seq().Modified);
    }
    if (f.Seq().Modified) TDialogSeam::QueueAnswer(TAnswer::No);
    QVERIFY(f.Close());
  }

  void CloseWithEachAnswer_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("saveName");  // "" : no file name, Save As cancelled
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("fileWritten");
    QTest::newRow("Cancel") << int(TAnswer::Cancel) << "c.sqb" << false << false;
    QTest::newRow("No") << int(TAnswer::No) << "c.sqb" << true << false;
    QTest::newRow("Yes, named") << int(TAnswer::Yes) << "c.sqb" << true << true;
    QTest::newRow("Yes, named .sqt") << int(TAnswer::Yes) << "c.sqt" << true << true;
    QTest::newRow("Yes, Save As cancelled") << int(TAnswer::Yes) << "" << false << false;
  }
  void CloseWithEachAnswer() {
    QFETCH(int, answer);
    QFETCH(QString, saveName);
    QFETCH(bool, closes);
    QFETCH(bool, fileWritten);
    Fixture f;
    f.Add(1);
    std::string path;
    if (!saveName.isEmpty()) {
      path = f.dir.File(saveName.toStdString());
      f.form->Files().SetFileName(QString::fromStdString(path));
    } else {
      TDialogSeam::QueueFileCancel();
    }
    TDialogSeam::QueueAnswer(TAnswer(answer));
    QSignalSpy closed(f.form.get(), &TMainForm::Closed);
    QCOMPARE(f.Close(), closes);
    QCOMPARE(closed.count(), closes ? 1 : 0);
    QCOMPARE(!path.empty() && std::filesystem::exists(path), fileWritten);
    QCOMPARE(TDialogSeam::Shown()[0].Text,
             QString("Текущая последовательность не сохранена в файле.\r\nЖелаете ее прежде "
                     "сохранить?"));
    if (!closes) {
      QVERIFY(f.form->isVisible());
      TDialogSeam::QueueAnswer(TAnswer::No);
      QVERIFY(f.Close());
    }
  }

  // Confirming the options with the same channel count only switches the pop-up hints: the
  // names the buttons carry (by key after the names dialog) stay.
  void OptionsKeepTheButtonsNames() {
    Fixture f;
    f.form->SetChannelHints({"Насос", "Свет"});
    f.options.ShowNamesHint = true;
    f.form->ApplyOptions(f.options.ChanelsCount);
    QCOMPARE(f.form->ChannelPanel()->ChannelHint(0), QString("Насос"));
    QCOMPARE(f.form->ChannelPanel()->Button(1)->toolTip(), QString("Свет"));
    f.options.ShowNamesHint = false;
    f.form->ApplyOptions(f.options.ChanelsCount);
    QCOMPARE(f.form->ChannelPanel()->ChannelHint(0), QString("Насос"));
    QCOMPARE(f.form->ChannelPanel()->Button(1)->toolTip(), QString());
    QVERIFY(f.Close());
  }

  // A changed channel count replaces the sequence, the all-off step and the buttons.
  void OptionsChangingChannelCount() {
    Fixture f;
    f.Add(2);
    f.Seq().Modified = false;
    f.form->Files().SetFileName("/seq/a.sqb");
    f.options.ChanelsCount = 8;
    f.options.MinimizeToTray = false;
    f.form->ApplyOptions(12);
    QCOMPARE(f.Seq().RowCount(), 0);
    QCOMPARE(f.form->Files().FileName(), QString());
    QCOMPARE(f.form->OffStep().ChannelCount, 8);
    QCOMPARE(f.form->ChannelPanel()->ButtonCount(), 8);
    QVERIFY(!f.form->Tray().Active());
    // The engine sends the new all-off step.
    f.options.AutoOffBefore = true;
    f.Add(1);
    QVERIFY(f.C().Execute(f.C().ActStart));
    QVERIFY(f.C().Execute(f.C().ActStop));
    TDialogSeam::QueueAnswer(TAnswer::No);
    QVERIFY(f.Close());
  }

  // A write that fails at closing is shown, then the user decides: Yes closes without it, No
  // keeps the window open so the cause can be mended and the window closed again.
  void FailedWriteAtClosingAsksWhetherToCloseWithoutIt_data() {
    QTest::addColumn<bool>("namesFail");  // false: the settings fail
    QTest::addColumn<bool>("closeAnyway");
    QTest::newRow("settings, Yes") << false << true;
    QTest::newRow("settings, No") << false << false;
    QTest::newRow("names, Yes") << true << true;
    QTest::newRow("names, No") << true << false;
  }
  void FailedWriteAtClosingAsksWhetherToCloseWithoutIt() {
    QFETCH(bool, namesFail);
    QFETCH(bool, closeAnyway);
    TempDir scratch;
    const std::string settingsFile = scratch.File(namesFail ? "1.ini" : "missing/1.ini");
    const std::string namesFile = scratch.File("chnames12.txt");
    if (namesFail) std::filesystem::create_directory(namesFile);  // a folder in the file's place
    Fixture f(settingsFile);
    f.services->Write = [&] { WriteFileAtomically(namesFile, "1=Свет\r\n"); };
    QSignalSpy closed(f.form.get(), &TMainForm::Closed);

    TDialogSeam::QueueAnswer(closeAnyway ? TAnswer::Yes : TAnswer::No);
    QCOMPARE(f.Close(), closeAnyway);
    QCOMPARE(closed.count(), closeAnyway ? 1 : 0);
    const std::string failed = namesFail ? namesFile : settingsFile;
    const int reason = namesFail ? EISDIR : ENOENT;
    const auto& shown = TDialogSeam::Shown();
    QCOMPARE(shown.size(), size_t{2});
    QVERIFY(shown[0].IsError);
    QCOMPARE(shown[0].Text.toStdString(),
             "Cannot create file \"" + failed + "\". " + SystemErrorText(reason) + ".");
    QVERIFY(!shown[1].IsError);
    QCOMPARE(shown[1].Caption, QString("Предупреждение"));
    QCOMPARE(shown[1].Text,
             QString::fromUtf8(namesFail ? kCloseWithoutNamesText : kCloseWithoutSettingsText));

    if (closeAnyway) {
      // Failed settings do not cost the names: they are still written.
      if (!namesFail) QCOMPARE(ReadAll(namesFile), std::string("1=Свет\r\n"));
      return;
    }
    QVERIFY(f.form->isVisible());
    // The cause mended, the next close writes both and asks nothing.
    if (namesFail)
      std::filesystem::remove(namesFile);
    else
      std::filesystem::create_directory(scratch / "missing");
    TDialogSeam::Reset();
    QVERIFY(f.Close());
    QCOMPARE(closed.count(), 1);
    QVERIFY(TDialogSeam::Shown().empty());
    QCOMPARE(ReadAll(namesFile), std::string("1=Свет\r\n"));
    QVERIFY(std::filesystem::exists(settingsFile));
  }

  // Qt reads the patterns from the filter text it shows; the all-files entry must show every
  // file, a sequence saved without an extension included.
  void AllFilesEntryOfTheOpenDialogListsNamesWithoutADot() {
    Fixture f;
    TempDir files;
    for (const char* name : {"plan", "a.sqb", "b.sqt", "notes.txt"}) files.Write(name, "x");
    const QStringList filters = f.form->Files().OpenDialog().Filters();
    QCOMPARE(filters.size(), 3);
    QFileDialog dialog(nullptr, QString(), QString::fromStdString(files.Path().string()));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters(filters);
    dialog.show();
    auto* view = dialog.findChild<QListView*>("listView");
    QVERIFY(view);
    auto listed = [view] {
      QStringList names;
      const QModelIndex root = view->rootIndex();
      for (int row = 0; row < view->model()->rowCount(root); ++row)
        names << view->model()->index(row, 0, root).data().toString();
      names.sort();
      return names;
    };
    dialog.selectNameFilter(filters[2]);
    QTRY_COMPARE(listed(), (QStringList{"a.sqb", "b.sqt", "notes.txt", "plan"}));
    dialog.selectNameFilter(filters[0]);
    QTRY_COMPARE(listed(), QStringList{"a.sqb"});
    QVERIFY(f.Close());
  }

  // While the program is hidden in the tray the status bar and the tray hint keep their texts.
  void StatusFrozenWhileHidden() {
    Fixture f;
    f.Add(1);
    f.form->Tray().HideWindow();
    const QString hint = f.form->TrayIcon()->toolTip();
    QVERIFY(f.C().Execute(f.C().ActStart));
    f.form->AMUpdate();
    QCOMPARE(f.form->StatusPanel(1)->text(), QString("Остановлено"));
    QCOMPARE(f.form->TrayIcon()->toolTip(), hint);
    f.form->Tray().RestoreWindow();
    f.form->AMUpdate();
    QCOMPARE(f.form->StatusPanel(1)->text(), QString("Выполнение"));
    QCOMPARE(f.form->TrayIcon()->toolTip(), QString("Velkon:\r\nВыполнение"));
    QVERIFY(f.C().Execute(f.C().ActStop));
    TDialogSeam::QueueAnswer(TAnswer::No);
    QVERIFY(f.Close());
  }

  // The hint of the control under the pointer reaches the status bar's last panel as its long
  // part (the text after a "|"), and leaving the control clears it.
  void HintsReachTheLastStatusPanel() {
    Fixture f;
    f.form->SetChannelHints({"Свет|Свет в зале", "Насос"});
    struct Case {
      QWidget* Widget;
      const char* Shown;
    };
    const Case cases[] = {
        {f.form->StepEditor()->Duration(), "Длительность выбранного шага в десятых долях секунды"},
        {f.form->StepEditor()->Loops(), "Количество повторов по выбранный шаг включительно"},
        {f.form->SpeedBar()->findChild<QToolButton*>("BtnRun"),
         "Начать/продолжить выполнение программы"},
        {f.form->ChannelPanel()->Button(0), "Свет в зале"},
        {f.form->ChannelPanel()->Button(1), "Насос"},
    };
    for (const Case& c : cases) {
      QVERIFY(c.Widget);
      QEvent enter(QEvent::Enter);
      QApplication::sendEvent(c.Widget, &enter);
      QCOMPARE(f.form->StatusPanel(3)->text(), QString::fromUtf8(c.Shown));
      QEvent leave(QEvent::Leave);
      QApplication::sendEvent(c.Widget, &leave);
      QCOMPARE(f.form->StatusPanel(3)->text(), QString());
    }
    QVERIFY(f.Close());
  }

  // A hint longer than the last panel, in the smallest window: cut with "…" where it no longer
  // fits, whole in the panel's tooltip, and the window no wider for it.
  void LongHintIsCutAndWholeInTheTooltip() {
    Fixture f;
    f.form->resize(kMinWindowWidth, kMinWindowHeight);
    const QString longPart =
        "Вентилятор вытяжки на крыше северного корпуса, включать только вместе с заслонкой "
        "приточной камеры и никогда во время грозы";
    f.form->SetChannelHints({"Вентилятор|" + longPart, "Насос"});
    QApplication::processEvents();
    THintPanel* panel = f.form->RunView().HintPanel();
    QCOMPARE(static_cast<QLabel*>(panel), f.form->StatusPanel(3));
    struct Case {
      int Channel;
      QString Hint;
      bool Cut;
    };
    for (const Case& c : {Case{0, longPart, true}, Case{1, "Насос", false}}) {
      QEvent enter(QEvent::Enter);
      QApplication::sendEvent(f.form->ChannelPanel()->Button(c.Channel), &enter);
      QCOMPARE(panel->text(), c.Hint);
      QCOMPARE(panel->ShownText() != c.Hint, c.Cut);
      QVERIFY(panel->fontMetrics().horizontalAdvance(panel->ShownText()) <=
              panel->contentsRect().width());
      QCOMPARE(panel->toolTip(), c.Cut ? c.Hint : QString());
      if (c.Cut) QVERIFY(panel->ShownText().endsWith(QChar(0x2026)));
      QApplication::processEvents();
      QCOMPARE(f.form->width(), kMinWindowWidth);
      QVERIFY(panel->geometry().right() < f.form->statusBar()->width());
    }
    QVERIFY(f.Close());
  }

  // A module claiming two thousand million channels (named in the settings) used to have the
  // window build as many buttons at start-up. It is refused: the window starts with no channels,
  // and the options dialog tells why under the module's description.
  void ModuleWithTooManyChannelsStartsWithNoChannels() {
    const TScopedEnv hugeCount("VELKON_RECORD_CHANNELS", "2147483647");
    Fixture f;
    QCOMPARE(f.options.ChanelsCount, 0);
    QCOMPARE(f.form->ChannelPanel()->ButtonCount(), 0);
    QCOMPARE(f.form->OffStep().ChannelCount, 0);
    QVERIFY(!f.modules->IsBound());

    TOptionForm options(f.options, *f.modules, f.form.get());
    options.show();
    QVERIFY(QTest::qWaitForWindowExposed(&options));
    auto* list = options.findChild<QListWidget*>("ListDLL");
    const auto rows = list->findItems("Recording.so", Qt::MatchExactly);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(options.MarkedRow(), list->row(rows.front()));
    list->setCurrentItem(rows.front());  // the user highlights it
    QCOMPARE(
        options.findChild<QPlainTextEdit*>("Info")->toPlainText(),
        QStringLiteral("Recording test module: writes every output to $VELKON_RECORD_FILE.\n") +
            QString::fromUtf8(kTooManyChannelsNote).arg(2147483647).arg(1024));
    options.close();
    QVERIFY(f.Close());
  }


  // ---- Editing ----

  // Every kind of edit is taken back by one Ctrl+Z and made again by Ctrl+Y or Ctrl+Shift+Z;
  // Modified follows: back at the saved rows it is clear.
  void EveryEditIsUndoneAndRedone_data() {
    QTest::addColumn<QString>("edit");
    for (const char* edit :
         {"channel button", "lamp", "all on", "all off", "invert", "duration typed", "kind",
          "target", "loops", "insert before", "insert after", "add", "remove", "cut", "paste",
          "duplicate", "move up", "move down", "append"})
      QTest::newRow(edit) << edit;
  }
  void EveryEditIsUndoneAndRedone() {
    QFETCH(QString, edit);
    Fixture f;
    f.Add(4);
    for (int row = 0; row < 4; ++row) f.Seq().Step(row)->Duration = 10 + row;
    f.Seq().Step(3)->SetNextKind(TNextKind::nkLoop);
    f.Seq().Step(3)->NextStep = 1;
    f.Seq().Step(3)->SetLoops(3);
    f.Seq().Step(1)->SetChannel(0, true);
    const std::string path = f.dir.File("u.sqt");
    f.form->Files().SetFileName(QString::fromStdString(path));
    QVERIFY(f.C().Execute(f.C().ActSave));
    QVERIFY(!f.Seq().Modified);
    f.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    TProgramListView* list = f.form->ProgramList();
    TStepEditor* editor = f.form->StepEditor();
    f.form->ProgramList()->SelectStep(3);
    QVERIFY(f.C().Execute(f.C().ActCopy));  // for "paste"; copying edits nothing
    list->SelectStep(1);
    f.form->AMUpdate();
    list->setFocus();
    const QString before = RowsText(f.Seq());
    const std::string more = f.dir.File("more.sqt");
    {
      std::vector<std::unique_ptr<TStep>> steps;
      steps.push_back(std::make_unique<TStep>(12));
      steps.back()->Duration = 99;
      std::ofstream(more, std::ios::binary) << EncodeSequenceText(steps, 12);
    }

    if (edit == "channel button") f.form->ChannelPanel()->Button(2)->click();
    if (edit == "lamp")
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                        CellPoint(list, 1, TProgramListModel::kChannelsColumn, 4 * kLampSize + 5));
    if (edit == "all on") QVERIFY(f.C().Execute(f.C().ActOn));
    if (edit == "all off") QVERIFY(f.C().Execute(f.C().ActOff));
    if (edit == "invert") QVERIFY(f.C().Execute(f.C().ActInv));
    if (edit == "duration typed") {
      editor->Duration()->setFocus();
      editor->Duration()->selectAll();
      QTest::keyClicks(editor->Duration(), "375");
      list->setFocus();
    }
    if (edit == "kind") editor->NextList()->setCurrentIndex(int(TNextKind::nkGoto));
    if (edit == "target" || edit == "loops") {
      list->SelectStep(3);
      QSpinBox* field = edit == "target" ? editor->NextStep() : editor->Loops();
      field->setValue(field->value() + 1);
    }
    if (edit == "insert before") QVERIFY(f.C().Execute(f.C().ActInsertStep));
    if (edit == "insert after") QVERIFY(f.C().Execute(f.C().ActInsertAfter));
    f.form->AMUpdate();
    if (edit == "add") QTest::keyClick(list, Qt::Key_Insert);
    if (edit == "remove") QTest::keyClick(list, Qt::Key_Delete);
    if (edit == "cut") QTest::keyClick(list, Qt::Key_X, Qt::ControlModifier);
    if (edit == "paste") QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);
    if (edit == "duplicate") QTest::keyClick(list, Qt::Key_D, Qt::ControlModifier);
    if (edit == "move up") QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
    if (edit == "move down") QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
    if (edit == "append") f.form->Files().AppendSequence(QString::fromStdString(more));
    const QString after = RowsText(f.Seq());
    QVERIFY(after != before);
    QVERIFY(f.Seq().Modified);
    list->setFocus();
    // A key reaches an enabled command only: the idle update runs between two keys.
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers) {
      f.form->AMUpdate();
      QTest::keyClick(list, k, modifiers);
    };
    key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(RowsText(f.Seq()), before);
    QVERIFY(!f.Seq().Modified);
    // The editor and the buttons show the step that is current after the undo.
    if (const TStep* current = f.Seq().CurrentStep()) {
      QCOMPARE(editor->Duration()->value(), current->Duration);
      for (int i = 0; i < 12; ++i)
        QCOMPARE(f.form->ChannelPanel()->ChannelShownOn(i), current->GetChannel(i));
    }
    key(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(RowsText(f.Seq()), after);
    QVERIFY(f.Seq().Modified);
    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(RowsText(f.Seq()), after);
    TDialogSeam::QueueAnswer(TAnswer::No);
    QVERIFY(f.Close());
  }

  // New, Open, a change of channel count and a run's start forget what could be undone; edits
  // made while paused can be undone after the run.
  void TheHistoryIsForgottenWhereItNoLongerApplies() {
    Fixture f;
    f.Add(2);
    QVERIFY(f.Seq().CanUndo());
    TDialogSeam::QueueAnswer(TAnswer::No);
    QVERIFY(f.C().Execute(f.C().ActNew));
    QVERIFY(!f.Seq().CanUndo());

    f.Add(2);
    const std::string path = f.dir.File("h.sqb");
    TDialogSeam::QueueFileName(QString::fromStdString(path));
    QVERIFY(f.C().Execute(f.C().ActSave));
    f.Add(1);
    TDialogSeam::QueueAnswer(TAnswer::No);
    TDialogSeam::QueueFileName(QString::fromStdString(path));
    QVERIFY(f.C().Execute(f.C().ActOpen));
    QCOMPARE(f.Seq().RowCount(), 2);
    QVERIFY(!f.Seq().CanUndo());

    f.Add(1);
    QVERIFY(f.C().Execute(f.C().ActStart));
    QVERIFY(!f.Seq().CanUndo());
    QVERIFY(f.C().Execute(f.C().ActPause));
    f.form->AMUpdate();
    QVERIFY(f.C().Execute(f.C().ActInv));
    QVERIFY(f.C().Execute(f.C().ActStop));
    f.form->AMUpdate();
    QVERIFY(f.C().ActUndo->isEnabled());
    QVERIFY(f.C().Execute(f.C().ActUndo));

    f.options.ChanelsCount = 8;
    TDialogSeam::QueueAnswer(TAnswer::No);
    f.form->ApplyOptions(12);
    QVERIFY(!f.Seq().CanUndo());
    f.form->AMUpdate();
    QVERIFY(!f.C().ActUndo->isEnabled());
    QVERIFY(f.Close());
  }

  // Steps go to the clipboard as sequence text: a second window pastes them, so does a text
  // written elsewhere; a run of rows is selected with Shift; another channel count is refused
  // with Open's message and changes nothing.
  void StepsTravelThroughTheClipboard() {
    Fixture a;
    Fixture b;
    a.Add(4);
    for (int row = 0; row < 4; ++row) a.Seq().Step(row)->Duration = 20 + row;
    a.Seq().Step(2)->SetChannel(5, true);
    TProgramListView* list = a.form->ProgramList();
    a.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(a.form.get()));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellPoint(list, 1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier, CellPoint(list, 3, 0));
    QCOMPARE(a.Seq().SelectionFirst(), 1);
    QCOMPARE(a.Seq().SelectionLast(), 3);
    QCOMPARE(a.Seq().Selected(), 3);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    const QString text = QGuiApplication::clipboard()->text();
    QVERIFY2(text.startsWith("velkon-sequence-text 1\n"), qPrintable(text));
    QVERIFY(text.contains("channels 12\n"));
    QCOMPARE(text.count(QRegularExpression("^ *2[123] +Next ", QRegularExpression::MultilineOption)),
             3);

    b.Add(1);
    b.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(b.form.get()));
    b.form->AMUpdate();
    QVERIFY(b.C().ActPaste->isEnabled());
    QTest::keyClick(b.form->ProgramList(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(b.Seq().RowCount(), 4);
    for (int row = 1; row < 4; ++row) QCOMPARE(b.Seq().Step(row)->Duration, 20 + row);
    QVERIFY(b.Seq().Step(2)->GetChannel(5));
    QCOMPARE(b.Seq().SelectionFirst(), 1);
    QCOMPARE(b.Seq().SelectionLast(), 3);
    QVERIFY(b.Seq().Modified);

    // Written by hand in a text editor.
    QGuiApplication::clipboard()->setText(
        "velkon-sequence-text 1\nchannels 12\n  25 goto 2 1 111111111111\n");
    b.form->ProgramList()->SelectStep(0);
    QVERIFY(b.C().Execute(b.C().ActPaste));
    QCOMPARE(b.Seq().RowCount(), 5);
    QCOMPARE(b.Seq().Step(1)->Duration, 25);
    QCOMPARE(b.Seq().Step(1)->Describe(), std::string("Goto(2)"));

    const QString rows = RowsText(b.Seq());
    QGuiApplication::clipboard()->setText("velkon-sequence-text 1\nchannels 8\n 5 Next 0 1 10000000\n");
    QVERIFY(b.C().Execute(b.C().ActPaste));
    QCOMPARE(TDialogSeam::Shown().back().Text,
             QString::fromStdString(ChannelCountMessage(kClipboardName)));
    QVERIFY(TDialogSeam::Shown().back().IsError);
    QCOMPARE(RowsText(b.Seq()), rows);

    // Text that is no sequence leaves Paste disabled.
    QGuiApplication::clipboard()->setText("Насос включить");
    b.form->AMUpdate();
    QVERIFY(!b.C().ActPaste->isEnabled());
    TDialogSeam::QueueAnswer(TAnswer::No);
    QVERIFY(b.Close());
    TDialogSeam::QueueAnswer(TAnswer::No);
    QVERIFY(a.Close());
  }

  void CutDuplicateAndMoveKeepTheSelectedSteps() {
    Fixture f;
    f.Add(5);
    std::vector<TStep*> steps;
    for (int row = 0; row < 5; ++row) steps.push_back(f.Seq().Step(row));
    f.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    TProgramListView* list = f.form->ProgramList();
    f.Seq().SelectRange(1, 2);
    list->setFocus();
    f.form->AMUpdate();
    QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(f.Seq().Step(3), steps[2]);
    QCOMPARE(f.Seq().Step(1), steps[3]);
    QCOMPARE(f.Seq().SelectionFirst(), 2);
    QCOMPARE(f.Seq().SelectionLast(), 3);
    // The list shows the same rows selected.
    QCOMPARE(list->selectionModel()->selectedRows().size(), 2);
    QVERIFY(list->selectionModel()->isRowSelected(2, {}));
    f.form->AMUpdate();
    QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
    f.form->AMUpdate();
    QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(f.Seq().Step(0), steps[1]);
    f.form->AMUpdate();
    QVERIFY(!f.C().ActMoveUp->isEnabled());
    QVERIFY(f.C().ActMoveDown->isEnabled());
    f.form->AMUpdate();
    QTest::keyClick(list, Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(f.Seq().RowCount(), 7);
    QCOMPARE(f.Seq().SelectionFirst(), 2);
    QCOMPARE(f.Seq().SelectionLast(), 3);
    f.form->AMUpdate();
    QTest::keyClick(list, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(f.Seq().RowCount(), 5);
    QCOMPARE(f.Seq().Step(0), steps[1]);
    QCOMPARE(f.Seq().Step(2), steps[0]);
    QVERIFY(QGuiApplication::clipboard()->text().startsWith("velkon-sequence-text"));
    TDialogSeam::QueueAnswer(TAnswer::No);
    QVERIFY(f.Close());
  }

  // With the option on, a target follows its step and one whose step is deleted shows red until
  // set again; with it off the numbers stay.
  void TargetsFollowTheirStepsWhenAsked() {
    Fixture f;
    f.options.TargetsFollowSteps = true;
    f.Add(4);
    TStepEditor* editor = f.form->StepEditor();
    f.form->ProgramList()->SelectStep(3);
    editor->NextList()->setCurrentIndex(int(TNextKind::nkGoto));
    editor->NextStep()->setValue(3);
    auto* model = f.form->ProgramList()->ProgramModel();
    f.form->ProgramList()->SelectStep(0);
    QVERIFY(f.C().Execute(f.C().ActInsertStep));
    QCOMPARE(f.Seq().Step(4)->NextStep, 4);
    f.form->ProgramList()->SelectStep(3);  // the step it names
    QVERIFY(f.C().Execute(f.C().ActRemove));
    const QModelIndex action = model->index(3, TProgramListModel::kActionColumn);
    QCOMPARE(action.data().toString(), QString("Goto(4)"));
    QCOMPARE(action.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(200, 0, 0));
    QCOMPARE(action.data(Qt::ToolTipRole).toString(), QString::fromUtf8(kTargetLostHint));
    f.form->ProgramList()->SelectStep(3);
    editor->NextStep()->setValue(1);
    QVERIFY(!action.data(Qt::ForegroundRole).isValid());

    f.options.TargetsFollowSteps = false;
    f.form->ProgramList()->SelectStep(0);
    QVERIFY(f.C().Execute(f.C().ActRemove));
    QCOMPARE(f.Seq().Step(2)->NextStep, 1);
    QVERIFY(!f.Seq().Step(2)->TargetLost);
    TDialogSeam::QueueAnswer(TAnswer::No);
    QVERIFY(f.Close());
  }

  // Del removes the step from the channel panel (a click on a button gives it the focus) as from
  // the list; the menu's item removes it wherever the focus is.
  void DelRemovesFromTheListAndTheChannelPanelOnly() {
    Fixture f;
    f.Add(3);
    f.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    // The window opens with the focus in the list, where Del removes.
    QCOMPARE(QApplication::focusWidget(), f.form->ProgramList());
    QTest::mouseClick(f.form->ChannelPanel()->Button(1), Qt::LeftButton);
    // The panel hands the focus on to a button of its own.
    QVERIFY(f.form->ChannelPanel()->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    QCOMPARE(f.Seq().RowCount(), 2);
    // With a step selected, so that the command is enabled.
    f.form->ProgramList()->SelectStep(0);
    QWidget* const fields[] = {f.form->StepEditor()->Duration(),
                               f.form->StepEditor()->NextList()};
    for (QWidget* field : fields) {
      f.form->AMUpdate();
      QVERIFY(f.C().ActRemove->isEnabled());
      field->setFocus();
      QTest::keyClick(field, Qt::Key_Delete);
      QCOMPARE(f.Seq().RowCount(), 2);
    }
    f.form->ProgramList()->SelectStep(0);
    f.form->StepEditor()->Duration()->setFocus();
    f.form->AMUpdate();
    f.C().ActRemove->trigger();
    QCOMPARE(f.Seq().RowCount(), 1);
    TDialogSeam::QueueAnswer(TAnswer::No);
    QVERIFY(f.Close());
  }

  // The options dialog's "Ok" with a module of another channel count asks the save question with
  // Cancel first: Cancel keeps the module, the settings, the dialog and the steps; No lets the
  // steps go without a second question.
  void ModuleChangeQuestionOffersCancel() {
    Fixture f;
    f.Add(2);
    TOptionForm dialog(f.options, *f.modules, f.form.get());
    dialog.SetModuleChangeGuard(
        [&f](int32_t count) { return f.form->MayChangeChannelCount(count); });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* modules = dialog.findChild<QListWidget*>("ListDLL");
    const QList<QListWidgetItem*> good = modules->findItems("Good.so", Qt::MatchExactly);
    QCOMPARE(good.size(), 1);
    dialog.MarkRow(modules->row(good[0]));
    const TMyOption before = f.options;
    TDialogSeam::QueueAnswer(TAnswer::Cancel);
    QTest::mouseClick(dialog.findChild<QPushButton*>("BtnOk"), Qt::LeftButton);
    QCOMPARE(TDialogSeam::Shown().size(), size_t(1));
    QCOMPARE(TDialogSeam::Shown()[0].Text, QString::fromUtf8(kAskSaveChangesText));
    QVERIFY(TDialogSeam::Shown()[0].WithCancel);
    QVERIFY(dialog.isVisible());
    QVERIFY(f.options == before);
    QVERIFY(f.modules->IsBound());
    QCOMPARE(f.Seq().RowCount(), 2);
    QVERIFY(f.Seq().Modified);

    TDialogSeam::QueueAnswer(TAnswer::No);
    QTest::mouseClick(dialog.findChild<QPushButton*>("BtnOk"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(f.options.ChanelsCount, 8);
    f.form->ApplyOptions(before.ChanelsCount);
    QCOMPARE(TDialogSeam::Shown().size(), size_t(2));  // no second question
    QCOMPARE(f.Seq().RowCount(), 0);
    QCOMPARE(f.form->ChannelPanel()->ButtonCount(), 8);
    QVERIFY(f.Close());
  }

  // Ctrl+S on steps that were never saved asks for a name, as Save As does.
  void CtrlSOnANewSequenceAsksForAName() {
    Fixture f;
    f.Add(1);
    f.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    QTest::keyClick(f.form->ProgramList(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(TDialogSeam::FileDialogsShown().size(), size_t(1));
    QCOMPARE(TDialogSeam::FileDialogsShown()[0].Title, QString("Сохранить последовательность"));
    const std::string path = f.dir.File("new.sqt");
    TDialogSeam::QueueFileName(QString::fromStdString(path));
    QTest::keyClick(f.form->ProgramList(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(std::filesystem::exists(path));
    QVERIFY(!f.Seq().Modified);
    QCOMPARE(f.form->Files().FileName(), QString::fromStdString(path));
    QVERIFY(f.Close());
  }

  void CloseStopsARun() {
    Fixture f;
    f.Add(1);
    f.Seq().Modified = false;
    QVERIFY(f.C().Execute(f.C().ActStart));
    QVERIFY(f.form->Engine().Running());
    QVERIFY(f.Close());  // not modified: no question
    QVERIFY(!f.form->Engine().Running());
    QVERIFY(!f.timer->Enabled);
  }
};

QTEST_MAIN(MainFormTest)
#include "MainFormTest.moc"
