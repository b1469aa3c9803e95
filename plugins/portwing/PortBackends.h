// The ways Portwing reaches LPT1 on this system: port instructions when the process may use them,
// otherwise the kernel's parallel-port device.
#pragma once

#include <memory>

#include "PortwingControl.h"

namespace portwing {

// nullptr when the port cannot be reached at all; Control then reports crIoError.
std::unique_ptr<TPortBackend> OpenSystemBackend();

}  // namespace portwing
