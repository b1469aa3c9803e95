// The USB HID relay boards ("USBRelay1/2/4/8", 16c0:05df): the feature reports that switch their
// relays and the one that reports their serial and state. Reports are 9 bytes: the report number
// 0, then the board's 8 bytes. No I/O here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/ChannelState.h"

namespace hidrelay {

inline constexpr uint16_t kVendorId = 0x16c0;
inline constexpr uint16_t kProductId = 0x05df;
inline constexpr const char* kProductPrefix = "USBRelay";
inline constexpr int kMaxRelays = 8;
inline constexpr size_t kReportSize = 9;

using TReport = std::array<uint8_t, kReportSize>;

// The relay count a product name gives ("USBRelay4": 4); 0 when the name is not one of these
// boards' (another device behind the same shared ids).
int RelaysOfProduct(const std::string& product);

// 00 FF n switches relay n (from 1) on, 00 FD n off.
TReport SwitchReport(int relay, bool on);
// 00 FE switches every relay on, 00 FC every relay off.
TReport SwitchAllReport(bool on);

struct TBoardStatus {
  std::string Serial;  // bytes 1 to 5, up to the first NUL
  uint8_t Relays = 0;  // byte 8: bit 0 is relay 1
};
TBoardStatus ParseStatus(const TReport& report);

// The relay bits of the first channels of a state: bit 0 is channel 1.
uint8_t RelayBits(const kit::TChannelState& state);

// The reports that take a board of `relays` relays from `current` to `wanted` on its first
// `channels` relays, the others left alone: nothing when they already agree, one all-on or all-off
// report when the channels are the whole board and more than one changes that way, else one report
// per changed relay, in relay order.
std::vector<TReport> ReportsFor(uint8_t current, uint8_t wanted, int channels, int relays);

// "10" for the relays of a bit mask, relay 1 first.
std::string RelayText(uint8_t bits, int channels);

}  // namespace hidrelay
