// Gpio: the channels as output lines of a GPIO chip (relay boards on a Raspberry Pi or any board
// with the kernel's GPIO character device), input lines of the same chip as its inputs. Settings
// in gpio.ini (see the kit for where it lives).
#include "GpioSettings.h"
#include "kit/Exports.h"

namespace kit {

TKitModule& TheModule() {
  static TKitModule module(gpio::Definition());
  return module;
}

}  // namespace kit
