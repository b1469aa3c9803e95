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

#include <cstdlib>

#include "FakeLink.h"
#include "kit/SettingsDialog.h"
#include "plugins/support/ModuleConfigDir.h"

using velkon::testing_support::TModuleConfigDir;

namespace kit::testing {

class SettingsDialogTest : public QObject {
  Q_OBJECT

 private:
  TModuleConfigDir* dir_ = nullptr;
  std::shared_ptr<TLinkScript> script_;

  TModuleDefinition Definition() {
    TModuleDefinition d;
    d.Schema.Module = "dialog";
    d.Schema.Title = "проверочные выходы";
    d.Schema.DefaultChannels = 4;
    d.Schema.MaxChannels = 16;
    d.Schema.Keys = {
        TKey::Text("Peer", "here", "Получатель", "Where the outputs go.",
                   [](const std::string& v) { return v.empty() ? "нужен получатель" : ""; }),
        TKey::Integer("Port", 1883, 1, 65535, "Порт", "Peer port."),
        TKey::Boolean("Tls", false, "TLS", "Use TLS."),
        TKey::Choice("Preset", "a", {"a", "b"}, "Набор", "Family."),
    };
    d.Schema.ChannelKeys = {TKey::Text("Topic", "", "Топик", "Topic<n>: channel n's topic.")};
    auto script = script_;
    d.MakeLink = [script](const TSettings&) { return std::make_unique<TFakeLink>(script); };
    d.Summary = [](const TSettings&) { return std::string("dialog"); };
    return d;
  }

  // Closes the next modal window (a message box) and remembers its text.
  static void AnswerNextMessage(QString* text) {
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
    const TModuleDefinition d = Definition();
    TSettingsDialog dialog(d, nullptr);
    QCOMPARE(qobject_cast<QSpinBox*>(dialog.Editor("Port"))->value(), 1883);
    QVERIFY(qobject_cast<QCheckBox*>(dialog.Editor("Tls"))->isChecked());
    QCOMPARE(qobject_cast<QComboBox*>(dialog.Editor("Preset"))->currentText(), QString("b"));
    QCOMPARE(dialog.ChannelTable()->rowCount(), 3);
    QCOMPARE(dialog.ChannelTable()->item(1, 0)->text(), QString("pump"));
    bool problemShown = false;
    for (QLabel* label : dialog.findChildren<QLabel*>())
      problemShown |= label->text().contains("Ключ Port: «99999» не подходит");
    QVERIFY(problemShown);
    QCOMPARE(dialog.windowTitle(), QString("Настройка: проверочные выходы"));
  }

  void okWritesTheEditedValuesAndRefusesBadOnes() {
    const TModuleDefinition d = Definition();
    TSettingsDialog dialog(d, nullptr);
    qobject_cast<QSpinBox*>(dialog.Editor(kChannelsKey))->setValue(5);
    QCOMPARE(dialog.ChannelTable()->rowCount(), 5);
    dialog.ChannelTable()->item(4, 0)->setText("fan/set");
    qobject_cast<QSpinBox*>(dialog.Editor("Port"))->setValue(8883);
    qobject_cast<QLineEdit*>(dialog.Editor(kInvertKey))->setText("2, 4-5");

    qobject_cast<QLineEdit*>(dialog.Editor("Peer"))->setText("");
    QString message;
    AnswerNextMessage(&message);
    dialog.accept();
    QVERIFY(message.contains("Ключ Peer: «» не подходит (нужен получатель)"));
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    const std::string untouched = dir_->Read("dialog.ini");
    QVERIFY(untouched.find("Port=8883") == std::string::npos);

    qobject_cast<QLineEdit*>(dialog.Editor("Peer"))->setText("there");
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const TSettings saved = LoadSettings(d.Schema);
    QVERIFY(saved.Problems().empty());
    QCOMPARE(saved.Channels(), 5);
    QCOMPARE(saved.Integer("Port"), int64_t(8883));
    QCOMPARE(saved.Text("Peer"), std::string("there"));
    QCOMPARE(saved.Text(kInvertKey), std::string("2,4-5"));
    QCOMPARE(saved.ChannelText("Topic", 5), std::string("fan/set"));
  }

  void theChannelTestDrivesTheEditedOutputAndEndsWithTheSafeState() {
    dir_->Write("dialog.ini", "[Settings]\nInvert=1\n");
    const TModuleDefinition d = Definition();
    {
      TSettingsDialog dialog(d, nullptr);
      dialog.TestChannel()->setValue(3);
      dialog.TestSwitch(true);
      QVERIFY(script_->WaitForEvent("send whole 1010"));  // channel 1 inverted
      QTRY_COMPARE(dialog.TestStatus()->text(), QString("Связь есть."));
      dialog.TestChannel()->setValue(2);
      dialog.TestSwitch(true);
      QVERIFY(script_->WaitForEvent("send 1110"));
      dialog.reject();
      QCOMPARE(script_->Events().back(), std::string("close"));
    }
    QCOMPARE(script_->Events(), (std::vector<std::string>{"open", "send whole 1010", "send 1110",
                                                          "send 1000", "close"}));
  }

  void configOpensModalOverItsOwner() {
    QWidget owner;
    owner.show();
    void* module = ::dlopen(DMXNET_MODULE, RTLD_NOW);
    QVERIFY(module != nullptr);
    const auto config = reinterpret_cast<void (*)(intptr_t)>(::dlsym(module, "Config"));
    QVERIFY(config != nullptr);
    QWidget* parent = nullptr;
    QString title;
    QTimer::singleShot(0, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      if (dialog == nullptr) return;
      parent = dialog->parentWidget();
      title = dialog->windowTitle();
      dialog->close();
    });
    config(static_cast<intptr_t>(owner.winId()));
    ::dlclose(module);
    QCOMPARE(parent, &owner);
    QCOMPARE(title, QString("Настройка: DMX по сети (sACN / Art-Net)"));
  }
};

}  // namespace kit::testing

QTEST_MAIN(kit::testing::SettingsDialogTest)
#include "SettingsDialogTest.moc"
