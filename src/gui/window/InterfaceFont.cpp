/*
 * Changes only the point size of the application's default font, keeping its family.
 */
#include "gui/window/InterfaceFont.h"

#include <QApplication>
#include <QFont>

namespace velkon {

void ApplyInterfaceFont() {
  QFont font = QApplication::font();
  font.setPointSize(kInterfacePointSize);
  QApplication::setFont(font);
}

}  // namespace velkon
