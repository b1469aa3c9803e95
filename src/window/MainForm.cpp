/*
 * Gives the main window its object name, title and starting size.
 */
#include "window/MainForm.h"

namespace velkon {

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName("MainForm");
  setWindowTitle("Velkon");
  resize(560, 420);
}

}  // namespace velkon
