// The inputs a module of ours reads: a link's thread sets them as it learns them, and the host's
// ReadInputs takes them from another thread without waiting (each input is one atomic).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "ChannelState.h"

namespace kit {

// At most as many inputs as channels: they are set per channel row.
inline constexpr int kMaxInputs = kMaxChannels;

class TInputStates {
 public:
  // count inputs (clamped to 0..kMaxInputs), every one unknown.
  explicit TInputStates(int count)
      : count_(count < 0 ? 0 : (count > kMaxInputs ? kMaxInputs : count)) {
    Forget();
  }
  TInputStates(const TInputStates&) = delete;
  TInputStates& operator=(const TInputStates&) = delete;

  int Count() const { return count_; }
  // input from 0; one past the count is ignored.
  void Set(int input, bool on) {
    if (input >= 0 && input < count_) states_[input].store(on ? 1 : 0, std::memory_order_relaxed);
  }
  // Every input unknown again (the device is out of reach: what it said last may be stale).
  void Forget() {
    for (auto& state : states_) state.store(kUnknown, std::memory_order_relaxed);
  }
  // Inputs 0..count-1 into data, one byte each (0 or 1); false, with data left alone, when
  // count exceeds the inputs or one of them is unknown.
  bool Read(int count, uint8_t* data) const {
    if (count < 0 || count > count_) return false;
    std::array<int8_t, kMaxInputs> taken;
    for (int i = 0; i < count; ++i) {
      taken[i] = states_[i].load(std::memory_order_relaxed);
      if (taken[i] == kUnknown) return false;
    }
    for (int i = 0; i < count; ++i) data[i] = static_cast<uint8_t>(taken[i]);
    return true;
  }

 private:
  static constexpr int8_t kUnknown = -1;
  int count_;
  std::array<std::atomic<int8_t>, kMaxInputs> states_;
};

}  // namespace kit
