// DmxNet: the channels as DMX slots of one universe over the network, sACN (E1.31) or Art-Net.
// Settings in dmxnet.ini (see the kit for where it lives).
#include "DmxLink.h"
#include "DmxNetSettings.h"
#include "kit/Exports.h"

namespace kit {

TKitModule& TheModule() {
  static TKitModule module(dmxnet::Definition());
  return module;
}

}  // namespace kit
