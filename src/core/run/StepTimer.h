// The step timer: waits on a thread of its own, sends the bits handed to it for the next tick at
// the deadline from that thread, and then hands the tick to the owner's thread through a
// dispatcher; it waits until that tick has been handled before it starts the next wait, with the
// interval (and the bits) the tick set. Deadlines are absolute (see run/TickSchedule.h), so
// neither the owner's handling time nor a slow owner (a repaint, a menu) moves an output.
//
// How to use it: create the dispatcher of the owner's thread, then the timer with a tick
// handler (normally [&engine](bool sent) { engine.TimerTimer(sent); }) and the sender that
// reaches the module, then hand the timer to the engine as its TStepTimerControl. Destroy the
// timer before the dispatcher and before whatever the handler and the sender use. All members
// are called on the owner's thread; the sender is called on the timer's thread, never while the
// owner is inside SetEnabled(false) or TakeSentTick.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "core/run/RunEngine.h"
#include "core/run/TickDispatcher.h"

namespace velkon {

class TStepTimer final : public TStepTimerControl {
 public:
  // outputSent: the tick's bits went out from the timer's thread.
  using TTickHandler = std::function<void(bool outputSent)>;
  using TTickSender = std::function<void(const TTickOutput&)>;

  // Without a sender every tick reaches the handler with outputSent false.
  TStepTimer(TTickDispatcher& dispatcher, TTickHandler onTick, TTickSender send = nullptr);
  // Never waits on the owner's thread: a tick still queued to it when the timer goes is dropped.
  ~TStepTimer() override;
  TStepTimer(const TStepTimer&) = delete;
  TStepTimer& operator=(const TStepTimer&) = delete;

  void SetInterval(int64_t milliseconds) override;
  void SetEnabled(bool enabled) override;
  void PrepareOutput(std::optional<TTickOutput> output) override;
  bool TakeSentTick() override;
  int64_t Interval() const;
  bool Enabled() const;

  // The waiting thread's priority from the settings' 0..6 scale (run/ThreadPriority.h). Applied
  // by the thread itself soon after; a level the OS refuses leaves it as it was, silently.
  void SetPriority(int32_t prioritet) override;

 private:
  struct TShared;
  struct TPendingTick;
  static void Wait(std::shared_ptr<TShared> shared, TTickDispatcher* dispatcher);

  std::shared_ptr<TShared> shared_;
  std::thread thread_;
};

}  // namespace velkon
