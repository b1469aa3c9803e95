#include "core/modules/PortAccess.h"

#if defined(_WIN32)
#include <windows.h>

#include "core/common/Paths.h"
#include "core/modules/DynamicLibrary.h"
#endif

namespace velkon {

#if defined(_WIN32)

namespace {
// Windows NT lets user code reach ports only through a kernel driver; the port-access library
// that installs one is an outside component, used when it is installed beside the program. It is
// loaded from there by full path, where the loader would find a library linked to the program,
// and never through the search path: a library of that name in the current folder (where the
// user opened a file, say) must not be run with the rights the driver needs.
DynamicLibrary gPortLibrary;

#if defined(_WIN64)
constexpr const char* kPortLibraries[] = {"WinIo64.dll", "WinIo.dll"};
#else
constexpr const char* kPortLibraries[] = {"WinIo32.dll", "WinIo.dll"};
#endif
}  // namespace

bool InitializeWinIo() {
  for (const char* name : kPortLibraries)
    if (!gPortLibrary.IsLoaded()) gPortLibrary = DynamicLibrary(ProgramDir() + name);
  auto initialize = gPortLibrary.Entry<BOOL(WINAPI*)()>("InitializeWinIo");
  return initialize != nullptr && initialize() != FALSE;
}

void ShutdownWinIo() {
  if (auto shutdown = gPortLibrary.Entry<void(WINAPI*)()>("ShutdownWinIo")) shutdown();
  gPortLibrary.Release();
}

#else

// Elsewhere no port range is granted to the whole process. Where the system allows port
// instructions at all (root, CAP_SYS_RAWIO), a grant of the legacy range would let every thread
// and every module touch the keyboard controller, the interrupt controllers and the clock; a
// module that writes ports asks for its own registers instead, as Portwing does (ioperm for its
// three), and uses the kernel's device where it may not.
bool InitializeWinIo() { return false; }
void ShutdownWinIo() {}

#endif

}  // namespace velkon
