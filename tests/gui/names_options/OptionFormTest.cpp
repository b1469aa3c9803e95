// The options dialog driven through its widgets against copies of the fixture modules, and the
// main window's apply steps after it is confirmed (including a change of channel count).
#include <stdlib.h>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QtTest>
#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/common/Error.h"
#include "core/model/Sequence.h"
#include "core/modules/ModuleHost.h"
#include "gui/names/NamesForm.h"
#include "gui/settings/OptionForm.h"
#include "core/settings/Options.h"
#include "gui/settings/OptionsApply.h"

namespace velkon {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// The apply steps of the main window, with a view that records what it is asked to do.

class TRecordingApplyView : public TOptionsApplyView {
 public:
  // The sequence is borrowed, not copied: SaveSequence reads its row count and may clear its
  // Modified flag, so it has to outlive the view.
  explicit TRecordingApplyView(TSequence& sequence) : sequence_(sequence) {}

  // One entry per recorded call, in the order made, with the argument written into the text:
  // RemakeOffStep(6) leaves "offstep 6", a true flag shows as 1. Comparing the whole list checks
  // order, number of calls and arguments at once.
  QStringList Calls;
  QList<bool> Answers;          // answers to the save question, in turn
  QList<QString> SaveOutcomes;  // "saved", "cancelled" or "error", in turn
  bool NamesFail = false;
  bool SaveMarksSaved = false;  // a save clears Modified, as the window's does
  // The row count at the moment of each save, which tells whether the sequence was still whole
  // when it was written.
  QList<int> RowsWhenSaving;

  bool AskSaveChanges() override {
    Calls << "ask";
    // When the answers run out the reply is No. Since No ends the asking, a question too many
    // shows up as an extra "ask" in Calls instead of repeating without end.
    return !Answers.isEmpty() && Answers.takeFirst();
  }
  QList<TAnswer> ThreeWayAnswers;  // answers to the question with Cancel, in turn
  TAnswer AskSaveChangesOrCancel() override {
    Calls << "ask3";
    // With no answer left the reply is Cancel, the one that stops the change, so an unexpected
    // question cannot pass for consent.
    return ThreeWayAnswers.isEmpty() ? TAnswer::Cancel : ThreeWayAnswers.takeFirst();
  }
  bool SaveSequence() override {
    Calls << "save";
    // Noted before the outcome is picked, so cancelled and failed saves leave their row count too.
    RowsWhenSaving << sequence_.RowCount();
    const QString outcome = SaveOutcomes.isEmpty() ? "saved" : SaveOutcomes.takeFirst();
    // A failure is thrown, while a cancelled save just returns false. The steps under test have to
    // catch this and hand the text to ShowError, where it is recorded as "error:" plus the
    // message.
    if (outcome == "error") throw Error("Cannot create file \"/x/a.sqb\". Permission denied");
    // With SaveMarksSaved off, Modified stays set even after a successful save, so the caller has
    // to go by the returned true to know that the question is settled.
    if (outcome == "saved" && SaveMarksSaved) sequence_.Modified = false;
    return outcome == "saved";
  }
  void ShowError(const std::string& message) override {
    Calls << "error:" + QString::fromStdString(message);
  }
  void ClearFileName() override { Calls << "filename"; }
  void RemakeOffStep(int32_t count) override { Calls << QString("offstep %1").arg(count); }
  void ReloadChannelNames() override {
    Calls << "names";
    // The call is recorded before the throw, so a failed reload still has its place in the order
    // of steps.
    if (NamesFail) throw Error("Cannot open file \"/x/chnames6.txt\". Is a directory");
  }
  void BuildChannelButtons() override { Calls << "buttons"; }
  void SetTrayIconActive(bool on) override { Calls << QString("tray %1").arg(on); }
  void SetToolBarVisible(bool on) override { Calls << QString("toolbar %1").arg(on); }
  void SetStatusBarVisible(bool on) override { Calls << QString("statusbar %1").arg(on); }
  void SetTimerPriority(int32_t level) override { Calls << QString("priority %1").arg(level); }
  void ShowChannelHints(bool on) override { Calls << QString("hints %1").arg(on); }

 private:
  TSequence& sequence_;
};

// Drives a real dialog on a real module host. A test calls Setup for a scratch module folder, a
// bound module and a new dialog, may then adjust options_, shows the dialog, works its widgets and
// compares options_, the host and the log that the fixture modules write. The dialog reads
// options_ when it is shown and writes it on "Ok", so changes made between Setup and the showing
// count.
class TOptionFormTest : public QObject {
  Q_OBJECT

 private:
  fs::path root_;
  // The log the fixture modules append to, one line per event, such as "load Good" or "unload
  // WithConfig".
  fs::path events_;
  TMyOption options_;
  std::unique_ptr<ModuleHost> host_;
  // Works on options_ and *host_, so it is declared after them and destroyed first; Setup and
  // cleanup reset the two pointers in that same order.
  std::unique_ptr<TOptionForm> form_;

  // A module folder holding copies of the named fixtures, a host on it, and a bound module.
  void Setup(std::initializer_list<const char*> modules, const std::string& dll) {
    // The dialog goes before the host it uses, and both go before the folder is wiped. This
    // matters when a test calls Setup a second time.
    form_.reset();
    host_.reset();
    root_ = fs::path(VELKON_TEST_SCRATCH_DIR) / QTest::currentTestFunction();
    // Rows of a data-driven test get folders of their own, with the row's name after an
    // underscore, so one row finds nothing left by another.
    if (QTest::currentDataTag()) root_ += std::string("_") + QTest::currentDataTag();
    fs::remove_all(root_);
    fs::create_directories(root_ / "Plugins");
    for (const char* m : modules) {
      fs::path source = fs::path(VELKON_INFO_MODULES_DIR) / m;
      // A fixture is looked for among the info modules first and then among the general ones, so
      // tests name both kinds alike. A name found in neither makes copy_file throw.
      if (!fs::exists(source)) source = fs::path(VELKON_FIXTURE_MODULES_DIR) / m;
      fs::copy_file(source, root_ / "Plugins" / m);
    }
    events_ = root_ / "events.txt";
    // Has to be set before the module is bound, because loading is already an event to log. The
    // last argument replaces a value left by an earlier Setup.
    setenv("VELKON_FIXTURE_EVENTS", events_.c_str(), 1);
    options_ = TMyOption();
    options_.DLL = dll;
    host_ = std::make_unique<ModuleHost>((root_ / "Plugins").string() + "/");
    // The bind returns the module's channel count: 8 for Good.so, 6 for NoControl.so, 0 when
    // nothing was bound. The dialog is made after this, so it starts from a settled binding.
    options_.ChanelsCount = host_->BindModule(options_.DLL);
    form_ = std::make_unique<TOptionForm>(options_, *host_);
  }

  void ShowOnHardwarePage() {
    // Starts the log afresh, so that what Events() returns happened from this showing on and the
    // bind in Setup is not in it. Removing a file that does not exist is no error.
    fs::remove(events_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    // Page 2 is "Аппаратура", which holds the module list. It has to be in front, since the row
    // helpers click at real positions in the list.
    form_->findChild<QTabWidget*>("PC")->setCurrentIndex(2);
  }

  QStringList Events() const {
    QStringList lines;
    std::ifstream in(events_);
    // If nothing has been logged the file does not exist, the stream fails to open and the result
    // is an empty list.
    for (std::string line; std::getline(in, line);) lines << QString::fromStdString(line);
    return lines;
  }

  QListWidget* List() const { return form_->findChild<QListWidget*>("ListDLL"); }
  QPlainTextEdit* InfoBox() const { return form_->findChild<QPlainTextEdit*>("Info"); }
  QString Info() const { return InfoBox()->toPlainText(); }
  QPushButton* BtnCfg() const { return form_->findChild<QPushButton*>("BtnCfg"); }
  QString PriorityLabel() const { return form_->findChild<QLabel*>("LPrioritet")->text(); }

  // Clicks a row's text: highlights it without touching its mark.
  void Highlight(int row) {
    QListWidget* list = List();
    const QRect r = list->visualItemRect(list->item(row));
    // Item rectangles are in viewport coordinates, so the click goes to the viewport. Ten pixels
    // in from the right edge lies well away from the mark at the other end of the row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 10, r.center().y()));
  }

  // Clicks a row's radio mark.
  void ClickMark(int row) {
    QListWidget* list = List();
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.rect = list->visualItemRect(list->item(row));
    // Without this feature the style reckons with no check mark in the row and gives no usable
    // rectangle for it.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect mark =
        list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, mark.center());
  }

  int RowOf(const QString& name) const {
    // The match is exact and by the shown text. Rows follow the order of names, not the order
    // given to Setup, so tests ask for a row instead of assuming one; -1 means the name is not
    // listed.
    const auto found = List()->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? -1 : List()->row(found.front());
  }

 private slots:
  void cleanup() {
    // Qt Test calls this after each test function and each data row, failed ones included. The
    // variables are unset so that a later test does not inherit this one's log or settings folder.
    form_.reset();
    host_.reset();
    unsetenv("VELKON_FIXTURE_EVENTS");
    unsetenv("VELKON_MODULES_CONFIG_DIR");
  }

  // Every line of the box's text, laid out, fits its width; there is at least one.
  static bool EveryLineFits(QPlainTextEdit* box) {
    // The viewport is the area left for text inside the frame and beside any scroll bar. Though it
    // stands among the slots, this helper is not run as a test: Qt Test runs only void slots
    // without arguments.
    const qreal width = box->viewport()->width();
    int lines = 0;
    for (QTextBlock block = box->document()->firstBlock(); block.isValid(); block = block.next()) {
      box->document()->documentLayout()->blockBoundingRect(block);  // lays the block out
      const QTextLayout* layout = block.layout();
      for (int i = 0; i < layout->lineCount(); ++i, ++lines)
        if (layout->lineAt(i).naturalTextWidth() > width) return false;
    }
    return lines > 0;
  }

  void listsModulesByNameAndMarksTheBoundOneWithNothingHighlighted() {
    Setup({"WithConfig.so", "Good.so", "WrongTag.so", "CrLf.so"}, "WithConfig.so");
    ShowOnHardwarePage();
    QStringList names;
    for (int i = 0; i < List()->count(); ++i) names << List()->item(i)->text();
    // WrongTag.so was copied into the folder as well but is not offered. The rest stand in order
    // of name, which puts the bound WithConfig.so at row 2.
    QCOMPARE(names, (QStringList{"CrLf.so", "Good.so", "WithConfig.so"}));
    QCOMPARE(form_->MarkedRow(), 2);
    QCOMPARE(form_->HighlightedRow(), -1);
    // First showing: nothing inspected yet.
    QCOMPARE(Info(), QString());
    QVERIFY(BtnCfg()->isHidden());
  }

  void cancelLeavesSettingsAndBindingUnchanged() {
    Setup({"Good.so", "WithConfig.so"}, "WithConfig.so");
    // A full copy to compare with. The edits below touch the module, a check box, a number and the
    // slider, so a value that leaked into options_ on Cancel would show.
    const TMyOption before = options_;
    ShowOnHardwarePage();
    Highlight(RowOf("Good.so"));
    form_->MarkRow(RowOf("Good.so"));
    form_->findChild<QCheckBox*>("ChViewBtn")->setChecked(false);
    form_->findChild<QSpinBox*>("DefDur")->setValue(77);
    form_->findChild<QSlider*>("Prioritet")->setValue(0);
    QTest::mouseClick(form_->findChild<QPushButton*>("BtnCancel"), Qt::LeftButton);
    QCOMPARE(form_->result(), int(QDialog::Rejected));
    QVERIFY(options_ == before);
    // Rebinding would have released the bound module; the inspections alone never drop its
    // last load.
    QVERIFY(host_->IsBound());
    QVERIFY(!Events().contains("unload WithConfig"));

    // The next showing shows the stored values and marks the bound module again.
    ShowOnHardwarePage();
    QCOMPARE(form_->MarkedRow(), RowOf("WithConfig.so"));
    QVERIFY(form_->findChild<QCheckBox*>("ChViewBtn")->isChecked());
    QCOMPARE(form_->findChild<QSpinBox*>("DefDur")->value(), 10);
  }

  void okBindsTheMarkedRowNotTheHighlightedOne() {
    Setup({"Good.so", "NoControl.so"}, "Good.so");
    ShowOnHardwarePage();
    Highlight(RowOf("NoControl.so"));
    QCOMPARE(form_->HighlightedRow(), RowOf("NoControl.so"));
    QCOMPARE(form_->MarkedRow(), RowOf("Good.so"));
    // The description belongs to the highlighted row and the choice to the marked one. Here they
    // differ, so "Ok" has to ignore what the box describes.
    QCOMPARE(Info(), QStringLiteral("Fixture NoControl."));
    QTest::mouseClick(form_->findChild<QPushButton*>("BtnOk"), Qt::LeftButton);
    QCOMPARE(form_->result(), int(QDialog::Accepted));
    QCOMPARE(options_.DLL, std::string("Good.so"));
    // 8 is Good's count; 6 would mean that the highlighted NoControl had been bound.
    QCOMPARE(options_.ChanelsCount, 8);
    // Confirming always rebinds, even the same module.
    const QStringList events = Events();
    QVERIFY(events.contains("unload Good"));
    QCOMPARE(events.last(), QStringLiteral("load Good"));
  }

  void spaceMarksTheHighlightedRowAndTheMarkCannotBeTakenAway() {
    Setup({"Good.so", "NoControl.so"}, "Good.so");
    ShowOnHardwarePage();
    const int other = RowOf("NoControl.so");
    Highlight(other);
    QTest::keyClick(List(), Qt::Key_Space);
    QCOMPARE(form_->MarkedRow(), other);
    // Check marks in a list are independent by nature, so the dialog itself has to clear the old
    // row when a new one is marked.
    QCOMPARE(List()->item(RowOf("Good.so"))->checkState(), Qt::Unchecked);
    // Space again would unmark it; the mark stays.
    QTest::keyClick(List(), Qt::Key_Space);
    QCOMPARE(form_->MarkedRow(), other);
    QTest::mouseClick(form_->findChild<QPushButton*>("BtnOk"), Qt::LeftButton);
    QCOMPARE(options_.DLL, std::string("NoControl.so"));
    QCOMPARE(options_.ChanelsCount, 6);
  }

  void clickingTheMarkOfAnotherRowHighlightsAndMarksIt() {
    Setup({"Good.so", "WithConfig.so"}, "Good.so");
    ShowOnHardwarePage();
    const int other = RowOf("WithConfig.so");
    // One click does both jobs: it moves the highlight, which fills the description and shows the
    // button, and it moves the mark.
    ClickMark(other);
    QCOMPARE(form_->HighlightedRow(), other);
    QCOMPARE(form_->MarkedRow(), other);
    QCOMPARE(Info(), QStringLiteral("Fixture WithConfig."));
    QVERIFY(!BtnCfg()->isHidden());
    // Clicking the marked row's mark again leaves it marked.
    ClickMark(other);
    QCOMPARE(form_->MarkedRow(), other);
  }

  // With no module bound nothing looks chosen: no row is marked, and "Ok" binds a module only
  // when the user marks one.
  void withNoModuleBoundNoRowIsMarked_data() {
    QTest::addColumn<QString>("stored");
    QTest::newRow("no longer in the folder") << "Gone.so";
    // The folder holds NoControl.so, so this row shows that module names are matched with regard
    // to case.
    QTest::newRow("differs in case only") << "nocontrol.so";
    QTest::newRow("never chosen") << "";
  }
  void withNoModuleBoundNoRowIsMarked() {
    QFETCH(QString, stored);
    Setup({"NoControl.so", "Good.so"}, stored.toStdString());
    QVERIFY(!host_->IsBound());
    QCOMPARE(options_.ChanelsCount, 0);
    ShowOnHardwarePage();
    QCOMPARE(form_->MarkedRow(), -1);
    QTest::mouseClick(form_->findChild<QPushButton*>("BtnOk"), Qt::LeftButton);
    // Confirming with no row marked stores an empty name, so a stale one such as "Gone.so" does
    // not stay in the settings.
    QCOMPARE(options_.DLL, std::string());
    QVERIFY(!host_->IsBound());

    ShowOnHardwarePage();
    form_->MarkRow(RowOf("Good.so"));
    QTest::mouseClick(form_->findChild<QPushButton*>("BtnOk"), Qt::LeftButton);
    QCOMPARE(options_.DLL, std::string("Good.so"));
    QCOMPARE(options_.ChanelsCount, 8);
  }

  // A bound module whose file has left the folder since: the first row stands in for it.
  void boundModuleNoLongerListedMarksRowZero() {
    Setup({"NoControl.so", "Good.so", "WithConfig.so"}, "WithConfig.so");
    QVERIFY(host_->IsBound());
    // Removed only after the bind, so the host still holds the module while the folder no longer
    // lists it. That is what sets this apart from a stored name that was never bound, where no row
    // is marked.
    fs::remove(root_ / "Plugins" / "WithConfig.so");
    ShowOnHardwarePage();
    QCOMPARE(List()->count(), 2);
    QCOMPARE(form_->MarkedRow(), 0);
    QCOMPARE(List()->item(0)->text(), QStringLiteral("Good.so"));
    QTest::mouseClick(form_->findChild<QPushButton*>("BtnOk"), Qt::LeftButton);
    QCOMPARE(options_.DLL, std::string("Good.so"));
    QCOMPARE(options_.ChanelsCount, 8);
  }

  // A module file name that is not UTF-8 is inspected, marked and stored byte for byte, not as
  // the list shows it.
  void moduleNameThatIsNotUtf8IsKeptByteForByte() {
    // E9 begins a longer sequence in UTF-8 and the letter after it cannot continue one, so the
    // name is not valid UTF-8. The escape ends at "l", which is no hexadecimal digit.
    const std::string latin1 = "Mod\xE9le.so";
    Setup({"Good.so"}, "");
    std::error_code error;
    // The form with an error code is used because a file system may refuse such a name; the test
    // is then skipped instead of ended by an exception.
    fs::copy_file(fs::path(VELKON_FIXTURE_MODULES_DIR) / "NoControl.so", root_ / "Plugins" / latin1,
                  error);
    if (error) QSKIP("the scratch file system refuses names that are not UTF-8");
    // Another name that shows the same once decoded must not be taken for it.
    options_.DLL = "Mod\xE8le.so";
    ShowOnHardwarePage();
    QCOMPARE(List()->count(), 2);
    QCOMPARE(form_->MarkedRow(), -1);

    // The list and the mark are worked out when the dialog is shown, so it has to be hidden first
    // for the new stored name to be taken up.
    form_->hide();
    options_.DLL = latin1;
    ShowOnHardwarePage();
    // Good.so is row 0 and this file row 1. Nothing is bound at this point, so the mark comes from
    // the stored name matching the file name byte for byte.
    QCOMPARE(form_->MarkedRow(), 1);
    Highlight(1);
    QCOMPARE(Info(), QStringLiteral("Fixture NoControl."));
    QTest::mouseClick(form_->findChild<QPushButton*>("BtnOk"), Qt::LeftButton);
    QCOMPARE(options_.DLL, latin1);
    QCOMPARE(options_.ChanelsCount, 6);
  }

  void emptyModuleFolderStoresAnEmptyNameAndBindsNothing() {
    Setup({}, "Good.so");
    ShowOnHardwarePage();
    QCOMPARE(List()->count(), 0);
    QCOMPARE(form_->MarkedRow(), -1);
    QTest::mouseClick(form_->findChild<QPushButton*>("BtnOk"), Qt::LeftButton);
    // The name Setup stored is cleared as well, since there is no row that could stand for it.
    QCOMPARE(options_.DLL, std::string());
    QCOMPARE(options_.ChanelsCount, 0);
    QVERIFY(!host_->IsBound());
  }

  void infoAndConfigFollowTheHighlightedModule() {
    Setup({"CrLf.so", "Good.so", "WithConfig.so"}, "Good.so");
    ShowOnHardwarePage();
    Highlight(RowOf("WithConfig.so"));
    QVERIFY(!BtnCfg()->isHidden());
    QCOMPARE(BtnCfg()->text(), QStringLiteral("Настройка"));
    QCOMPARE(Info(), QStringLiteral("Fixture WithConfig."));
    QTest::mouseClick(BtnCfg(), Qt::LeftButton);
    // The pattern is tied to the start of the line and ends in a space, because the logged line
    // goes on after the module's name. Exactly one match means that one click opened the settings
    // once.
    QVERIFY(Events().filter(QRegularExpression("^config WithConfig ")).size() == 1);

    Highlight(RowOf("Good.so"));
    QVERIFY(BtnCfg()->isHidden());
    QCOMPARE(Info(), QStringLiteral("Fixture Good."));
    // The module that had Config was released before the next one was loaded.
    const QStringList events = Events();
    QVERIFY(events.contains("unload WithConfig"));

    // A description in CR LF lines shows as two lines.
    Highlight(RowOf("CrLf.so"));
    QCOMPARE(Info(), QStringLiteral("First line\nSecond line"));

    // A new showing highlights nothing, so the last description and button state stay.
    form_->hide();
    // The row is highlighted while the dialog is hidden, so WithConfig's description and button
    // are already in place when the next showing has to leave them alone.
    Highlight(RowOf("WithConfig.so"));
    ShowOnHardwarePage();
    QCOMPARE(form_->HighlightedRow(), -1);
    QCOMPARE(Info(), QStringLiteral("Fixture WithConfig."));
    QVERIFY(!BtnCfg()->isHidden());
    // ...but the inspection was released, so the button calls nothing now.
    QTest::mouseClick(BtnCfg(), Qt::LeftButton);
    // The config line of the earlier click went with the old log at the last showing, so an empty
    // result speaks for this click alone.
    QVERIFY(Events().filter(QRegularExpression("^config ")).isEmpty());
  }

  // A module without GetInfo leaves the last description standing; one whose GetInfo gives
  // nothing (NULL or "") has described itself, and the description goes.
  void infoAfterAModuleWithoutDescription_data() {
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("info");
    QTest::newRow("no GetInfo") << "NoInfo.so"
                                << "Fixture WithConfig.";
    QTest::newRow("GetInfo gives NULL") << "NullInfo.so"
                                        << "";
    QTest::newRow("GetInfo gives empty text") << "EmptyInfo.so"
                                              << "";
  }
  void infoAfterAModuleWithoutDescription() {
    QFETCH(QString, module);
    QFETCH(QString, info);
    // The pointer from qPrintable stays valid until the end of the whole statement, which covers
    // the copying inside Setup.
    Setup({"WithConfig.so", qPrintable(module)}, "WithConfig.so");
    ShowOnHardwarePage();
    QCOMPARE(List()->count(), 2);
    // WithConfig goes first so that the box holds a text and the button is shown. Only then can a
    // description left standing be told from one that was cleared.
    Highlight(RowOf("WithConfig.so"));
    QCOMPARE(Info(), QStringLiteral("Fixture WithConfig."));
    QVERIFY(!BtnCfg()->isHidden());
    Highlight(RowOf(module));
    QCOMPARE(Info(), info);
    QVERIFY(BtnCfg()->isHidden());
  }

  // A module built for a contract the program does not know says so in place of a description,
  // offers no settings, and confirming it binds nothing.
  void aModuleOfAnUnknownContractSaysWhyItCannotBeUsed() {
    Setup({"Future.so", "WithConfig.so"}, "WithConfig.so");
    ShowOnHardwarePage();
    Highlight(RowOf("WithConfig.so"));
    QVERIFY(!BtnCfg()->isHidden());
    Highlight(RowOf("Future.so"));
    // The fixture reports a version one above the newest the program knows. The first arg fills %1
    // with that version and the second fills %2 with the newest known one.
    QCOMPARE(Info(), QString("Модуль нельзя использовать: он сделан для версии %1 интерфейса "
                             "модулей, а программа знает версии с 1 по %2. Нужна более новая "
                             "версия программы.")
                         .arg(VelkonModuleApiVersion + 1)
                         .arg(VelkonModuleApiVersion));
    QVERIFY(BtnCfg()->isHidden());
    // Neither opening nor settings were asked of the module: it is turned away before any such
    // call reaches it.
    QVERIFY(Events().filter(QRegularExpression("^(open|config) Future")).isEmpty());
    ClickMark(RowOf("Future.so"));
    QTest::mouseClick(form_->findChild<QPushButton*>("BtnOk"), Qt::LeftButton);
    // The name is stored although nothing could be bound, and the count of 0 shows the failure.
    // This differs from confirming with no row marked, which stores an empty name.
    QCOMPARE(options_.DLL, std::string("Future.so"));
    QVERIFY(!host_->IsBound());
    QCOMPARE(options_.ChanelsCount, 0);
  }

  // A module of ours, its settings in a folder of a long name: the description shows the whole
  // path, wrapped inside the box rather than cut at its edge, and after "Ok" in the module's own
  // dialog it tells the settings as they are now, with no new click on the row.
  void theDescriptionShowsTheWholePathAndFollowsTheModulesDialog() {
#if !defined(VELKON_DMXNET_MODULE) || !defined(VELKON_KIT_DIALOG_LIBRARY)
    QSKIP("built without the DmxNet module or the kit's dialog");
#else
    Setup({"Good.so"}, "Good.so");
    // Copied in after the dialog was made, which is early enough because the folder is read at the
    // showing. The dialog library goes into the "kit" folder beside the modules.
    fs::copy_file(VELKON_DMXNET_MODULE, root_ / "Plugins" / "DmxNet.so");
    fs::create_directories(root_ / "Plugins" / "kit");
    fs::copy_file(VELKON_KIT_DIALOG_LIBRARY, root_ / "Plugins" / "kit" / "VelkonKitDialog.so");
    const fs::path config = root_ / "settings-of-the-modules-in-a-folder-whose-name-is-rather-long";
    // Set before the row is highlighted, since the module names its settings file in the
    // description it gives then. cleanup unsets it.
    setenv("VELKON_MODULES_CONFIG_DIR", config.c_str(), 1);
    ShowOnHardwarePage();
    Highlight(RowOf("DmxNet.so"));
    QVERIFY2(Info().startsWith("sACN (E1.31): 8 каналов, "), qPrintable(Info()));
    const QString path = QString::fromStdString((config / "dmxnet.ini").string());
    QVERIFY2(Info().contains("Настройки: " + path), qPrintable(Info()));
    // Makes sure that the test means something: on one line the path would be wider than the box,
    // so fitting lines prove that it was wrapped.
    QVERIFY(QFontMetrics(InfoBox()->font()).horizontalAdvance(path) > InfoBox()->width());
    QVERIFY(EveryLineFits(InfoBox()));

    QString title;
    // Has to be queued before the click, because the click does not return until the module's
    // modal dialog is closed. The timer fires inside that dialog's own event loop, changes the
    // count to 3 and accepts. If no dialog is open, title stays empty and the comparison below
    // fails.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      title = dialog->windowTitle();
      dialog->findChild<QSpinBox*>("Channels")->setValue(3);
      dialog->accept();
    });
    QTest::mouseClick(BtnCfg(), Qt::LeftButton);
    QCOMPARE(title, QString("Настройка: DMX по сети (sACN / Art-Net)"));
    // The count went from 8 to 3 with no row clicked in between, so the text was fetched anew once
    // the module's dialog closed.
    QVERIFY2(Info().startsWith("sACN (E1.31): 3 канала, "), qPrintable(Info()));
    QVERIFY(EveryLineFits(InfoBox()));
#endif
  }

  void priorityDescriptionFollowsTheSlider() {
    Setup({}, "");
    // Set after Setup, which puts options_ back to its defaults; the dialog picks the value up
    // when it is shown.
    options_.Prioritet = 0;
    ShowOnHardwarePage();
    // The slider already stands at 0, so the description is not set.
    QCOMPARE(PriorityLabel(), QString());
    auto* slider = form_->findChild<QSlider*>("Prioritet");
    // Covers all seven levels, and neighbours in the order differ, starting with 6 after the
    // initial 0. A slider reports only real changes, so a repeated level would not test the label.
    for (int level : {6, 0, 3, 5, 1, 2, 4}) {
      slider->setValue(level);
      QCOMPARE(PriorityLabel(), QString::fromUtf8(PriorityTexts[level]));
    }
    // The slider holds values to its range, so 99 becomes 6 and the label shows the last text
    // instead of reading past the end of the array.
    slider->setValue(99);
    QCOMPARE(PriorityLabel(), QString::fromUtf8(PriorityTexts[6]));
    // The texts name the system the program runs on.
#ifdef _WIN32
    const QString system = QStringLiteral("Windows");
#else
    const QString system = QStringLiteral("системы");
#endif
    QCOMPARE(PriorityLabel(),
             QStringLiteral("КРИТИЧЕСКИЙ: системные задачи выполняются, если простаивает программа "
                            "(не рекомендуется, т.к. возможно сильное замедление работы ") +
                 system + ")");
    QVERIFY(!QString::fromUtf8(PriorityTexts[0]).contains("Windows") || system == "Windows");
    slider->setValue(2);
    QTest::mouseClick(form_->findChild<QPushButton*>("BtnOk"), Qt::LeftButton);
    QCOMPARE(options_.Prioritet, 2);

    // A fresh dialog with the default level shows level 4's text at once.
    Setup({}, "");
    // The new slider starts at 0 and the default level is 4, so taking it over is a change and
    // fills the label, unlike the stored 0 at the start of this test.
    ShowOnHardwarePage();
    QCOMPARE(
        PriorityLabel(),
        QStringLiteral("ВЫСОКИЙ: исполнение программы имеет преимущество перед прочими задачами"));
  }

  void controlsShowAndStoreEverySetting() {
    Setup({"Good.so"}, "Good.so");
    // Values unlike the defaults or outside the range of their controls, so that a control which
    // ignored options_ would be noticed.
    options_.MinimizeToTray = false;
    options_.ViewStatusBar = false;
    options_.AutoOffAfter = true;
    options_.DefDuration = -5;
    options_.DefNext = 7;          // above the last item: shows the last
    options_.DefChanelState = -1;  // below 0: shows no choice
    options_.ShowNamesHint = true;
    ShowOnHardwarePage();
    QVERIFY(form_->findChild<QCheckBox*>("ChViewBtn")->isChecked());
    QVERIFY(!form_->findChild<QCheckBox*>("ChViewStatusbar")->isChecked());
    QVERIFY(!form_->findChild<QCheckBox*>("ChTrMinimize")->isChecked());
    QVERIFY(form_->findChild<QCheckBox*>("ShHintNames")->isChecked());
    QVERIFY(!form_->findChild<QCheckBox*>("ChOffBefore")->isChecked());
    QVERIFY(form_->findChild<QCheckBox*>("ChOffAfter")->isChecked());
    QCOMPARE(form_->findChild<QSpinBox*>("DefDur")->value(), -5);
    auto* defN = form_->findChild<QButtonGroup*>("DefNButtons");
    auto* defCh = form_->findChild<QButtonGroup*>("DefChButtons");
    // The ids run from 0 to 2 in the order "Завершающий", "Обычный", "Цикл", so a stored 7 is
    // brought down to 2.
    QCOMPARE(defN->checkedId(), 2);
    QCOMPARE(defN->checkedButton()->text(), QStringLiteral("Цикл"));
    // A button group gives -1 when none of its buttons is checked. That is also the value stored
    // on "Ok", so an untouched -1 comes back unchanged.
    QCOMPARE(defCh->checkedId(), -1);

    form_->findChild<QCheckBox*>("ChOffBefore")->setChecked(true);
    form_->findChild<QCheckBox*>("ChViewBtn")->setChecked(false);
    form_->findChild<QSpinBox*>("DefDur")->setValue(123456);
    defN->button(0)->click();
    QTest::mouseClick(form_->findChild<QPushButton*>("BtnOk"), Qt::LeftButton);
    QCOMPARE(options_.ViewBtnBar, false);
    // Controls that nobody touched are written back as they were shown, so the values set before
    // the showing survive "Ok".
    QCOMPARE(options_.ViewStatusBar, false);
    QCOMPARE(options_.MinimizeToTray, false);
    QCOMPARE(options_.ShowNamesHint, true);
    QCOMPARE(options_.AutoOffBefore, true);
    QCOMPARE(options_.AutoOffAfter, true);
    QCOMPARE(options_.DefDuration, 123456);
    QCOMPARE(options_.DefNext, 0);
    QCOMPARE(options_.DefChanelState, -1);
  }

  // DefDur has no bounds of its own: a number typed past what a setting can hold becomes the
  // largest (or smallest) one it can, and is stored as such.
  void defaultDurationTakesTypedNumbers_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored");
    QTest::newRow("in range") << "70000" << 70000;
    QTest::newRow("negative") << "-25" << -25;
    // INT_MAX is 2147483647, so this number fits 64 bits but not an int. The last row is too long
    // even for 64 bits and has to end at the same limit.
    QTest::newRow("past the largest") << "99999999999" << INT_MAX;
    QTest::newRow("past the smallest") << "-99999999999" << INT_MIN;
    QTest::newRow("past 64 bits") << "99999999999999999999999" << INT_MAX;
  }
  void defaultDurationTakesTypedNumbers() {
    QFETCH(QString, typed);
    QFETCH(int, stored);
    Setup({}, "");
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    // Page 1 is "Программа", where DefDur lives; a field on a hidden page could not take the focus
    // and the keys.
    form_->findChild<QTabWidget*>("PC")->setCurrentIndex(1);
    auto* defDur = form_->findChild<QSpinBox*>("DefDur");
    defDur->setFocus();
    // The typed digits have to replace the number shown. Without the selection they would be added
    // to it.
    defDur->selectAll();
    QTest::keyClicks(defDur, typed);
    // Checked before "Ok" as well, so the limit is seen to be applied by the field itself and not
    // only when the value is stored.
    QCOMPARE(defDur->value(), stored);
    QTest::mouseClick(form_->findChild<QPushButton*>("BtnOk"), Qt::LeftButton);
    QCOMPARE(options_.DefDuration, stored);
  }

  // The texts of every page fit their controls as laid out, and no control's row lies over its
  // frame's title.
  void textsFitTheirPlaces() {
    Setup({}, "");
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    for (QAbstractButton* button : form_->findChildren<QAbstractButton*>()) {
      // Push buttons and the like are left out: only check boxes and radio buttons have to sit in
      // a titled frame.
      if (!qobject_cast<QCheckBox*>(button) && !qobject_cast<QRadioButton*>(button)) continue;
      QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
      // Inside its frame, below the frame's title.
      const auto* frame = qobject_cast<QGroupBox*>(button->parentWidget());
      QVERIFY(frame);
      // A widget's geometry is given in its parent's coordinates, as is the frame's contents
      // rectangle, so the two can be compared directly.
      QVERIFY2(frame->contentsRect().contains(button->geometry()), qPrintable(button->text()));
    }
    for (QGroupBox* frame : form_->findChildren<QGroupBox*>()) {
      // Only direct children, because y() counts from a widget's own parent; for a deeper one it
      // would not be a distance from the top of this frame.
      for (QWidget* row : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        QVERIFY2(row->y() >= frame->contentsRect().top(), qPrintable(frame->title()));
    }
  }

  void dialogCarriesEveryPageAndCaption() {
    Setup({}, "");
    QCOMPARE(form_->windowTitle(), QStringLiteral("Параметры"));
    QCOMPARE(form_->size(), QSize(413, 261));
    auto* pc = form_->findChild<QTabWidget*>("PC");
    QStringList tabs;
    for (int i = 0; i < pc->count(); ++i) tabs << pc->tabText(i);
    // The order matters to the other tests here, which open pages 1 and 2 by index.
    QCOMPARE(tabs, (QStringList{"Вид", "Программа", "Аппаратура", "Дополнительно"}));
    QCOMPARE(pc->currentIndex(), 0);
    const struct {
      const char* name;
      const char* text;
    } checks[] = {{"ChViewBtn", "Отображать панель кнопок"},
                  {"ChViewStatusbar", "Отображать панель состояния"},
                  {"ChTrMinimize", "Сворачивать в трей"},
                  {"ShHintNames", "Всплывающее имя канала над кнопками"},
                  {"ChOffBefore", "Перед началом программы"},
                  {"ChOffAfter", "После завершения программы"}};
    for (const auto& c : checks) {
      QCOMPARE(form_->findChild<QCheckBox*>(c.name)->text(), QString::fromUtf8(c.text));
    }
    QCOMPARE(form_->findChild<QLabel*>("Label1")->text(),
             QStringLiteral("Модули поддержки аппаратуры"));
    QCOMPARE(form_->findChild<QLabel*>("Label2")->text(), QStringLiteral("Длительность"));
    QCOMPARE(form_->findChild<QLabel*>("Label3")->text(),
             QStringLiteral("Приоритет исполнения программы"));
    QStringList frames;
    // Frames are checked by presence only, in whatever order they are found. The spaces at both
    // ends are part of the titles.
    for (auto* box : form_->findChildren<QGroupBox*>()) frames << box->title();
    for (const char* title : {" Автоматически выключить каналы ", " Параметры шага по умолчанию ",
                              " Тип ", " Каналы ", " Сведения о выбранном модуле "}) {
      QVERIFY2(frames.contains(QString::fromUtf8(title)), title);
    }
    QStringList items;
    for (auto* radio : form_->findChildren<QRadioButton*>()) items << radio->text();
    // Radio buttons are compared in order as well: first the three step types, then the three
    // channel states, as the button ids count them.
    QCOMPARE(items, (QStringList{"Завершающий", "Обычный", "Цикл", "Как в предыдущем",
                                 "Все выключены", "Все включены"}));
    QVERIFY(form_->findChild<QPushButton*>("BtnOk")->isDefault());
    QCOMPARE(form_->findChild<QPushButton*>("BtnCancel")->text(), QStringLiteral("Отмена"));
    auto* slider = form_->findChild<QSlider*>("Prioritet");
    QCOMPARE(slider->minimum(), 0);
    // Seven positions, 0 to 6, one for each entry of PriorityTexts that the label can show.
    QCOMPARE(slider->maximum(), 6);
  }

  // The dialog and the apply steps together: a module with another channel count empties the
  // sequence, and the names of the new count reach the names dialog.
  void confirmingAnotherChannelCountReloadsNamesAndEmptiesTheSequence() {
    Setup({"Good.so", "NoControl.so"}, "Good.so");
    const fs::path previous = fs::current_path();
    // The names file is looked up by a relative path, so the scratch folder is made current for
    // the test. The old folder is put back once the options are applied.
    fs::current_path(root_);
    // Written in binary so that CR LF reaches the disk as it stands; the name read back below has
    // to come without the CR.
    std::ofstream(root_ / "chnames6.txt", std::ios::binary) << "1=Шесть\r\n";

    TChannelNames names;
    TNamesForm namesForm(names);
    TSequence sequence(DefaultStepRuleOf(options_));
    sequence.AddStep();
    sequence.Modified = true;

    // Records like its base, but this one step does the real work, so that the file's names reach
    // the names dialog. The namespace in the call is needed because the member of the same name
    // would hide the free function. "names" is therefore not among the recorded calls.
    struct TView : TRecordingApplyView {
      TView(TSequence& s, TChannelNames& n, TNamesForm& f, TMyOption& o)
          : TRecordingApplyView(s), names(n), form(f), options(o) {}
      void ReloadChannelNames() override {
        velkon::ReloadChannelNames(names, options.ChanelsCount, &form);
      }
      TChannelNames& names;
      TNamesForm& form;
      TMyOption& options;
    } view(sequence, names, namesForm, options_);
    // One No: the modified sequence may be dropped without a save.
    view.Answers = {false};

    // Taken before "Ok" overwrites the settings. ApplyConfirmedOptions compares it with the new
    // count, here 8 with 6, to tell that the sequence no longer fits.
    const int32_t before = options_.ChanelsCount;
    ShowOnHardwarePage();
    form_->MarkRow(RowOf("NoControl.so"));
    QTest::mouseClick(form_->findChild<QPushButton*>("BtnOk"), Qt::LeftButton);
    ApplyConfirmedOptions(before, options_, sequence, view);
    fs::current_path(previous);

    QCOMPARE(options_.ChanelsCount, 6);
    QCOMPARE(sequence.RowCount(), 0);
    QVERIFY(!sequence.Modified);
    QVERIFY(view.Calls.contains("filename"));
    QCOMPARE(namesForm.Names().Lines, std::vector<std::string>{"1=Шесть"});
    // The lookup for channel 1 gives the name from chnames6.txt, the file of the new count.
    QCOMPARE(ChannelNameOf(names, &namesForm, 1), QStringLiteral("Шесть"));
  }

  // "Ok" with a module of another channel count asks the guard first; a guard that says no
  // leaves the bound module, the settings and the dialog as they were.
  void aModuleChangeTheGuardRefusesChangesNothing() {
    Setup({"Good.so", "NoControl.so"}, "Good.so");
    const TMyOption before = options_;
    QList<int32_t> asked;
    bool allow = false;
    // The guard is handed the channel count of the newly marked module, not its name, and its
    // answer decides whether "Ok" goes on.
    form_->SetModuleChangeGuard([&](int32_t count) {
      asked << count;
      return allow;
    });
    ShowOnHardwarePage();
    // A second setting is changed along with the module, so the comparison below shows that a
    // refusal holds back the whole dialog and not just the module.
    form_->findChild<QCheckBox*>("ChTrMinimize")->setChecked(!before.MinimizeToTray);
    form_->MarkRow(RowOf("NoControl.so"));
    QTest::mouseClick(form_->findChild<QPushButton*>("BtnOk"), Qt::LeftButton);
    QCOMPARE(asked, QList<int32_t>{6});
    QVERIFY(form_->isVisible());
    QVERIFY(options_ == before);
    // The bound module was never let go.
    QVERIFY2(!Events().contains("unload Good"), qPrintable(Events().join(", ")));
    QVERIFY(host_->IsBound());
    // The same count asks nothing; a guard that agrees lets the change go on.
    form_->MarkRow(RowOf("Good.so"));
    QTest::mouseClick(form_->findChild<QPushButton*>("BtnOk"), Qt::LeftButton);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(form_->result(), int(QDialog::Accepted));
    form_->show();
    form_->MarkRow(RowOf("NoControl.so"));
    allow = true;
    QTest::mouseClick(form_->findChild<QPushButton*>("BtnOk"), Qt::LeftButton);
    // The second 6 shows that the earlier refusal was not remembered: the guard is asked again on
    // a new "Ok" with the same module.
    QCOMPARE(asked, (QList<int32_t>{6, 6}));
    QCOMPARE(options_.DLL, std::string("NoControl.so"));
    QCOMPARE(options_.ChanelsCount, 6);
  }

  void targetsFollowStepsIsShownAndStored() {
    Setup({}, "");
    options_.TargetsFollowSteps = true;
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    auto* check = form_->findChild<QCheckBox*>("ChTargetsFollow");
    QVERIFY(check);
    QCOMPARE(check->text(), QStringLiteral("Переходы следуют за перемещением шагов"));
    QCOMPARE(check->window(), form_.get());
    // The check box sits in a frame and the frame on its page, so the page is two parents up.
    QCOMPARE(form_->findChild<QTabWidget*>("PC")->indexOf(check->parentWidget()->parentWidget()),
             1);  // the "Программа" page
    QVERIFY(check->isChecked());
    check->setChecked(false);
    QTest::mouseClick(form_->findChild<QPushButton*>("BtnOk"), Qt::LeftButton);
    QVERIFY(!options_.TargetsFollowSteps);
  }

  void escapeCancels() {
    Setup({"Good.so"}, "Good.so");
    const TMyOption before = options_;
    ShowOnHardwarePage();
    form_->findChild<QCheckBox*>("ChTrMinimize")->setChecked(false);
    QTest::keyClick(form_.get(), Qt::Key_Escape);
    QCOMPARE(form_->result(), int(QDialog::Rejected));
    QVERIFY(options_ == before);
  }
};

// Runs the apply steps alone, with no dialog or module: the settings are filled in as a confirmed
// dialog would leave them, the old count is passed as a number, and the recording view supplies
// the user's answers. The expected calls are put together from the questions, the steps of a count
// change and the steps that show the settings, in that order.
class TOptionsApplyTest : public QObject {
  Q_OBJECT

 private:
  static const QStringList& VisibleSteps() {
    // Matches the settings these tests use: no button bar, priority 5, name hints on. The tray and
    // the status bar are on by default, which is why some tests do not set them.
    static const QStringList steps{"tray 1", "toolbar 0", "statusbar 1", "priority 5", "hints 1"};
    return steps;
  }
  static const QStringList& CountChangeSteps() {
    // What a change to 6 channels calls for, between the questions and the visible settings. The
    // names come before the buttons are built anew.
    static const QStringList steps{"filename", "offstep 6", "names", "buttons"};
    return steps;
  }

 private slots:
  void countChange_data() {
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QStringList>("saveOutcomes");
    // Only the calls made by the question and the saves; the test itself adds the steps that
    // follow.
    QTest::addColumn<QStringList>("questionCalls");

    QTest::newRow("not modified: no question")
        << false << QList<bool>{} << QStringList{} << QStringList{};
    QTest::newRow("Yes saves first")
        << true << QList<bool>{true} << QStringList{"saved"} << QStringList{"ask", "save"};
    QTest::newRow("No drops it") << true << QList<bool>{false} << QStringList{}
                                 << QStringList{"ask"};
    // A save that did not happen settles nothing, so the question returns; the No in second place
    // ends it.
    QTest::newRow("cancelled Save As asks again")
        << true << QList<bool>{true, false} << QStringList{"cancelled"}
        << QStringList{"ask", "save", "ask"};
    QTest::newRow("failed save is shown and asked again")
        << true << QList<bool>{true, true} << QStringList{"error", "saved"}
        << QStringList{"ask", "save", "error:Cannot create file \"/x/a.sqb\". Permission denied",
                       "ask", "save"};
  }
  void countChange() {
    QFETCH(bool, modified);
    QFETCH(QList<bool>, answers);
    QFETCH(QStringList, saveOutcomes);
    QFETCH(QStringList, questionCalls);

    TMyOption options;
    options.ChanelsCount = 12;
    TSequence sequence(DefaultStepRuleOf(options));
    sequence.AddStep();
    sequence.AddStep();
    sequence.Modified = modified;
    // The sequence was made for 12 channels. Changing the count now leaves things as they stand
    // right after "Ok", and 12 is passed on as the count before.
    options.ChanelsCount = 6;
    options.MinimizeToTray = true;
    options.ViewBtnBar = false;
    options.ViewStatusBar = true;
    options.Prioritet = 5;
    options.ShowNamesHint = true;

    TRecordingApplyView view(sequence);
    view.Answers = answers;
    view.SaveOutcomes = saveOutcomes;
    ApplyConfirmedOptions(12, options, sequence, view);

    // One comparison for all rows: the questions are over before the first step of the change, and
    // the settings are shown last.
    QCOMPARE(view.Calls, questionCalls + CountChangeSteps() + VisibleSteps());
    // Every save saw the whole sequence: nothing was dropped before it.
    for (int rows : view.RowsWhenSaving) QCOMPARE(rows, 2);
    QCOMPARE(sequence.RowCount(), 0);
    // Holds for the saved rows too, where this view leaves Modified set after the save, so it is
    // the apply steps that clear it.
    QVERIFY(!sequence.Modified);
    QCOMPARE(sequence.CurrentStep(), nullptr);
    QCOMPARE(sequence.Selected(), -1);
  }

  // The question before a module change, with Cancel: Yes saves (and asks again when that did
  // not happen), No lets the sequence go, Cancel stops the change.
  void moduleChangeQuestion_data() {
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("saveOutcomes");
    QTest::addColumn<bool>("mayChange");
    QTest::addColumn<QStringList>("calls");
    // The answers travel as int, which a test data column takes as it is, and are turned back into
    // TAnswer when the view is filled.
    const int yes = int(TAnswer::Yes), no = int(TAnswer::No), cancel = int(TAnswer::Cancel);
    QTest::newRow("not modified") << false << QList<int>{} << QStringList{} << true
                                  << QStringList{};
    QTest::newRow("Cancel") << true << QList<int>{cancel} << QStringList{} << false
                            << QStringList{"ask3"};
    QTest::newRow("No") << true << QList<int>{no} << QStringList{} << true << QStringList{"ask3"};
    QTest::newRow("Yes saves") << true << QList<int>{yes} << QStringList{"saved"} << true
                               << QStringList{"ask3", "save"};
    QTest::newRow("Save As cancelled, then Cancel")
        << true << QList<int>{yes, cancel} << QStringList{"cancelled"} << false
        << QStringList{"ask3", "save", "ask3"};
    QTest::newRow("failed save, then No")
        << true << QList<int>{yes, no} << QStringList{"error"} << true
        << QStringList{"ask3", "save", "error:Cannot create file \"/x/a.sqb\". Permission denied",
                       "ask3"};
  }
  void moduleChangeQuestion() {
    QFETCH(bool, modified);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, saveOutcomes);
    QFETCH(bool, mayChange);
    QFETCH(QStringList, calls);
    TMyOption options;
    TSequence sequence(DefaultStepRuleOf(options));
    sequence.AddStep();
    sequence.Modified = modified;
    TRecordingApplyView view(sequence);
    for (int answer : answers) view.ThreeWayAnswers << TAnswer(answer);
    view.SaveOutcomes = saveOutcomes;
    // Makes the save behave as the window's does. A cancelled or failed one still leaves Modified
    // set, so the question has a reason to come back.
    view.SaveMarksSaved = true;
    QCOMPARE(MayChangeModule(sequence, view), mayChange);
    QCOMPARE(view.Calls, calls);
    QCOMPARE(sequence.RowCount(), 1);  // the question alone empties nothing
  }

  // Once the user has answered before the module was bound, applying asks no more.
  void countChangeAfterTheQuestionAsksNoMore() {
    TMyOption options;
    TSequence sequence(DefaultStepRuleOf(options));
    sequence.AddStep();
    sequence.Modified = true;
    options.ChanelsCount = 6;
    options.ViewBtnBar = false;
    options.Prioritet = 5;
    options.ShowNamesHint = true;
    TRecordingApplyView view(sequence);
    // The last argument says that the question has been dealt with. Modified is set and no answer
    // is prepared, so a question would appear as "ask" at the head of Calls.
    ApplyConfirmedOptions(12, options, sequence, view, true);
    QCOMPARE(view.Calls, CountChangeSteps() + VisibleSteps());
    QCOMPARE(sequence.RowCount(), 0);
  }

  void sameCountKeepsTheSequence() {
    TMyOption options;
    options.ChanelsCount = 8;
    TSequence sequence(DefaultStepRuleOf(options));
    sequence.AddStep();
    sequence.Modified = true;
    options.ViewBtnBar = false;
    options.Prioritet = 5;
    options.ShowNamesHint = true;
    TRecordingApplyView view(sequence);
    ApplyConfirmedOptions(8, options, sequence, view);
    // 8 before and 8 now: even a modified sequence brings no question, and only the visible
    // settings are applied.
    QCOMPARE(view.Calls, VisibleSteps());
    QCOMPARE(sequence.RowCount(), 1);
    QVERIFY(sequence.Modified);
  }

  void unreadableNamesFileStillRebuildsTheButtons() {
    TMyOption options;
    options.ChanelsCount = 6;
    options.ViewBtnBar = false;
    options.Prioritet = 5;
    options.ShowNamesHint = true;
    TSequence sequence(DefaultStepRuleOf(options));
    TRecordingApplyView view(sequence);
    // The sequence is empty and unmodified, so no question comes first and the list starts with
    // the steps themselves.
    view.NamesFail = true;
    ApplyConfirmedOptions(12, options, sequence, view);
    // The error is caught and shown at the point where it happened, between "names" and "buttons",
    // and the steps after it still run.
    QCOMPARE(view.Calls,
             (QStringList{"filename", "offstep 6", "names",
                          "error:Cannot open file \"/x/chnames6.txt\". Is a directory", "buttons"} +
              VisibleSteps()));
  }
};

}  // namespace velkon

int RunOptionFormTests(int argc, char** argv) {
  velkon::TOptionFormTest dialog;
  velkon::TOptionsApplyTest apply;
  // Both classes run whatever the other's result, and qExec returns the number of failed tests, so
  // the sum is 0 only if neither had one. The widgets need a QApplication, which the caller has to
  // have made beforehand.
  return QTest::qExec(&dialog, argc, argv) + QTest::qExec(&apply, argc, argv);
}

#include "OptionFormTest.moc"
