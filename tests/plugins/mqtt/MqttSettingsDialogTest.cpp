// The MQTT module's settings dialog: its notices about the password follow the values as they are
// edited, before anything is saved, and its presets go by name.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include <sys/stat.h>

#include "MqttSettings.h"
#include "kit/DialogBridge.h"
#include "kit/Module.h"
#include "kit/SettingsDialog.h"
#include "plugins/support/ModuleConfigDir.h"

namespace mqtt {

// Both slots build the same chain: files go into the config directory first, then a module is made
// from Definition(), a bridge over it, and a dialog from the bridge's table. Editors are fetched
// by settings key and changed as a user would change them.
class MqttSettingsDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void theNoticesFollowTheEditedValues() {
    velkon::testing_support::TModuleConfigDir dir;
    dir.Write("password.txt", "s3cret\n");
    ::chmod(dir.File("password.txt").c_str(), 0644);
    // The bridge refers to the module and the dialog to the bridge's table, so this order of
    // declaration also destroys them safely in reverse, dialog first.
    kit::TKitModule module(Definition());
    kit::TDialogBridge bridge(module);
    kit::TSettingsDialog dialog(bridge.Table(), nullptr);
    auto* notices = dialog.findChild<QLabel*>("notices");
    QVERIFY(notices != nullptr);
    QVERIFY(notices->isHidden());

    // qobject_cast gives null when the editor is a widget of another class, so changing a key's
    // editor type crashes here instead of failing a check.
    qobject_cast<QLineEdit*>(dialog.Editor("User"))->setText("velkon");
    QVERIFY(notices->isHidden());  // no password, nothing secret goes out
    qobject_cast<QLineEdit*>(dialog.Editor("PasswordFile"))
        ->setText(QString::fromStdString(dir.File("password.txt")));
    QVERIFY(!notices->isHidden());
    QVERIFY(notices->text().contains("Пароль уходит брокеру открытым текстом"));
    QVERIFY(notices->text().contains("могут читать другие пользователи (права 0644)"));

    // The two notices are independent: TLS removes the one about clear text, while the file's mode
    // still earns the other.
    qobject_cast<QCheckBox*>(dialog.Editor("Tls"))->setChecked(true);
    QVERIFY(!notices->text().contains("Пароль уходит брокеру открытым текстом"));
    QVERIFY(notices->text().contains("могут читать другие пользователи"));

    ::chmod(dir.File("password.txt").c_str(), 0600);
    // The chmod happens outside the dialog, so an edit of some field has to follow it before the
    // notices are looked at again. With TLS still on and the mode now 0600, neither has a reason
    // left.
    qobject_cast<QLineEdit*>(dialog.Editor("User"))->setText("velkon-2");
    QVERIFY(notices->isHidden());
    // A hidden label can still hold text, so the password is looked for even here.
    QVERIFY(!notices->text().contains("s3cret"));
  }

  // The presets go by readable names while the file keeps their values; the template fields are
  // open only with the preset that uses them, from the moment it is chosen.
  void thePresetsGoByNameAndOnlyTheCustomOneTakesTheTemplate() {
    velkon::testing_support::TModuleConfigDir dir;
    dir.Write("mqtt.ini", "[Settings]\nClientId=velkon-dialog\nPreset=custom\n");
    kit::TKitModule module(Definition());
    kit::TDialogBridge bridge(module);
    kit::TSettingsDialog dialog(bridge.Table(), nullptr);
    auto* preset = qobject_cast<QComboBox*>(dialog.Editor("Preset"));
    QStringList names;
    for (int i = 0; i < preset->count(); ++i) names << preset->itemText(i);
    QCOMPARE(names,
             (QStringList{"Tasmota (cmnd/…/POWER1)", "ESPHome (…/switch/relay_1/command)",
                          "Shelly Gen 1 (shellies/…/relay/0/command)", "Свой шаблон топика"}));
    QCOMPARE(preset->currentText(), QString("Свой шаблон топика"));
    const char* const templateKeys[] = {"TopicTemplate", "PayloadOn", "PayloadOff"};
    // Counts the open template fields: 3 means all, 0 none, and a half-switched 1 or 2 fails
    // either comparison.
    const auto templateOpen = [&] {
      int open = 0;
      for (const char* key : templateKeys) open += dialog.Editor(key)->isEnabled() ? 1 : 0;
      return open;
    };
    QCOMPARE(templateOpen(), 3);
    // Indexes 0 to 2 are the presets with fixed topics and 3 is the custom one, as the list of
    // names compared above pins down. Device stays open because those topics contain it too.
    for (int i = 0; i < 3; ++i) {
      preset->setCurrentIndex(i);
      QCOMPARE(templateOpen(), 0);
      QVERIFY(dialog.Editor("Device")->isEnabled());
    }
    preset->setCurrentIndex(preset->findText("Свой шаблон топика"));
    QCOMPARE(templateOpen(), 3);

    preset->setCurrentIndex(preset->findText("ESPHome (…/switch/relay_1/command)"));
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The newlines on both sides make this match a whole line, so neither a longer value nor the
    // displayed name would pass.
    QVERIFY(dir.Read("mqtt.ini").find("\nPreset=esphome\n") != std::string::npos);
    QCOMPARE(kit::LoadSettings(Definition().Schema).Text("Preset"), std::string("esphome"));
  }
};

}  // namespace mqtt

QTEST_MAIN(mqtt::MqttSettingsDialogTest)
#include "MqttSettingsDialogTest.moc"
