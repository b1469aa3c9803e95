// Scheduling priority of the calling thread from the settings' 0..6 scale (idle, lowest, below
// normal, normal, above normal, highest, time-critical). The one place in run/ that knows which
// OS it is on.
#pragma once

#include <cstdint>

namespace velkon {

// Applies the level to the calling thread. Returns false when the OS refused it (Linux without
// the privilege to raise priority); the thread then keeps the priority it had.
bool SetCurrentThreadPriority(int32_t prioritet);

}  // namespace velkon
