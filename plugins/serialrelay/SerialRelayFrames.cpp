/*
 * Builds the bytes that switch the relays, one frame for each channel SwitchingOrder returns, and
 * none when it returns nothing.
 */
#include "SerialRelayFrames.h"

namespace serialrelay {

TFrame SwitchFrame(int relay, bool on) {
  const auto number = static_cast<uint8_t>(relay);
  const uint8_t state = on ? 1 : 0;
  // Relay 3 switched on gives A0 03 01 A4.
  return {0xA0, number, state, static_cast<uint8_t>(0xA0 + number + state)};
}

std::vector<uint8_t> FramesFor(const kit::TChannelState& state,
                               const kit::TChannelState* previous) {
  std::vector<uint8_t> bytes;
  for (const int c : kit::SwitchingOrder(state, previous, kMaxRelays)) {
    const TFrame frame = SwitchFrame(c + 1, state.Get(c));
    bytes.insert(bytes.end(), frame.begin(), frame.end());
  }
  return bytes;
}

}  // namespace serialrelay
