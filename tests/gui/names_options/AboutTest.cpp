// The About box and the help command's viewer adapter.
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <filesystem>

#include "about/About.h"
#include "support/TempDir.h"
#include "window/Dialogs.h"

namespace velkon {

class TAboutTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { TDialogSeam::Reset(); }

  void aboutShowsNameVersionAndClosesWithOk() {
    TAboutBox box;
    QCOMPARE(box.windowTitle(), QStringLiteral("О программе"));
    QCOMPARE(box.size(), QSize(298, 167));
    QCOMPARE(box.findChild<QLabel*>("ProductName")->text(), QStringLiteral("Velkon"));
    QVERIFY(box.findChild<QLabel*>("ProductName")->font().bold());
    QCOMPARE(box.findChild<QLabel*>("ProductName")->font().pixelSize(), 20);
    QCOMPARE(box.findChild<QLabel*>("Version")->text(), QStringLiteral("v.1.01"));
    QVERIFY(box.Link()->Target().isValid());

    auto* ok = box.findChild<QPushButton*>("OKButton");
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QVERIFY(ok->isDefault());
    QTimer::singleShot(0, &box, [&] { QTest::keyClick(&box, Qt::Key_Return); });
    box.About();
    QCOMPARE(box.result(), int(QDialog::Accepted));
  }

  void animationCyclesFourDistinctFramesEvery100Ms() {
    TAboutBox box;
    TBmpAnimator* animator = box.Animator();
    QCOMPARE(animator->size(), QSize(32, 32));
    QVERIFY(animator->Timer()->isActive());
    QCOMPARE(animator->Timer()->interval(), 100);
    const auto& frames = TBmpAnimator::Frames();
    for (int i = 0; i < TBmpAnimator::kFrameCount; ++i) {
      QCOMPARE(frames[i].size(), QSize(32, 32));
      for (int j = 0; j < i; ++j) QVERIFY(frames[i].toImage() != frames[j].toImage());
    }
    QList<int> seen;
    for (int i = 0; i < 5; ++i) {
      seen << animator->Frame();
      animator->Advance();
    }
    QCOMPARE(seen, (QList<int>{0, 1, 2, 3, 0}));
  }

  // Every way of not having a usable help file gives the same two-line message naming the file,
  // and nothing is handed to the viewer.
  void helpWithoutUsableFileShowsTheTwoLineMessage_data() {
    QTest::addColumn<QString>("setup");
    QTest::newRow("missing") << "missing";
    QTest::newRow("wrong signature") << "wrong";
    QTest::newRow("folder of that name") << "folder";
    QTest::newRow("viewer refuses") << "refused";
  }
  void helpWithoutUsableFileShowsTheTwoLineMessage() {
    QFETCH(QString, setup);
    testing_support::TempDir dir;
    if (setup == "wrong") dir.Write("velkon.chm", "<html>not compiled help</html>");
    if (setup == "folder") std::filesystem::create_directory(dir.Path() / "velkon.chm");
    if (setup == "refused") dir.Write("velkon.chm", std::string("ITSF\3\0\0\0", 8));
    int opened = 0;
    THelpViewer viewer({QString::fromStdString(dir.Dir())}, [&](const QUrl&) {
      ++opened;
      return false;
    });
    QVERIFY(!viewer.ShowContents(nullptr));
    QCOMPARE(opened, setup == "refused" ? 1 : 0);
    QCOMPARE(TDialogSeam::Shown().size(), size_t(1));
    const TDialogSeam::TShown& shown = TDialogSeam::Shown().front();
    QVERIFY(shown.IsError);
    QCOMPARE(shown.Text, QStringLiteral("Справочная система: \"velkon.chm\"\r\n"
                                        "Неверный формат, файл поврежден, отсутствует или не "
                                        "читается."));
  }

  void helpOpensTheFirstCompiledHelpFileFound() {
    testing_support::TempDir first;
    testing_support::TempDir second;
    testing_support::TempDir third;
    second.Write("velkon.chm", std::string("ITSF\3\0\0\0", 8));
    third.Write("velkon.chm", std::string("ITSF\3\0\0\0", 8));
    QList<QUrl> opened;
    THelpViewer viewer({QString::fromStdString(first.Dir()), QString::fromStdString(second.Dir()),
                        QString::fromStdString(third.Dir())},
                       [&](const QUrl& url) {
                         opened << url;
                         return true;
                       });
    QVERIFY(viewer.ShowContents(nullptr));
    QCOMPARE(opened,
             QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(second.File("velkon.chm")))});
    QVERIFY(TDialogSeam::Shown().empty());
  }

  void defaultFoldersStartWithTheProgramsFolder() {
    const QStringList folders = THelpViewer::DefaultFolders();
    QVERIFY(folders.size() >= 2);
    QCOMPARE(QDir(folders.front()).canonicalPath(),
             QDir(QCoreApplication::applicationDirPath()).canonicalPath());
  }
};

}  // namespace velkon

int RunAboutTests(int argc, char** argv) {
  velkon::TAboutTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "AboutTest.moc"
