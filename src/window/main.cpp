/*
 * Shows the main window and returns the Qt event loop's exit code.
 */
#include <QApplication>

#include "window/MainForm.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Velkon");
  velkon::TMainForm form;
  form.show();
  return QApplication::exec();
}
