// The GPIO module's link: output lines of one GPIO chip, through the kernel's GPIO character
// device (the stable v2 interface of <linux/gpio.h>, Linux 5.10 and later). The lines are requested
// once, when the output starts, and held until it ends; each state sets all of them in one call.
// Active-low is the kernel's line flag, so the values here are always "on" and "off". Input lines,
// when the settings name any, are requested beside them with edge events (and the kernel's
// debounce); the worker reads the events as they come, so the inputs' newest levels are at hand
// without asking the chip. An input is on at a high level.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/DeviceFile.h"
#include "kit/Worker.h"

namespace gpio {

struct TGpioLines {
  std::string Chip;               // the chip's device path
  std::vector<uint32_t> Offsets;  // the line of each channel, channel 1 first
  bool ActiveLow = true;
  std::vector<uint32_t> Inputs;  // the line of each input, input 1 first
  uint32_t DebounceMs = 0;       // 0: none
  std::string Missing;  // why the settings give no usable lines, in short; empty when they do
};

inline constexpr const char* kConsumer = "velkon";

class TGpioLink final : public kit::TOutputLink {
 public:
  // initial: what the lines show from the moment they are requested, until a state is expected
  // or sent.
  TGpioLink(TGpioLines lines, const kit::TChannelState& initial);

  // The lines are requested showing the state the output is to show: never a state in no step.
  void Expect(const kit::TChannelState& state) override { shown_ = state; }
  kit::TLinkStatus Open(std::string& error) override;
  bool Send(const kit::TChannelState& state, const kit::TChannelState* previous,
            std::string& error) override;
  kit::TLinkStatus Service(kit::TClock::time_point now, std::string& error) override;
  void Drop() override { Release(); }
  void Close(kit::TClock::time_point /*deadline*/) override { Release(); }
  kit::TWatch Watch() const override { return {inputRequest_.Get(), false}; }
  const kit::TInputStates* Inputs() const override {
    return lines_.Inputs.empty() ? nullptr : &inputs_;
  }
  // The kernel refuses a second request for a line; the lock also keeps two programs of the
  // user's apart before either asks (and a stand-in chip, which is one process's only).
  kit::TIdentity Identity() const override;

 private:
  uint64_t Bits(const kit::TChannelState& state) const;
  uint64_t AllLines() const;
  std::string BusyLines(int chip, const std::vector<uint32_t>& offsets) const;
  bool RequestInputs(int chip, const std::string& chipText, std::string& error);
  void Release();

  TGpioLines lines_;
  // What the lines last showed: the value they are requested with when opened again.
  kit::TChannelState shown_;
  kit::TDeviceFd request_;
  kit::TDeviceFd inputRequest_;
  kit::TInputStates inputs_;
};

}  // namespace gpio
