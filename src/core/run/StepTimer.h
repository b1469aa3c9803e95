// The step timer: waits on a thread of its own for absolute deadlines (see run/TickSchedule.h),
// so that neither the owner's handling time nor a slow owner moves an output. It works in one
// of two ways, chosen by how it is made:
//
//   - TStepTimer(dispatcher, send): the run engine attaches its run (TStepTimerControl::Attach),
//     and at each deadline the timer's thread lets the run send the current row and move on,
//     arms itself with the interval the run gives (or switches itself off where the run pauses
//     or ends), and starts the next wait at once. It posts the owner a notice to catch up: one
//     for as many deadlines as come while the owner is busy, at most one every 10 ms, and at
//     once when the run has switched the timer off. This is how the program and the CLI run: a
//     stalled owner moves no output.
//   - TStepTimer(dispatcher, onTick, send): at each deadline the timer's thread sends the bits
//     handed over for that tick (PrepareOutput) and hands the tick to the owner's thread, where
//     the handler (normally [&engine](bool sent) { engine.TimerTimer(sent); }) does the rest; it
//     waits until that tick has been handled before it starts the next wait.
//
// Destroy the timer before the dispatcher and before whatever the handler and the sender use.
// All members are called on the owner's thread; the sender and the attached run are called on
// the timer's thread. SetInterval, SetEnabled and TakeSentTick wait for a deadline under way
// (its output, and the run's move) to finish: the sender may be in the middle of a call when
// the owner enters them, never once they have returned with the timer off.
#pragma once

#include <chrono>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/run/RunEngine.h"
#include "core/run/TickDispatcher.h"

namespace velkon {

class TStepTimer final : public TStepTimerControl {
 public:
  // outputSent: the tick's bits went out from the timer's thread.
  using TTickHandler = std::function<void(bool outputSent)>;
  using TTickSender = velkon::TTickSender;

  // A timer for an attached run, which sends through `send` from the timer's thread. Until a
  // run is attached, a deadline does nothing but wait again.
  TStepTimer(TTickDispatcher& dispatcher, TTickSender send);
  // A timer that hands every tick to `onTick`. Without a sender every tick reaches the handler
  // with outputSent false. Attach refuses a run.
  TStepTimer(TTickDispatcher& dispatcher, TTickHandler onTick, TTickSender send = nullptr);
  // Never waits on the owner's thread: a tick or a notice still queued to it when the timer
  // goes is dropped.
  ~TStepTimer() override;
  TStepTimer(const TStepTimer&) = delete;
  TStepTimer& operator=(const TStepTimer&) = delete;

  void SetInterval(int64_t milliseconds) override;
  void SetEnabled(bool enabled) override;
  void PrepareOutput(std::optional<TTickOutput> output) override;
  bool TakeSentTick() override;
  bool Attach(std::shared_ptr<TTimedRun> run) override;
  int64_t Interval() const;
  bool Enabled() const;

  // The waiting thread's priority from the settings' 0..6 scale (run/ThreadPriority.h). Applied
  // by the thread itself soon after; a level the OS refuses leaves it as it was, silently.
  void SetPriority(int32_t prioritet) override;

  // How often at most an attached run's owner is told of its deadlines (10 ms unless set): a
  // window asks for its display's frame, since it cannot show more. A run that has switched the
  // timer off is told at once, whatever the spacing.
  void SetNoticeSpacing(std::chrono::nanoseconds spacing);

 private:
  struct TShared;
  struct TPendingTick;
  struct TNotice;
  static void Wait(std::shared_ptr<TShared> shared, TTickDispatcher* dispatcher);
  // One deadline of an attached run, and the notice of deadlines to the owner; with the lock
  // held on entry and on return.
  static void RunDeadline(const std::shared_ptr<TShared>& shared,
                          std::unique_lock<std::mutex>& lock,
                          std::chrono::steady_clock::time_point now);
  static void PostNotice(const std::shared_ptr<TShared>& shared, TTickDispatcher* dispatcher,
                         std::unique_lock<std::mutex>& lock,
                         std::chrono::steady_clock::time_point now);

  std::shared_ptr<TShared> shared_;
  std::thread thread_;
};

}  // namespace velkon
