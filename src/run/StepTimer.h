// The step timer: waits on a thread of its own and hands each tick to the owner's thread
// through a dispatcher, then waits until that tick has been handled before it starts the next
// wait, with the interval the tick set. Deadlines are absolute (see run/TickSchedule.h).
//
// How to use it: create the dispatcher of the owner's thread, then the timer with a tick
// handler (normally [&engine] { engine.TimerTimer(); }), then hand the timer to the engine as
// its TStepTimerControl. Destroy the timer before the dispatcher and before whatever the handler
// uses. All members are called on the owner's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "run/RunEngine.h"
#include "run/TickDispatcher.h"

namespace velkon {

class TStepTimer final : public TStepTimerControl {
 public:
  TStepTimer(TTickDispatcher& dispatcher, std::function<void()> onTick);
  // Never waits on the owner's thread: a tick still queued to it when the timer goes is dropped.
  ~TStepTimer() override;
  TStepTimer(const TStepTimer&) = delete;
  TStepTimer& operator=(const TStepTimer&) = delete;

  void SetInterval(int64_t milliseconds) override;
  void SetEnabled(bool enabled) override;
  int64_t Interval() const;
  bool Enabled() const;

  // The waiting thread's priority from the settings' 0..6 scale (run/ThreadPriority.h). Applied
  // by the thread itself soon after; a level the OS refuses leaves it as it was, silently.
  void SetPriority(int32_t prioritet);

 private:
  struct TShared;
  struct TPendingTick;
  static void Wait(std::shared_ptr<TShared> shared, TTickDispatcher* dispatcher);

  std::shared_ptr<TShared> shared_;
  std::thread thread_;
};

}  // namespace velkon
