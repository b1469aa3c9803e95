#include "SerialRelayLink.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "SerialRelayFrames.h"

namespace serialrelay {

namespace {

constexpr const char* kAccessHint = "нужна группа dialout (sudo adduser $USER dialout)";
// How long a write may wait for room in the port's buffer: far more than the frames of a step
// take at 9600 baud.
constexpr int kWriteWaitMs = 1000;

bool SetRawMode(int fd) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return false;
  ::cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS | CSIZE);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // With no data a read then fails with EAGAIN (the port is non-blocking) and returns 0 only on a
  // hang-up; a minimum of 0 would return 0 either way.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  if (::cfsetispeed(&tio, B9600) != 0 || ::cfsetospeed(&tio, B9600) != 0) return false;
  return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

int QueuedOutput(int fd) {
  int queued = 0;
  return fd >= 0 && ::ioctl(fd, TIOCOUTQ, &queued) == 0 ? queued : 0;
}

}  // namespace

kit::TLinkStatus TSerialRelayLink::Open(std::string& error) {
  kit::TDeviceFd port(::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!port.IsOpen()) {
    const int failure = errno;
    // Busy: another program holds the port exclusively.
    const std::vector<kit::TDeviceUser> users =
        failure == EBUSY ? kit::OtherOpeners(device_) : std::vector<kit::TDeviceUser>();
    error = users.empty() ? kit::DeviceFailure(device_, failure, kAccessHint) : TakenBy(users);
    return kit::TLinkStatus::Down;
  }
  if (!::isatty(port.Get())) {
    error = "«" + device_ + "» — не последовательный порт";
    return kit::TLinkStatus::Down;
  }
  if (::flock(port.Get(), LOCK_EX | LOCK_NB) != 0) {
    const int failure = errno;
    if (failure != EWOULDBLOCK) {
      error = kit::DeviceFailure(device_, failure, kAccessHint);
      return kit::TLinkStatus::Down;
    }
    const kit::TDeviceUser holder = kit::FlockHolder(device_);
    error = TakenBy(holder.Pid > 0 ? std::vector{holder} : std::vector<kit::TDeviceUser>());
    return kit::TLinkStatus::Down;
  }
  // The flag goes on before the search, so that nobody can open the port between the two; a flag
  // that was on already (another program's) stays on when the port is refused.
  int wasExclusive = 0;
  if (::ioctl(port.Get(), TIOCGEXCL, &wasExclusive) != 0) wasExclusive = 0;
  const auto letGo = [&] {
    if (wasExclusive == 0) ::ioctl(port.Get(), TIOCNXCL);
    ::flock(port.Get(), LOCK_UN);
  };
  if (::ioctl(port.Get(), TIOCEXCL) != 0) {
    error = kit::DeviceFailure(device_, errno, kAccessHint);
    letGo();
    return kit::TLinkStatus::Down;
  }
  if (const std::vector<kit::TDeviceUser> users = kit::OtherOpeners(device_); !users.empty()) {
    error = TakenBy(users);
    letGo();
    return kit::TLinkStatus::Down;
  }
  if (!SetRawMode(port.Get())) {
    error = kit::DeviceFailure(device_, errno, kAccessHint);
    letGo();
    return kit::TLinkStatus::Down;
  }
  ::tcflush(port.Get(), TCIOFLUSH);
  char* real = ::realpath(device_.c_str(), nullptr);
  realPath_ = real != nullptr ? real : device_;
  std::free(real);
  port_ = std::move(port);
  return kit::TLinkStatus::Ready;
}

kit::TIdentity TSerialRelayLink::Identity() const { return {"serial:" + realPath_, PortName()}; }

std::string TSerialRelayLink::TakenBy(const std::vector<kit::TDeviceUser>& users) const {
  return PortName() + " занят другой программой" +
         (users.empty() ? std::string() : ": " + kit::UsersText(users));
}

kit::TLinkStatus TSerialRelayLink::Service(kit::TClock::time_point /*now*/, std::string& error) {
  uint8_t buffer[256];
  for (;;) {
    const ssize_t n = ::read(port_.Get(), buffer, sizeof buffer);
    if (n > 0) continue;
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return kit::TLinkStatus::Ready;
    // End of file on a terminal: it was hung up.
    error = kit::DeviceFailure(device_, n == 0 ? ENODEV : errno, kAccessHint);
    return kit::TLinkStatus::Down;
  }
}

bool TSerialRelayLink::Busy() const { return QueuedOutput(port_.Get()) > 0; }

kit::TClock::time_point TSerialRelayLink::NextService(kit::TClock::time_point now) const {
  // The port does not say when its buffer empties: look again a few characters later.
  return Busy() ? now + kit::milliseconds(5) : kit::TClock::time_point::max();
}

bool TSerialRelayLink::Send(const kit::TChannelState& state, const kit::TChannelState* previous,
                            std::string& error) {
  const std::vector<uint8_t> bytes = FramesFor(state, previous);
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(port_.Get(), bytes.data() + written, bytes.size() - written);
    if (n > 0) {
      written += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      error = kit::DeviceFailure(device_, errno, kAccessHint);
      return false;
    }
    pollfd room{port_.Get(), POLLOUT, 0};
    const int ready = ::poll(&room, 1, kWriteWaitMs);
    if (ready > 0 && (room.revents & (POLLERR | POLLHUP)) != 0) {
      error = kit::DeviceFailure(device_, ENODEV, kAccessHint);
      return false;
    }
    if (ready == 0) {
      error = "«" + device_ + "» не принимает данные";
      return false;
    }
  }
  return true;
}

void TSerialRelayLink::Drop() {
  // Closing a terminal waits until its output is sent; a board that is gone would hold it.
  if (port_.IsOpen()) ::tcflush(port_.Get(), TCOFLUSH);
  Release();
}

void TSerialRelayLink::Close(kit::TClock::time_point /*deadline*/) {
  // The worker has handed over the safe state and waited, by its deadline, until the port sent
  // it; only what is still queued after that is dropped.
  if (QueuedOutput(port_.Get()) > 0) ::tcflush(port_.Get(), TCOFLUSH);
  Release();
}

void TSerialRelayLink::Release() {
  if (port_.IsOpen()) {
    // The exclusive flag belongs to the terminal, not to this descriptor: it outlives the close
    // wherever the driver keeps the terminal (a pseudo-terminal's master, some USB serial
    // drivers) and would turn the next user away.
    ::ioctl(port_.Get(), TIOCNXCL);
    // Unlocked explicitly: a copy of the descriptor in a child forked meanwhile would keep it.
    ::flock(port_.Get(), LOCK_UN);
  }
  port_.Reset();
}

}  // namespace serialrelay
