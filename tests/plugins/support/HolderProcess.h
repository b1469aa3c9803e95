// Another program that holds something a module wants (a port open, a lock), as a process of its
// own that lives until the test lets it go: forked from the test, it takes what it should, says
// so, and waits. Its command name is set, so that a description that names it can be checked.
#pragma once

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace velkon::testing_support {

class THolderProcess {
 public:
  // take runs in the child and returns empty once it holds what it should, else why not; the
  // child keeps all it opened until Release.
  THolderProcess(const std::string& name, const std::function<std::string()>& take) {
    // Closed on exec: a program the test starts meanwhile must not keep the child waiting.
    int ready[2], release[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    if (::pipe2(release, O_CLOEXEC) != 0) {
      ::close(ready[0]);
      ::close(ready[1]);
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      ::prctl(PR_SET_NAME, name.c_str(), 0, 0, 0);
      const std::string failure = take();
      [[maybe_unused]] const ssize_t n = ::write(ready[1], failure.data(), failure.size());
      ::close(ready[1]);
      char byte;
      while (::read(release[0], &byte, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    // The child's answer ends when it closes its end: once it holds, or has failed.
    char buffer[256];
    for (ssize_t n; (n = ::read(ready[0], buffer, sizeof buffer)) > 0;) failure_.append(buffer, n);
    ::close(ready[0]);
    if (pid_ < 0) failure_ = "fork failed";
  }
  ~THolderProcess() { Release(); }
  THolderProcess(const THolderProcess&) = delete;
  THolderProcess& operator=(const THolderProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // Empty while the child holds what it should.
  const std::string& Failure() const { return failure_; }

  // The child lets go of everything (it ends); returns once it has.
  void Release() {
    if (release_ >= 0) ::close(release_);
    release_ = -1;
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  std::string failure_;
};

}  // namespace velkon::testing_support
