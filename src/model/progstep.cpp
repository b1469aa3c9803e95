#include "model/progstep.h"

#include <cstdio>

namespace velkon {

TStep::TStep(int32_t channelCount)
    : Channels(static_cast<size_t>(ByteCountFor(channelCount))),
      ByteCount(ByteCountFor(channelCount)),
      ChannelCount(channelCount) {}

int32_t TStep::NextIndex() {
  switch (NextKind) {
    case TNextKind::nkStop:
      return -1;
    case TNextKind::nkGoto:
      return NextStep;
    case TNextKind::nkLoop:
      // Wraps instead of overflowing when Loops is 0 (a loop that never ends).
      LoopsLeft = static_cast<int32_t>(static_cast<uint32_t>(LoopsLeft) - 1u);
      if (LoopsLeft == 0) {
        LoopsLeft = Loops;
        return 0;
      }
      return NextStep;
    case TNextKind::nkNext:
    case TNextKind::nkIFGoto:  // no condition to test: behaves as the following row
    default:
      return 0;
  }
}

void TStep::SetNextKind(TNextKind kind) {
  if (kind == NextKind) return;
  NextKind = kind;
  Loops = 1;
  LoopsLeft = 1;
}

std::string TStep::Describe() const {
  const auto index = static_cast<size_t>(NextKind);
  if (index >= NextKindTexts.size()) return std::string();
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, NextKindTexts[index], NextStep, Loops);
  return buffer;
}

}  // namespace velkon
