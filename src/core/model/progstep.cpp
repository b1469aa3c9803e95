/*
 * Decides which row follows an executed step, and converts steps to and from text. The decision
 * changes nothing but the caller's loop counter, which must therefore survive between calls for
 * the same step. The '1'/'0' string written by AppendChannelStates is the form StepFromText reads
 * back.
 */
#include "core/model/progstep.h"

#include <cstdio>
#include <string>

namespace velkon {

TStep::TStep(int32_t channelCount)
    : Channels(static_cast<size_t>(ByteCountFor(channelCount))),
      ByteCount(ByteCountFor(channelCount)),
      ChannelCount(channelCount) {}

int32_t TStep::NextIndexOf(TNextKind kind, int32_t nextStep, int32_t loops, int32_t& loopsLeft,
                           const TInputSource& inputs) {
  switch (kind) {
    case TNextKind::nkStop:
      return -1;
    case TNextKind::nkGoto:
      return nextStep;
    case TNextKind::nkLoop:
      // Wraps instead of overflowing when Loops is 0 (a loop that never ends).
      loopsLeft = static_cast<int32_t>(static_cast<uint32_t>(loopsLeft) - 1u);
      // With Loops 3 the arrivals leave 2, 1 and 0: two jumps back, then on to the following row.
      // Reloading the count lets an enclosing loop run this one afresh.
      if (loopsLeft == 0) {
        loopsLeft = loops;
        return 0;
      }
      return nextStep;
    case TNextKind::nkIFGoto: {
      // Loops is the condition here, never a counter: loopsLeft stays as it is.
      const int32_t input = ConditionInput(loops);
      if (input == 0 || !inputs) return 0;
      const std::optional<bool> state = inputs(input);
      if (!state) return 0;  // an input the module does not have, or a failed read
      // With Loops -2, input 2 being off gives false == false, so the step jumps.
      return *state == ConditionWhenOn(loops) ? nextStep : 0;
    }
    case TNextKind::nkNext:
    default:
      return 0;
  }
}

void TStep::SetNextKind(TNextKind kind) {
  if (kind == NextKind) return;
  NextKind = kind;
  Loops = LoopsLeft = kind == TNextKind::nkIFGoto ? 0 : 1;
}

std::string TStep::Describe() const {
  const auto index = static_cast<size_t>(NextKind);
  if (index >= NextKindTexts.size()) return std::string();
  char buffer[64];
  // Formats with fewer conversions ignore the surplus arguments. The longest result, a Loop with
  // two 11-character numbers, takes 29 characters.
  std::snprintf(buffer, sizeof buffer, NextKindTexts[index], NextStep, Loops);
  std::string text = buffer;
  if (NextKind == TNextKind::nkIFGoto && ConditionInput(Loops) != 0) {
    text += " вх." + std::to_string(ConditionInput(Loops));
    if (!ConditionWhenOn(Loops)) text += " выкл";
  }
  return text;
}

void AppendChannelStates(std::string& out, int32_t count, const uint8_t* data) {
  // The high bit comes first: byte 0xA0 with count 3 appends "101".
  for (int32_t i = 0; i < count; ++i) out += (data[i / 8] & (0x80u >> (i % 8))) ? '1' : '0';
}

std::unique_ptr<TStep> StepFromText(int32_t channels, int32_t duration, TNextKind kind,
                                    int32_t nextStep, int32_t loops, std::string_view states) {
  auto step = std::make_unique<TStep>(channels);
  step->Duration = duration;
  step->NextKind = kind;
  step->NextStep = nextStep;
  // Fills LoopsLeft too, so the first pass counts from the full number.
  step->SetLoops(loops);
  // A new step's channel bytes are all zero, so only the on channels need setting.
  for (int32_t i = 0; i < channels; ++i)
    if (states[static_cast<size_t>(i)] == '1') step->SetChannel(i, true);
  return step;
}

}  // namespace velkon
