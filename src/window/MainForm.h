// The main window.
#pragma once

#include <QMainWindow>

namespace velkon {

class TMainForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TMainForm(QWidget* parent = nullptr);
};

}  // namespace velkon
