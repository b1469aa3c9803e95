#include "PortBackends.h"

#include <cstdint>

#if defined(__linux__)
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>
#if defined(__i386__) || defined(__x86_64__)
#include <sys/io.h>
#define PORTWING_LINUX_PORT_IO 1
#endif
#elif defined(_WIN32)
#include <windows.h>

#include <atomic>
#include <string>
#if defined(_MSC_VER)
#include <intrin.h>
#endif
#endif

namespace portwing {

namespace {

#if defined(PORTWING_LINUX_PORT_IO) || \
    (defined(_WIN32) &&                \
     (defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)))
#define PORTWING_HAVE_PORT_IO 1

#if defined(PORTWING_LINUX_PORT_IO)
// Port permission belongs to a thread; a port instruction without it kills the process, so every
// thread that writes asks the kernel first.
bool HasPortPermission() {
  static thread_local int permission = 0;  // 0 not asked yet, 1 granted, -1 refused
  if (permission == 0) permission = ioperm(DataPort, ControlPort - DataPort + 1, 1) == 0 ? 1 : -1;
  return permission > 0;
}

bool WritePort(uint16_t port, uint8_t value) {
  if (!HasPortPermission()) return false;
  outb(value, port);
  return true;
}

bool ReadPort(uint16_t port, uint8_t& value) {
  if (!HasPortPermission()) return false;
  value = inb(port);
  return true;
}

#else  // Windows

// Windows lets a process execute port instructions only when a port driver (the host's
// port-access library, say) has granted it that; without the grant the instruction raises a
// privileged-instruction exception, which would end the host. Every port instruction of this
// module therefore runs under a vectored exception handler that turns exactly that exception,
// raised by exactly that instruction, into a failed write.
//
// Both instructions take the port from DX and are one byte long: "out dx, al" (0xEE) and
// "in al, dx" (0xEC); no other port instruction exists in this module.
constexpr uint8_t kOutDxAl = 0xEE;
constexpr uint8_t kInAlDx = 0xEC;

extern "C" IMAGE_DOS_HEADER __ImageBase;  // this module's own image (linker-provided)

SRWLOCK gGuardLock = SRWLOCK_INIT;   // one guarded instruction at a time in the process
std::atomic<DWORD> gGuardThread{0};  // the thread executing it
std::atomic<bool> gRefused{false};   // the processor refused it

bool IsGuardedInstruction(const void* address) {
  HMODULE owner = nullptr;
  if (!GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCSTR>(address), &owner) ||
      owner != reinterpret_cast<HMODULE>(&__ImageBase))
    return false;
  const uint8_t opcode = *static_cast<const uint8_t*>(address);
  return opcode == kOutDxAl || opcode == kInAlDx;
}

LONG CALLBACK RefusedPortInstruction(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD& record = *info->ExceptionRecord;
  if (record.ExceptionCode != EXCEPTION_PRIV_INSTRUCTION ||
      GetCurrentThreadId() != gGuardThread.load() || !IsGuardedInstruction(record.ExceptionAddress))
    return EXCEPTION_CONTINUE_SEARCH;
  gRefused = true;
  // Carry on after the instruction, which had no effect.
#if defined(_WIN64)
  info->ContextRecord->Rip += 1;
#else
  info->ContextRecord->Eip += 1;
#endif
  return EXCEPTION_CONTINUE_EXECUTION;
}

// Runs one port instruction; false when the processor refused it.
template <class TInstruction>
bool Guarded(TInstruction instruction) {
  AcquireSRWLockExclusive(&gGuardLock);
  void* handler = AddVectoredExceptionHandler(1, RefusedPortInstruction);
  bool done = false;
  if (handler != nullptr) {  // unguarded, the instruction could end the process
    gRefused = false;
    gGuardThread = GetCurrentThreadId();
    instruction();
    gGuardThread = 0;
    RemoveVectoredExceptionHandler(handler);
    done = !gRefused.load();
  }
  ReleaseSRWLockExclusive(&gGuardLock);
  return done;
}

// Not inlined: the guarded instructions stay inside this module's image, whatever inlines them.
#if defined(_MSC_VER)
#define PORTWING_NOINLINE __declspec(noinline)
#else
#define PORTWING_NOINLINE __attribute__((noinline))
#endif

PORTWING_NOINLINE void OutByte(uint16_t port, uint8_t value) {
#if defined(_MSC_VER)
  __outbyte(port, value);
#else
  __asm__ __volatile__("outb %b0, %w1" : : "a"(value), "d"(port) : "memory");
#endif
}

PORTWING_NOINLINE uint8_t InByte(uint16_t port) {
#if defined(_MSC_VER)
  return __inbyte(port);
#else
  uint8_t value;
  __asm__ __volatile__("inb %w1, %b0" : "=a"(value) : "d"(port) : "memory");
  return value;
#endif
}

bool WritePort(uint16_t port, uint8_t value) {
  return Guarded([&] { OutByte(port, value); });
}

// value is taken only when the processor carried the instruction out.
bool ReadPort(uint16_t port, uint8_t& value) {
  uint8_t read = 0;
  if (!Guarded([&] { read = InByte(port); })) return false;
  value = read;
  return true;
}

// Whether the process may use the ports at all, found out by reading the data register: the
// permission covers reading and writing alike, and a read changes no output.
bool HasPortPermission() {
  return Guarded([] { (void)InByte(DataPort); });
}

#endif

class TDirectPortBackend final : public TPortBackend {
 public:
  bool WriteData(uint8_t value) override { return WritePort(DataPort, value); }
  bool WriteControl(uint8_t value) override { return WritePort(ControlPort, value); }
  bool ReadStatus(uint8_t& value) override { return ReadPort(StatusPort, value); }
};
#endif

#if defined(_WIN32)
// A port-driver library of the InpOut32 kind ("inpout32.dll" for 32-bit programs, "inpoutx64.dll"
// for 64-bit ones), installed beside the program: its Out32 writes the port and its Inp32 reads
// it through its kernel driver, so Portwing works without any process-wide port grant. It is loaded from the program's
// own folder by full path and from nowhere else, so that a library of that name in the current
// folder or on the search path is never run.
#if defined(_WIN64)
constexpr const wchar_t* kPortDriverLibrary = L"inpoutx64.dll";
#else
constexpr const wchar_t* kPortDriverLibrary = L"inpout32.dll";
#endif

std::wstring ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

class TPortDriverBackend final : public TPortBackend {
 public:
  static std::unique_ptr<TPortBackend> Open() {
    const std::wstring folder = ProgramFolder();
    if (folder.empty()) return nullptr;
    const std::wstring path = folder + kPortDriverLibrary;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
      return nullptr;
    // No dialog about a damaged file; its own dependencies are looked for beside it.
    DWORD previousMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    SetThreadErrorMode(previousMode, nullptr);
    if (library == nullptr) return nullptr;
    std::unique_ptr<TPortDriverBackend> backend(new TPortDriverBackend(library));
    backend->out32_ =
        reinterpret_cast<TOut32>(reinterpret_cast<void*>(GetProcAddress(library, "Out32")));
    // Without Inp32 the outputs still work; the inputs then cannot be read.
    backend->inp32_ =
        reinterpret_cast<TInp32>(reinterpret_cast<void*>(GetProcAddress(library, "Inp32")));
    // Without its driver (not installed, or the first start lacked the rights to install it)
    // Out32 does nothing at all; the library says so here.
    const auto isDriverOpen = reinterpret_cast<TIsInpOutDriverOpen>(
        reinterpret_cast<void*>(GetProcAddress(library, "IsInpOutDriverOpen")));
    if (backend->out32_ == nullptr || (isDriverOpen != nullptr && !isDriverOpen())) return nullptr;
    return backend;
  }
  ~TPortDriverBackend() override { FreeLibrary(library_); }

  bool WriteData(uint8_t value) override { return Write(DataPort, value); }
  bool WriteControl(uint8_t value) override { return Write(ControlPort, value); }
  bool ReadStatus(uint8_t& value) override {
    if (inp32_ == nullptr) return false;
    value = static_cast<uint8_t>(inp32_(static_cast<short>(StatusPort)));
    return true;
  }

 private:
  using TOut32 = void(WINAPI*)(short port, short data);
  using TInp32 = short(WINAPI*)(short port);
  using TIsInpOutDriverOpen = BOOL(WINAPI*)();

  explicit TPortDriverBackend(HMODULE library) : library_(library) {}
  bool Write(uint16_t port, uint8_t value) {
    out32_(static_cast<short>(port), static_cast<short>(value));
    return true;
  }

  HMODULE library_;
  TOut32 out32_ = nullptr;
  TInp32 inp32_ = nullptr;
};
#endif

#if defined(__linux__)
// ppdev: a user in the device's group needs no root. The device takes the raw register values
// (it inverts nothing itself), claimed once and released when the module is unloaded.
class TParportDeviceBackend final : public TPortBackend {
 public:
  static std::unique_ptr<TPortBackend> Open(const char* path) {
    const int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // A shared claim waits, without limit, for whoever holds the port (another program with
    // Portwing bound keeps it for as long as the module is loaded). Taken exclusively, the claim
    // is refused at once while anyone else has the port, so Control can report crIoError and try
    // again on its next call. It also keeps other drivers from writing their own register
    // contents over the outputs while we hold it.
    if (ioctl(fd, PPEXCL) != 0 || ioctl(fd, PPCLAIM) != 0) {
      close(fd);
      return nullptr;
    }
    int forward = 0;  // data lines driven as outputs
    ioctl(fd, PPDATADIR, &forward);
    return std::unique_ptr<TPortBackend>(new TParportDeviceBackend(fd));
  }
  ~TParportDeviceBackend() override {
    ioctl(fd_, PPRELEASE);
    close(fd_);
  }
  bool WriteData(uint8_t value) override { return Write(PPWDATA, value); }
  bool WriteControl(uint8_t value) override { return Write(PPWCONTROL, value); }
  bool ReadStatus(uint8_t& value) override {
    unsigned char byte = 0;
    if (ioctl(fd_, PPRSTATUS, &byte) != 0) return false;
    value = byte;
    return true;
  }

 private:
  explicit TParportDeviceBackend(int fd) : fd_(fd) {}
  bool Write(unsigned long request, uint8_t value) {
    unsigned char byte = value;
    return ioctl(fd_, request, &byte) == 0;
  }
  int fd_;
};

constexpr const char* kParportDevice = "/dev/parport0";
#endif

}  // namespace

std::unique_ptr<TPortBackend> OpenSystemBackend() {
#if defined(_WIN32)
  if (auto driver = TPortDriverBackend::Open()) return driver;
#endif
#if defined(PORTWING_HAVE_PORT_IO)
  if (HasPortPermission()) return std::make_unique<TDirectPortBackend>();
#endif
#if defined(__linux__)
  return OpenParportDevice(kParportDevice);
#else
  return nullptr;
#endif
}

#if defined(__linux__)
std::unique_ptr<TPortBackend> OpenParportDevice(const char* path) {
  return TParportDeviceBackend::Open(path);
}
#endif

}  // namespace portwing
