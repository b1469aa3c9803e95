#include "DeviceFile.h"

#include <unistd.h>

#include <cerrno>

#include "common/AtomicFile.h"

namespace kit {

void TDeviceFd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

std::string DeviceFailure(const std::string& device, int error, const std::string& accessHint) {
  const std::string name = "«" + device + "»";
  const std::string reason = " (" + velkon::SystemErrorText(error) + ")";
  switch (error) {
    case ENOENT:
      return name + " нет: устройство не подключено?";
    case EACCES:
    case EPERM:
      return "нет доступа к " + name + reason + (accessHint.empty() ? "" : ": " + accessHint);
    case EBUSY:
      return name + " занято другой программой" + reason;
    case ENODEV:
    case ENXIO:
    case EIO:
    case EPIPE:
      return name + " не отвечает: устройство отключено?" + reason;
    case ETIMEDOUT:
      return name + " не отвечает" + reason;
    default:
      return name + ": " + velkon::SystemErrorText(error);
  }
}

}  // namespace kit
