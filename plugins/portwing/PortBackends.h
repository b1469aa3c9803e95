// The ways Portwing reaches LPT1 on this system, for writing the outputs and reading the status
// lines alike. Linux: port instructions when the process may use them, otherwise the kernel's
// parallel-port device. Windows: a port-driver library with an Out32 entry (Inp32 for reading)
// beside the program, otherwise port instructions when a port driver has granted the process
// their use. Without any of them Control reports crIoError; it never ends the process.
#pragma once

#include <memory>

#include "PortwingControl.h"

namespace portwing {

// nullptr when the port cannot be reached at all; Control then reports crIoError.
std::unique_ptr<TPortBackend> OpenSystemBackend();

#if defined(__linux__)
// The kernel's parallel-port device at path (ppdev), taken for this process alone; nullptr when
// it cannot be opened or is held by anyone else. Never waits for the port.
std::unique_ptr<TPortBackend> OpenParportDevice(const char* path);
#endif

}  // namespace portwing
