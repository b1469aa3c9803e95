// What the modules on local devices (a serial port, a hidraw node, a GPIO chip) share: a device
// handle that closes itself, and the words for a device that cannot be used, so that every module
// tells a missing, a forbidden and a busy device apart the same way. POSIX only.
#pragma once

#include <string>
#include <utility>

namespace kit {

// A POSIX file descriptor, closed when the object goes; -1 is none.
class TDeviceFd {
 public:
  TDeviceFd() = default;
  explicit TDeviceFd(int fd) : fd_(fd) {}
  ~TDeviceFd() { Reset(); }
  TDeviceFd(TDeviceFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  TDeviceFd& operator=(TDeviceFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  TDeviceFd(const TDeviceFd&) = delete;
  TDeviceFd& operator=(const TDeviceFd&) = delete;

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Why the device cannot be used, for the module's description: error is the errno of the failed
// call. accessHint tells how a user gets access without root (a group, a udev rule); it follows a
// refusal (EACCES, EPERM) only.
std::string DeviceFailure(const std::string& device, int error, const std::string& accessHint);

}  // namespace kit
