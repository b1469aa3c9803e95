#include "core/run/RunEngine.h"

#include <algorithm>
#include <utility>

#include "core/model/Sequence.h"
#include "core/model/progstep.h"

namespace velkon {

int64_t IntervalFor(int32_t duration) {
  return std::max<int64_t>(static_cast<int64_t>(std::max(duration, 0)) * 100, 1);
}

TRunEngine::TRunEngine(TSequence& sequence, TSwitchOffRule switchOff, TStepTimerControl& timer,
                       TRunView& view, TOutputFunction output, const TStep& offStep)
    : sequence_(sequence),
      switchOff_(std::move(switchOff)),
      timer_(timer),
      view_(view),
      output_(std::move(output)),
      offStep_(&offStep) {}

void TRunEngine::Select(int row) {
  sequence_.SelectStep(row);
  view_.SelectStep(row);
}

void TRunEngine::ArmFor(const TStep& step) {
  timer_.SetInterval(IntervalFor(step.Duration));
  PrepareTick();
}

void TRunEngine::PrepareTick() {
  const TStep* step = sequence_.CurrentStep();
  if (!step) {
    timer_.PrepareOutput(std::nullopt);
    return;
  }
  TTickOutput output;
  output.Count = step->ChannelCount;
  output.Data.assign(step->Data(), step->Data() + step->ByteCount);
  output.Row = sequence_.CurrentRow();
  timer_.PrepareOutput(std::move(output));
}

void TRunEngine::CurrentStepChanged() {
  if (running_) PrepareTick();
}

void TRunEngine::SetRunClock(bool on) {
  if (on)
    clock_.Start();
  else
    clock_.Pause();
  view_.SetRunClockTimer(on);
}

void TRunEngine::Start() {
  if (running_ && !paused_) return;
  if (!running_ && sequence_.IsEmpty()) return;
  view_.SetTrayAnimation(true);
  if (paused_) {
    // Resume: the interrupted step goes on; nothing is sent and no counter is touched. The step
    // current now (chosen or edited during the pause) is what its tick sends.
    paused_ = false;
    PrepareTick();
    timer_.SetEnabled(true);
    SetRunClock(true);
    view_.Status();
    return;
  }
  if (switchOff_ && switchOff_().Before) OutputAllOff();
  for (const auto& step : sequence_.Rows()) step->ResetLoops();
  Select(0);
  ArmFor(*sequence_.CurrentStep());
  OutputCurrentStep();
  running_ = true;
  if (runTo_ == 0) {
    // Never enabled: the timer's thread cannot send the first row a second time meanwhile.
    PauseAtTarget(false);
    return;
  }
  // Enabled after the first output, so that no output from the timer's thread can overtake it.
  timer_.SetEnabled(true);
  SetRunClock(true);
  view_.Status();
}

void TRunEngine::RunTo(int row) {
  if ((running_ && !paused_) || row < 0 || row >= sequence_.RowCount()) return;
  runTo_ = row;
  Start();
}

void TRunEngine::PauseAtTarget(bool timerOn) {
  runTo_.reset();
  // Switched off from inside the tick that selected the target (or before it was ever on):
  // that tick's own output is over, and the bits it prepared for the target never go out.
  if (timerOn) timer_.SetEnabled(false);
  // The target's time starts when the run goes on, not when it was reached.
  timer_.SetInterval(IntervalFor(sequence_.CurrentStep()->Duration));
  EnterPause();
}

void TRunEngine::EnterPause() {
  paused_ = true;
  SetRunClock(false);
  view_.SetTrayAnimation(false);
  view_.Status();
  view_.ShowStepParams();
}

void TRunEngine::Pause() {
  if (!running_ || paused_) return;
  runTo_.reset();
  timer_.SetEnabled(false);
  // A tick whose bits went out before the pause is finished first, as if it had been handled in
  // time; it may end the run.
  if (timer_.TakeSentTick()) {
    TimerTimer(true);
    if (!running_) return;
  }
  EnterPause();
}

void TRunEngine::Stop() {
  // The timer first: once it is off, nothing from its thread can follow the switch-off. A tick
  // whose bits have just gone out is left unhandled, so the selection stays on that step.
  timer_.SetEnabled(false);
  runTo_.reset();
  if (switchOff_ && switchOff_().After) OutputAllOff();
  paused_ = false;
  running_ = false;
  view_.SetRunClockTimer(false);
  clock_.Reset();
  view_.Status();
  view_.ShowStepParams();
  view_.SetTrayAnimation(false);
  if (!view_.IsAppVisible()) view_.ShowEndOfRunNotice();
  view_.RefreshChannelButtons();
}

void TRunEngine::OneStep() { TimerTimer(); }

void TRunEngine::TimerTimer(bool outputSent) {
  TStep* step = sequence_.CurrentStep();
  if (!step) {
    // The current row was removed during a pause and nothing took its place: there is nothing
    // to send, so the run carries on from the top of what is left.
    if (sequence_.IsEmpty()) {
      Stop();
      return;
    }
    MoveTo(0);
    return;
  }

  if (!outputSent)
    OutputCurrentStep();
  else if (view_.IsAppVisible())
    view_.RefreshChannelButtons();
  const int32_t next = step->NextIndex();
  const int rows = sequence_.RowCount();
  if (next == -1) {
    Stop();
    return;
  }
  if (next >= 1) {
    // A target past the last row ends the run the way the end of the list does.
    if (next > rows) {
      Stop();
      return;
    }
    MoveTo(next - 1);
  } else {
    // With no row selected (cleared during a pause) the following row is the first one.
    const int selected = sequence_.Selected();
    if (selected + 1 >= rows) {
      Stop();
      return;
    }
    MoveTo(selected + 1);
  }
}

void TRunEngine::MoveTo(int row) {
  Select(row);
  ArmFor(*sequence_.CurrentStep());
  if (runTo_ == row) PauseAtTarget(true);
}

void TRunEngine::OutputCurrentStep() {
  const TStep* step = sequence_.CurrentStep();
  if (!step) return;
  if (output_) output_(step->ChannelCount, step->Data(), 0);
  if (view_.IsAppVisible()) view_.RefreshChannelButtons();
}

void TRunEngine::OutputAllOff() {
  if (output_) output_(offStep_->ChannelCount, offStep_->Data(), 0);
}

}  // namespace velkon
