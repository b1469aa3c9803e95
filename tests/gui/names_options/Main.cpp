// Runs the Qt Test classes of the names dialog, the options dialog, help and About, and of the
// dialogs' windows, in one program (offscreen through CTest).
#include <QApplication>
#include <QtTest>

#include "gui/common/Dialogs.h"
#include "gui/window/InterfaceFont.h"

int RunOptionFormTests(int argc, char** argv);
int RunNamesFormTests(int argc, char** argv);
int RunAboutTests(int argc, char** argv);
int RunDialogWindowsTests(int argc, char** argv);

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The dialogs' texts are measured with the font the program draws them in.
  velkon::ApplyInterfaceFont();
  // Nothing may wait for a user: errors and questions are recorded instead of shown.
  velkon::TDialogSeam::SetActive(true);
  int failed = 0;
  failed += RunOptionFormTests(argc, argv);
  failed += RunNamesFormTests(argc, argv);
  failed += RunAboutTests(argc, argv);
  failed += RunDialogWindowsTests(argc, argv);
  return failed;
}
