/*
 * Puts a thread to sleep until a deadline, a signal from another thread or, on POSIX, activity on
 * a watched descriptor. The signal is held in a kernel object, so one sent before Wait starts is
 * not lost but ends that Wait at once. Wait does not say why it returned; the caller looks at its
 * own state again.
 */
#include "Wakeup.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#endif

namespace kit {

namespace {

// Milliseconds until the deadline, rounded up so that a wait never ends before it; -1: forever.
int TimeoutMs(std::chrono::steady_clock::time_point deadline) {
  if (deadline == std::chrono::steady_clock::time_point::max()) return -1;
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= left.zero()) return 0;
  // With 0.2 ms left this gives 1; rounding down would give 0 and make the caller spin until the
  // deadline.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  // INT_MAX milliseconds is about 24.8 days; a longer wait ends early, so callers must wait in a
  // loop.
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace

#ifdef _WIN32

// Auto-reset and initially unsignalled: the wait that a signal ends also clears it.
TWakeup::TWakeup() : event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
  if (event_ == nullptr)
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "CreateEvent");
}

TWakeup::~TWakeup() { CloseHandle(event_); }

void TWakeup::Signal() { SetEvent(event_); }

void TWakeup::Wait(std::chrono::steady_clock::time_point deadline, TWatch /*watch*/) {
  const int ms = TimeoutMs(deadline);
  WaitForSingleObject(event_, ms < 0 ? INFINITE : static_cast<DWORD>(ms));
}

#else

TWakeup::TWakeup() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

TWakeup::~TWakeup() { ::close(fd_); }

void TWakeup::Signal() {
  const uint64_t one = 1;
  // A full counter (EAGAIN) already wakes the worker; nothing else can go wrong here.
  [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
}

void TWakeup::Wait(std::chrono::steady_clock::time_point deadline, TWatch watch) {
  pollfd fds[2] = {{fd_, POLLIN, 0},
                   {watch.Fd, static_cast<short>(POLLIN | (watch.Write ? POLLOUT : 0)), 0}};
  // Without a watched descriptor poll is given only the first entry.
  const int count = watch.Fd >= 0 ? 2 : 1;
  if (::poll(fds, static_cast<nfds_t>(count), TimeoutMs(deadline)) > 0 &&
      (fds[0].revents & POLLIN)) {
    // One read takes the whole counter and zeroes it, so several signals sent before it cause a
    // single wake-up. The watched descriptor is not read here; that is left to its owner.
    uint64_t value = 0;
    [[maybe_unused]] const ssize_t n = ::read(fd_, &value, sizeof value);
  }
}

#endif

}  // namespace kit
