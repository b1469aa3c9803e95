#include "run/ThreadPriority.h"

#include <algorithm>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace velkon {

#ifdef _WIN32

bool SetCurrentThreadPriority(int32_t prioritet) {
  static constexpr int kLevels[] = {THREAD_PRIORITY_IDLE,         THREAD_PRIORITY_LOWEST,
                                    THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL,
                                    THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST,
                                    THREAD_PRIORITY_TIME_CRITICAL};
  const int level = kLevels[std::clamp(prioritet, 0, 6)];
  return SetThreadPriority(GetCurrentThread(), level) != 0;
}

#else

namespace {

bool SetPolicy(int policy, int priority) {
  sched_param param{};
  param.sched_priority = priority;
  return pthread_setschedparam(pthread_self(), policy, &param) == 0;
}

#ifdef __linux__
// On Linux the nice value belongs to the thread, addressed by its kernel id.
bool SetNice(int nice) {
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  return setpriority(PRIO_PROCESS, tid, nice) == 0;
}
#else
bool SetNice(int) { return false; }
#endif

}  // namespace

bool SetCurrentThreadPriority(int32_t prioritet) {
  switch (std::clamp(prioritet, 0, 6)) {
    case 0:
#ifdef SCHED_IDLE
      return SetPolicy(SCHED_IDLE, 0);
#else
      return SetPolicy(SCHED_OTHER, 0) && SetNice(19);
#endif
    case 6:
      // Real-time scheduling; ordinary users are refused, which leaves the thread as it was.
      return SetPolicy(SCHED_FIFO, sched_get_priority_max(SCHED_FIFO));
    default: {
      // 1..5 stay in the ordinary policy and differ by nice value, 3 (normal) being 0. Raising
      // priority (a negative nice) needs a privilege and is refused silently without one.
      static constexpr int kNice[] = {0, 10, 5, 0, -5, -10, 0};
      const int nice = kNice[std::clamp(prioritet, 0, 6)];
      sched_param current{};
      int policy = SCHED_OTHER;
      if (pthread_getschedparam(pthread_self(), &policy, &current) == 0 && policy != SCHED_OTHER &&
          !SetPolicy(SCHED_OTHER, 0))
        return false;
      return SetNice(nice);
    }
  }
}

#endif

}  // namespace velkon
