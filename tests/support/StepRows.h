// Steps for a test written as a table: each row's values and its channel states as a string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/model/progstep.h"

namespace velkon::testing_support {

struct TStepRow {
  int32_t Duration;
  TNextKind Kind;
  int32_t Target;
  int32_t Loops;
  std::string Channels;  // '1' on, anything else off, channel 1 first; short strings: rest off
};

inline std::vector<std::unique_ptr<TStep>> Steps(int32_t channels,
                                                 const std::vector<TStepRow>& rows) {
  std::vector<std::unique_ptr<TStep>> steps;
  for (const TStepRow& s : rows) {
    auto step = std::make_unique<TStep>(channels);
    step->Duration = s.Duration;
    step->NextKind = s.Kind;
    step->NextStep = s.Target;
    step->SetLoops(s.Loops);
    for (size_t i = 0; i < s.Channels.size() && i < static_cast<size_t>(channels); ++i)
      step->SetChannel(static_cast<int32_t>(i), s.Channels[i] == '1');
    steps.push_back(std::move(step));
  }
  return steps;
}

}  // namespace velkon::testing_support
