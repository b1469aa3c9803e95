// A program started as a child with its output and errors on pipes, driven the way a shell, a
// service manager or a pipeline would: signals, a reader that goes away, bounded waits only.
// For the tests of velkon-cli and of the program itself.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velkon::testing_support {

using namespace std::chrono_literals;

class TChild {
 public:
  // argv[0] is the program's path. Runs with the C locale (texts do not depend on the machine),
  // `env` added, and at most `memoryLimit` bytes of address space when it is not 0.
  explicit TChild(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                  rlim_t memoryLimit = 0) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      dup2(err[1], 2);
      setenv("LC_ALL", "C", 1);
      for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
      if (memoryLimit > 0) {
        const rlimit limit{memoryLimit, memoryLimit};
        setrlimit(RLIMIT_AS, &limit);
      }
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    fds_[0] = out[0];
    fds_[1] = err[0];
  }
  ~TChild() {
    for (int fd : fds_)
      if (fd >= 0) close(fd);
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;

  pid_t Pid() const { return pid_; }
  void Signal(int signal) { kill(pid_, signal); }

  // Reads until the output holds `count` lines; false when the output ended or time ran out.
  bool WaitForLines(size_t count, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (static_cast<size_t>(std::count(Out.begin(), Out.end(), '\n')) < count) {
      if (fds_[0] < 0 || std::chrono::steady_clock::now() >= deadline) return false;
      Pump(100);
    }
    return true;
  }

  // Closes the reading end of the child's output, as a pipeline reader that has had enough does.
  void CloseOutput() {
    if (fds_[0] >= 0) close(fds_[0]);
    fds_[0] = -1;
  }

  // Reads to the end and reaps the child: its exit status, 128 + the signal that ended it, or
  // nullopt when it has not ended within `timeout` (it is then killed).
  std::optional<int> Wait(std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (true) {
      if (fds_[0] < 0 && fds_[1] < 0) {
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) break;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(10ms);
        continue;
      }
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      Pump(100);
    }
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::string Out, Err;

 private:
  void Pump(int timeoutMs) {
    pollfd fds[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
    if (poll(fds, 2, timeoutMs) <= 0) return;
    for (int i = 0; i < 2; ++i) {
      if (fds_[i] < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      const ssize_t n = read(fds_[i], buffer, sizeof buffer);
      if (n <= 0) {
        close(fds_[i]);
        fds_[i] = -1;
        continue;
      }
      (i == 0 ? Out : Err).append(buffer, static_cast<size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int fds_[2] = {-1, -1};
  bool reaped_ = false;
};

// Polls `done` every 10 ms until it holds or `timeout` passes.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Whether `signal` is in the signal set line `field` ("SigBlk:", "ShdPnd:") of the process.
inline bool SignalInSet(pid_t pid, const std::string& field, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(field.size()), nullptr, 16);
    return (mask >> (signal - 1)) & 1u;
  }
  return false;
}

}  // namespace velkon::testing_support
