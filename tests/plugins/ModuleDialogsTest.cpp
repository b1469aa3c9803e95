// Every module's settings dialog, built from the module's own definition as its Config shows it,
// offscreen: it fits a small screen with "Ok" and "Отмена" in view, its refusals name the fields
// as they are labelled, and what it says about the values follows them as they are edited.
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kit/DialogBridge.h"
#include "kit/Module.h"
#include "kit/SettingsDialog.h"
#include "plugins/support/ModuleConfigDir.h"

#ifdef HAVE_DMXNET
#include "DmxNetSettings.h"
#endif
#ifdef HAVE_GPIO
#include "GpioSettings.h"
#endif
#ifdef HAVE_HIDRELAY
#include "HidRelaySettings.h"
#endif
#ifdef HAVE_MQTT
#include "MqttSettings.h"
#endif
#ifdef HAVE_SERIALRELAY
#include "SerialRelaySettings.h"
#endif

namespace {

using velkon::testing_support::TModuleConfigDir;

std::vector<std::pair<QString, std::function<kit::TModuleDefinition()>>> Modules() {
  return {
#ifdef HAVE_DMXNET
      {"DmxNet", dmxnet::Definition},
#endif
#ifdef HAVE_GPIO
      {"Gpio", gpio::Definition},
#endif
#ifdef HAVE_HIDRELAY
      {"HidRelay", hidrelay::Definition},
#endif
#ifdef HAVE_MQTT
      {"Mqtt", mqtt::Definition},
#endif
#ifdef HAVE_SERIALRELAY
      {"SerialRelay", serialrelay::Definition},
#endif
  };
}

// A 1366×768 screen at 125 %, in logical pixels, less a title bar and a task bar.
constexpr int kScreenWidth = 1366 * 4 / 5, kScreenHeight = 768 * 4 / 5;
constexpr int kTitleBar = 32, kTaskBar = 48;
const QSize kRoom(kScreenWidth, kScreenHeight - kTitleBar - kTaskBar);

// A settings file in which every value is refused, with keys nobody knows and per-channel values
// that do not fit: as many problems above the editors as a file can give.
std::string WorstFile(const kit::TModuleDefinition& d) {
  std::string text = "[Settings]\n";
  for (const kit::TKey& key : d.Schema.AllKeys()) text += key.Name + "=?? ? not a value at all\n";
  for (int i = 1; i <= 12; ++i) text += "Unknown" + std::to_string(i) + "=1\n";
  text += "[Channels]\n";
  for (const kit::TKey& key : d.Schema.ChannelKeys)
    for (int channel = 1; channel <= 12; ++channel)
      text += key.Name + std::to_string(channel) + "=?? ? not a value at all\n";
  return text;
}

// The dialog of a module over its bridge, as Config makes it.
struct TDialogOf {
  explicit TDialogOf(const kit::TModuleDefinition& definition)
      : module(definition), bridge(module), dialog(bridge.Table(), nullptr) {}
  kit::TKitModule module;
  kit::TDialogBridge bridge;
  kit::TSettingsDialog dialog;
};

QPushButton* ButtonOf(QDialog& dialog, const QString& text) {
  for (QPushButton* button : dialog.findChildren<QPushButton*>())
    if (button->text() == text) return button;
  return nullptr;
}

// Closes the next message box and keeps its text.
void AnswerNextMessage(QString* text) {
  QTimer::singleShot(0, [text] {
    QWidget* box = QApplication::activeModalWidget();
    if (auto* message = qobject_cast<QMessageBox*>(box)) *text = message->text();
    if (box != nullptr) box->close();
  });
}

}  // namespace

class ModuleDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void everyDialogFitsASmallScreenWithItsButtonsInView_data() {
    QTest::addColumn<int>("module");
    QTest::addColumn<bool>("worst");
    const auto modules = Modules();
    QVERIFY(!modules.empty());
    for (int i = 0; i < static_cast<int>(modules.size()); ++i) {
      const QByteArray name = modules[static_cast<size_t>(i)].first.toUtf8();
      QTest::newRow(name + ", no file") << i << false;
      QTest::newRow(name + ", a file full of problems") << i << true;
    }
  }
  void everyDialogFitsASmallScreenWithItsButtonsInView() {
    QFETCH(int, module);
    QFETCH(bool, worst);
    TModuleConfigDir dir;
    const kit::TModuleDefinition definition = Modules()[static_cast<size_t>(module)].second();
    if (worst) dir.Write(definition.Schema.Module + ".ini", WorstFile(definition));
    TDialogOf of(definition);
    kit::TSettingsDialog& dialog = of.dialog;
    if (worst) QVERIFY(!dialog.Problems()->isHidden());

    for (const QSize& size : {dialog.sizeHint(), dialog.minimumSizeHint(), dialog.minimumSize()}) {
      QVERIFY2(size.width() <= kRoom.width() && size.height() <= kRoom.height(),
               qPrintable(QString("%1×%2").arg(size.width()).arg(size.height())));
    }
    // The editors scroll; the buttons do not.
    for (const kit::TKey& key : definition.Schema.AllKeys())
      QVERIFY2(dialog.Fields()->isAncestorOf(dialog.Editor(key.Name)), key.Name.c_str());
    QPushButton* ok = ButtonOf(dialog, "Ok");
    QPushButton* cancel = ButtonOf(dialog, "Отмена");
    QVERIFY(ok != nullptr && cancel != nullptr);

    // Shown at the size it asks for, and at the least it can be: the buttons are inside it.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    for (const QSize& size : {dialog.sizeHint(), dialog.minimumSize()}) {
      dialog.resize(size);
      QTRY_COMPARE(dialog.size(), size.expandedTo(dialog.minimumSize()));
      for (QPushButton* button : {ok, cancel}) {
        QVERIFY(!dialog.Fields()->isAncestorOf(button));
        QVERIFY(button->isVisible());
        const QRect at(button->mapTo(&dialog, QPoint(0, 0)), button->size());
        QVERIFY2(dialog.rect().contains(at), qPrintable(button->text()));
      }
    }
    dialog.reject();
  }

  // Values that cannot be saved are refused in one sentence each that names the field as it is
  // labelled and says nothing of a value taken instead: nothing is taken, nothing is saved.
  void aRefusalNamesTheFieldsLabelAndTakesNothing_data() {
    QTest::addColumn<int>("module");
    const auto modules = Modules();
    for (int i = 0; i < static_cast<int>(modules.size()); ++i)
      QTest::newRow(modules[static_cast<size_t>(i)].first.toUtf8()) << i;
  }
  void aRefusalNamesTheFieldsLabelAndTakesNothing() {
    QFETCH(int, module);
    TModuleConfigDir dir;
    const kit::TModuleDefinition definition = Modules()[static_cast<size_t>(module)].second();
    TDialogOf of(definition);
    qobject_cast<QLineEdit*>(of.dialog.Editor(kit::kInvertKey))->setText("999");
    QString message;
    AnswerNextMessage(&message);
    of.dialog.accept();
    QCOMPARE(of.dialog.result(), int(QDialog::Rejected));
    const QStringList lines = message.split('\n');
    QVERIFY2(lines.size() >= 2, qPrintable(message));
    QCOMPARE(lines[0], QString("Настройки не сохранены:"));
    QVERIFY2(lines[1].startsWith("«Инвертированные каналы»: «999» не подходит ("),
             qPrintable(message));
    QVERIFY2(!message.contains("взято") && !message.contains("Invert"), qPrintable(message));
    QCOMPARE(dir.Names(), std::vector<std::string>{});
  }

#ifdef HAVE_SERIALRELAY
  // A red line that comes while the values are typed takes room of its own: the dialog grows by
  // that line where the screen has room, and the editors keep theirs.
  void aProblemThatComesTakesItsOwnRoom() {
    TModuleConfigDir dir;
    TDialogOf of(serialrelay::Definition());
    of.dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&of.dialog));
    const int fields = of.dialog.Fields()->height(), before = of.dialog.height();
    qobject_cast<QLineEdit*>(of.dialog.Editor(kit::kInvertKey))->setText("2");
    auto* messages = of.dialog.findChild<QScrollArea*>("messages");
    QTRY_VERIFY(messages->isVisible());
    QTRY_COMPARE(of.dialog.Fields()->height(), fields);
    QVERIFY(of.dialog.height() > before);
    QVERIFY2(of.dialog.height() <= before + messages->height() + of.dialog.layout()->spacing(),
             qPrintable(QString("%1 → %2").arg(before).arg(of.dialog.height())));
  }

  void serialRelaysRefusalOfAnInvertedChannelItDoesNotHave() {
    TModuleConfigDir dir;
    TDialogOf of(serialrelay::Definition());
    qobject_cast<QLineEdit*>(of.dialog.Editor(kit::kInvertKey))->setText("2");
    QString message;
    AnswerNextMessage(&message);
    of.dialog.accept();
    QCOMPARE(message, QString("Настройки не сохранены:\n«Инвертированные каналы»: «2» не подходит "
                              "(канал один: 1 или пусто)."));
  }
#endif

#ifdef HAVE_GPIO
  // The red lines above the editors say what is wrong with the lines as they are now: a line
  // typed in leaves them at once, a line given twice enters them, and a problem the file had
  // and the values still have is said once.
  void gpiosProblemsFollowTheLinesAsTheyAreTyped() {
    TModuleConfigDir dir;
    dir.Write("gpio.ini", "[Settings]\nChannels=5\n[Channels]\nLine2=6\n");
    TDialogOf of(gpio::Definition());
    QLabel* problems = of.dialog.Problems();
    QTableWidget* lines = of.dialog.ChannelTable();
    const QString rule = " (столбец «Линия» таблицы каналов).";
    QCOMPARE(problems->text(), "Линии GPIO: не заданы линии каналов 1, 3–5" + rule);
    QVERIFY(!problems->isHidden());

    lines->item(0, 0)->setText("5");
    QCOMPARE(problems->text(), "Линии GPIO: не заданы линии каналов 3–5" + rule);
    lines->item(4, 0)->setText("9");
    QCOMPARE(problems->text(), "Линии GPIO: не заданы линии каналов 3, 4" + rule);
    lines->item(3, 0)->setText("8");
    QCOMPARE(problems->text(), "Линии GPIO: не заданы линии каналов 3" + rule);
    lines->item(2, 0)->setText("6");
    QCOMPARE(problems->text(), QString("Линии GPIO: линия 6 задана каналам 2, 3."));
    lines->item(2, 0)->setText("7");
    QVERIFY(problems->isHidden());
    lines->item(2, 0)->setText("x");
    QCOMPARE(problems->text(),
             "«Линия» канала 3: «x» не подходит (нужен номер линии на чипе, от 0 до 65535).\n"
             "Линии GPIO: не заданы линии каналов 3" +
                 rule);
    qobject_cast<QSpinBox*>(of.dialog.Editor(kit::kChannelsKey))->setValue(2);
    QVERIFY(problems->isHidden());
  }
#endif

#ifdef HAVE_DMXNET
  // An empty port and an empty target say what they stand for with the protocol chosen, and the
  // protocols go by their names.
  void dmxNetsEmptyFieldsSayWhatTheyStandFor() {
    TModuleConfigDir dir;
    TDialogOf of(dmxnet::Definition());
    auto* protocol = qobject_cast<QComboBox*>(of.dialog.Editor("Protocol"));
    auto* port = qobject_cast<QSpinBox*>(of.dialog.Editor("Port"));
    auto* target = qobject_cast<QLineEdit*>(of.dialog.Editor("Target"));
    QCOMPARE(protocol->currentText(), QString("sACN (E1.31)"));
    QCOMPARE(port->value(), 0);
    QCOMPARE(port->text(), QString("по умолчанию: 5568"));
    QCOMPARE(target->placeholderText(), QString("пусто — multicast"));

    protocol->setCurrentIndex(protocol->findText("Art-Net"));
    QCOMPARE(port->text(), QString("по умолчанию: 6454"));
    QCOMPARE(target->placeholderText(), QString("пусто — broadcast"));
    port->setValue(6000);
    QCOMPARE(port->text(), QString("6000"));

    of.dialog.accept();
    QCOMPARE(of.dialog.result(), int(QDialog::Accepted));
    const kit::TSettings saved = kit::LoadSettings(dmxnet::Definition().Schema);
    QCOMPARE(saved.Text("Protocol"), std::string("artnet"));
    QCOMPARE(saved.Integer("Port"), int64_t(6000));
  }

#endif
};

QTEST_MAIN(ModuleDialogsTest)
#include "ModuleDialogsTest.moc"
