// What each priority level does to a real thread, with the privilege to raise priority and,
// in child processes that give it up, without it: a refusal must never fail, and falls back to
// the nearest thing the limits allow.
#include "core/run/ThreadPriority.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace velkon {
namespace {

const char* ResultName(TPriorityResult r) {
  switch (r) {
    case TPriorityResult::kRealtime:
      return "realtime";
    case TPriorityResult::kOrdinary:
      return "ordinary";
    default:
      return "refused";
  }
}

// The calling thread's scheduling as "<policy> <real-time priority or nice>".
std::string Scheduling() {
  const int policy = sched_getscheduler(0);
  sched_param param{};
  sched_getparam(0, &param);
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  switch (policy & ~SCHED_RESET_ON_FORK) {
    case SCHED_FIFO:
      return std::string("fifo ") + std::to_string(param.sched_priority) +
             ((policy & SCHED_RESET_ON_FORK) ? "" : " inherited by children");
    case SCHED_IDLE:
      return "idle";
    case SCHED_OTHER:
      return "other " + std::to_string(getpriority(PRIO_PROCESS, tid));
    default:
      return "policy " + std::to_string(policy);
  }
}

// Applies the levels one after the other on a fresh thread; returns what each gave.
std::string ApplyOnThread(std::initializer_list<int> levels) {
  std::string out;
  std::thread([&] {
    for (const int level : levels) {
      const TPriorityResult r = SetCurrentThreadPriority(level);
      out += (out.empty() ? "" : ", ") + std::string(ResultName(r)) + " " + Scheduling();
    }
  }).join();
  return out;
}

bool MayUseRealtime() {
  bool may = false;
  std::thread([&] {
    sched_param param{};
    param.sched_priority = 1;
    may = sched_setscheduler(0, SCHED_FIFO, &param) == 0;
  }).join();
  return may;
}

TEST(ThreadPriorityTest, LevelsWithThePrivilegeToRaisePriority) {
  if (!MayUseRealtime()) GTEST_SKIP() << "this process may not use real-time scheduling";
  const struct {
    std::initializer_list<int> levels;
    const char* gives;
  } cases[] = {
      {{4}, "realtime fifo 10"},
      {{5}, "realtime fifo 15"},
      {{6}, "realtime fifo 20"},
      {{9}, "realtime fifo 20"},  // out of range: the nearest level
      {{4, 3}, "realtime fifo 10, ordinary other 0"},
      {{6, 1}, "realtime fifo 20, ordinary other 10"},
      {{0}, "ordinary idle"},
      {{2}, "ordinary other 5"},
      {{-3}, "ordinary idle"},
  };
  for (const auto& c : cases) EXPECT_EQ(ApplyOnThread(c.levels), c.gives);
}

// Runs `body` in a child process that has given up CAP_SYS_NICE and runs with the given
// RLIMIT_RTPRIO and RLIMIT_NICE; returns what it printed, or "skip: ..." when the child could
// not set itself up so.
std::string WithoutPrivilege(rlim_t rtprio, rlim_t nice, const std::function<std::string()>& body) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "skip: no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    std::string out;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    const rlimit rt{rtprio, rtprio}, ni{nice, nice};
    // The cases count from an ordinary nice value of 0, whatever the tests were started with
    // (`nice ctest`); only a privileged process can go back there.
    if (setpriority(PRIO_PROCESS, 0, 0) != 0 || getpriority(PRIO_PROCESS, 0) != 0) {
      out = "skip: started with a nice value this process may not undo";
    } else if (syscall(SYS_capget, &header, data) != 0) {
      out = "skip: capget";
    } else {
      data[CAP_SYS_NICE / 32].effective &= ~(1u << (CAP_SYS_NICE % 32));
      data[CAP_SYS_NICE / 32].permitted &= ~(1u << (CAP_SYS_NICE % 32));
      if (syscall(SYS_capset, &header, data) != 0)
        out = "skip: capset";
      else if (setrlimit(RLIMIT_RTPRIO, &rt) != 0 || setrlimit(RLIMIT_NICE, &ni) != 0)
        out = "skip: this process may not set those limits";
      else
        out = body();
    }
    const ssize_t written = write(pipeFds[1], out.data(), out.size());
    _exit(written == static_cast<ssize_t>(out.size()) ? 0 : 1);
  }
  close(pipeFds[1]);
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "child failed: " + out;
}

TEST(ThreadPriorityTest, WithoutThePrivilegeTheLimitsDecideAndNothingFails) {
  const struct {
    rlim_t rtprio, nice;
    std::initializer_list<int> levels;
    const char* gives;
  } cases[] = {
      // Neither real-time nor a raised nice value allowed: the thread stays as it was.
      {0, 0, {4}, "refused other 0"},
      {0, 0, {6, 3}, "refused other 0, ordinary other 0"},
      // Lowering is always allowed.
      {0, 0, {1, 0}, "ordinary other 10, ordinary idle"},
      // RLIMIT_RTPRIO (an audio group, say) allows real-time up to its value.
      {5, 0, {4}, "realtime fifo 5"},
      {30, 0, {5}, "realtime fifo 15"},
      // RLIMIT_NICE of 27 allows nice values down to -7.
      {0, 27, {4}, "ordinary other -5"},
      {0, 27, {6}, "ordinary other -7"},
  };
  int ran = 0;
  for (const auto& c : cases) {
    const std::string limits =
        "RLIMIT_RTPRIO " + std::to_string(c.rtprio) + ", RLIMIT_NICE " + std::to_string(c.nice);
    const std::string got =
        WithoutPrivilege(c.rtprio, c.nice, [&] { return ApplyOnThread(c.levels); });
    if (got.rfind("skip:", 0) == 0) {
      // Raising a hard limit takes CAP_SYS_RESOURCE, which a container may not grant.
      std::printf("not run with %s: %s\n", limits.c_str(), got.c_str());
      continue;
    }
    ++ran;
    EXPECT_EQ(got, c.gives) << limits;
  }
  if (ran == 0) GTEST_SKIP() << "no case could be set up";
}

}  // namespace
}  // namespace velkon
