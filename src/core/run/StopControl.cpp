#include "core/run/StopControl.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <pthread.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <utility>

namespace velkon {

namespace {

#ifdef _WIN32
// The console's control events arrive on a thread the system starts for each of them.
std::atomic<TStopControl*> gConsoleControl{nullptr};

bool EndsProcessOnReturn(DWORD event) {
  return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}
#else
sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}
#endif

std::string SecondSignalMessage(const std::string& program) {
  return program +
         ": a second signal; ending at once, before the stop has finished. The last output may "
         "still be on the hardware.\n";
}
std::string CannotStopMessage(const std::string& program) {
  return program +
         ": the run could not be told to stop; ending at once. The last output may still be on "
         "the hardware.\n";
}
std::string CannotWatchMessage(const std::string& program) {
  return program +
         ": signals can no longer be watched; ending at once. The last output may still be on "
         "the hardware.\n";
}
std::string TimeoutMessage(const std::string& program) {
  return program + ": the run did not stop within " + std::to_string(kStopGrace.count()) +
         " s (a module call does not return); ending at once. The last output may still be on "
         "the hardware.\n";
}

}  // namespace

#ifdef _WIN32

TStopControl::TStopControl(std::string program) : program_(std::move(program)) {
  gConsoleControl = this;
  SetConsoleCtrlHandler(ConsoleEvent, TRUE);
  watcher_ = std::thread([this] { Watch(); });
}

TStopControl::~TStopControl() {
  SetConsoleCtrlHandler(ConsoleEvent, FALSE);
  gConsoleControl = nullptr;
  done_ = true;
  watcher_.join();
}

BOOL WINAPI TStopControl::ConsoleEvent(DWORD event) {
  TStopControl* control = gConsoleControl.load();
  if (control == nullptr) return FALSE;  // the system's own handling: the process ends
  control->OnSignal();
  if (EndsProcessOnReturn(event)) {
    // The system ends the process as soon as this returns: let the stop (and its switch-off)
    // finish first. The watcher ends the process once the grace period is over.
    while (!control->done_) {
      {
        std::lock_guard lock(control->mutex_);
        if (control->phase_ == TPhase::Ended) break;
      }
      Sleep(20);
    }
  }
  return TRUE;
}

bool TStopControl::AwaitSignal() {
  Sleep(50);  // the console's events come to ConsoleEvent; here only the grace period is kept
  return false;
}

#else

TStopControl::TStopControl(std::string program) : program_(std::move(program)) {
  const sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  watcher_ = std::thread([this] { Watch(); });
}

TStopControl::~TStopControl() {
  done_ = true;
  watcher_.join();
}

bool TStopControl::AwaitSignal() {
  const sigset_t set = StopSignals();
  const timespec poll{0, 50'000'000};
  return sigtimedwait(&set, nullptr, &poll) > 0;
}

#endif

TStopControl::TRunScope::TRunScope(TStopControl& control, std::function<void()> onStop)
    : control_(control) {
  std::lock_guard lock(control_.mutex_);
  control_.phase_ = TPhase::Running;
  control_.onStop_ = std::move(onStop);
}

TStopControl::TRunScope::~TRunScope() {
  std::lock_guard lock(control_.mutex_);
  control_.phase_ = TPhase::Ended;
  control_.onStop_ = nullptr;
}

void TStopControl::RequestStop(TStopReason reason) {
  std::lock_guard lock(mutex_);
  if (!requested_) RequestLocked(reason);
}

TStopReason TStopControl::Reason() const {
  std::lock_guard lock(mutex_);
  return reason_;
}

void TStopControl::RequestLocked(TStopReason reason) {
  reason_ = reason;
  requestedAt_ = Clock::now();
  requested_ = true;
  if (phase_ != TPhase::Running || !onStop_) return;
  try {
    onStop_();
  } catch (...) {
    EndAtOnce(CannotStopMessage(program_));  // no orderly stop is possible then
  }
}

void TStopControl::Watch() {
  // Made beforehand: nothing may need to allocate once the process is to end at once.
  const std::string timeoutMessage = TimeoutMessage(program_);
  const std::string cannotWatchMessage = CannotWatchMessage(program_);
  try {
    while (!done_) {
      if (AwaitSignal()) OnSignal();
      std::lock_guard lock(mutex_);
      if (requested_ && Clock::now() - requestedAt_ > kStopGrace) EndAtOnce(timeoutMessage);
    }
  } catch (...) {
    EndAtOnce(cannotWatchMessage);  // a stop would no longer be honoured
  }
}

void TStopControl::OnSignal() {
  std::lock_guard lock(mutex_);
  // Nothing has reached a module yet; the lock is kept, so no run can begin meanwhile.
  if (phase_ == TPhase::Preparing) _exit(kExitOk);
  if (requested_) EndAtOnce(SecondSignalMessage(program_));
  RequestLocked(TStopReason::Signal);
}

void TStopControl::EndAtOnce(const std::string& message) {
  // Straight to the descriptor: stderr's lock may be held by a thread that is stuck.
#ifdef _WIN32
  const int written = _write(2, message.data(), static_cast<unsigned>(message.size()));
#else
  const ssize_t written = write(STDERR_FILENO, message.data(), message.size());
#endif
  (void)written;
  _exit(kExitForced);
}

}  // namespace velkon
