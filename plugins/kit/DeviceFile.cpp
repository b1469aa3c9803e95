#include "DeviceFile.h"

#include <unistd.h>

#include <cerrno>

#include "Texts.h"

namespace kit {

void TDeviceFd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

std::string DeviceFailure(const std::string& device, int error, const std::string& accessHint) {
  const std::string name = "«" + device + "»";
  const std::string reason = " (" + SystemText(error) + ")";
  std::string text;
  switch (error) {
    case ENOENT:
      text = name + " нет: устройство не подключено?";
      break;
    case EACCES:
    case EPERM:
      text = "нет доступа к " + name + reason + (accessHint.empty() ? "" : ": " + accessHint);
      break;
    case EBUSY:
      text = name + " занято другой программой";
      break;
    case ENODEV:
    case ENXIO:
    case EIO:
    case EPIPE:
      text = name + " не отвечает: устройство отключено?";
      break;
    case ETIMEDOUT:
      text = name + " не отвечает";
      break;
    default:
      text = name + ": " + SystemText(error);
      break;
  }
  return WithDetail(text, SystemDetail(error));
}

}  // namespace kit
