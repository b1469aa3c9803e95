#include "gui/window/Lamps.h"

#include <QPainter>
#include <array>

#include "gui/window/WindowLayout.h"

namespace velkon {

namespace {

QPixmap DrawLamp(const QColor& body, const QColor& rim) {
  QPixmap pixmap(kLampSize, kLampSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(rim, 1));
  QRadialGradient glow(QPointF(3.5, 3.5), 6.0);
  glow.setColorAt(0, body.lighter(170));
  glow.setColorAt(1, body);
  painter.setBrush(glow);
  painter.drawEllipse(QRectF(0.5, 0.5, kLampSize - 1.0, kLampSize - 1.0));
  return pixmap;
}

}  // namespace

const QPixmap& LampPixmap(TLampImage image) {
  // Built on first use: pixmaps need a running application.
  static const std::array<QPixmap, 3> lamps = {
      DrawLamp(QColor(150, 150, 150), QColor(90, 90, 90)),
      DrawLamp(QColor(0, 170, 0), QColor(0, 90, 0)),
      DrawLamp(QColor(220, 0, 0), QColor(120, 0, 0)),
  };
  return lamps[static_cast<size_t>(image)];
}

QIcon LampIcon(TLampImage image) {
  static std::array<QIcon, 3> icons;
  QIcon& icon = icons[static_cast<size_t>(image)];
  if (icon.isNull()) {
    // A lamp tells a state: a disabled button (during a run) shows it as it is, where the
    // style's greyed picture would hide which channels are on.
    icon.addPixmap(LampPixmap(image), QIcon::Normal);
    icon.addPixmap(LampPixmap(image), QIcon::Disabled);
  }
  return icon;
}

}  // namespace velkon
