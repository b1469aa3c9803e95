#include "Scheduling.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#include <sys/resource.h>

#include <cerrno>
#endif

namespace kit {

// Layout of the word: bit 31 set when taken; bit 24 the reset-on-fork flag; bits 16..23 the
// policy; bits 8..15 the priority (plus 128 on Windows, whose thread priorities go down to -15);
// bits 0..7 the nice value + 20.
namespace {
constexpr uint32_t kTaken = 0x80000000u;
constexpr uint32_t kResetOnFork = 0x01000000u;
}  // namespace

#ifdef _WIN32

TScheduling TScheduling::OfCallingThread() {
  const int priority = GetThreadPriority(GetCurrentThread());
  if (priority == THREAD_PRIORITY_ERROR_RETURN) return TScheduling(0);
  return TScheduling(kTaken | (static_cast<uint32_t>(priority + 128) & 0xFF) << 8);
}

bool TScheduling::ApplyToCallingThread() const {
  return !Empty() && SetThreadPriority(GetCurrentThread(), Priority()) != 0;
}

int TScheduling::Policy() const { return -1; }
int TScheduling::Priority() const { return static_cast<int>((word_ >> 8) & 0xFF) - 128; }
int TScheduling::Nice() const { return 0; }

#else

TScheduling TScheduling::OfCallingThread() {
  // On Linux, 0 names the calling thread, not the process, for all three calls.
  const int policy = ::sched_getscheduler(0);
  sched_param param{};
  if (policy < 0 || ::sched_getparam(0, &param) != 0) return TScheduling(0);
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, 0);
  if (nice == -1 && errno != 0) return TScheduling(0);
  const bool reset = (policy & SCHED_RESET_ON_FORK) != 0;
  return TScheduling(kTaken | (reset ? kResetOnFork : 0) |
                     (static_cast<uint32_t>(policy & ~SCHED_RESET_ON_FORK) & 0xFF) << 16 |
                     (static_cast<uint32_t>(param.sched_priority) & 0xFF) << 8 |
                     static_cast<uint32_t>(nice + 20));
}

bool TScheduling::ApplyToCallingThread() const {
  if (Empty()) return false;
  sched_param param{};
  param.sched_priority = Priority();
  // The nice value first: it is what the ordinary policies go by, and a real-time policy keeps
  // it for when it is dropped.
  const bool niced = ::setpriority(PRIO_PROCESS, 0, Nice()) == 0;
  const bool scheduled = ::sched_setscheduler(0, Policy(), &param) == 0;
  return niced && scheduled;
}

int TScheduling::Policy() const {
  return static_cast<int>((word_ >> 16) & 0xFF) | ((word_ & kResetOnFork) ? SCHED_RESET_ON_FORK : 0);
}
int TScheduling::Priority() const { return static_cast<int>((word_ >> 8) & 0xFF); }
int TScheduling::Nice() const { return static_cast<int>(word_ & 0xFF) - 20; }

#endif

}  // namespace kit
