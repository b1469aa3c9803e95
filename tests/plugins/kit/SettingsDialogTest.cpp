/*
 * Drives the settings dialog through real Qt widgets and compares the outcome with the settings
 * file and the log of a scripted link. A definition of keys makes a module, a bridge presents that
 * module as a table of plain data and callbacks, and the dialog works from the table; Ok and the
 * channel test go back through its callbacks. Several tests alter the table's sizes or fields to
 * stand for a dialog and a module from different builds. Modal windows block their caller, so a
 * test queues a timer first and does its checks from inside the window's event loop.
 */
#include <dlfcn.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "FakeLink.h"
#include "kit/DialogBridge.h"
#include "kit/Module.h"
#include "kit/SettingsDialog.h"
#include "velkon/module.h"
#include "plugins/support/ModuleConfigDir.h"

using velkon::testing_support::TModuleConfigDir;

namespace kit::testing {

// Qt Test runs init before and cleanup after every test slot, all on one object, so whatever must
// be fresh for a test is made in init and not in a constructor.
class SettingsDialogTest : public QObject {
  Q_OBJECT

 private:
  // Owned by hand: made in init and deleted in cleanup, when the module and dialog local to the
  // test are already gone.
  TModuleConfigDir* dir_ = nullptr;
  // Shared by the test and every link the module makes. Links after the first mark their log
  // entries with "#2", "#3" and so on, which tells successive outputs apart.
  std::shared_ptr<TLinkScript> script_;

  TModuleDefinition Definition() {
    TModuleDefinition d;
    // Also gives the settings file its name, dialog.ini.
    d.Schema.Module = "dialog";
    d.Schema.Title = "проверочные выходы";
    // Four channels unless the file says otherwise, hence the four digits in the logged states
    // below.
    d.Schema.DefaultChannels = 4;
    d.Schema.MaxChannels = 16;
    // A text key's check returns the reason for refusing a value, or an empty string to accept it.
    // That reason appears in brackets in the dialog's message. Integer keys are held to the range
    // given here, so Port=99999 is refused and 1883 taken.
    d.Schema.Keys = {
        TKey::Text("Peer", "here", "Получатель", "Where the outputs go.",
                   [](const std::string& v) { return v.empty() ? "нужен получатель" : ""; }),
        TKey::Integer("Port", 1883, 1, 65535, "Порт", "Peer port."),
        TKey::Boolean("Tls", false, "TLS", "Use TLS."),
        TKey::Choice("Preset", "a", {"a", "b"}, "Набор", "Family."),
    };
    d.Schema.ChannelKeys = {TKey::Text("Topic", "", "Топик", "Topic<n>: channel n's topic.")};
    // The lambda captures a copy of the pointer and not this, so the definition keeps the script
    // alive by itself. Each call makes a new link on the same script.
    auto script = script_;
    d.MakeLink = [script](const TSettings&) { return std::make_unique<TFakeLink>(script); };
    d.Summary = [](const TSettings&) { return std::string("dialog"); };
    return d;
  }

  // The definition with what the dialog says of the values being edited: choices by their labels
  // (the file keeps the values), a key the values ignore, and the meaning of empty fields.
  TModuleDefinition Labelled() {
    TModuleDefinition d = Definition();
    // Labels match the values by position: "a" is shown as "Набор А" and "b" as "Набор Б".
    for (TKey& key : d.Schema.Keys)
      if (key.Name == "Preset") key = std::move(key).WithChoiceLabels({"Набор А", "Набор Б"});
    d.Schema.Keys.push_back(
        TKey::Text("Template", "{n}", "Шаблон", "Only for b.").UsedWhen([](const TSettings& s) {
          return s.Text("Preset") == "b";
        }));
    // A hint for an integer key replaces the number while the box holds 0. It is worked out from
    // the values being edited: 5 for preset "a", 9 for "b".
    d.Schema.Keys.push_back(TKey::Integer("Retry", 0, 0, 60, "Повтор", "0: the preset's.")
                                .WithHint([](const TSettings& s) {
                                  return "по умолчанию: " +
                                         std::string(s.Text("Preset") == "a" ? "5" : "9");
                                }));
    // For a text key the hint becomes the placeholder of the empty field.
    d.Schema.Keys.push_back(
        TKey::Text("Via", "", "Через", "Empty: directly.").WithHint([](const TSettings&) {
          return "пусто — напрямую";
        }));
    return d;
  }

  // Closes the next modal window (a message box) and remembers its text.
  static void AnswerNextMessage(QString* text) {
    // Has to be called before the window opens: the timer fires in the window's own event loop,
    // while the caller is blocked. Any modal window is closed so the test cannot hang, but text
    // changes only for a message box, and it must still exist when the timer fires.
    QTimer::singleShot(0, [text] {
      QWidget* box = QApplication::activeModalWidget();
      if (auto* message = qobject_cast<QMessageBox*>(box)) *text = message->text();
      if (box) box->close();
    });
  }

 private slots:
  void init() {
    dir_ = new TModuleConfigDir;
    script_ = std::make_shared<TLinkScript>();
  }
  void cleanup() { delete dir_; }

  void showsTheFilesValuesAndItsProblems() {
    dir_->Write("dialog.ini",
                "[Settings]\nPort=99999\nTls=1\nPreset=b\nChannels=3\n"
                "[Channels]\nTopic2=pump\n");
    TKitModule module(Definition());
    // The bridge takes the module and the dialog takes the bridge's table, so this order of
    // declaration makes them go in reverse, the dialog first.
    TDialogBridge bridge(module);
    TSettingsDialog dialog(bridge.Table(), nullptr);
    // 99999 is above the range, so the editor starts with the default.
    QCOMPARE(qobject_cast<QSpinBox*>(dialog.Editor("Port"))->value(), 1883);
    QVERIFY(qobject_cast<QCheckBox*>(dialog.Editor("Tls"))->isChecked());
    QCOMPARE(qobject_cast<QComboBox*>(dialog.Editor("Preset"))->currentText(), QString("b"));
    QCOMPARE(dialog.ChannelTable()->rowCount(), 3);
    // Topic2 belongs to channel 2, which is row 1: channels count from 1, table rows from 0.
    QCOMPARE(dialog.ChannelTable()->item(1, 0)->text(), QString("pump"));
    // The problem text may share its label with other lines, so all labels are searched for a part
    // of it.
    bool problemShown = false;
    for (QLabel* label : dialog.findChildren<QLabel*>())
      problemShown |= label->text().contains("«Порт» в файле настроек: «99999» не подходит");
    QVERIFY(problemShown);
    QCOMPARE(dialog.windowTitle(), QString("Настройка: проверочные выходы"));
  }

  void okWritesTheEditedValuesAndRefusesBadOnes() {
    TKitModule module(Definition());
    const TModuleDefinition& d = module.Definition();
    TDialogBridge bridge(module);
    TSettingsDialog dialog(bridge.Table(), nullptr);
    // Comes first because row 4 exists only once there are five channels; with the default of
    // four, item(4, 0) below would be null.
    qobject_cast<QSpinBox*>(dialog.Editor(kChannelsKey))->setValue(5);
    QCOMPARE(dialog.ChannelTable()->rowCount(), 5);
    dialog.ChannelTable()->item(4, 0)->setText("fan/set");
    qobject_cast<QSpinBox*>(dialog.Editor("Port"))->setValue(8883);
    // Valid only for five channels or more. The blank after the comma is dropped on saving, as the
    // check of the stored text shows.
    qobject_cast<QLineEdit*>(dialog.Editor(kInvertKey))->setText("2, 4-5");

    qobject_cast<QLineEdit*>(dialog.Editor("Peer"))->setText("");
    QString message;
    // Queued before accept, which does not return until the message box is closed.
    AnswerNextMessage(&message);
    dialog.accept();
    QCOMPARE(message, QString("Настройки не сохранены:\n«Получатель»: пустое значение не подходит "
                              "(нужен получатель)."));
    // Rejected is also the result a dialog starts with, so this shows that the failed Ok did not
    // accept it.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // The port was valid by itself, yet it must not reach the file while another value is bad:
    // either all values are saved or none.
    const std::string untouched = dir_->Read("dialog.ini");
    QVERIFY(untouched.find("Port=8883") == std::string::npos);

    qobject_cast<QLineEdit*>(dialog.Editor("Peer"))->setText("there");
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Reads the file afresh, so the checks cover what was really written and not what the module
    // holds in memory.
    const TSettings saved = LoadSettings(d.Schema);
    QVERIFY(saved.Problems().empty());
    QCOMPARE(saved.Channels(), 5);
    QCOMPARE(saved.Integer("Port"), int64_t(8883));
    QCOMPARE(saved.Text("Peer"), std::string("there"));
    QCOMPARE(saved.Text(kInvertKey), std::string("2,4-5"));
    QCOMPARE(saved.ChannelText("Topic", 5), std::string("fan/set"));
  }

  // The red lines say what is wrong now: the file's own problems, and those of the values as they
  // are edited, which come and go with every edit (the channel count's included).
  void theProblemsFollowTheValuesAsTheyAreEdited() {
    dir_->Write("dialog.ini", "[Settings]\nPort=99999\nChannels=3\n");
    TKitModule module(Definition());
    TDialogBridge bridge(module);
    TSettingsDialog dialog(bridge.Table(), nullptr);
    const QString file =
        "«Порт» в файле настроек: «99999» не подходит (нужно целое число от 1 до 65535), взято "
        "«1883».";
    // The editor already holds a valid 1883, but this line is about the file and stays through all
    // the edits below.
    QCOMPARE(dialog.Problems()->text(), file);

    auto* peer = qobject_cast<QLineEdit*>(dialog.Editor("Peer"));
    peer->setText("");
    QCOMPARE(dialog.Problems()->text(),
             file + "\n«Получатель»: пустое значение не подходит (нужен получатель).");
    peer->setText("there");
    QCOMPARE(dialog.Problems()->text(), file);

    // Channel 7 does not exist while there are three channels.
    qobject_cast<QLineEdit*>(dialog.Editor(kInvertKey))->setText("7");
    QCOMPARE(dialog.Problems()->text(),
             file +
                 "\n«Инвертированные каналы»: «7» не подходит (нужны номера каналов от 1 до 3 "
                 "через запятую).");
    // With eight channels 7 becomes valid, so its line must go although the field itself was not
    // touched: a change of one value checks the others again.
    qobject_cast<QSpinBox*>(dialog.Editor(kChannelsKey))->setValue(8);
    QCOMPARE(dialog.Problems()->text(), file);
    // The dialog is never shown in this test, so isVisible would be false in any case; isHidden
    // tells whether the label itself was hidden.
    QVERIFY(!dialog.Problems()->isHidden());
  }

  // Choices show their labels and save their values; keys in use and hints follow the edits.
  void choicesKeysInUseAndHintsFollowTheEdits() {
    dir_->Write("dialog.ini", "[Settings]\nPreset=a\n");
    TKitModule module(Labelled());
    TDialogBridge bridge(module);
    TSettingsDialog dialog(bridge.Table(), nullptr);
    auto* preset = qobject_cast<QComboBox*>(dialog.Editor("Preset"));
    auto* retry = qobject_cast<QSpinBox*>(dialog.Editor("Retry"));
    auto* via = qobject_cast<QLineEdit*>(dialog.Editor("Via"));
    // Kept as a plain widget since only its enabled state matters.
    QWidget* templ = dialog.Editor("Template");
    QStringList shown;
    for (int i = 0; i < preset->count(); ++i) shown << preset->itemText(i);
    QCOMPARE(shown, (QStringList{"Набор А", "Набор Б"}));
    QCOMPARE(preset->currentText(), QString("Набор А"));
    QVERIFY(!templ->isEnabled());
    QCOMPARE(retry->text(), QString("по умолчанию: 5"));
    QCOMPARE(via->placeholderText(), QString("пусто — напрямую"));
    QCOMPARE(qobject_cast<QLineEdit*>(dialog.Editor(kInvertKey))->placeholderText(),
             QString("например 1,3-5"));

    preset->setCurrentIndex(1);
    QVERIFY(templ->isEnabled());
    QCOMPARE(retry->text(), QString("по умолчанию: 9"));
    // Switching back shows that the key is disabled again, not just enabled once. The next line
    // returns to "b" so that the saved value differs from the file's.
    preset->setCurrentIndex(0);
    QVERIFY(!templ->isEnabled());
    preset->setCurrentIndex(1);

    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The line breaks on both sides make this match the whole line, so a saved label or a longer
    // value would fail.
    QVERIFY(dir_->Read("dialog.ini").find("\nPreset=b\n") != std::string::npos);
    QCOMPARE(LoadSettings(Labelled().Schema).Text("Preset"), std::string("b"));
  }

  // A table of a build before the live problems, the keys' states and the choices' labels is
  // read only as far as its sizes go: the file's problems stay as they were, the choices show
  // their values, every key is in use, and Ok saves.
  void aTableOfAnEarlierBuildIsReadByItsSizes() {
    dir_->Write("dialog.ini", "[Settings]\nPort=99999\nPreset=b\n");
    TKitModule module(Labelled());
    TDialogBridge bridge(module);
    struct TEarlierKey {  // the key as it was: no ChoiceLabels
      const char* Name;
      int32_t Type;
      const char *Label, *Help, *Default, *Value;
      int64_t Min, Max;
      const char* const* Choices;
      int32_t ChoiceCount;
    };
    // Guarantees that the short key ends exactly where ChoiceLabels begins. A difference in
    // padding would make KeySize describe a layout no earlier build had.
    static_assert(sizeof(TEarlierKey) == offsetof(TKitDialogKey, ChoiceLabels));
    // Copies field by field into an array with the shorter stride; the original array could not be
    // used, as its elements lie further apart.
    const auto shrink = [](const TKitDialogKey* keys, int32_t count) {
      std::vector<TEarlierKey> earlier;
      for (int32_t i = 0; i < count; ++i) {
        const TKitDialogKey& k = keys[i];
        earlier.push_back({k.Name, k.Type, k.Label, k.Help, k.Default, k.Value, k.Min, k.Max,
                           k.Choices, k.ChoiceCount});
      }
      return earlier;
    };
    const TKitDialogTable& now = bridge.Table();
    const std::vector<TEarlierKey> keys = shrink(now.Keys, now.KeyCount);
    const std::vector<TEarlierKey> channelKeys = shrink(now.ChannelKeys, now.ChannelKeyCount);
    TKitDialogTable earlier = now;
    // The size ends just before Check. That field and those behind it are still filled in memory,
    // so a dialog that ignored the size would use them and fail the checks below.
    earlier.Size = offsetof(TKitDialogTable, Check);
    earlier.KeySize = sizeof(TEarlierKey);
    // The pointer's type claims full keys, but the elements are short ones. A reader must step by
    // KeySize and not by sizeof, and the vectors must outlive the dialog.
    earlier.Keys = reinterpret_cast<const TKitDialogKey*>(keys.data());
    earlier.ChannelKeys = reinterpret_cast<const TKitDialogKey*>(channelKeys.data());

    TSettingsDialog dialog(earlier, nullptr);
    const QString file =
        "«Порт» в файле настроек: «99999» не подходит (нужно целое число от 1 до 65535), взято "
        "«1883».";
    QCOMPARE(dialog.Problems()->text(), file);
    qobject_cast<QLineEdit*>(dialog.Editor("Peer"))->setText("");
    // An empty Peer adds no line here, unlike with a full table, because the live check lies
    // beyond the given size.
    QCOMPARE(dialog.Problems()->text(), file);
    auto* preset = qobject_cast<QComboBox*>(dialog.Editor("Preset"));
    QCOMPARE(preset->currentText(), QString("b"));
    preset->setCurrentIndex(0);
    // Preset is now "a", for which a full table would disable this key. Without the keys' states
    // each one counts as in use.
    QVERIFY(dialog.Editor("Template")->isEnabled());
    QCOMPARE(qobject_cast<QSpinBox*>(dialog.Editor("Retry"))->text(), QString("0"));

    // Peer needs a value again, or Ok would be refused.
    qobject_cast<QLineEdit*>(dialog.Editor("Peer"))->setText("there");
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(LoadSettings(Labelled().Schema).Text("Preset"), std::string("a"));
  }

  void theChannelTestDrivesTheEditedOutputAndEndsWithTheSafeState() {
    dir_->Write("dialog.ini", "[Settings]\nInvert=1\n");
    TKitModule module(Definition());
    {
      TDialogBridge bridge(module);
      TSettingsDialog dialog(bridge.Table(), nullptr);
      dialog.TestChannel()->setValue(3);
      // Everything starts off, which with channel 1 inverted goes out as 1000; switching channel 3
      // on gives 1010.
      dialog.TestSwitch(true);
      QVERIFY(script_->WaitForEvent("send whole 1010"));  // channel 1 inverted
      // The status follows a worker on another thread, so the event loop is run until the text
      // appears.
      QTRY_COMPARE(dialog.TestStatus()->text(), QString("Связь есть."));
      dialog.TestChannel()->setValue(2);
      dialog.TestSwitch(true);
      // Channel 3 stays on when channel 2 is added: 1010 becomes 1110.
      QVERIFY(script_->WaitForEvent("send 1110"));
      dialog.reject();
      // Checked without waiting: reject must return only after the output has sent its safe state
      // and closed.
      QCOMPARE(script_->Events().back(), std::string("close"));
    }
    QCOMPARE(script_->Events(), (std::vector<std::string>{"open", "send whole 1010", "send 1110",
                                                          "send 1000", "close"}));
  }

  // The module's own output, running for the host, is the one the test drives: no second
  // connection, and the host's state comes back when the dialog closes.
  void theChannelTestGoesThroughTheRunningOutputAndGivesItBack() {
    TKitModule module(Definition());
    int32_t count = 0, reserved = 0;
    module.GetChanelCount(&count, &reserved);
    // Channels are packed from the highest bit down: 0x80 is channel 1 and 0x40 is channel 2.
    const uint8_t hostBits = 0x40;  // 0100
    QCOMPARE(module.Control(4, &hostBits), int32_t(crOk));
    QVERIFY(script_->WaitForEvent("send whole 0100"));
    {
      TDialogBridge bridge(module);
      TSettingsDialog dialog(bridge.Table(), nullptr);
      dialog.TestChannel()->setValue(4);
      dialog.TestSwitch(true);
      QVERIFY(script_->WaitForEvent("send 0001"));  // the test's state, from all off
      // The host goes on sending meanwhile (a module bound by another window's run): kept
      // for later, not shown over the test.
      const uint8_t newer = 0x80;  // 1000
      QCOMPARE(module.Control(4, &newer), int32_t(crOk));
      QTRY_COMPARE(dialog.TestStatus()->text(), QString("Связь есть."));
      dialog.reject();
    }
    // The newest state from the host comes back, 1000, and not the 0100 that was showing when the
    // test began.
    QVERIFY(script_->WaitForEvent("send 1000"));
    // One "open" and no "close" prove that the test used the running connection.
    QCOMPARE(script_->Events(),
             (std::vector<std::string>{"open", "send whole 0100", "send 0001", "send 1000"}));
  }

  // Values being edited that differ from the output's: the one output is remade for the test
  // and remade again with the module's own values afterwards; never two at once.
  void editedValuesReplaceTheOutputForTheTestOnly() {
    TKitModule module(Definition());
    int32_t count = 0, reserved = 0;
    module.GetChanelCount(&count, &reserved);
    const uint8_t hostBits = 0x20;  // 0010
    module.Control(4, &hostBits);
    QVERIFY(script_->WaitForEvent("send whole 0010"));
    {
      TDialogBridge bridge(module);
      TSettingsDialog dialog(bridge.Table(), nullptr);
      // This difference from the module's own settings is what forces a new output; with equal
      // values the running one would be used, as in the test above.
      qobject_cast<QLineEdit*>(dialog.Editor("Peer"))->setText("elsewhere");
      dialog.TestChannel()->setValue(1);
      dialog.TestSwitch(true);
      QVERIFY(script_->WaitForEvent("#2 send whole 1000"));
      dialog.reject();
    }
    // The module goes back to its saved Peer and to the host's last state, which is sent whole as
    // this is a new connection.
    QVERIFY(script_->WaitForEvent("#3 send whole 0010"));
    // Each output sends the all-off state and closes before the next one opens, so two never hold
    // the device at once.
    QCOMPARE(script_->Events(),
             (std::vector<std::string>{"open", "send whole 0010", "send 0000", "close", "#2 open",
                                       "#2 send whole 1000", "#2 send 0000", "#2 close",
                                       "#3 open", "#3 send whole 0010"}));
  }

  // The dialog library as the modules load it, and its one entry.
  static TKitShowDialogProc DialogEntry(void*& library) {
    // Qt Test does not run this as a test even though it stands among the slots, because it takes
    // a parameter and returns a value. The handle goes to the caller, who must keep the library
    // loaded for as long as the returned function is used.
    library = ::dlopen(KIT_DIALOG_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    return library == nullptr
               ? nullptr
               : reinterpret_cast<TKitShowDialogProc>(::dlsym(library, KIT_DIALOG_ENTRY));
  }

  // A module of a later build, whose table and keys have grown fields at their ends, is read by
  // the sizes it gives: every key lands in its editor, and Ok saves through its callback.
  void aTableOfALaterBuildIsReadByItsSizes() {
    dir_->Write("dialog.ini",
                "[Settings]\nPort=1900\nPreset=b\nChannels=2\n"
                "[Channels]\nTopic1=lamp\n");
    TKitModule module(Definition());
    TDialogBridge bridge(module);
    // The known key comes first, so the address of a longer key is also that of the part the
    // dialog understands.
    struct TLaterKey {
      TKitDialogKey Key;
      const char* Unit;  // as a later build might add
    };
    struct TLaterTable {
      TKitDialogTable Table;
      int64_t Later;
    };
    const TKitDialogTable& now = bridge.Table();
    const auto grow = [](const TKitDialogKey* keys, int32_t count) {
      std::vector<TLaterKey> later;
      for (int32_t i = 0; i < count; ++i) later.push_back({keys[i], "mm"});
      return later;
    };
    // These arrays must live until show returns, since the table only points at them.
    const std::vector<TLaterKey> keys = grow(now.Keys, now.KeyCount);
    const std::vector<TLaterKey> channelKeys = grow(now.ChannelKeys, now.ChannelKeyCount);
    TLaterTable later{now, -1};
    // Both sizes are larger than the dialog's own. Reading past what it knows is not needed, but
    // stepping through the keys by its own sizeof would land in the middle of the second one.
    later.Table.Size = sizeof(TLaterTable);
    later.Table.KeySize = sizeof(TLaterKey);
    later.Table.Keys = &keys.front().Key;
    later.Table.ChannelKeys = &channelKeys.front().Key;

    void* library = nullptr;
    const TKitShowDialogProc show = DialogEntry(library);
    QVERIFY(show != nullptr);
    QString port, preset, peer, topic, title;
    int rows = -1;
    // Runs while show is blocked. The texts are copied out because the dialog no longer exists
    // when show returns.
    QTimer::singleShot(0, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      if (dialog == nullptr) return;
      title = dialog->windowTitle();
      // Each editor carries its key's name as its object name, which is how it is found from
      // outside the library.
      port = dialog->findChild<QSpinBox*>("Port")->text();
      preset = dialog->findChild<QComboBox*>("Preset")->currentText();
      peer = dialog->findChild<QLineEdit*>("Peer")->text();
      const auto* table = dialog->findChild<QTableWidget*>();
      rows = table->rowCount();
      topic = table->item(0, 0)->text();
      dialog->findChild<QSpinBox*>("Port")->setValue(1901);
      // Called by name through the meta-object, so the test needs no cast to the dialog's own
      // type.
      QMetaObject::invokeMethod(dialog, "accept");
    });
    QCOMPARE(show(&later.Table, 0), int32_t(kdDone));
    ::dlclose(library);
    QCOMPARE(title, QString("Настройка: проверочные выходы"));
    QCOMPARE(port, QString("1900"));
    QCOMPARE(preset, QString("b"));
    QCOMPARE(peer, QString("here"));
    QCOMPARE(rows, 2);
    QCOMPARE(topic, QString("lamp"));
    // The dialog's code ran in the loaded library, but the file was written by the table's
    // callback into this program's module.
    QCOMPARE(LoadSettings(Definition().Schema).Integer("Port"), int64_t(1901));
  }

  // A table the dialog cannot read is not shown and none of its callbacks runs: the user is told
  // the dialog library does not fit the module.
  void aTableTheDialogCannotReadIsRefusedAndSaidSo() {
    TKitModule module(Definition());
    TDialogBridge bridge(module);
    // Each case spoils one thing in an otherwise good table. Notices and ChoiceCount are the last
    // fields a table and a key must have; those after them, such as Check and ChoiceLabels, may be
    // absent, as the test of the earlier build shows.
    const std::pair<const char*, std::function<void(TKitDialogTable&)>> cases[] = {
        {"a later version", [](TKitDialogTable& t) { ++t.Version; }},
        {"a table without the last field",
         [](TKitDialogTable& t) { t.Size = offsetof(TKitDialogTable, Notices); }},
        {"keys without their last field",
         [](TKitDialogTable& t) { t.KeySize = offsetof(TKitDialogKey, ChoiceCount); }},
        {"no channel count key", [](TKitDialogTable& t) { t.CountKey = "Missing"; }},
        {"a channel count key that is no number", [](TKitDialogTable& t) { t.CountKey = "Peer"; }},
        {"no Save", [](TKitDialogTable& t) { t.Save = nullptr; }},
    };
    void* library = nullptr;
    const TKitShowDialogProc show = DialogEntry(library);
    QVERIFY(show != nullptr);
    int calls = 0;
    TKitDialogTable counting = bridge.Table();
    // The callbacks are plain function pointers and their lambdas can capture nothing, so the
    // counter reaches them through Context, their first argument. The comma expressions count
    // first and then give the result.
    counting.Context = &calls;
    counting.Save = [](void* calls, const TKitValue*, int32_t, const TKitValue*, int32_t,
                       TKitTextSink,
                       void*) { return ++*static_cast<int*>(calls), int32_t(kdDone); };
    counting.Test = [](void* calls, const TKitValue*, int32_t, const TKitValue*, int32_t, int32_t,
                       int32_t, TKitTextSink,
                       void*) { return ++*static_cast<int*>(calls), int32_t(kdDone); };
    counting.EndTest = [](void* calls) { ++*static_cast<int*>(calls); };
    counting.Status = [](void* calls, TKitTextSink, TKitTextSink, void*) {
      return ++*static_cast<int*>(calls), int32_t(-1);
    };
    counting.Notices = [](void* calls, const TKitValue*, int32_t, const TKitValue*, int32_t,
                          TKitTextSink, void*) { ++*static_cast<int*>(calls); };
    for (const auto& [name, spoil] : cases) {
      // A fresh copy for each case, so that one fault does not carry over into the next.
      TKitDialogTable table = counting;
      spoil(table);
      QString message, shown;
      QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr) return;
        // The class name is noted even for a window that is no message box, so a settings dialog
        // opened by mistake is recognised and still closed.
        shown = box->metaObject()->className();
        if (auto* m = qobject_cast<QMessageBox*>(box)) message = m->text();
        box->close();
      });
      QCOMPARE(show(&table, 0), int32_t(kdRefused));
      QVERIFY2(shown == "QMessageBox", name);
      QVERIFY2(message == QString::fromUtf8(kTableNotUnderstoodText), name);
      // The count runs across all cases and must stay at 0, so even a single call in an earlier
      // case would be caught.
      QVERIFY2(calls == 0, name);
    }
    ::dlclose(library);
    // Nothing was saved either: the settings folder is still empty.
    QCOMPARE(dir_->Names(), std::vector<std::string>{});
  }

  void configOpensModalOverItsOwner() {
    QWidget owner;
    // The owner is a real window on screen, whose id is all that Config is given to find it by.
    owner.show();
    void* module = ::dlopen(DMXNET_MODULE, RTLD_NOW);
    QVERIFY(module != nullptr);
    const auto config = reinterpret_cast<void (*)(intptr_t)>(::dlsym(module, "Config"));
    QVERIFY(config != nullptr);
    QWidget* parent = nullptr;
    QString title;
    // Config returns only after its dialog is closed, so the parent and title are read from inside
    // its event loop.
    QTimer::singleShot(0, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      if (dialog == nullptr) return;
      parent = dialog->parentWidget();
      title = dialog->windowTitle();
      dialog->close();
    });
    // The module runs in this process under the same QApplication, so the id can lead back to the
    // very widget object, which the pointer comparison below checks.
    config(static_cast<intptr_t>(owner.winId()));
    ::dlclose(module);
    QCOMPARE(parent, &owner);
    QCOMPARE(title, QString("Настройка: DMX по сети (sACN / Art-Net)"));
  }
};

}  // namespace kit::testing

// Creates the QApplication before the tests run; widgets cannot be made without one.
QTEST_MAIN(kit::testing::SettingsDialogTest)
#include "SettingsDialogTest.moc"
