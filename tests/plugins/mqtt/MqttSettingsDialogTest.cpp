// The MQTT module's settings dialog: its notices about the password follow the values as they are
// edited, before anything is saved.
#include <QCheckBox>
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

class MqttSettingsDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void theNoticesFollowTheEditedValues() {
    velkon::testing_support::TModuleConfigDir dir;
    dir.Write("password.txt", "s3cret\n");
    ::chmod(dir.File("password.txt").c_str(), 0644);
    kit::TKitModule module(Definition());
    kit::TDialogBridge bridge(module);
    kit::TSettingsDialog dialog(bridge.Table(), nullptr);
    auto* notices = dialog.findChild<QLabel*>("notices");
    QVERIFY(notices != nullptr);
    QVERIFY(notices->isHidden());

    qobject_cast<QLineEdit*>(dialog.Editor("User"))->setText("velkon");
    QVERIFY(notices->isHidden());  // no password, nothing secret goes out
    qobject_cast<QLineEdit*>(dialog.Editor("PasswordFile"))
        ->setText(QString::fromStdString(dir.File("password.txt")));
    QVERIFY(!notices->isHidden());
    QVERIFY(notices->text().contains("Пароль уходит брокеру открытым текстом"));
    QVERIFY(notices->text().contains("могут читать другие пользователи (права 0644)"));

    qobject_cast<QCheckBox*>(dialog.Editor("Tls"))->setChecked(true);
    QVERIFY(!notices->text().contains("Пароль уходит брокеру открытым текстом"));
    QVERIFY(notices->text().contains("могут читать другие пользователи"));

    ::chmod(dir.File("password.txt").c_str(), 0600);
    qobject_cast<QLineEdit*>(dialog.Editor("User"))->setText("velkon-2");
    QVERIFY(notices->isHidden());
    QVERIFY(!notices->text().contains("s3cret"));
  }
};

}  // namespace mqtt

QTEST_MAIN(mqtt::MqttSettingsDialogTest)
#include "MqttSettingsDialogTest.moc"
