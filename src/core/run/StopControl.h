// How a program ends when it is told to from outside. SIGINT, SIGTERM and SIGHUP (on Windows:
// Ctrl+C, Ctrl+Break, and closing the console, logging off or shutting down), and for velkon-cli
// an output that can no longer be written (a pipe whose reader is gone), all ask the program to
// stop the way the Stop command does, switch-off included, and then to end as it would when
// closed: settings written, the module unbound so that it leaves its safe state. A second signal,
// or a stop that has not finished within the grace period (a module call that does not return),
// ends the process at once with kExitForced.
//
// The signals are blocked in every thread and taken by a watching thread of this object, so no
// handler ever runs on a thread that happens to be inside a module or the engine. Windows hands
// console events to a thread of their own anyway; for the events after which the system ends
// the process, that thread waits until the stop has finished.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace velkon {

// Exit statuses the stop itself gives: an orderly end after a signal is a normal one.
inline constexpr int kExitOk = 0;
inline constexpr int kExitForced = 4;  // ended at once, the stop unfinished

// How long a requested stop may take, switch-off and tidying up included.
inline constexpr std::chrono::seconds kStopGrace{5};

enum class TStopReason { None, Signal, OutputClosed };

class TStopControl {
 public:
  // Blocks the stop signals in the calling thread, and so in every thread started after it (a
  // module's too), and ignores SIGPIPE, so that a closed output shows as a write error. Create
  // it before any other thread exists. program names the program in the messages of a forced
  // end ("velkon-cli").
  explicit TStopControl(std::string program);
  // Waits for the watching thread. The signals stay blocked: one arriving later stays pending
  // and goes with the process.
  ~TStopControl();
  TStopControl(const TStopControl&) = delete;
  TStopControl& operator=(const TStopControl&) = delete;

  // Until a run scope begins, nothing has been sent to a module: a signal ends the process at
  // once with kExitOk. Within the scope, the first stop request calls onStop, from the thread
  // that asks (keep it short: post a task). Once the scope has ended, no onStop call is made or
  // still in progress, so the scope must end before whatever onStop reaches.
  class TRunScope {
   public:
    TRunScope(TStopControl& control, std::function<void()> onStop);
    ~TRunScope();
    TRunScope(const TRunScope&) = delete;
    TRunScope& operator=(const TRunScope&) = delete;

   private:
    TStopControl& control_;
  };

  // Any thread. The first request starts the grace period and, within a run scope, calls
  // onStop; later requests change nothing.
  void RequestStop(TStopReason reason);
  // Any thread, without a lock: checked right before each module call.
  bool StopRequested() const { return requested_.load(); }
  TStopReason Reason() const;

 private:
  enum class TPhase { Preparing, Running, Ended };
  using Clock = std::chrono::steady_clock;

  void Watch();
  // Waits up to 50 ms for a stop signal; true when one came.
  bool AwaitSignal();
  void OnSignal();
#ifdef _WIN32
  static int __stdcall ConsoleEvent(unsigned long event);
#endif
  void RequestLocked(TStopReason reason);
  [[noreturn]] static void EndAtOnce(const std::string& message);

  const std::string program_;
  mutable std::mutex mutex_;
  TPhase phase_ = TPhase::Preparing;        // guarded by mutex_
  std::function<void()> onStop_;            // guarded by mutex_
  TStopReason reason_ = TStopReason::None;  // guarded by mutex_
  Clock::time_point requestedAt_;           // guarded by mutex_
  std::atomic<bool> requested_{false};
  std::atomic<bool> done_{false};
  std::thread watcher_;
};

}  // namespace velkon
