// The command list's rule set as a table, the guard that keeps a disabled command from running,
// and the dialog helpers' texts and seams.
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "gui/window/Commands.h"
#include "gui/common/Dialogs.h"

using namespace velkon;

namespace {

// One row of the state table: the state, then what must be enabled.
struct Row {
  // Handed to QFAIL when the row does not match, so it is what tells the failing row apart in the
  // test output.
  const char* Name;
  // Filled by position in the table: row count, row selected, current step present, running,
  // paused, modified, file name. Reordering the members of TCommandState would silently change
  // what the rows mean, because five of them in sequence are bools.
  TCommandState State;
  // Compared as a whole, so a command enabled by mistake fails the row just as a missing one does.
  TEnabling Expected;
};

// Builds a TEnabling from pointers to its bool members: Enabled({&E::Open, &E::New}) sets those
// two and leaves the others at their defaults. The expected sets rely on those defaults being
// false.
TEnabling Enabled(std::initializer_list<bool TEnabling::*> fields) {
  TEnabling e;
  for (auto field : fields) e.*field = true;
  return e;
}

// A caption as the user reads it: without the "&" that marks its Alt+letter key (no caption
// has a literal ampersand).
QString Shown(const QString& caption) { return QString(caption).remove('&'); }

}  // namespace

// Qt Test runs the private slots as tests in the order they are declared. The exceptions are init,
// which runs before each of them, and ErrorDisplayDotRule_data, which supplies rows to the test of
// the same name.
class CommandsTest : public QObject {
  Q_OBJECT
 private slots:
  // Runs before every test and also before every data row. The dialog tests need this, since they
  // expect exact counts, such as one shown message, that records left from an earlier run would
  // spoil.
  void init() {
    TDialogSeam::SetActive(true);
    TDialogSeam::Reset();
  }

  // The states here do not set the members after the file name, and no expected set holds undo,
  // redo, paste or a move. The defaults of those members must therefore keep these commands off;
  // EditRules covers them with explicit values.
  void RuleSetTable() {
    using E = TEnabling;
    // Always: Open/Append/New/Add/Options when not running; the editor group needs a selection
    // and the list; Step needs Start and a current step; RunTo goes with Start.
    const Row rows[] = {
        {"empty, stopped",
         {0, false, false, false, false, false, ""},
         Enabled({&E::Open, &E::Append, &E::New, &E::List, &E::Add, &E::Options})},
        {"one row, nothing selected, stopped",
         {1, false, false, false, false, false, ""},
         Enabled({&E::Start, &E::RunTo, &E::SaveAs, &E::Open, &E::Append, &E::New, &E::List,
                  &E::Add, &E::Options})},
        // Copy, cut and duplicate go with the editor, remove and insert.
        {"one row selected, stopped",
         {1, true, true, false, false, false, ""},
         Enabled({&E::Start, &E::RunTo, &E::Step, &E::SaveAs, &E::Open, &E::Append, &E::New,
                  &E::List, &E::Editor, &E::Channels, &E::Add, &E::Remove, &E::Insert, &E::OnOffInv,
                  &E::Options, &E::Copy, &E::Cut, &E::Duplicate})},
        // Save without a name asks for one, as Save As does.
        {"modified, no file name",
         {1, true, true, false, false, true, ""},
         Enabled({&E::Start, &E::RunTo, &E::Step, &E::SaveAs, &E::Save, &E::Open, &E::Append,
                  &E::New, &E::List, &E::Editor, &E::Channels, &E::Add, &E::Remove, &E::Insert,
                  &E::OnOffInv, &E::Options, &E::Copy, &E::Cut, &E::Duplicate})},
        {"modified, no file name, no rows", {0, false, false, false, false, true, ""},
         Enabled({&E::Open, &E::Append, &E::New, &E::List, &E::Add, &E::Options})},
        {"modified, named, no rows",
         {0, false, false, false, false, true, "/tmp/a.sqb"},
         Enabled({&E::Save, &E::Open, &E::Append, &E::New, &E::List, &E::Add, &E::Options})},
        {"modified and named",
         {1, true, true, false, false, true, "/tmp/a.sqb"},
         Enabled({&E::Start, &E::RunTo, &E::Step, &E::SaveAs, &E::Save, &E::Open, &E::Append,
                  &E::New, &E::List, &E::Editor, &E::Channels, &E::Add, &E::Remove, &E::Insert,
                  &E::OnOffInv, &E::Options, &E::Copy, &E::Cut, &E::Duplicate})},
        {"named but not modified",
         {1, false, true, false, false, false, "/tmp/a.sqb"},
         Enabled({&E::Start, &E::RunTo, &E::Step, &E::SaveAs, &E::Open, &E::Append, &E::New,
                  &E::List, &E::Add, &E::Options})},
        {"running, selected, modified, named",
         {3, true, true, true, false, true, "/tmp/a.sqb"},
         Enabled({&E::Pause, &E::Stop})},
        {"paused, selected",
         {3, true, true, true, true, true, "/tmp/a.sqb"},
         Enabled({&E::Start, &E::RunTo, &E::Stop, &E::Step, &E::List, &E::Editor, &E::Channels,
                  &E::Remove, &E::Insert, &E::OnOffInv, &E::Copy, &E::Cut, &E::Duplicate})},
        {"paused, nothing selected, current step kept",
         {3, false, true, true, true, false, ""},
         Enabled({&E::Start, &E::RunTo, &E::Stop, &E::Step, &E::List})},
        {"paused, nothing selected, no current step",
         {3, false, false, true, true, false, ""},
         Enabled({&E::Start, &E::RunTo, &E::Stop, &E::List})},
    };
    // QFAIL returns from the test, so the first row that differs ends the run and later rows are
    // not reported.
    for (const Row& row : rows) {
      const TEnabling got = ComputeEnabling(row.State);
      if (!(got == row.Expected)) QFAIL(row.Name);
    }
  }

  // The edit commands' own rules: undo and redo while the list may be edited, paste when the
  // clipboard holds steps and a step could be added or inserted, moves while there is a row on
  // that side of the selected ones.
  void EditRules() {
    using E = TEnabling;
    // A partial expectation, unlike Row: fields in neither list are not checked. The two
    // initializer lists only refer to arrays whose lifetime is tied to the braced initialisation
    // of the cases array, so a Case assigned or filled in some other way would be left with
    // dangling lists.
    struct Case {
      const char* Name;
      TCommandState State;
      std::initializer_list<bool E::*> On;
      std::initializer_list<bool E::*> Off;
    };
    // Makes a state from the selected range, with zero-based inclusive rows; first = -1 means
    // nothing is selected. The modified flag and the file name stay at their defaults, as the edit
    // rules under test do not vary them.
    auto state = [](int count, int first, int last, bool running, bool paused) {
      TCommandState s;
      s.Count = count;
      s.Selected = first >= 0;
      // The current step follows the selection here, so these cases never have one without the
      // other; the "current step kept" row of RuleSetTable does.
      s.HasCurrentStep = first >= 0;
      s.Running = running;
      s.Paused = paused;
      s.SelectionFirst = first;
      s.SelectionLast = last;
      // All three are on in each case, so when undo, redo or paste is off, the cause must be the
      // run state or the selection and not an empty history or clipboard.
      s.CanUndo = s.CanRedo = s.ClipboardHasSteps = true;
      return s;
    };
    // With 5 rows the indexes run from 0 to 4. Rows 3 to 4 can move up because 3 is above 0, but
    // not down because 4 is already the last; row 0 alone gives the reverse. Paste with nothing
    // selected works when stopped, where a step can still be added, but not when paused, where
    // adding is off and inserting needs a selection.
    const Case cases[] = {
        {"stopped, middle rows", state(5, 1, 3, false, false),
         {&E::Undo, &E::Redo, &E::Paste, &E::MoveUp, &E::MoveDown, &E::Copy}, {}},
        {"stopped, first row", state(5, 0, 0, false, false), {&E::MoveDown}, {&E::MoveUp}},
        {"stopped, last rows", state(5, 3, 4, false, false), {&E::MoveUp}, {&E::MoveDown}},
        {"stopped, nothing selected", state(5, -1, -1, false, false),
         {&E::Undo, &E::Redo, &E::Paste},
         {&E::MoveUp, &E::MoveDown, &E::Copy, &E::Cut, &E::Duplicate}},
        {"paused, selected", state(5, 2, 2, true, true),
         {&E::Undo, &E::Redo, &E::Paste, &E::MoveUp, &E::MoveDown, &E::Cut}, {}},
        {"paused, nothing selected", state(5, -1, -1, true, true), {&E::Undo, &E::Redo},
         {&E::Paste}},
        {"running", state(5, 2, 2, true, false), {},
         {&E::Undo, &E::Redo, &E::Paste, &E::MoveUp, &E::MoveDown, &E::Copy, &E::Cut,
          &E::Duplicate}},
    };
    for (const Case& c : cases) {
      const TEnabling e = ComputeEnabling(c.State);
      for (auto field : c.On)
        if (!(e.*field)) QFAIL(c.Name);
      // The Off list is checked separately because a rule that enabled everything would pass the
      // On list alone.
      for (auto field : c.Off)
        if (e.*field) QFAIL(c.Name);
    }
    // Row 1 of 5 while stopped is a state in which undo, redo and paste are otherwise allowed, so
    // clearing the three flags is the only thing that can turn them off.
    TCommandState empty = state(5, 1, 1, false, false);
    empty.CanUndo = empty.CanRedo = empty.ClipboardHasSteps = false;
    const TEnabling e = ComputeEnabling(empty);
    QVERIFY(!e.Undo && !e.Redo && !e.Paste);
  }

  // Works on TEnabling values built by hand, not on ComputeEnabling, so it tests only how fields
  // map to actions.
  void ApplyReachesEveryBoundCommand() {
    QWidget window;
    TCommands c(&window);
    // One field may drive several actions: Insert must reach both the "before" and the "after"
    // command.
    c.Apply(Enabled({&TEnabling::Insert}));
    QVERIFY(c.ActInsertStep->isEnabled());
    QVERIFY(c.ActInsertAfter->isEnabled());
    QVERIFY(!c.ActRemove->isEnabled());
    QVERIFY(!c.ActStart->isEnabled());
    // Never touched by the rule set.
    for (QAction* a : {c.ActExit, c.ActHelp, c.ActAbout, c.ActNames}) QVERIFY(a->isEnabled());
    // A second Apply has to switch off what the first switched on, which is why ActInsertStep is
    // checked again below. OnOffInv is another shared field, driving three actions.
    c.Apply(Enabled({&TEnabling::OnOffInv, &TEnabling::Options}));
    for (QAction* a : {c.ActOn, c.ActOff, c.ActInv, c.ActOptions}) QVERIFY(a->isEnabled());
    QVERIFY(!c.ActInsertStep->isEnabled());
    // Append and Open, and likewise RunTo and Start, are on together in the states of
    // RuleSetTable, so only a hand-made set can show that each action follows its own field.
    c.Apply(Enabled({&TEnabling::Append, &TEnabling::RunTo}));
    QVERIFY(c.ActAppend->isEnabled());
    QVERIFY(c.RunTo->isEnabled());
    QVERIFY(!c.ActOpen->isEnabled());
    QVERIFY(!c.ActStart->isEnabled());
  }

  // The update that runs just before a command decides: a command that became disabled since
  // the last idle update does not run, and one that is enabled runs exactly once.
  void DisabledCommandNeverRuns() {
    QWidget window;
    TCommands c(&window);
    // Captured by reference in the update below, so changing it later changes what the next update
    // applies, as a change of program state would.
    bool allowRemove = true;
    // Execute calls this before it decides. It stands in for the application's own update, which
    // would compute the fields from the current state.
    c.SetUpdate([&] { c.Apply(allowRemove ? Enabled({&TEnabling::Remove}) : TEnabling{}); });
    int removed = 0;
    c.Bind(c.ActRemove, [&] { ++removed; });
    // Plays the part of the last idle update and leaves the action enabled before the first run.
    c.Apply(Enabled({&TEnabling::Remove}));
    // Execute returns true when the command ran and false when it was refused; the counter
    // confirms that the bound handler really was called.
    QVERIFY(c.Execute(c.ActRemove));
    QCOMPARE(removed, 1);
    allowRemove = false;  // the state changed, the action still looks enabled
    // The update inside this call applies an empty TEnabling, so the refusal comes from the fresh
    // state and not from how the action looked before the call.
    QVERIFY(!c.Execute(c.ActRemove));
    // The refused call has left the action disabled, and QAction::trigger does nothing on a
    // disabled action. Without enabling it again, the next line would pass without reaching the
    // guard at all.
    c.ActRemove->setEnabled(true);
    c.ActRemove->trigger();  // a menu or key that saw the stale state
    QCOMPARE(removed, 1);
  }

  void ShortcutsAndPlacement() {
    QWidget window;
    TCommands c(&window);
    QCOMPARE(c.ActInsertStep->shortcut(), QKeySequence("Shift+Ins"));
    // Shown in the menu, but the key belongs to "before" only.
    QVERIFY(c.ActInsertAfter->shortcut().isEmpty());
    // Qt shows the text after a tab in the menu's shortcut column. Giving both actions the real
    // shortcut would make the key ambiguous, and Qt would then trigger neither.
    QVERIFY(c.ActInsertAfter->text().endsWith("\tShift+Ins"));
    QCOMPARE(c.ActAdd->shortcut(), QKeySequence(Qt::Key_Insert));
    QCOMPARE(c.ActRemove->shortcut(), QKeySequence(Qt::Key_Delete));
    QCOMPARE(c.ActStart->shortcut(), QKeySequence(Qt::Key_F9));
    QCOMPARE(c.ActStep->shortcut(), QKeySequence(Qt::Key_F8));
    QCOMPARE(c.ActStart->statusTip(), QString("Начать/продолжить выполнение программы"));
    QVERIFY(!c.ActStart->icon().isNull());
    QVERIFY(!c.ActOn->icon().isNull());

    QMenuBar bar;
    c.FillMainMenu(&bar);
    QStringList titles;
    for (QAction* a : bar.actions()) titles << Shown(a->text());
    QCOMPARE(titles, QStringList({"Файл", "Правка", "Программа", "Сервис", "Справка"}));
    // The third title, "Программа", as the comparison of the titles has just confirmed.
    QMenu* program = bar.actions()[2]->menu();
    QCOMPARE(program->actions().size(), 11);  // 4 + separator + 3 + separator + 2
    // Separators count as actions, so the indexes include them: 0 to 3 are the step commands, 4 is
    // a separator, 5 to 7 are start, pause and stop, 8 is a separator, and 9 and 10 are the last
    // two.
    QCOMPARE(program->actions()[1], c.ActInsertStep);
    QCOMPARE(program->actions()[9], c.ActStep);
    QCOMPARE(program->actions()[10], c.RunTo);

    QMenu tray;
    c.FillTrayMenu(&tray);
    QCOMPARE(tray.actions().size(), 5);
    QCOMPARE(tray.actions()[4], c.ActExit);

    QToolBar speed;
    c.FillSpeedBar(&speed);
    // A QToolBar has a tool button of its own for items that do not fit. The "Btn" prefix test
    // below keeps that one out of the count.
    const auto buttons = speed.findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
    QStringList names;
    for (QToolButton* b : buttons)
      if (b->objectName().startsWith("Btn")) names << b->objectName();
    QCOMPARE(names.size(), 12);
    QCOMPARE(speed.findChild<QToolButton*>("BtnDel")->defaultAction(), c.ActRemove);
    QCOMPARE(speed.findChild<QToolButton*>("BtnUndo")->defaultAction(), c.ActUndo);
    QCOMPARE(speed.findChild<QToolButton*>("BtnRedo")->defaultAction(), c.ActRedo);
    // Ctrl+Y and Ctrl+Shift+Z both redo.
    QCOMPARE(c.ActRedo->shortcuts(),
             QList<QKeySequence>({QKeySequence("Ctrl+Y"), QKeySequence("Ctrl+Shift+Z")}));
    QCOMPARE(speed.findChild<QToolButton*>("BtnRun")->defaultAction(), c.ActStart);
  }

  // The whole command table: caption, hint (tooltip and status text alike), whether it has a
  // picture, shortcut and category.
  void CommandTable() {
    // ActNames has no row here; its caption is checked in MenuContents.
    QWidget window;
    TCommands c(&window);
    struct Command {
      QAction* Action;
      const char* Category;
      const char* Caption;
      const char* Hint;
      // Says only whether there is an icon, not which one.
      bool Image;
      // The primary shortcut. QAction::shortcut returns the first of several, so the row for redo
      // holds Ctrl+Y alone although Ctrl+Shift+Z is bound too.
      QKeySequence Key;
    };
    const Command table[] = {
        {c.ActNew, "Файл", "Новый", "Создать новую программу", true, QKeySequence("Ctrl+N")},
        {c.ActOpen, "Файл", "Открыть", "Открыть файл с программой", true, QKeySequence("Ctrl+O")},
        {c.ActAppend,
         "Файл",
         "Догрузить файл",
         "Добавить последовательность из файла к имеющейся",
         true,
         {}},
        {c.ActSave, "Файл", "Сохранить", "Сохранить текущую программу в файле", true,
         QKeySequence("Ctrl+S")},
        {c.ActSaveAs,
         "Файл",
         "Сохранить как...",
         "Сохранить текущую программу в новом файле",
         true,
         {}},
        {c.ActExit, "Файл", "Выход", "Завершение работы", true, {}},
        {c.ActAdd, "Hidden", "Добавить шаг", "Добавить шаг программы к концу списка шагов", true,
         QKeySequence(Qt::Key_Insert)},
        {c.ActInsertStep, "Hidden", "Вставить шаг перед", "Вставить шаг перед выбранным", false,
         QKeySequence("Shift+Ins")},
        // Shows Shift+Ins in the menus but does not own the key.
        {c.ActInsertAfter,
         "Hidden",
         "Вставить шаг после",
         "Вставить шаг после выбранного",
         false,
         {}},
        {c.ActRemove, "Hidden", "Удалить шаг", "Удалить текущий выбранный шаг", true,
         QKeySequence(Qt::Key_Delete)},
        {c.ActStart, "Сервис", "Старт", "Начать/продолжить выполнение программы", true,
         QKeySequence(Qt::Key_F9)},
        {c.ActPause, "Сервис", "Пауза", "Приостановить выполнение программы", true,
         QKeySequence(Qt::Key_F7)},
        {c.ActStop, "Сервис", "Стоп", "Остановить выполнение программы", true,
         QKeySequence(Qt::Key_F10)},
        {c.ActStep, "Сервис", "Выполнить шаг", "Выполнить один шаг программы", true,
         QKeySequence(Qt::Key_F8)},
        {c.RunTo,
         "Сервис",
         "Выполнить до...",
         "Выполнять программу с текущего места до указанного",
         true,
         {}},
        {c.ActOn, "Hidden", "Включить все", "Включить все каналы", true, QKeySequence(Qt::Key_F4)},
        {c.ActOff, "Hidden", "Выключить все", "Выключить все каналы", true,
         QKeySequence(Qt::Key_F5)},
        {c.ActInv, "Hidden", "Инвертировать все",
         "Изменить состояние всех каналов на противоположное", true, QKeySequence(Qt::Key_F6)},
        {c.ActOptions, "Сервис", "Параметры", "Настройка параметров работы", true, {}},
        {c.ActHelp, "Справка", "Помощь", "Открыть справочную систему", true,
         QKeySequence(Qt::Key_F1)},
        {c.ActAbout, "Справка", "О программе", "Сведения о программе", false, {}},
        {c.ActUndo, "Правка", "Отменить", "Отменить последнее изменение программы", true,
         QKeySequence("Ctrl+Z")},
        {c.ActRedo, "Правка", "Повторить", "Повторить отменённое изменение программы", true,
         QKeySequence("Ctrl+Y")},
        {c.ActCut, "Правка", "Вырезать", "Перенести выбранные шаги в буфер обмена", true,
         QKeySequence("Ctrl+X")},
        {c.ActCopy, "Правка", "Копировать", "Копировать выбранные шаги в буфер обмена", true,
         QKeySequence("Ctrl+C")},
        {c.ActPaste, "Правка", "Вставить", "Вставить шаги из буфера обмена после выбранных", true,
         QKeySequence("Ctrl+V")},
        {c.ActDuplicate, "Правка", "Дублировать", "Повторить выбранные шаги сразу после них", true,
         QKeySequence("Ctrl+D")},
        {c.ActMoveUp, "Правка", "Переместить вверх", "Переместить выбранные шаги на строку выше",
         true, QKeySequence("Ctrl+Up")},
        {c.ActMoveDown, "Правка", "Переместить вниз", "Переместить выбранные шаги на строку ниже",
         true, QKeySequence("Ctrl+Down")},
    };
    for (const Command& row : table) {
      // Used in the two QFAIL messages below, which name the command; the plain comparisons report
      // only the differing values.
      const QString name = row.Action->objectName();
      // The menu's key column follows a tab; the caption is what precedes it.
      QCOMPARE(Shown(row.Action->text().section('\t', 0, 0)), QString::fromUtf8(row.Caption));
      QCOMPARE(row.Action->statusTip(), QString::fromUtf8(row.Hint));
      QCOMPARE(row.Action->toolTip(), QString::fromUtf8(row.Hint));
      QCOMPARE(row.Action->property("category").toString(), QString::fromUtf8(row.Category));
      // Equality is the failure here: a null icon where a picture is expected gives true == true,
      // and an icon where none is expected gives false == false.
      if (row.Action->icon().isNull() == row.Image) QFAIL(qPrintable(name + ": picture"));
      if (row.Action->shortcut() != row.Key) QFAIL(qPrintable(name + ": shortcut"));
    }
    // Takes everything after the first tab, the part that the caption check in the loop cuts away.
    QCOMPARE(c.ActInsertAfter->text().section('\t', 1), QString("Shift+Ins"));
  }

  // Every menu's items in order ("-" a separator), the context menus included.
  void MenuContents() {
    QWidget window;
    TCommands c(&window);
    // Turns a menu into one line of object names, so a single comparison covers the items, their
    // order and the separators. An action without an object name would show up as an empty entry.
    auto items = [](const QMenu* menu) {
      QStringList names;
      for (const QAction* a : menu->actions())
        names << (a->isSeparator() ? QString("-") : a->objectName());
      return names.join(' ');
    };
    QMenuBar bar;
    c.FillMainMenu(&bar);
    // Each entry is a pair: the title at index 0 and the items at index 1.
    const QStringList expected[] = {
        {"Файл", "ActNew ActOpen ActAppend ActSave ActSaveAs - ActExit"},
        {"Правка",
         "ActUndo ActRedo - ActCut ActCopy ActPaste ActDuplicate - ActMoveUp ActMoveDown"},
        {"Программа",
         "ActAdd ActInsertStep ActInsertAfter ActRemove - ActStart ActPause ActStop - ActStep "
         "RunTo"},
        {"Сервис", "ActOn ActOff ActInv - ActOptions ActNames"},
        {"Справка", "ActHelp - ActAbout"},
    };
    // Checked before the loop because QCOMPARE leaves the test on failure, which keeps the fixed
    // indexes 0 to 4 within the list.
    QCOMPARE(bar.actions().size(), 5);
    for (int i = 0; i < 5; ++i) {
      QCOMPARE(Shown(bar.actions()[i]->text()), expected[i][0]);
      // The menu's object name is its title without the "&", so moving the mnemonic in a title
      // must not change the name.
      QCOMPARE(bar.actions()[i]->menu()->objectName(), expected[i][0]);
      QCOMPARE(items(bar.actions()[i]->menu()), expected[i][1]);
    }
    QCOMPARE(Shown(c.ActNames->text()), QString("Каналы..."));
    QMenu program;
    // Differs from the main menu's "Программа": this one has the clipboard, move and channel
    // commands but no start, pause, stop, step or RunTo.
    c.FillProgramMenu(&program);
    QCOMPARE(items(&program),
             QString("ActAdd ActInsertStep ActInsertAfter ActRemove - ActCut ActCopy ActPaste "
                     "ActDuplicate - ActMoveUp ActMoveDown - ActOn ActOff ActInv"));
    QMenu tray;
    c.FillTrayMenu(&tray);
    QCOMPARE(items(&tray), QString("ActStart ActPause ActStop - ActExit"));
  }

  // Every menu and every item in it has an Alt+letter key of its own: the main menu's titles
  // among themselves, the items within each menu, the program list's and the tray's menus too.
  void EveryMenuItemHasAMnemonicOfItsOwn() {
    QWidget window;
    TCommands c(&window);
    QMenuBar bar;
    c.FillMainMenu(&bar);
    QMenu program;
    c.FillProgramMenu(&program);
    QMenu tray;
    c.FillTrayMenu(&tray);
    // QFAIL returns only from this lambda, not from the test. After a failure the remaining menus
    // are still checked, and the test is marked as failed all the same.
    auto check = [](const QString& where, const QList<QAction*>& actions) {
      // A new list for each call, so the same letter may serve in two different menus but not
      // twice in one.
      QStringList keys;
      for (const QAction* a : actions) {
        if (a->isSeparator()) continue;
        // Gives Alt plus the letter after the "&", or an empty sequence when the text marks none.
        const QKeySequence key = QKeySequence::mnemonic(a->text());
        if (key.isEmpty()) QFAIL(qPrintable(where + ": no key for " + Shown(a->text())));
        const QString name = key.toString();
        if (keys.contains(name)) QFAIL(qPrintable(where + ": " + name + " twice"));
        keys << name;
      }
    };
    check("main menu", bar.actions());
    for (QAction* title : bar.actions()) check(Shown(title->text()), title->menu()->actions());
    check("program list", program.actions());
    check("tray", tray.actions());
    // The loops above accept any distinct letters; this pins one of them, Alt+Ф for "Файл", and
    // shows that Cyrillic letters work as keys.
    QCOMPARE(QKeySequence::mnemonic(bar.actions()[0]->text()),
             QKeySequence(Qt::ALT | Qt::Key(QChar(u'Ф').unicode())));
  }

  // In a window, Alt and a title's letter opens that menu, and an item's letter runs it.
  void AltLetterOpensTheMenuAndALetterPicksTheItem() {
    QMainWindow window;
    TCommands c(&window);
    c.FillMainMenu(window.menuBar());
    // Created before any key is sent, so it also counts a trigger that one of the keys in the loop
    // below might cause by mistake.
    QSignalSpy names(c.ActNames, &QAction::triggered);
    window.show();
    window.activateWindow();
    // Activation is asynchronous, and the menu bar's Alt keys work only in the active window, so
    // keys sent before this point could be lost.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    for (QAction* title : window.menuBar()->actions()) {
      // A mnemonic is a sequence of one combination, so element 0 holds both the letter and the
      // Alt modifier.
      const QKeyCombination key = QKeySequence::mnemonic(title->text())[0];
      // The text is passed explicitly because the letters are Cyrillic and QTest's usual key
      // helpers derive the text for Latin keys only. For "Файл" the key is the code of Ф and the
      // text is "ф", as typed without Shift.
      QTest::sendKeyEvent(QTest::Click, &window, key.key(), QString(QChar(key.key())).toLower(),
                          key.keyboardModifiers());
      // The popup may open only after events have been processed, so the check is repeated until
      // it holds or times out.
      QTRY_COMPARE(QApplication::activePopupWidget(), title->menu());
      // Closes the menu before the next round; with a popup still open, the next Alt key would not
      // start from the menu bar.
      QTest::keyClick(title->menu(), Qt::Key_Escape);
      QTRY_VERIFY(!QApplication::activePopupWidget());
    }
    // Сервис, then "Каналы...".
    QMenu* service = window.menuBar()->actions()[3]->menu();
    // The letter is the Cyrillic С and not the Latin C, which has a different key code and would
    // not match the title.
    QTest::sendKeyEvent(QTest::Click, &window, Qt::Key(QChar(u'С').unicode()), QString("с"),
                        Qt::AltModifier);
    QTRY_COMPARE(QApplication::activePopupWidget(), service);
    // Sent to the menu itself and without Alt, since an open menu accepts the bare letter of an
    // item.
    QTest::sendKeyEvent(QTest::Click, service, Qt::Key(QChar(u'Н').unicode()), QString("н"),
                        Qt::NoModifier);
    // Exactly one trigger in the whole test: opening and closing the five menus in the loop must
    // not have run the command.
    QTRY_COMPARE(names.count(), 1);
    QVERIFY(!QApplication::activePopupWidget());
  }

  // The tool bar's buttons in design order, with a gap exactly where the design leaves one
  // (after Save, after Stop and after Del), and each button's tooltip its command's hint.
  void SpeedBarButtonsAndGaps() {
    QWidget window;
    TCommands c(&window);
    QToolBar speed;
    c.FillSpeedBar(&speed);
    speed.show();
    // The buttons get their final sizes and positions when the bar is laid out for showing, so the
    // geometry below has no meaning before this.
    QVERIFY(QTest::qWaitForWindowExposed(&speed));
    const auto& names = TCommands::SpeedBarButtonNames();
    // Parallel to SpeedBarButtonNames and to kSpeedBarDesignLefts: the same index must mean the
    // same button in all three, so a new button has to be added at the same place in each.
    QAction* const commands[] = {c.ActNew,  c.ActOpen, c.ActSave,   c.ActStart,
                                 c.ActPause, c.ActStep, c.ActStop,  c.ActAdd,
                                 c.ActRemove, c.ActUndo, c.ActRedo, c.ActHelp};
    // Not read for the first button, which has no left neighbour to measure from.
    int previousRight = -1;
    for (size_t i = 0; i < names.size(); ++i) {
      auto* button = speed.findChild<QToolButton*>(QString::fromStdString(names[i]));
      QVERIFY(button);
      QCOMPARE(button->defaultAction(), commands[i]);
      QCOMPARE(button->toolTip(), commands[i]->statusTip());
      QCOMPARE(button->size(), QSize(28, 28));
      if (i > 0) {
        // The buttons are 28 wide, so a step of exactly 28 between left edges means that they
        // touch and a larger one means a gap. Lefts of 0 and 28 give none, while 0 and 36 would
        // give one.
        const bool designGap =
            TCommands::kSpeedBarDesignLefts[i] - TCommands::kSpeedBarDesignLefts[i - 1] > 28;
        // QRect::right is the last pixel inside the button, so touching buttons give 1 and not 0:
        // one at x = 0 ends at 27 and the next starts at 28.
        const int space = button->x() - previousRight;
        // Spaces of up to 6 count as adjacent, which leaves room for the spacing a style adds; 7
        // or more must match a gap in the design. It fails both for a missing gap and for an
        // unwanted one.
        if ((space > 6) != designGap)
          QFAIL(qPrintable(QString::fromStdString(names[i]) + QString(": space %1").arg(space)));
      }
      previousRight = button->geometry().right();
    }
  }

  // A dot is added when the last character sorts above '.' (code 46). Letters and digits do, and
  // so does '/' at 47; '!' at 33, '"' at 34 and ')' at 41 do not, nor does the dot itself. An
  // empty text has no last character and stays empty.
  void ErrorDisplayDotRule_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Cannot open file"
                            << "Cannot open file.";
    QTest::newRow("cyrillic") << "Ошибка"
                              << "Ошибка.";
    QTest::newRow("digit") << "code 5"
                           << "code 5.";
    QTest::newRow("quote") << "file \"a\""
                           << "file \"a\"";  // '"' sorts below '.'
    QTest::newRow("dot") << "Done."
                         << "Done.";
    QTest::newRow("bang") << "Функция недоступна в этой версии программы!"
                          << "Функция недоступна в этой версии программы!";
    QTest::newRow("paren") << "(x)"
                           << "(x)";
    QTest::newRow("slash") << "path a/"
                           << "path a/.";  // '/' sorts above '.'
    QTest::newRow("empty") << ""
                           << "";
  }
  void ErrorDisplayDotRule() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorDisplayText(message), shown);
    // The title is shared by the whole program. A value other than the usual one proves that
    // ShowError takes its caption from there, and the last line of the test puts the usual one
    // back for later tests.
    SetAppTitle("a.sqb-Velkon");
    ShowError(nullptr, message);
    // Exactly one record, since init clears the list before each row; the check also guards the
    // index 0 used below.
    QCOMPARE(TDialogSeam::Shown().size(), size_t(1));
    QCOMPARE(TDialogSeam::Shown()[0].Caption, QString("a.sqb-Velkon"));
    QCOMPARE(TDialogSeam::Shown()[0].Text, shown);
    QVERIFY(TDialogSeam::Shown()[0].IsError);
    SetAppTitle("Velkon");
  }

  void QuestionsTakeQueuedAnswers() {
    // An answer serves one question: q1 uses it up, which leaves nothing for q2.
    TDialogSeam::QueueAnswer(TAnswer::No);
    QCOMPARE(AskQuestion(nullptr, "q1", true), TAnswer::No);
    // Nothing queued: counted as unexpected and answered Cancel, so a test never hangs.
    QCOMPARE(AskQuestion(nullptr, "q2", false), TAnswer::Cancel);
    // Only q2 is counted; a question that had a queued answer is not unexpected.
    QCOMPARE(TDialogSeam::UnexpectedQuestions(), 1);
    // Questions carry a fixed caption, unlike errors, which show the application title.
    QCOMPARE(TDialogSeam::Shown()[0].Caption, QString("Предупреждение"));
    QVERIFY(!TDialogSeam::Shown()[0].IsError);
  }

  // The dialog keeps the name and filter entry of its last successful use; a cancelled one
  // changes neither; a save dialog gives a name without an extension that of the entry.
  void FileDialogMemoryAndDefaultExtension() {
    // The filters and the extensions are parallel lists with zero-based indexes: entry 1 stands
    // for .sqt, and entry 2, which shows all files, falls back to .sqb.
    TFileDialog save(TFileDialog::Save, "Сохранить последовательность",
                     {"b (*.sqb)", "t (*.sqt)", "all (*.*)"}, {".sqb", ".sqt", ".sqb"});
    QString chosen;
    // The name has no extension and entry 1 is chosen, so "/tmp/plan" becomes "/tmp/plan.sqt".
    TDialogSeam::QueueFileName("/tmp/plan", 1);
    QVERIFY(save.Execute(nullptr, chosen));
    QCOMPARE(chosen, QString("/tmp/plan.sqt"));
    TDialogSeam::QueueFileCancel();
    QVERIFY(!save.Execute(nullptr, chosen));
    QCOMPARE(save.LastFileName(), QString("/tmp/plan.sqt"));
    QCOMPARE(save.LastFilterIndex(), 1);
    // A name that already has an extension is kept as it is, even when it differs from the .sqb of
    // the chosen entry.
    TDialogSeam::QueueFileName("/tmp/plan.dat", 0);
    QVERIFY(save.Execute(nullptr, chosen));
    QCOMPARE(chosen, QString("/tmp/plan.dat"));
    // Each showing started from the last successful use.
    const auto& shown = TDialogSeam::FileDialogsShown();
    // The cancelled showing is recorded too, hence three and not two.
    QCOMPARE(shown.size(), size_t(3));
    QCOMPARE(shown[0].StartName, QString());
    // The remembered name is the completed one, with its extension, not the name as it was queued.
    QCOMPARE(shown[1].StartName, QString("/tmp/plan.sqt"));
    // Still the entry from the first use, although a cancelled showing came between.
    QCOMPARE(shown[2].StartFilter, 1);
    QCOMPARE(shown[2].Title, QString("Сохранить последовательность"));
    // The dot in the folder name "x.y" must not be taken for an extension; only the part after the
    // last slash counts.
    QCOMPARE(save.WithDefaultExtension("/tmp/x.y/plan", 2), QString("/tmp/x.y/plan.sqb"));
    // An entry out of range counts as the first.
    QCOMPARE(save.WithDefaultExtension("/tmp/plan", 7), QString("/tmp/plan.sqb"));
    QCOMPARE(save.WithDefaultExtension("/tmp/plan", -1), QString("/tmp/plan.sqb"));

    // Entry 0 has an extension here as well, so it is the Open mode and not an empty list that
    // leaves the name unchanged.
    TFileDialog open(TFileDialog::Open, "Открыть файл", {"b (*.sqb)"}, {".sqb"});
    TDialogSeam::QueueFileName("/tmp/noext", 0);
    QVERIFY(open.Execute(nullptr, chosen));
    QCOMPARE(chosen, QString("/tmp/noext"));  // an open dialog adds nothing
  }
};

QTEST_MAIN(CommandsTest)
#include "CommandsTest.moc"
