// The serial relay module's settings keys, its description line and the link made from them.
#pragma once

#include "kit/Module.h"

namespace serialrelay {

kit::TModuleDefinition Definition();

}  // namespace serialrelay
