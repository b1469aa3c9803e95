// Running a sequence against the bound module: start, resume, pause, stop, single steps, the
// step timer's tick and the automatic switch-off. The engine reaches the world only through the
// step timer control, the run view and the output function, so every rule can be driven by a
// fake timer and a recording view.
//
// Threading: every member is called on one thread, the owner's (the GUI thread in the program).
// The real step timer (run/StepTimer.h) takes the run over when the engine is made (Attach): at
// each deadline its own thread sends the current row's bits, applies the follow-on rules to the
// run's own copy of the sequence (run/RunCursor.h, taken at start and resume), arms itself for
// the next row, and pauses at the run-to target or ends the run, switch-off included, by itself.
// The owner's thread only catches up afterwards, whenever it gets to: it selects the row the run
// has reached, writes the loop counters back, refreshes the lamps and the status. However long
// it is busy, no output moves. The commands switch the timer off first, which waits for a
// deadline under way, so they always find the run standing still. With a timer that cannot run
// the run (the fakes of the tests), each tick reaches TimerTimer on the owner's thread, and the
// same rules run there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/model/progstep.h"
#include "core/run/RunClock.h"

namespace velkon {

class TSequence;
class TStep;

// The switch-off around a run: every channel off before a run starts, after it ends.
struct TSwitchOff {
  bool Before = false;
  bool After = false;
};
// Asked at each start and stop, so that it follows the settings as they are then.
using TSwitchOffRule = std::function<TSwitchOff()>;

// The bits one tick sends: a copy of the step's channel bytes taken when the timer was armed,
// so the timer's thread never reads a step the owner's thread may be editing.
struct TTickOutput {
  int32_t Count = 0;
  std::vector<uint8_t> Data;
  // The step's row then (-1: none), for a sender that reports which step went out.
  int Row = -1;
  // Every channel off at the end of a run, sent by the timer's thread (Row is -1).
  bool SwitchOff = false;

  // Never null, as a step's own bytes are not, even with no channels.
  const uint8_t* Bytes() const {
    static constexpr uint8_t kNone = 0;
    return Data.empty() ? &kNone : Data.data();
  }
};

// Sends one tick's bits to the module, on the step timer's thread.
using TTickSender = std::function<void(const TTickOutput&)>;

// A run that goes on by itself: the step timer calls it on its own thread at every deadline,
// and tells the owner's thread afterwards.
class TTimedRun {
 public:
  virtual ~TTimedRun() = default;
  // How the timer goes on after a deadline.
  struct TNext {
    // False: the timer switches itself off (the run is over or paused at its target).
    bool Continue = false;
    // The next wait, counted from the deadline; when switched off, the whole wait after the
    // next enabling.
    int64_t IntervalMs = 1;
  };
  // On the timer's thread, when the current row's time has run out: sends its bits through
  // `send`, moves the run on and says how the timer goes on. Never waits for the owner.
  virtual TNext Deadline(const TTickSender& send) = 0;
  // On the owner's thread, posted by the timer after one or more deadlines (once for as many as
  // came while the owner was busy): the owner catches up with the run.
  virtual void CatchUp() = 0;
};

// What the engine needs of the step timer.
class TStepTimerControl {
 public:
  virtual ~TStepTimerControl() = default;
  // Interval of the next wait in milliseconds (already at least 1). Set during a tick, it is
  // measured from the moment that tick was due; set while the timer is disabled, the next
  // enabling waits it in full.
  virtual void SetInterval(int64_t milliseconds) = 0;
  // Disabling remembers how much of the current wait is left; enabling again without a new
  // interval in between waits only that remainder. Once disabling returns, no output of the
  // timer's own is under way or will follow until it is enabled again.
  virtual void SetEnabled(bool enabled) = 0;
  // The bits the next tick sends (nothing: no step is current). A timer that sends them from its
  // own thread at the deadline tells the tick handler so; a timer that cannot ignores this, and
  // the tick sends the current step itself.
  virtual void PrepareOutput(std::optional<TTickOutput> output) { (void)output; }
  // Called after disabling: true when a tick's bits had already gone out and its handling had
  // not yet run. The caller takes that handling over; the tick still queued does nothing.
  virtual bool TakeSentTick() { return false; }
  // The waiting thread's priority on the settings' 0..6 scale (run/ThreadPriority.h).
  virtual void SetPriority(int32_t prioritet) { (void)prioritet; }
  // A timer that can run a run on its own thread takes it here and returns true: from then on
  // its deadlines go to run->Deadline instead of a tick handler, and it posts run->CatchUp to
  // the owner's thread. Interval and enabling still come from the owner while the timer is off.
  // A timer that cannot returns false, and its ticks reach TRunEngine::TimerTimer.
  virtual bool Attach(std::shared_ptr<TTimedRun> run) {
    (void)run;
    return false;
  }
};

// What the engine needs of the window (or the console, or a test).
class TRunView {
 public:
  virtual ~TRunView() = default;
  // The engine has just selected the row in the sequence (so its step is current); the view
  // brings it into view and, when no run is going on, shows the step in the step editor.
  virtual void SelectStep(int row) = 0;
  // Shows the current step on the channel buttons and repaints its row.
  virtual void RefreshChannelButtons() = 0;
  virtual void ShowStepParams() = 0;
  // Refreshes the status bar and the tray hint (see run/RunStatus.h for the texts).
  virtual void Status() = 0;
  virtual void SetTrayAnimation(bool on) = 0;
  // Neither minimised nor hidden in the tray.
  virtual bool IsAppVisible() const = 0;
  // The end-of-run notice, shown when a run ends (stopped, or by itself) while the application
  // is not visible.
  virtual void ShowEndOfRunNotice() = 0;
  // The run clock's 100 ms display refresh is switched on and off with the step timer.
  virtual void SetRunClockTimer(bool on) = 0;
};

// A view with nothing to show, always visible: the console, the benchmarks and tests derive
// from it and override only what they watch.
class TSilentRunView : public TRunView {
 public:
  void SelectStep(int) override {}
  void RefreshChannelButtons() override {}
  void ShowStepParams() override {}
  void Status() override {}
  void SetTrayAnimation(bool) override {}
  bool IsAppVisible() const override { return true; }
  void ShowEndOfRunNotice() override {}
  void SetRunClockTimer(bool) override {}
};

// Sends one step's packed channel bits to the module: (count, data, reserved) -> result. The
// result is not examined. The program binds it to ModuleHost::CallControl.
using TOutputFunction = std::function<int32_t(int32_t, const uint8_t*, int32_t)>;

// Interval in milliseconds for a duration in tenths: duration x 100, at least 1 (a negative
// duration counts as 0). 64-bit, so no duration a file can hold overflows it.
int64_t IntervalFor(int32_t duration);

class TRunEngine {
 public:
  TRunEngine(TSequence& sequence, TSwitchOffRule switchOff, TStepTimerControl& timer,
             TRunView& view, TOutputFunction output, const TStep& offStep);
  // The timer may outlive the engine (or die first): it is not touched here, and whatever it
  // still holds of the run sends nothing from now on.
  ~TRunEngine();
  TRunEngine(const TRunEngine&) = delete;
  TRunEngine& operator=(const TRunEngine&) = delete;

  // The run as the owner's thread last caught up with it.
  bool Running() const { return running_; }
  bool Paused() const { return paused_; }

  // Starts from stopped at the first row (nothing happens with no rows), or resumes when paused.
  // Either way the run takes its copy of the sequence as it is now.
  void Start();
  // Start, and pause when the run makes `row` (0-based) the selected row ("Выполнить до..."):
  // the row is current and its bits not yet sent, as a Pause at that moment would leave them,
  // and resuming waits its whole duration. From stopped, row 0 pauses at once after the start
  // has selected and sent it. From a pause the run resumes, and the row that is selected then
  // counts only when the run comes back to it. Pause, Stop and the end of the run drop the
  // target; a target the run never reaches is a normal run. Ignored while running or with a
  // row out of range.
  void RunTo(int row);
  // Whatever the timer's thread did before the pause is caught up with first; a tick whose bits
  // had gone out is finished as if handled in time, and may have ended the run.
  void Pause();
  // Leaves the step whose bits went out last selected, as if the latest tick had not been
  // handled yet; a run that had ended by itself meanwhile is not switched off again.
  void Stop();
  // One tick by hand, in whatever state the run is in.
  void OneStep();
  // One tick on the owner's thread: sends the step whose time has run out and moves on. With
  // `outputSent` the bits handed over when the timer was armed have gone out from the timer's
  // thread already, and only the rest is done here. The ticks of a timer that does not run the
  // run itself come here; with one that does, only OneStep does.
  void TimerTimer(bool outputSent = false);
  // The current step, or its bits, may have changed (the window edited or selected a step): the
  // bits the next tick sends are handed to the timer again. A run on the timer's thread takes
  // edits made during a pause when it resumes.
  void CurrentStepChanged();

  void OutputCurrentStep();
  // Sends the all-off step's bits; the channel buttons keep showing the current step.
  void OutputAllOff();

  // The bound module's inputs, which IFGoto rows test when their step ends (none: every IFGoto
  // row goes on to the following row). With the real step timer they are read on its thread,
  // with the run's own lock held: the source must return promptly and must not call back into
  // the engine. The program binds it to ModuleHost::ReadInput. Any thread, any time; a run
  // under way reads the new source from its next decision on.
  void SetInputs(TInputSource inputs);

  // The all-off step may be remade when the channel count changes.
  void SetOffStep(const TStep& offStep) { offStep_ = &offStep; }

  // Running time with pauses left out; Stop sets it back to zero.
  TRunClock& Clock();
  const TRunClock& Clock() const;

 private:
  struct TLive;

  void Select(int row);
  void ArmFor(int row);
  void PrepareTick();
  // Start or resume, with the row to pause at (run to a row).
  void Begin(std::optional<int> target);
  // Takes the run's copy of the sequence as it is now.
  void Retake(std::optional<int> target);
  // The run-to target has just been selected by a tick on this thread: the run pauses there
  // (`timerOn`: the step timer was running and is switched off).
  void PauseAtTarget(bool timerOn);
  // The pause itself, however the run came to it.
  void EnterPause();
  // What ending a run leaves the window with, after the timer is off and the switch-off out.
  void Finish();
  // The owner's thread takes in what the timer's thread did since it last looked. `atStop`
  // leaves the latest tick unhandled (its move undone in the sequence). Returns true when the
  // run had ended on the timer's thread (its switch-off, if any, gone out from there).
  bool CatchUp(bool atStop = false);
  void SetRunClock(bool on);

  TSequence& sequence_;
  TSwitchOffRule switchOff_;
  TStepTimerControl& timer_;
  TRunView& view_;
  TOutputFunction output_;
  const TStep* offStep_;
  std::shared_ptr<TLive> live_;
  // The timer runs the run on its own thread.
  bool timed_ = false;
  bool running_ = false;
  bool paused_ = false;
  // The deadlines the owner has caught up with.
  uint64_t caughtUp_ = 0;
};

}  // namespace velkon
