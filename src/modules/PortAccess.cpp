#include "modules/PortAccess.h"

#if defined(_WIN32)
#include <windows.h>

#include "common/Paths.h"
#include "modules/DynamicLibrary.h"
#elif defined(__linux__) && (defined(__i386__) || defined(__x86_64__))
#include <sys/io.h>
#define VELKON_HAVE_IOPERM 1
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

#elif defined(VELKON_HAVE_IOPERM)

namespace {
// The legacy ISA range 0x000-0x3FF holds the parallel ports' registers.
constexpr unsigned long kLegacyPortCount = 0x400;
}  // namespace

bool InitializeWinIo() { return ioperm(0, kLegacyPortCount, 1) == 0; }

void ShutdownWinIo() { ioperm(0, kLegacyPortCount, 0); }

#else

// No port instructions on this platform: modules use the system's device drivers instead.
bool InitializeWinIo() { return false; }
void ShutdownWinIo() {}

#endif

}  // namespace velkon
