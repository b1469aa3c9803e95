// The channel lamps, drawn in code: a grey lamp for a channel that is off and a red one for a
// channel that is on (a green one exists in the image set but nothing shows it).
#pragma once

#include <QIcon>
#include <QPixmap>

namespace velkon {

// Index of a lamp in the image set, as the channel buttons and the list use it.
enum TLampImage : int { kLampOff = 0, kLampGreen = 1, kLampOn = 2 };

inline constexpr TLampImage LampImageFor(bool on) { return on ? kLampOn : kLampOff; }

// A 10 x 10 lamp picture; cached, cheap to call while painting.
const QPixmap& LampPixmap(TLampImage image);
inline const QPixmap& LampPixmap(bool on) { return LampPixmap(LampImageFor(on)); }
// The lamp as a button's icon, the same in every mode (a disabled button's lamp stays lit).
QIcon LampIcon(TLampImage image);

}  // namespace velkon
