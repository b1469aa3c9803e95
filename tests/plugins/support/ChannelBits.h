// Channel states written as "10100000", channel 1 first.
#pragma once

#include <string>

#include "kit/ChannelState.h"

namespace kit::testing {

// Turns channel states into text and back, one character per channel; StateOf takes the channel
// count from the string's length.
inline std::string Bits(const TChannelState& state) {
  std::string text;
  for (int i = 0; i < state.Count(); ++i) text += state.Get(i) ? '1' : '0';
  return text;
}

inline TChannelState StateOf(const std::string& bits) {
  TChannelState state(static_cast<int>(bits.size()));
  // Any character but '1' sets its channel off, so "1x1" is read as "101".
  for (size_t i = 0; i < bits.size(); ++i) state.Set(static_cast<int>(i), bits[i] == '1');
  return state;
}

}  // namespace kit::testing
