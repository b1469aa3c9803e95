// The on/off states of a module's channels, held in the host's bit layout (channel i, from 0, is
// bit 0x80 >> (i % 8) of byte i / 8). Fixed storage, so a state is copied without allocating:
// the worker hand-over copies states on the host's thread.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kit {

// The most channels a module of ours drives: one DMX universe, and within what the host accepts.
inline constexpr int kMaxChannels = 512;

class TChannelState {
 public:
  TChannelState() = default;
  explicit TChannelState(int count) : count_(Clamp(count)) {}

  // The first count channels from the host's buffer of hostCount channels; channels the buffer
  // does not cover are off. Reads no byte past (hostCount + 7) / 8.
  static TChannelState FromHost(int count, const uint8_t* data, int hostCount) {
    TChannelState state(count);
    const int copied = hostCount < state.count_ ? (hostCount < 0 ? 0 : hostCount) : state.count_;
    if (data != nullptr && copied > 0) {
      std::memcpy(state.bits_.data(), data, static_cast<size_t>((copied + 7) / 8));
      state.ClearFrom(copied);
    }
    return state;
  }

  int Count() const { return count_; }
  bool Get(int channel) const {
    return channel >= 0 && channel < count_ && (bits_[channel / 8] & Mask(channel)) != 0;
  }
  void Set(int channel, bool on) {
    if (channel < 0 || channel >= count_) return;
    if (on)
      bits_[channel / 8] = static_cast<uint8_t>(bits_[channel / 8] | Mask(channel));
    else
      bits_[channel / 8] = static_cast<uint8_t>(bits_[channel / 8] & ~Mask(channel));
  }
  // Flips every channel that is on in mask (a per-channel inversion of the wiring).
  TChannelState Xor(const TChannelState& mask) const {
    TChannelState result = *this;
    for (size_t i = 0; i < result.bits_.size(); ++i) result.bits_[i] ^= mask.bits_[i];
    result.ClearFrom(result.count_);
    return result;
  }
  const uint8_t* Bytes() const { return bits_.data(); }

  friend bool operator==(const TChannelState& a, const TChannelState& b) {
    return a.count_ == b.count_ && a.bits_ == b.bits_;
  }

 private:
  static int Clamp(int count) {
    return count < 0 ? 0 : (count > kMaxChannels ? kMaxChannels : count);
  }
  static uint8_t Mask(int channel) { return static_cast<uint8_t>(0x80u >> (channel % 8)); }
  // Keeps the bits past the channel count at 0, so equal states compare equal.
  void ClearFrom(int channel) {
    if (channel % 8 != 0) bits_[channel / 8] &= static_cast<uint8_t>(0xFF00u >> (channel % 8));
    for (size_t i = static_cast<size_t>((channel + 7) / 8); i < bits_.size(); ++i) bits_[i] = 0;
  }

  int count_ = 0;
  std::array<uint8_t, kMaxChannels / 8> bits_{};
};

// The channels (from 0, below limit) whose state differs from previous (every channel when
// previous is null), in switching order: break before make. A link that switches channels one by
// one sends them in this order, so that within one change no channel comes on while another is
// still on that the step switches off: interlocked loads (a motor's forward and reverse relays)
// are never on together, and the device passes through no state that is in neither step.
inline std::vector<int> SwitchingOrder(const TChannelState& state, const TChannelState* previous,
                                       int limit = kMaxChannels) {
  std::vector<int> order;
  const int count = state.Count() < limit ? state.Count() : limit;
  for (const bool on : {false, true})
    for (int c = 0; c < count; ++c)
      if (state.Get(c) == on && (previous == nullptr || previous->Get(c) != on)) order.push_back(c);
  return order;
}

}  // namespace kit
