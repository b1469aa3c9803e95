#include "core/run/ThreadPriority.h"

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

TPriorityResult SetCurrentThreadPriority(int32_t prioritet) {
  static constexpr int kLevels[] = {THREAD_PRIORITY_IDLE,         THREAD_PRIORITY_LOWEST,
                                    THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL,
                                    THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST,
                                    THREAD_PRIORITY_TIME_CRITICAL};
  const int level = kLevels[std::clamp(prioritet, 0, 6)];
  return SetThreadPriority(GetCurrentThread(), level) != 0 ? TPriorityResult::kOrdinary
                                                           : TPriorityResult::kRefused;
}

void TFineTimerResolution::Hold(bool hold) {
  if (hold == held_) return;
  if (hold ? timeBeginPeriod(1) == TIMERR_NOERROR : timeEndPeriod(1) == TIMERR_NOERROR)
    held_ = hold;
}

#else

namespace {

// Per level: the real-time priority asked for (0: none) and the nice value otherwise.
constexpr int kRealtimePriority[] = {0, 0, 0, 0, 10, 15, 20};
constexpr int kNice[] = {19, 10, 5, 0, -5, -10, -15};

#ifdef __linux__

bool SetPolicy(int policy, int priority) {
  sched_param param{};
  param.sched_priority = priority;
  // Pid 0 is the calling thread. A process the thread starts (a module's helper, say) begins
  // with the ordinary policy again rather than inheriting a real-time one.
  return sched_setscheduler(0, policy | SCHED_RESET_ON_FORK, &param) == 0;
}

int CurrentPolicy() { return sched_getscheduler(0) & ~SCHED_RESET_ON_FORK; }

// The nice value belongs to the thread, addressed by its kernel id.
id_t ThreadId() { return static_cast<id_t>(syscall(SYS_gettid)); }
bool SetNice(int nice) { return setpriority(PRIO_PROCESS, ThreadId(), nice) == 0; }
int CurrentNice() { return getpriority(PRIO_PROCESS, ThreadId()); }

// The lowest nice value and the highest real-time priority the process may take without
// CAP_SYS_NICE.
int NiceFloor() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NICE, &limit) != 0) return 20;
  if (limit.rlim_cur == RLIM_INFINITY) return -20;
  return 20 - static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 40));
}
int RealtimeCeiling() {
  rlimit limit{};
  if (getrlimit(RLIMIT_RTPRIO, &limit) != 0) return 0;
  if (limit.rlim_cur == RLIM_INFINITY) return sched_get_priority_max(SCHED_FIFO);
  return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 99));
}

bool TryRealtime(int priority) {
  if (SetPolicy(SCHED_FIFO, priority)) return true;
  const int ceiling = RealtimeCeiling();
  return ceiling > 0 && ceiling < priority && SetPolicy(SCHED_FIFO, ceiling);
}

TPriorityResult TryOrdinary(int level) {
  const int policy = level == 0 ? SCHED_IDLE : SCHED_OTHER;
  bool changed = false;
  if (CurrentPolicy() != policy) {
    if (!SetPolicy(policy, 0)) return TPriorityResult::kRefused;
    changed = true;
  }
  // The idle policy runs only when nothing else wants the processor; its nice value is moot.
  if (level == 0 || SetNice(kNice[level])) return TPriorityResult::kOrdinary;
  // Raising priority is refused without the privilege: take what RLIMIT_NICE allows.
  const int nearest = std::max(kNice[level], NiceFloor());
  if (nearest < CurrentNice() && SetNice(nearest)) changed = true;
  return changed ? TPriorityResult::kOrdinary : TPriorityResult::kRefused;
}

#endif

}  // namespace

TPriorityResult SetCurrentThreadPriority(int32_t prioritet) {
  const int level = std::clamp(prioritet, 0, 6);
#ifdef __linux__
  if (kRealtimePriority[level] > 0 && TryRealtime(kRealtimePriority[level]))
    return TPriorityResult::kRealtime;
  return TryOrdinary(level);
#else
  sched_param param{};
  if (kRealtimePriority[level] > 0) {
    param.sched_priority = kRealtimePriority[level];
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0)
      return TPriorityResult::kRealtime;
  }
  param.sched_priority = 0;
  (void)kNice;
  return pthread_setschedparam(pthread_self(), SCHED_OTHER, &param) == 0
             ? TPriorityResult::kOrdinary
             : TPriorityResult::kRefused;
#endif
}

void TFineTimerResolution::Hold(bool hold) { held_ = hold; }

#endif

}  // namespace velkon
