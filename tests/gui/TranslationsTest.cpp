// Qt's own texts in the program's language: the catalogue loads from Qt's translations folder,
// and a file dialog of the program and a text field's context menu then speak Russian.
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "support/TempDir.h"
#include "gui/common/Dialogs.h"
#include "gui/window/QtTranslations.h"

namespace velkon {

class TTranslationsTest : public QObject {
  Q_OBJECT

  // Once per process: every further translator would only shadow the first.
  static bool InstalledFromQtsFolder() {
    static const bool installed = InstallQtTranslations(*qApp);
    return installed;
  }

 private slots:
  // Runs first, before any catalogue is installed. A folder without Qt's catalogue leaves Qt's
  // texts as they are and says so.
  void noCatalogueInFolder() {
    testing_support::TempDir empty;
    QVERIFY(!InstallQtTranslations(*qApp, QString::fromStdString(empty.Dir())));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "File &name:"), QString("File &name:"));
  }

  // The program's open dialog (the widget dialog, as on desktops without a dialog service of
  // their own) shows Qt's buttons and labels in Russian.
  void fileDialogShowsRussianTexts() {
    QVERIFY(InstalledFromQtsFolder());
    TDialogSeam::SetActive(false);
    TFileDialog dialog(TFileDialog::Open, "Открыть файл", {"Все файлы (*.*)"}, {".sqb"});
    QStringList texts;
    QString title;
    QTimer::singleShot(0, [&] {
      auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!shown) return;
      title = shown->windowTitle();
      for (const auto* button : shown->findChildren<QAbstractButton*>())
        if (button->isVisible() && !button->text().isEmpty())
          texts << QString(button->text()).remove('&');
      for (const auto* label : shown->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty())
          texts << QString(label->text()).remove('&');
      shown->reject();
    });
    QString chosen;
    QVERIFY(!dialog.Execute(nullptr, chosen));
    TDialogSeam::SetActive(true);
    QCOMPARE(title, QString("Открыть файл"));
    const QString joined = texts.join('|');
    for (const char* expected : {"Открыть", "Отмена", "Перейти к:", "Имя файла:", "Типы файлов:"})
      QVERIFY2(texts.contains(QString::fromUtf8(expected)), qPrintable(joined));
    for (const char* english : {"Open", "Cancel", "Look in:", "File name:", "Files of type:"})
      QVERIFY2(!texts.contains(QString::fromUtf8(english)), qPrintable(joined));
  }

  void textFieldContextMenuInRussian() {
    QVERIFY(InstalledFromQtsFolder());
    QLineEdit edit("text");
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions())
      if (!action->isSeparator()) texts << action->text().section('\t', 0, 0).remove('&');
    QVERIFY2(texts.contains("Копировать"), qPrintable(texts.join('|')));
    QVERIFY2(texts.contains("Вставить"), qPrintable(texts.join('|')));
    QVERIFY2(!texts.contains("Copy"), qPrintable(texts.join('|')));
  }
};

}  // namespace velkon

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  velkon::TDialogSeam::SetActive(true);
  velkon::TTranslationsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "TranslationsTest.moc"
