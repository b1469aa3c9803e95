// SerialRelay: the channels as the relays of a USB-serial relay board (CH340 "LCUS"). Settings in
// serialrelay.ini (see the kit for where it lives).
#include "SerialRelaySettings.h"
#include "kit/Exports.h"

namespace kit {

TKitModule& TheModule() {
  static TKitModule module(serialrelay::Definition());
  return module;
}

}  // namespace kit
