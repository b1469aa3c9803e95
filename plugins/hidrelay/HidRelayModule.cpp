// HidRelay: the channels as the relays of a USB HID relay board ("USBRelay1/2/4/8"). Settings in
// hidrelay.ini (see the kit for where it lives).
#include "HidRelaySettings.h"
#include "kit/Exports.h"

namespace kit {

TKitModule& TheModule() {
  static TKitModule module(hidrelay::Definition());
  return module;
}

}  // namespace kit
