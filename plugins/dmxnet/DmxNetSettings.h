// DmxNet's settings keys, its description line and the link made from its settings.
#pragma once

#include "DmxLink.h"
#include "kit/Module.h"

namespace dmxnet {

kit::TModuleDefinition Definition();
// Where the settings send the packets.
TDmxTarget TargetFor(const kit::TSettings& settings);

}  // namespace dmxnet
