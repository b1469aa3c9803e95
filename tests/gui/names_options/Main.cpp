// Runs the Qt Test classes of the names dialog, the options dialog, help and About in one
// program (offscreen through CTest).
#include <QApplication>
#include <QtTest>

#include "window/Dialogs.h"

int RunOptionFormTests(int argc, char** argv);
int RunNamesFormTests(int argc, char** argv);
int RunAboutTests(int argc, char** argv);

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Nothing may wait for a user: errors and questions are recorded instead of shown.
  velkon::TDialogSeam::SetActive(true);
  int failed = 0;
  failed += RunOptionFormTests(argc, argv);
  failed += RunNamesFormTests(argc, argv);
  failed += RunAboutTests(argc, argv);
  return failed;
}
