// One step of a sequence: the packed on/off bits of every channel, how long the step lasts and
// what follows it. The packed bytes go to a hardware module unchanged.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkon {

enum class TNextKind : uint8_t { nkStop = 0, nkNext = 1, nkGoto = 2, nkLoop = 3, nkIFGoto = 4 };
inline constexpr int kNextKindCount = 5;

// Action texts by kind, filled with NextStep and Loops in that order. An IFGoto step's text
// names its input after this (see TStep::Describe).
inline constexpr std::array<const char*, kNextKindCount> NextKindTexts = {
    "Stop", "Next", "Goto(%d)", "Loop(%d,%d)", "IFGoto(%d)"};

// The state of the bound module's input `input` (1-based) at the moment it is asked: true on,
// false off, nothing when the module has no such input or could not tell. Empty: no inputs.
using TInputSource = std::function<std::optional<bool>(int32_t input)>;

// An IFGoto step keeps its condition in Loops, which counts nothing for it: k (1 and up) jumps
// to NextStep when input k is on, -k when input k is off; 0 tests no input (the following row).
// The input the condition names, 0 for none (Loops 0, or a value with no input number).
constexpr int32_t ConditionInput(int32_t loops) {
  return loops == std::numeric_limits<int32_t>::min() ? 0 : (loops < 0 ? -loops : loops);
}
// Whether the condition jumps when its input is on (else when it is off).
constexpr bool ConditionWhenOn(int32_t loops) { return loops > 0; }
// The Loops value of a condition on `input` (0: none) when it is on or off.
constexpr int32_t ConditionLoops(int32_t input, bool whenOn) {
  return input <= 0 ? 0 : (whenOn ? input : -input);
}

// The packed channel bytes of one step. Up to kInlineBytes bytes (128 channels) live inside the
// step itself, so an ordinary step is a single allocation; wider steps keep their bytes on the
// heap. Sequences of a million steps load noticeably faster for it.
class TChannelBytes {
 public:
  static constexpr size_t kInlineBytes = 16;

  explicit TChannelBytes(size_t size)
      : size_(size), heap_(size > kInlineBytes ? new uint8_t[size]() : nullptr) {}
  TChannelBytes(const TChannelBytes& other) : TChannelBytes(other.size_) {
    std::copy(other.begin(), other.end(), begin());
  }
  TChannelBytes& operator=(const TChannelBytes& other) {
    if (this != &other) {
      TChannelBytes copy(other);
      std::swap(size_, copy.size_);
      std::swap(inline_, copy.inline_);
      std::swap(heap_, copy.heap_);
    }
    return *this;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint8_t* data() { return heap_ ? heap_.get() : inline_.data(); }
  const uint8_t* data() const { return heap_ ? heap_.get() : inline_.data(); }
  uint8_t* begin() { return data(); }
  uint8_t* end() { return data() + size_; }
  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + size_; }
  uint8_t& operator[](size_t i) { return data()[i]; }
  uint8_t operator[](size_t i) const { return data()[i]; }
  std::vector<uint8_t> ToVector() const { return std::vector<uint8_t>(begin(), end()); }

 private:
  size_t size_;
  std::array<uint8_t, kInlineBytes> inline_{};
  std::unique_ptr<uint8_t[]> heap_;
};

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
  // following row, n >= 1 step number n (the caller decides what a number out of range does).
  // A loop step counts its arrivals here. An IFGoto step asks `inputs` for the input its Loops
  // names, then and only then, and jumps to NextStep when the input is as the condition wants;
  // with no condition, no such input, no answer or no source it goes to the following row.
  int32_t NextIndex(const TInputSource& inputs = {}) {
    return NextIndexOf(NextKind, NextStep, Loops, LoopsLeft, inputs);
  }
  // The same decision for a step's values held elsewhere (a run's copy of the sequence).
  static int32_t NextIndexOf(TNextKind kind, int32_t nextStep, int32_t loops, int32_t& loopsLeft,
                             const TInputSource& inputs);
  // Without inputs: an IFGoto step always goes to the following row.
  static int32_t NextIndexOf(TNextKind kind, int32_t nextStep, int32_t loops, int32_t& loopsLeft) {
    return NextIndexOf(kind, nextStep, loops, loopsLeft, TInputSource());
  }
  // A change of kind resets Loops and LoopsLeft to 1, or to 0 for IFGoto (no input tested); the
  // same kind changes nothing.
  void SetNextKind(TNextKind kind);
  void SetLoops(int32_t n) { Loops = LoopsLeft = n; }
  void ResetLoops() { LoopsLeft = Loops; }
  // The action text of the program list, e.g. "Goto(5)", "Loop(2,3)", "IFGoto(3)" (no input),
  // "IFGoto(3) вх.2" (input 2 on) or "IFGoto(3) вх.2 выкл" (input 2 off). UTF-8.
  std::string Describe() const;

  const uint8_t* Data() const { return Channels.data(); }
  uint8_t* Data() { return Channels.data(); }

  TChannelBytes Channels;
  int32_t ByteCount;
  int32_t ChannelCount;
  int32_t NextStep = 0;
  int32_t Duration = 0;
  int32_t Loops = 1;
  int32_t LoopsLeft = 0;
  TNextKind NextKind = TNextKind::nkNext;
  // The step its target named was deleted while targets followed the edits: the number no longer
  // says what the user meant, and the program list shows it until the target is set again. Not
  // part of the files.
  bool TargetLost = false;

 private:
  static uint8_t Mask(int32_t i) { return static_cast<uint8_t>(0x80u >> (i % 8)); }
};

constexpr int32_t ByteCountFor(int32_t channelCount) {
  return channelCount <= 0 ? 0 : channelCount / 8 + (channelCount % 8 != 0 ? 1 : 0);
}

// Whether a step of this kind jumps to its NextStep (Goto, Loop and IFGoto); the others keep a
// NextStep that means nothing until the kind changes.
constexpr bool HasTarget(TNextKind kind) {
  return kind == TNextKind::nkGoto || kind == TNextKind::nkLoop || kind == TNextKind::nkIFGoto;
}

// The first `count` channel states of bytes packed as a step's are, as the sequence texts and
// velkon-cli write them: one '1' (on) or '0' (off) per channel, channel 1 first.
void AppendChannelStates(std::string& out, int32_t count, const uint8_t* data);

// A step read from a text: its values, and its channel states as AppendChannelStates writes
// them (`states` holds at least `channels` characters, and only '1' is on).
std::unique_ptr<TStep> StepFromText(int32_t channels, int32_t duration, TNextKind kind,
                                    int32_t nextStep, int32_t loops, std::string_view states);

}  // namespace velkon
