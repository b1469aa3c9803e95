// The USB-serial relay boards (CH340 "LCUS", 1 to 8 relays) at 9600 baud 8N1: four bytes switch
// one relay, A0, the relay number (from 1), the state (1 on, 0 off) and the sum of the three
// modulo 256. No I/O here.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kit/ChannelState.h"

namespace serialrelay {

inline constexpr int kMaxRelays = 8;
using TFrame = std::array<uint8_t, 4>;

TFrame SwitchFrame(int relay, bool on);

// The frames that bring the board from previous to state, in relay order: every relay when
// previous is null, else the relays that changed. Back to back, as one write.
std::vector<uint8_t> FramesFor(const kit::TChannelState& state, const kit::TChannelState* previous);

}  // namespace serialrelay
