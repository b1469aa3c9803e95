// The names dialog, the by-position and by-key lookups as the window uses them, and the channel
// buttons' hints.
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "gui/names/NamesForm.h"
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
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The names take the rest of the list's width: the design's 305 pixels, or what a vertical
    // scroll bar leaves of them.
    QCOMPARE(table->columnWidth(1), table->viewport()->width() - 50);
    QVERIFY(table->columnWidth(1) >= 305);
    table->setRowCount(100);
    QTRY_VERIFY(table->verticalScrollBar()->isVisible());
    QTRY_COMPARE(table->columnWidth(1), table->viewport()->width() - 50);
    QVERIFY(!table->horizontalScrollBar()->isVisible());
    table->setRowCount(4);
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

  // Fewer lines than channels: the dialog offers the missing rows "n=" to type names in. The
  // file gets them only when the dialog was confirmed; the lines that were there stay as they
  // were, in their order.
  void offersTheMissingRowsAndKeepsThemWhenConfirmed_data() {
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<int>("namedRow");  // an offered row given a name before closing (-1: none)
    QTest::addColumn<QStringList>("written");
    const QStringList before{"2=Насос", "1=Свет", "3=", "no equals"};
    QTest::newRow("confirmed") << true << -1 << before + QStringList{"5=", "6="};
    QTest::newRow("confirmed with a name") << true << 4 << before + QStringList{"5=Lamp", "6="};
    QTest::newRow("escaped") << false << -1 << before;
    // The name typed stays, and so does the row before it, which keeps it on its own line.
    QTest::newRow("escaped with a name") << false << 5 << before + QStringList{"5=", "6=Lamp"};
  }
  void offersTheMissingRowsAndKeepsThemWhenConfirmed() {
    QFETCH(bool, confirm);
    QFETCH(int, namedRow);
    QFETCH(QStringList, written);
    testing_support::TempDir dir;
    const testing_support::CurrentDirScope inDir(dir.Path());

    TNamesForm form(Swapped());
    auto* table = form.findChild<QTableWidget*>("Names");
    int rowsShown = 0;
    // While the dialog is open: what it offers, and the user's answer.
    const auto whileOpen = [&] {
      rowsShown = table->rowCount();
      QCOMPARE(form.OfferedRowCount(), 2);
      QCOMPARE(table->item(4, 0)->text(), QStringLiteral("5"));
      QCOMPARE(table->item(5, 0)->text(), QStringLiteral("6"));
      QVERIFY(!(table->item(5, 0)->flags() & Qt::ItemIsEditable));
      QVERIFY(table->item(5, 1)->flags() & Qt::ItemIsEditable);
      // Nothing is written while the dialog is open.
      QVERIFY(!std::filesystem::exists(dir.Path() / "chnames6.txt"));
      if (namedRow < 0) return;
      table->editItem(table->item(namedRow, 1));
      auto* editor = table->viewport()->findChild<QLineEdit*>();
      QVERIFY(editor);
      QTest::keyClicks(editor, "Lamp");
      QTest::keyClick(editor, Qt::Key_Return);
      // The view takes the edited text in on its next turn.
      QTRY_COMPARE(table->item(namedRow, 1)->text(), QStringLiteral("Lamp"));
    };
    QTimer::singleShot(0, &form, [&] {
      whileOpen();  // the dialog is closed whatever its checks found
      if (confirm)
        QTest::mouseClick(form.findChild<QPushButton*>("CloseBtn"), Qt::LeftButton);
      else
        QTest::keyClick(&form, Qt::Key_Escape);
    });
    QCOMPARE(form.Edit(6), confirm ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(rowsShown, 6);
    QCOMPARE(form.OfferedRowCount(), 0);
    // What the program writes at shut-down: the dialog's list.
    WriteChannelNames(form.Names(), 6);
    QCOMPARE(QString::fromStdString(dir.Read("chnames6.txt")), written.join("\r\n") + "\r\n");
    // A later showing offers nothing more once every channel has its line.
    if (confirm) {
      form.OfferMissingRows(6);
      QCOMPARE(form.OfferedRowCount(), 0);
    }
  }

  void noRowsOfferedWithALineForEveryChannel() {
    TNamesForm form(Swapped());
    form.OfferMissingRows(3);
    form.OfferMissingRows(0);
    QCOMPARE(form.OfferedRowCount(), 0);
    QCOMPARE(form.Names(), Swapped());
    // An empty list and 3 channels: rows 1 to 3.
    TNamesForm empty{TChannelNames()};
    empty.OfferMissingRows(3);
    QCOMPARE(empty.Names().Lines, (std::vector<std::string>{"1=", "2=", "3="}));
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

  // A name that looks like markup is shown as written: never bold, never a picture loaded from a
  // file the name points at.
  void namesThatLookLikeMarkupAreShownAsWritten() {
    QPushButton button;
    for (const QString& name : {QStringLiteral("<b>Насос</b>"), QStringLiteral("<img src=\"/x\">")}) {
      SetChannelButtonName(&button, name, true);
      QTextDocument shown;
      shown.setHtml(button.toolTip());
      QCOMPARE(shown.toPlainText(), name);
    }
  }
};

}  // namespace velkon

int RunNamesFormTests(int argc, char** argv) {
  velkon::TNamesFormTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "NamesFormTest.moc"
