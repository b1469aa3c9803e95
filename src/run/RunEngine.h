// Running a sequence against the bound module: start, resume, pause, stop, single steps, the
// step timer's tick and the automatic switch-off. The engine reaches the world only through the
// step timer control, the run view and the output function, so every rule can be driven by a
// fake timer and a recording view.
#pragma once

#include <cstdint>
#include <functional>

#include "run/RunClock.h"

namespace velkon {

class TSequence;
class TStep;
class TMyOption;

// What the engine needs of the step timer.
class TStepTimerControl {
 public:
  virtual ~TStepTimerControl() = default;
  // Interval of the next wait in milliseconds (already at least 1).
  virtual void SetInterval(int64_t milliseconds) = 0;
  virtual void SetEnabled(bool enabled) = 0;
};

// What the engine needs of the window (or the console, or a test).
class TRunView {
 public:
  virtual ~TRunView() = default;
  // Selects the row, brings it into view and makes its step current.
  virtual void SelectStep(int row) = 0;
  virtual void RefreshChannelButtons() = 0;
  virtual void ShowStepParams() = 0;
  virtual void Status() = 0;
  virtual void SetTrayAnimation(bool on) = 0;
  // Neither minimised nor hidden in the tray.
  virtual bool IsAppVisible() const = 0;
  // The end-of-run notice, shown by Stop when the application is not visible.
  virtual void ShowEndOfRunNotice() = 0;
  // The run clock's display refresh is switched on and off with the step timer.
  virtual void SetRunClockTimer(bool on) = 0;
};

// Sends one step's packed channel bytes to the module: (count, data, reserved) -> result.
using TOutputFunction = std::function<int32_t(int32_t, const uint8_t*, int32_t)>;

// Interval in milliseconds for a duration in tenths: duration x 100, at least 1 (a negative
// duration counts as 0).
int64_t IntervalFor(int32_t duration);

class TRunEngine {
 public:
  TRunEngine(TSequence& sequence, const TMyOption& options, TStepTimerControl& timer,
             TRunView& view, TOutputFunction output, const TStep& offStep);

  bool Running() const { return running_; }
  bool Paused() const { return paused_; }

  void Start();  // start from stopped, or resume when paused
  void Pause();
  void Stop();
  void OneStep();
  void TimerTimer();  // one tick of the step timer

  void OutputCurrentStep();
  void OutputAllOff();

  // The all-off step may be remade when the channel count changes.
  void SetOffStep(const TStep& offStep) { offStep_ = &offStep; }

  TRunClock& Clock() { return clock_; }
  const TRunClock& Clock() const { return clock_; }

 private:
  TSequence& sequence_;
  const TMyOption& options_;
  TStepTimerControl& timer_;
  TRunView& view_;
  TOutputFunction output_;
  const TStep* offStep_;
  TRunClock clock_;
  bool running_ = false;
  bool paused_ = false;
};

}  // namespace velkon
