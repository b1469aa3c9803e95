#include "modules/PortAccess.h"

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__) && (defined(__i386__) || defined(__x86_64__))
#include <sys/io.h>
#define VELKON_HAVE_IOPERM 1
#endif

namespace velkon {

#if defined(_WIN32)

namespace {
// Windows NT lets user code reach ports only through a kernel driver; the port-access library
// that installs one is an outside component, used when it is installed beside the program.
HMODULE gPortLibrary = nullptr;

template <class TProc>
TProc PortEntry(const char* name) {
  return reinterpret_cast<TProc>(reinterpret_cast<void*>(GetProcAddress(gPortLibrary, name)));
}
}  // namespace

bool InitializeWinIo() {
  if (gPortLibrary == nullptr) {
    gPortLibrary = LoadLibraryA("WinIo32.dll");
    if (gPortLibrary == nullptr) gPortLibrary = LoadLibraryA("WinIo.dll");
  }
  if (gPortLibrary == nullptr) return false;
  auto initialize = PortEntry<BOOL(WINAPI*)()>("InitializeWinIo");
  return initialize != nullptr && initialize() != FALSE;
}

void ShutdownWinIo() {
  if (gPortLibrary == nullptr) return;
  if (auto shutdown = PortEntry<void(WINAPI*)()>("ShutdownWinIo")) shutdown();
  FreeLibrary(gPortLibrary);
  gPortLibrary = nullptr;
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
