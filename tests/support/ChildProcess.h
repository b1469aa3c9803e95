// Running part of a test in a child process, for limits and identities that must not leak into
// the test runner: the child reports a text back through a pipe.
#pragma once

#ifndef _WIN32

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace velkon::testing_support {

// What AsOrdinaryUser reports when the superuser cannot become nobody.
inline constexpr const char* kCannotDropRoot = "cannot drop root";

// Runs `body` in a child process and returns what it reported; a crashed or killed child
// fails the test.
inline std::string RunInChild(const std::function<std::string()>& body) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    ::close(pipeFds[0]);
    const std::string report = body();
    [[maybe_unused]] auto n = ::write(pipeFds[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string report;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status)) ADD_FAILURE() << "child killed by signal " << WTERMSIG(status);
  return report;
}

// Runs `body` in a child process as an ordinary user: permission bits do not stop the
// superuser, so a root runner becomes nobody (65534) first. Reports kCannotDropRoot when that
// is refused.
inline std::string RunAsOrdinaryUser(const std::function<std::string()>& body) {
  return RunInChild([&] {
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      return std::string(kCannotDropRoot);
    return body();
  });
}

}  // namespace velkon::testing_support

#endif  // _WIN32
