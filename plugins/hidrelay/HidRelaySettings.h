// The HID relay module's settings keys, its description line and the link made from its settings.
#pragma once

#include "kit/Module.h"

namespace hidrelay {

kit::TModuleDefinition Definition();

}  // namespace hidrelay
