// What the modules on local devices (a serial port, a hidraw node, a GPIO chip) share: a device
// handle that closes itself, the words for a device that cannot be used, so that every module
// tells a missing, a forbidden and a busy device apart the same way, and who else has a device
// open. POSIX only; who else has it is found on Linux only.
#pragma once

#include <string>
#include <utility>
#include <vector>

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

// A process that has a device open, as a description names it.
struct TDeviceUser {
  long Pid = 0;
  std::string Name;  // its command name ("picocom"); empty when it cannot be read
};

// The other processes that have the character device at path open (through any node or link),
// as far as this process may look: another user's processes are closed to an ordinary user.
// This process is left out.
std::vector<TDeviceUser> OtherOpeners(const std::string& path);
// The process that holds a flock on the device node at path; Pid 0 when none is known.
TDeviceUser FlockHolder(const std::string& path);
// "«picocom» (процесс 1234)" for each, joined by commas.
std::string UsersText(const std::vector<TDeviceUser>& users);

}  // namespace kit
