// The program's dialog windows as the window system sees them: no minimise or maximise on any
// of them, centred over the main window when first shown and back where they were afterwards.
#include <QMessageBox>
#include <QtTest>
#include <memory>

#include "gui/about/About.h"
#include "core/modules/ModuleHost.h"
#include "gui/names/NamesForm.h"
#include "gui/settings/OptionForm.h"
#include "core/settings/Options.h"
#include "gui/common/Dialogs.h"

namespace velkon {

class TDialogWindowsTest : public QObject {
  Q_OBJECT

 private:
  // Each dialog of the program, made over a parent.
  std::unique_ptr<QDialog> Make(const QString& kind, QWidget* parent) {
    if (kind == "Параметры") return std::make_unique<TOptionForm>(options_, *host_, parent);
    if (kind == "Каналы") return std::make_unique<TNamesForm>(TChannelNames(), parent);
    if (kind == "О программе") return std::make_unique<TAboutBox>(parent);
    if (kind == "error message")
      return MakeMessageBox(parent, QMessageBox::Critical, "Velkon", "Cannot open file");
    return MakeMessageBox(parent, QMessageBox::NoIcon, "Предупреждение", "Сохранить?");
  }
  static void AddDialogs(bool withMessageBoxes) {
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"Параметры", "Каналы", "О программе"})
      QTest::newRow(kind) << QString::fromUtf8(kind);
    if (!withMessageBoxes) return;
    for (const char* kind : {"error message", "question"}) QTest::newRow(kind) << QString(kind);
  }

  // A shown stand-in for the main window, away from the screen's corner.
  std::unique_ptr<QWidget> MainWindow() {
    auto window = std::make_unique<QWidget>();
    window->setGeometry(200, 150, 655, 327);
    window->show();
    return window;
  }

  TMyOption options_;
  std::unique_ptr<ModuleHost> host_;

 private slots:
  void initTestCase() { host_ = std::make_unique<ModuleHost>("/nonexistent/"); }
  void cleanupTestCase() { host_.reset(); }

  void noMinimiseOrMaximise_data() { AddDialogs(true); }
  void noMinimiseOrMaximise() {
    QFETCH(QString, kind);
    const auto main = MainWindow();
    const auto dialog = Make(kind, main.get());
    const Qt::WindowFlags flags = dialog->windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    // Asked for explicitly, so the platform adds no buttons of its own.
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowFullscreenButtonHint));
  }

  void firstShowingIsCentredOverTheMainWindow_data() { AddDialogs(true); }
  void firstShowingIsCentredOverTheMainWindow() {
    QFETCH(QString, kind);
    const auto main = MainWindow();
    const auto dialog = Make(kind, main.get());
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QVERIFY((dialog->geometry().center() - main->geometry().center()).manhattanLength() <= 2);
    dialog->hide();
  }

  // Shown again, a dialog is where it was: moved by the user or not, and however often.
  // (Message boxes are made afresh for every message.)
  void reopensWhereItWas_data() { AddDialogs(false); }
  void reopensWhereItWas() {
    QFETCH(QString, kind);
    const auto main = MainWindow();
    const auto dialog = Make(kind, main.get());
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    const QPoint first = dialog->geometry().topLeft();
    for (int i = 0; i < 3; ++i) {
      dialog->hide();
      dialog->show();
      QCOMPARE(dialog->geometry().topLeft(), first);
    }
    const QPoint moved = first + QPoint(-70, 45);
    dialog->move(dialog->pos() + QPoint(-70, 45));  // as the user drags it
    QTRY_COMPARE(dialog->geometry().topLeft(), moved);
    for (int i = 0; i < 3; ++i) {
      dialog->hide();
      main->move(main->pos() + QPoint(10, 10));  // the main window moving does not pull it along
      dialog->show();
      QCOMPARE(dialog->geometry().topLeft(), moved);
    }
    dialog->hide();
  }

  // Nothing of the program shown yet (a message during start-up): the middle of the screen.
  void withoutAShownWindowCentredOnTheScreen() {
    QWidget hidden;
    hidden.setGeometry(0, 0, 655, 327);
    const auto box = MakeMessageBox(&hidden, QMessageBox::Critical, "Velkon", "Cannot open file");
    box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    const QRect screen = box->screen()->availableGeometry();
    QVERIFY((box->geometry().center() - screen.center()).manhattanLength() <= 2);
  }
};

}  // namespace velkon

int RunDialogWindowsTests(int argc, char** argv) {
  velkon::TDialogWindowsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "DialogWindowsTest.moc"
