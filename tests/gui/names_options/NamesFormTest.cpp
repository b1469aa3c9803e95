// The names dialog, the by-position and by-key lookups as the window uses them, and the channel
// buttons' hints.
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "names/NamesForm.h"
#include "support/TempDir.h"

namespace velkon {

class TNamesFormTest : public QObject {
  Q_OBJECT

 private:
  static TChannelNames Swapped() {
    TChannelNames names;
    names.Lines = {"2=Насос", "1=Свет", "3=", "no equals"};
    return names;
  }

 private slots:
  void showsTwoReadOnlyKeyColumnsAndEditableNames() {
    TNamesForm form(Swapped());
    QCOMPARE(form.windowTitle(), QStringLiteral("Каналы"));
    auto* table = form.findChild<QTableWidget*>("Names");
    QVERIFY(table);
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("№"));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("Название"));
    QCOMPARE(table->columnWidth(0), 50);
    QCOMPARE(table->columnWidth(1), 305);
    QCOMPARE(table->rowCount(), 4);
    for (int row = 0; row < table->rowCount(); ++row) {
      QVERIFY(!(table->item(row, 0)->flags() & Qt::ItemIsEditable));
      QVERIFY(table->item(row, 1)->flags() & Qt::ItemIsEditable);
    }
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("2"));
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("Насос"));
    QCOMPARE(table->item(3, 0)->text(), QStringLiteral("no equals"));
    // Unedited, every line goes back exactly as it came.
    QCOMPARE(form.Names(), Swapped());
  }

  void editsChangeOnlyTheDialogsCopyAndReloadDropsThem() {
    const TChannelNames source = Swapped();
    TNamesForm form(source);
    auto* table = form.findChild<QTableWidget*>("Names");
    table->item(1, 1)->setText(QStringLiteral("Лампа"));
    table->item(3, 1)->setText(QStringLiteral("x"));
    TChannelNames edited = form.Names();
    QCOMPARE(edited.Lines, (std::vector<std::string>{"2=Насос", "1=Лампа", "3=", "no equals=x"}));
    QCOMPARE(source, Swapped());

    // By position the dialog's copy is used while it exists.
    QCOMPARE(ChannelNameOf(source, &form, 2), QStringLiteral("Лампа"));
    QCOMPARE(ChannelNameOf(source, nullptr, 2), QStringLiteral("Свет"));

    form.SetNames(source);
    QCOMPARE(form.Names(), source);
  }

  void hintsAfterClosingFollowKeysNotPositions() {
    TNamesForm form(Swapped());
    QCOMPARE(ChannelNameOf(Swapped(), nullptr, 1), QStringLiteral("Насос"));
    const QStringList hints = form.HintsByKey(5);
    QCOMPARE(hints, (QStringList{QStringLiteral("Свет"), QStringLiteral("Насос"), QString(),
                                 QString(), QString()}));
    QVERIFY(form.HintsByKey(0).isEmpty());
  }

  void onlyTheHeightCanChange() {
    TNamesForm form(Swapped());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.resize(700, 420);
    QCOMPARE(form.width(), 474);
    QCOMPARE(form.height(), 420);
    auto* table = form.findChild<QTableWidget*>("Names");
    QCOMPARE(table->geometry(), QRect(0, 0, 361, 420));
    form.resize(300, 200);
    QCOMPARE(form.size(), QSize(474, 200));
  }

  void closeButtonIsTheDefaultAndAccepts() {
    TNamesForm form(Swapped());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* close = form.findChild<QPushButton*>("CloseBtn");
    QCOMPARE(close->text(), QStringLiteral("Закрыть"));
    QVERIFY(close->isDefault());
    QTest::mouseClick(close, Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QVERIFY(!form.isVisible());
  }

  void reloadReplacesTheDialogsLinesOnlyWhenTheFileExists() {
    testing_support::TempDir dir;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    dir.Write("chnames6.txt", "1=Шесть\r\n");

    TChannelNames names = Swapped();
    TNamesForm form(names);
    form.findChild<QTableWidget*>("Names")->item(0, 1)->setText(QStringLiteral("edited"));
    ReloadChannelNames(names, 6, &form);
    QCOMPARE(form.Names().Lines, std::vector<std::string>{"1=Шесть"});
    // No file for 8: the list keeps its lines and the dialog gets a fresh copy of them.
    form.findChild<QTableWidget*>("Names")->item(0, 1)->setText(QStringLiteral("edited"));
    ReloadChannelNames(names, 8, &form);
    QCOMPARE(form.Names().Lines, std::vector<std::string>{"1=Шесть"});
    std::filesystem::current_path(previous);
  }

  void buttonsKeepTheirNameWhileHintsAreOff() {
    QPushButton button;
    SetChannelButtonName(&button, QStringLiteral("Свет"), false);
    QCOMPARE(button.toolTip(), QString());
    QCOMPARE(ChannelButtonName(&button), QStringLiteral("Свет"));
    ShowChannelButtonHint(&button, true);
    QCOMPARE(button.toolTip(), QStringLiteral("Свет"));
    ShowChannelButtonHint(&button, false);
    QCOMPARE(button.toolTip(), QString());
    SetChannelButtonName(&button, QStringLiteral("Насос"), true);
    QCOMPARE(button.toolTip(), QStringLiteral("Насос"));
  }
};

}  // namespace velkon

int RunNamesFormTests(int argc, char** argv) {
  velkon::TNamesFormTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "NamesFormTest.moc"
