// The About box and the help command's viewer adapter.
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <filesystem>

#include "gui/about/About.h"
#include "support/TempDir.h"
#include "gui/common/Dialogs.h"

namespace velkon {

// Checks the About box and the search for help without starting a viewer or a browser: THelpViewer
// and the box's link are given lambdas that note what they receive, and the help tests' lambdas
// also answer whether it was opened. Messages are read back from TDialogSeam's record rather than
// from the screen, which relies on the seam having been made active before these tests run. Every
// test builds its own box or viewer, and those that need particular files put them in temporary
// folders. Where a slot has a twin ending in _data, Qt Test runs the slot once per row of that
// twin's table.
class TAboutTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this before every test function and every data row. Several help rows each
  // expect exactly one recorded message, so a record left by the row before would break their
  // counts.
  void init() { TDialogSeam::Reset(); }

  void aboutShowsNameVersionAndClosesWithOk() {
    TAboutBox box;
    QCOMPARE(box.windowTitle(), QStringLiteral("О программе"));
    QCOMPARE(box.size(), QSize(298, 167));
    QCOMPARE(box.findChild<QLabel*>("ProductName")->text(), QStringLiteral("Velkon"));
    QVERIFY(box.findChild<QLabel*>("ProductName")->font().bold());
    QCOMPARE(box.findChild<QLabel*>("ProductName")->font().pixelSize(), 20);
    QCOMPARE(box.findChild<QLabel*>("Version")->text(), QStringLiteral("v.1.01"));

    auto* ok = box.findChild<QPushButton*>("OKButton");
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QVERIFY(ok->isDefault());
    // Queued before About(), which holds control until the box closes; the zero timer fires once
    // the box's event loop runs. The key goes to the box, not to the button, so it accepts only
    // because OK is the default button.
    QTimer::singleShot(0, &box, [&] { QTest::keyClick(&box, Qt::Key_Return); });
    box.About();
    QCOMPARE(box.result(), int(QDialog::Accepted));
  }

  // The link: the site the build names, when it is a web address; else the manual, which a
  // click opens as F1 does (never a made-up address).
  void linkGoesToTheSiteOrTheManual_data() {
    QTest::addColumn<QString>("site");
    QTest::addColumn<bool>("web");
    QTest::newRow("none given") << QString() << false;
    QTest::newRow("web site") << QStringLiteral("https://site.test/velkon/") << true;
    QTest::newRow("plain http") << QStringLiteral("http://site.test/") << true;
    // This row and the next are well-formed URLs with a scheme other than http or https, while the
    // last has no scheme at all. All three must fall back to the manual.
    QTest::newRow("a file") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("a script") << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("not an address") << QStringLiteral("сайт") << false;
  }
  void linkGoesToTheSiteOrTheManual() {
    QFETCH(QString, site);
    QFETCH(bool, web);
    TAboutBox box(nullptr, site);
    if (web) {
      QCOMPARE(box.Link()->text(), QStringLiteral("Сайт программы"));
      // The target is compared but the link is not clicked in this branch, so the test does not
      // try to open a site.
      QCOMPARE(box.Link()->Target(), QUrl(site));
      return;
    }
    QCOMPARE(box.Link()->text(), QStringLiteral("Руководство пользователя"));
    // An empty target is what marks the link as leading to the manual.
    QVERIFY(box.Link()->Target().isEmpty());
    int opened = 0;
    // QCOMPARE returns from the lambda on a mismatch, so a wrong window also leaves the counter at
    // 0 and the check after the click fails too.
    box.SetManualOpener([&](QWidget* over) {
      QCOMPARE(over, &box);
      ++opened;
    });
    QTest::mouseClick(box.Link(), Qt::LeftButton);
    QCOMPARE(opened, 1);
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
      // Each pair is compared once, as j stays below i. The comparison goes through QImage because
      // QPixmap has no comparison of contents.
      for (int j = 0; j < i; ++j) QVERIFY(frames[i].toImage() != frames[j].toImage());
    }
    QList<int> seen;
    // The frame is read before each step, so five readings cover the start, the three steps after
    // it and the wrap from 3 back to 0. No event loop runs in between, so the animator's own timer
    // cannot add a step.
    for (int i = 0; i < 5; ++i) {
      seen << animator->Frame();
      animator->Advance();
    }
    QCOMPARE(seen, (QList<int>{0, 1, 2, 3, 0}));
  }

  // F1's three outcomes: the compiled help file with the desktop's viewer for it, else the
  // manual in the browser, else the two-line message naming the help file.
  void helpOpensHelpFileElseManualElseMessage_data() {
    QTest::addColumn<QString>("chm");        // "", "valid", "wrong signature", "folder"
    QTest::addColumn<bool>("viewer");        // a viewer takes compiled help
    QTest::addColumn<bool>("manual");        // manual/index.html exists
    QTest::addColumn<bool>("browser");       // a browser takes the manual
    QTest::addColumn<QStringList>("tried");  // what was handed over, in order
    QTest::addColumn<bool>("opened");
    const QStringList chm{"velkon.chm"};
    const QStringList page{"index.html"};
    const QStringList both{"velkon.chm", "index.html"};
    QTest::newRow("help file and viewer") << "valid" << true << true << true << chm << true;
    // Both names are expected in order: the viewer refuses the help file, and only then is the
    // manual handed over.
    QTest::newRow("help file, no viewer: manual")
        << "valid" << false << true << true << both << true;
    QTest::newRow("no help file: manual") << "" << true << true << true << page << true;
    QTest::newRow("damaged help file: manual")
        << "wrong signature" << true << true << true << page << true;
    QTest::newRow("folder named like the help file: manual")
        << "folder" << true << true << true << page << true;
    // A willing viewer and browser make no difference here: with neither file present nothing is
    // handed over.
    QTest::newRow("neither") << "" << true << false << true << QStringList() << false;
    QTest::newRow("help file refused, no manual")
        << "valid" << false << false << true << chm << false;
    QTest::newRow("manual, no browser") << "" << true << true << false << page << false;
  }
  void helpOpensHelpFileElseManualElseMessage() {
    QFETCH(QString, chm);
    QFETCH(bool, viewer);
    QFETCH(bool, manual);
    QFETCH(bool, browser);
    QFETCH(QStringList, tried);
    QFETCH(bool, opened);
    testing_support::TempDir dir;
    // The length is given because the text contains zero bytes: built from the bare literal, the
    // string would end after five bytes instead of eight.
    if (chm == "valid") dir.Write("velkon.chm", std::string("ITSF\3\0\0\0", 8));
    if (chm == "wrong signature") dir.Write("velkon.chm", "<html>not compiled help</html>");
    // A check for mere existence would accept this folder, so the row shows that the name must
    // belong to a regular file.
    if (chm == "folder") std::filesystem::create_directory(dir.Path() / "velkon.chm");
    if (manual) {
      std::filesystem::create_directory(dir.Path() / "manual");
      dir.Write("manual/index.html", "<html></html>");
    }
    QStringList handed;
    // Stands in for the desktop. It notes the bare file name, or a text that matches no expected
    // entry if the URL is not an existing file, then answers for the viewer or the browser by the
    // suffix.
    THelpViewer help({QString::fromStdString(dir.Dir())}, [&](const QUrl& url) {
      const QFileInfo file(url.toLocalFile());
      handed << (file.isFile() ? file.fileName() : "not a file: " + url.toString());
      return file.suffix() == "chm" ? viewer : browser;
    });
    QCOMPARE(help.ShowContents(nullptr), opened);
    QCOMPARE(handed, tried);
    // Success must be silent, including when the manual opened only after the help file was
    // refused.
    if (opened) {
      QVERIFY(TDialogSeam::Shown().empty());
      return;
    }
    QCOMPARE(TDialogSeam::Shown().size(), size_t(1));
    const TDialogSeam::TShown& shown = TDialogSeam::Shown().front();
    QVERIFY(shown.IsError);
    if (manual) {
      // The manual was found: the message blames the missing browser and says where it is.
      QCOMPARE(shown.Text,
               QStringLiteral("Руководство не удалось открыть: не найдена программа для "
                              "просмотра веб-страниц.\r\nОткройте его в браузере: \"") +
                   QDir::toNativeSeparators(QString::fromStdString(dir.File("manual/index.html"))) +
                   QStringLiteral("\"."));
      return;
    }
    // Reached by both rows without a manual, so a help file with the right signature that no
    // viewer took gives the same text as one that is absent.
    QCOMPARE(shown.Text, QStringLiteral("Справочная система: \"velkon.chm\"\r\n"
                                        "Неверный формат, файл поврежден, отсутствует или не "
                                        "читается."));
  }

  // Each of the two is looked for through the folders in order, independently.
  void helpFileAndManualAreTheFirstFound() {
    // The first folder gets only a manual, the second only a help file and the third both. Picking
    // the third for either, or tying the manual to the help file's folder, would change the
    // result.
    testing_support::TempDir first;
    testing_support::TempDir second;
    testing_support::TempDir third;
    second.Write("velkon.chm", std::string("ITSF\3\0\0\0", 8));
    third.Write("velkon.chm", std::string("ITSF\3\0\0\0", 8));
    for (const auto* dir : {&first, &third}) {
      std::filesystem::create_directory(dir->Path() / "manual");
      dir->Write("manual/index.html", "<html></html>");
    }
    QList<QUrl> opened;
    THelpViewer help({QString::fromStdString(first.Dir()), QString::fromStdString(second.Dir()),
                      QString::fromStdString(third.Dir())},
                     [&](const QUrl& url) {
                       opened << url;
                       // Refusing everything makes the viewer go on to the manual, so one call
                       // reveals both choices; accepting the help file would end the search there.
                       return false;
                     });
    QVERIFY(!help.ShowContents(nullptr));
    // Full URLs are compared because the file names are the same in every folder.
    QCOMPARE(opened,
             (QList<QUrl>{
                 QUrl::fromLocalFile(QString::fromStdString(second.File("velkon.chm"))),
                 QUrl::fromLocalFile(QString::fromStdString(first.File("manual/index.html")))}));
  }

  // The program's folder first, then its data folder, where the build tree keeps the manual as
  // an install does: F1 works from the build tree too.
  void defaultFoldersFindTheManualBesideTheProgram() {
    const QStringList folders = THelpViewer::DefaultFolders();
    QVERIFY(folders.size() >= 2);
    // Canonical paths remove differences such as a symbolic link or a trailing slash.
    QCOMPARE(QDir(folders[0]).canonicalPath(),
             QDir(QCoreApplication::applicationDirPath()).canonicalPath());
    const QString manual = THelpViewer(folders).FindManual();
    // The manual must come from the second folder, so this expects no manual beside the test
    // program itself, which would be found first.
    QVERIFY2(manual.startsWith(folders[1]), qPrintable(manual + " / " + folders[1]));
    // QFile gives size 0 for a file that does not exist, so this covers both a missing and an
    // empty manual.
    QVERIFY(QFile(manual).size() > 0);
    // The desktop's data folders under the installed, lower-case name.
    for (const QString& folder : folders.mid(2)) QVERIFY2(folder.endsWith("/velkon/"), qPrintable(folder));
  }

  // A portable copy carries the manual beside the program, and that one comes first.
  void manualBesideAPortableCopyIsFound() {
    testing_support::TempDir copy;
    std::filesystem::create_directory(copy.Path() / "manual");
    copy.Write("manual/index.html", "<html></html>");
    QStringList folders = THelpViewer::DefaultFolders();
    // Only the first entry is replaced. The data folder stays in the list with its own manual, so
    // the result shows which one wins and not merely that one was found.
    folders[0] = QString::fromStdString(copy.Dir());
    QCOMPARE(THelpViewer(folders).FindManual(),
             QFileInfo(QString::fromStdString(copy.File("manual/index.html"))).absoluteFilePath());
  }
};

}  // namespace velkon

// Needs the QApplication that the caller has already created, since the tests build widgets. The
// result is qExec's count of failures, which the caller adds to those of the other test classes,
// so 0 means that all passed.
int RunAboutTests(int argc, char** argv) {
  velkon::TAboutTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "AboutTest.moc"
