// Handing the step timer's ticks to the thread that owns the run engine. The program posts them
// to the GUI thread (run/QtTickDispatcher.h); the CLI and the benchmarks run a TEventLoop on
// their main thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace velkon {

class TTickDispatcher {
 public:
  virtual ~TTickDispatcher() = default;
  // Called from any thread; runs `task` later on the owner's thread, never inside Post. A task
  // that is dropped unrun (its queue destroyed) is simply destroyed.
  virtual void Post(std::function<void()> task) = 0;
};

// A plain task queue run by the thread that calls Run/RunUntil/ProcessPending.
class TEventLoop final : public TTickDispatcher {
 public:
  using Clock = std::chrono::steady_clock;

  TEventLoop() = default;
  TEventLoop(const TEventLoop&) = delete;
  TEventLoop& operator=(const TEventLoop&) = delete;

  void Post(std::function<void()> task) override;

  // Runs tasks as they come until Quit.
  void Run();
  // Runs tasks as they come until Quit (returns false) or until `deadline` (returns true).
  bool RunUntil(Clock::time_point deadline);
  // Runs the tasks queued so far without waiting; returns how many ran.
  size_t ProcessPending();
  // Makes the running Run/RunUntil return after the task in hand (any thread). A Quit with no
  // loop running is kept for the next one.
  void Quit();

 private:
  // Waits for a task, quit or the deadline; returns false on quit or deadline.
  bool RunOne(const Clock::time_point* deadline, bool* quit);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool quit_ = false;
};

}  // namespace velkon
