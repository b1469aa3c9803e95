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
#elif defined(_WIN32) && defined(_MSC_VER)
#include <intrin.h>
#endif

namespace portwing {

namespace {

#if defined(PORTWING_LINUX_PORT_IO) || \
    (defined(_WIN32) &&                \
     (defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)))
#define PORTWING_HAVE_PORT_IO 1

void OutByte(uint16_t port, uint8_t value) {
#if defined(PORTWING_LINUX_PORT_IO)
  outb(value, port);
#elif defined(_MSC_VER)
  __outbyte(port, value);
#else
  __asm__ __volatile__("outb %b0, %w1" : : "a"(value), "Nd"(port));
#endif
}

#if defined(PORTWING_LINUX_PORT_IO)
// Port permission belongs to a thread; a port instruction without it kills the process, so every
// thread that writes asks the kernel first.
bool HasPortPermission() {
  static thread_local int permission = 0;  // 0 not asked yet, 1 granted, -1 refused
  if (permission == 0) permission = ioperm(DataPort, ControlPort - DataPort + 1, 1) == 0 ? 1 : -1;
  return permission > 0;
}
#else
// Windows: the host enables port access for the whole process before any module call.
bool HasPortPermission() { return true; }
#endif

class TDirectPortBackend final : public TPortBackend {
 public:
  bool WriteData(uint8_t value) override { return Write(DataPort, value); }
  bool WriteControl(uint8_t value) override { return Write(ControlPort, value); }

 private:
  static bool Write(uint16_t port, uint8_t value) {
    if (!HasPortPermission()) return false;
    OutByte(port, value);
    return true;
  }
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
