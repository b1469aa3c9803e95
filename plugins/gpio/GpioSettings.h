// The GPIO module's settings keys, its description line and the link made from its settings.
#pragma once

#include "GpioLink.h"
#include "kit/Module.h"

namespace gpio {

kit::TModuleDefinition Definition();
// The chip and lines the settings name.
TGpioLines LinesFor(const kit::TSettings& settings);
// The inputs the settings give: up to the last channel row with an input line (Input<n>).
int InputCountOf(const kit::TSettings& settings);

}  // namespace gpio
