// One step of a sequence: the packed on/off bits of every channel, how long the step lasts and
// what follows it. The packed bytes go to a hardware module unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velkon {

enum class TNextKind : uint8_t { nkStop = 0, nkNext = 1, nkGoto = 2, nkLoop = 3, nkIFGoto = 4 };
inline constexpr int kNextKindCount = 5;

// Action texts by kind, filled with NextStep and Loops in that order.
inline constexpr std::array<const char*, kNextKindCount> NextKindTexts = {
    "Stop", "Next", "Goto(%d)", "Loop(%d,%d)", "IFGoto(%d)"};

class TStep {
 public:
  explicit TStep(int32_t channelCount);

  // Channel i is bit 0x80 >> (i % 8) of byte i / 8. Callers keep i within 0..ChannelCount-1.
  bool GetChannel(int32_t i) const { return (Channels[i / 8] & Mask(i)) != 0; }
  void SetChannel(int32_t i, bool on) {
    if (on)
      Channels[i / 8] |= Mask(i);
    else
      Channels[i / 8] &= static_cast<uint8_t>(~Mask(i));
  }
  void ToggleChannel(int32_t i) { Channels[i / 8] ^= Mask(i); }

  // The follow-on decision, asked once each time the step has been executed: -1 stop, 0 the
  // following row, n >= 1 step number n. A loop step counts its arrivals here.
  int32_t NextIndex();
  // A change of kind resets Loops and LoopsLeft to 1; the same kind changes nothing.
  void SetNextKind(TNextKind kind);
  void SetLoops(int32_t n) { Loops = LoopsLeft = n; }
  void ResetLoops() { LoopsLeft = Loops; }
  // The action text of the program list, e.g. "Goto(5)" or "Loop(2,3)".
  std::string Describe() const;

  const uint8_t* Data() const { return Channels.data(); }
  uint8_t* Data() { return Channels.data(); }

  std::vector<uint8_t> Channels;
  int32_t ByteCount;
  int32_t ChannelCount;
  int32_t NextStep = 0;
  int32_t Duration = 0;
  int32_t Loops = 1;
  int32_t LoopsLeft = 0;
  TNextKind NextKind = TNextKind::nkNext;

 private:
  static uint8_t Mask(int32_t i) { return static_cast<uint8_t>(0x80u >> (i % 8)); }
};

constexpr int32_t ByteCountFor(int32_t channelCount) {
  return channelCount <= 0 ? 0 : channelCount / 8 + (channelCount % 8 != 0 ? 1 : 0);
}

}  // namespace velkon
