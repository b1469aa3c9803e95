// What every sequence reader must hand back: steps of the sequence's own channel count, of a
// kind the program knows, their loop counters ready for a run.
#pragma once

#include "FuzzCheck.h"
#include "core/files/SequenceFile.h"

inline void CheckDecodedSteps(const velkon::TDecodedSequence& decoded) {
  FUZZ_CHECK(decoded.ChannelCount >= 0);
  for (const auto& step : decoded.Steps) {
    FUZZ_CHECK(step->ChannelCount == decoded.ChannelCount);
    FUZZ_CHECK(step->LoopsLeft == step->Loops);
    FUZZ_CHECK(static_cast<int>(step->NextKind) < velkon::kNextKindCount);
  }
}
