#include "core/run/RunEngine.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "core/model/Sequence.h"
#include "core/model/progstep.h"
#include "core/run/RunCursor.h"

namespace velkon {

int64_t IntervalFor(int32_t duration) {
  return std::max<int64_t>(static_cast<int64_t>(std::max(duration, 0)) * 100, 1);
}

namespace {

void SendSafely(const TTickSender& send, const TTickOutput& output) {
  if (!send) return;
  try {
    send(output);
  } catch (...) {
    // Nothing is done with an output's result; a failure must not end the timer's thread.
  }
}

}  // namespace

// The run as both threads see it. The cursor belongs to whichever side moves the run: the
// timer's thread while the timer is on, the owner's thread while it is off (switching the timer
// off waits for a deadline under way, which hands the cursor back). `mutex` guards it all the
// same, so that the owner can read where the run is while the timer's thread moves it; nobody
// holds it while sending.
struct TRunEngine::TLive final : TTimedRun {
  enum class TState { kRunning, kTarget, kEnded };

  TNext Deadline(const TTickSender& send) override;
  void CatchUp() override {
    if (owner) owner->CatchUp();
  }

  // The current row's bits into `step`, within the capacity reserved when the copy was taken.
  // With `mutex` held.
  void PrepareStep() {
    const int row = cursor.Current();
    hasStep = row >= 0;
    if (!hasStep) return;
    step.Count = cursor.ChannelCount(row);
    step.Data.assign(cursor.Bytes(row), cursor.Bytes(row) + cursor.ByteCount(row));
    step.Row = row;
  }

  std::mutex mutex;
  TRunCursor cursor;
  bool switchOffAfter = false;
  TTickOutput off;
  bool orphaned = false;  // the engine is gone
  // What the deadlines did, for the owner to catch up with.
  uint64_t serial = 0;  // deadlines so far
  int sentRow = -1;     // the row whose bits the latest deadline sent (-1: none)
  TRunCursor::TMove lastMove;
  TState state = TState::kRunning;
  std::vector<int> loopRows;    // rows whose counters changed since the owner last looked
  std::vector<uint8_t> listed;  // per row: in loopRows

  // The bits the next deadline sends. Written only by the side that moves the run, and read by
  // it while sending, without the lock.
  TTickOutput step;
  bool hasStep = false;

  TRunClock clock;
  TRunEngine* owner = nullptr;  // the owner's thread only
};

TTimedRun::TNext TRunEngine::TLive::Deadline(const TTickSender& send) {
  std::unique_lock lock(mutex);
  if (orphaned) return {};
  const int sent = hasStep ? cursor.Current() : -1;
  lock.unlock();
  // The output belongs to the deadline: it goes out first, before anything else is done.
  if (sent >= 0) SendSafely(send, step);
  lock.lock();
  const TRunCursor::TMove move = cursor.Advance();
  TNext next;
  TState reached = TState::kRunning;
  switch (move.Kind) {
    case TRunCursor::TMove::kMove:
      next = {true, cursor.IntervalMs(move.Row)};
      break;
    case TRunCursor::TMove::kTarget:
      // The target's bits are held, not sent; its time starts when the run goes on.
      next = {false, cursor.IntervalMs(move.Row)};
      reached = TState::kTarget;
      clock.Pause();
      break;
    case TRunCursor::TMove::kEnd:
      reached = TState::kEnded;
      clock.Pause();
      if (switchOffAfter && !orphaned) {
        lock.unlock();
        SendSafely(send, off);
        lock.lock();
      }
      break;
  }
  if (move.Kind != TRunCursor::TMove::kEnd) PrepareStep();
  // Published last, after every output of this deadline: an owner that sees the run ended knows
  // its switch-off has gone out.
  ++serial;
  sentRow = sent;
  lastMove = move;
  state = reached;
  if (move.LoopRow >= 0 && !listed[static_cast<size_t>(move.LoopRow)]) {
    listed[static_cast<size_t>(move.LoopRow)] = 1;
    loopRows.push_back(move.LoopRow);
  }
  return next;
}

TRunEngine::TRunEngine(TSequence& sequence, TSwitchOffRule switchOff, TStepTimerControl& timer,
                       TRunView& view, TOutputFunction output, const TStep& offStep)
    : sequence_(sequence),
      switchOff_(std::move(switchOff)),
      timer_(timer),
      view_(view),
      output_(std::move(output)),
      offStep_(&offStep),
      live_(std::make_shared<TLive>()) {
  live_->owner = this;
  timed_ = timer_.Attach(live_);
}

TRunEngine::~TRunEngine() {
  std::lock_guard lock(live_->mutex);
  live_->orphaned = true;
  live_->owner = nullptr;
}

TRunClock& TRunEngine::Clock() { return live_->clock; }
const TRunClock& TRunEngine::Clock() const { return live_->clock; }

void TRunEngine::Select(int row) {
  sequence_.SelectStep(row);
  view_.SelectStep(row);
}

void TRunEngine::ArmFor(int row) {
  timer_.SetInterval(IntervalFor(sequence_.Step(row)->Duration));
  PrepareTick();
}

void TRunEngine::PrepareTick() {
  if (timed_) {
    std::lock_guard lock(live_->mutex);
    live_->PrepareStep();
    return;
  }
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

void TRunEngine::Retake(std::optional<int> target) {
  // Asked as the run starts or resumes, so that it follows the settings as they are then.
  const bool switchOffAfter = timed_ && switchOff_ && switchOff_().After;
  std::lock_guard lock(live_->mutex);
  TLive& live = *live_;
  live.cursor.Take(sequence_, target);
  if (!timed_) return;
  live.switchOffAfter = switchOffAfter;
  live.off.Count = offStep_->ChannelCount;
  live.off.Data.assign(offStep_->Data(), offStep_->Data() + std::max(offStep_->ByteCount, 0));
  live.off.Row = -1;
  live.off.SwitchOff = true;
  // Room for any row's bits and for every row's loop counter, so that no deadline allocates.
  live.step.Data.reserve(static_cast<size_t>(live.cursor.MaxByteCount()));
  const auto rows = static_cast<size_t>(live.cursor.RowCount());
  live.listed.assign(rows, 0);
  live.loopRows.clear();
  live.loopRows.reserve(rows);
  live.state = TLive::TState::kRunning;
  live.PrepareStep();
}

void TRunEngine::SetInputs(TInputSource inputs) {
  std::lock_guard lock(live_->mutex);
  live_->cursor.SetInputs(std::move(inputs));
}

void TRunEngine::CurrentStepChanged() {
  if (running_ && !timed_) PrepareTick();
}

void TRunEngine::SetRunClock(bool on) {
  if (on)
    Clock().Start();
  else
    Clock().Pause();
  view_.SetRunClockTimer(on);
}

void TRunEngine::Start() { Begin(std::nullopt); }

void TRunEngine::RunTo(int row) {
  if ((running_ && !paused_) || row < 0 || row >= sequence_.RowCount()) return;
  Begin(row);
}

void TRunEngine::Begin(std::optional<int> target) {
  if (running_ && !paused_) return;
  if (!running_ && sequence_.IsEmpty()) return;
  view_.SetTrayAnimation(true);
  if (paused_) {
    // Resume: the interrupted step goes on; nothing is sent and no counter is touched. The step
    // current now (chosen or edited during the pause) is what its tick sends.
    paused_ = false;
    Retake(target);
    PrepareTick();
    // Counting before the timer is on: a run that ends at once stops a clock that was started.
    Clock().Start();
    timer_.SetEnabled(true);
    view_.SetRunClockTimer(true);
    view_.Status();
    return;
  }
  if (switchOff_ && switchOff_().Before) OutputAllOff();
  for (const auto& step : sequence_.Rows()) step->ResetLoops();
  Select(0);
  Retake(target);
  ArmFor(0);
  OutputCurrentStep();
  running_ = true;
  if (target == 0) {
    // Never enabled: the timer's thread cannot send the first row a second time meanwhile.
    PauseAtTarget(false);
    return;
  }
  // Enabled after the first output, so that no output from the timer's thread can overtake it.
  Clock().Start();
  timer_.SetEnabled(true);
  view_.SetRunClockTimer(true);
  view_.Status();
}

void TRunEngine::PauseAtTarget(bool timerOn) {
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
  timer_.SetEnabled(false);
  {
    std::lock_guard lock(live_->mutex);
    live_->cursor.DropTarget();
  }
  if (timed_) {
    // What the timer's thread did up to now counts as handled in time; it may have paused the
    // run at its target or ended it.
    CatchUp();
    if (!running_ || paused_) return;
  } else if (timer_.TakeSentTick()) {
    // A tick whose bits went out before the pause is finished first, as if it had been handled
    // in time; it may end the run.
    TimerTimer(true);
    if (!running_) return;
  }
  EnterPause();
}

void TRunEngine::Stop() {
  // The timer first: once it is off, nothing from its thread can follow the switch-off. A tick
  // whose bits have just gone out is left unhandled, so the selection stays on that step.
  timer_.SetEnabled(false);
  const bool ended = CatchUp(true);
  if (!ended && switchOff_ && switchOff_().After) OutputAllOff();
  Finish();
}

void TRunEngine::Finish() {
  paused_ = false;
  running_ = false;
  view_.SetRunClockTimer(false);
  Clock().Reset();
  view_.Status();
  view_.ShowStepParams();
  view_.SetTrayAnimation(false);
  if (!view_.IsAppVisible()) view_.ShowEndOfRunNotice();
  view_.RefreshChannelButtons();
}

bool TRunEngine::CatchUp(bool atStop) {
  if (!timed_ || !running_) return false;
  std::vector<std::pair<int, int32_t>> loops;
  int sentRow = -1;
  int row = -1;
  TRunCursor::TMove last;
  TLive::TState state = TLive::TState::kRunning;
  {
    std::lock_guard lock(live_->mutex);
    TLive& live = *live_;
    // A notice posted before a pause or a stop that has caught up already finds nothing new.
    if (live.serial == caughtUp_) return false;
    caughtUp_ = live.serial;
    loops.reserve(live.loopRows.size());
    for (const int loopRow : live.loopRows) {
      loops.emplace_back(loopRow, live.cursor.LoopsLeft(loopRow));
      live.listed[static_cast<size_t>(loopRow)] = 0;
    }
    live.loopRows.clear();
    sentRow = live.sentRow;
    row = live.cursor.Selected();
    last = live.lastMove;
    state = live.state;
  }
  // The run's copy is of this very sequence, unchanged since: no row has moved.
  for (const auto& [loopRow, left] : loops) sequence_.Step(loopRow)->LoopsLeft = left;

  if (state == TLive::TState::kEnded) {
    if (row >= 0 && sequence_.Selected() != row) Select(row);
    if (!atStop) Finish();
    return true;
  }
  if (atStop) {
    // The latest tick is left unhandled: its loop count as it was, the step whose bits went out
    // last selected (none sent: the selection stays as it was).
    if (last.LoopRow >= 0) sequence_.Step(last.LoopRow)->LoopsLeft = last.LoopsBefore;
    if (sentRow >= 0) Select(sentRow);
    return false;
  }
  if (state == TLive::TState::kRunning && sentRow >= 0 && view_.IsAppVisible()) {
    // The lamps show the bits that went out last, as they do when every tick is handled.
    if (sequence_.CurrentRow() != sentRow) sequence_.SelectStep(sentRow);
    view_.RefreshChannelButtons();
  }
  Select(row);
  if (state == TLive::TState::kTarget) EnterPause();
  return false;
}

void TRunEngine::OneStep() {
  if (timed_ && running_ && !paused_) {
    // The timer's thread moves the run: it stands still for the tick by hand.
    timer_.SetEnabled(false);
    CatchUp();
    if (!running_ || paused_) return;
    TimerTimer();
    if (running_ && !paused_) timer_.SetEnabled(true);
    return;
  }
  TimerTimer();
}

void TRunEngine::TimerTimer(bool outputSent) {
  // Stopped or paused, the sequence may have been edited since the run last took it.
  if (!running_ || paused_) Retake(std::nullopt);
  int current;
  {
    std::lock_guard lock(live_->mutex);
    current = live_->cursor.Current();
  }
  if (current >= 0) {
    if (!outputSent)
      OutputCurrentStep();
    else if (view_.IsAppVisible())
      view_.RefreshChannelButtons();
  }
  TRunCursor::TMove move;
  int32_t loopsLeft = 0;
  {
    std::lock_guard lock(live_->mutex);
    move = live_->cursor.Advance();
    if (move.LoopRow >= 0) loopsLeft = live_->cursor.LoopsLeft(move.LoopRow);
  }
  if (move.LoopRow >= 0) sequence_.Step(move.LoopRow)->LoopsLeft = loopsLeft;
  if (move.Kind == TRunCursor::TMove::kEnd) {
    Stop();
    return;
  }
  Select(move.Row);
  ArmFor(move.Row);
  if (move.Kind == TRunCursor::TMove::kTarget) PauseAtTarget(true);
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
