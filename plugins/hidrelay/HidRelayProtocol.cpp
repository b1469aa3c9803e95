/*
 * Translates between channel states and the boards' reports, as pure functions without shared
 * state. THidRelayLink::Send turns the wanted state into bits with RelayBits, and ReportsFor
 * compares them with the bits ParseStatus read. Send calls ReportsFor again after switching, where
 * an empty result means the board obeyed.
 */
#include "HidRelayProtocol.h"

#include <bit>

namespace hidrelay {

namespace {

constexpr uint8_t kOn = 0xFF, kOff = 0xFD, kAllOn = 0xFE, kAllOff = 0xFC;

uint8_t ChannelMask(int channels) {
  // Four channels give 0x0F; eight or more give all bits of the byte.
  return channels >= 8 ? 0xFF : static_cast<uint8_t>((1u << channels) - 1);
}

}  // namespace

int RelaysOfProduct(const std::string& product) {
  const std::string prefix = kProductPrefix;
  if (product.rfind(prefix, 0) != 0) return 0;
  const std::string digits = product.substr(prefix.size());
  // Exactly one digit may follow the prefix, so "USBRelay4" gives 4 and "USBRelay16" gives 0.
  if (digits.size() != 1 || digits[0] < '1' || digits[0] > '0' + kMaxRelays) return 0;
  return digits[0] - '0';
}

TReport SwitchReport(int relay, bool on) {
  return {0, on ? kOn : kOff, static_cast<uint8_t>(relay), 0, 0, 0, 0, 0, 0};
}

TReport SwitchAllReport(bool on) { return {0, on ? kAllOn : kAllOff, 0, 0, 0, 0, 0, 0, 0}; }

TBoardStatus ParseStatus(const TReport& report) {
  TBoardStatus status;
  for (size_t i = 1; i <= 5 && report[i] != 0; ++i) status.Serial += static_cast<char>(report[i]);
  status.Relays = report[8];
  return status;
}

uint8_t RelayBits(const kit::TChannelState& state) {
  uint8_t bits = 0;
  // TChannelState puts channel 1 in the top bit of its byte, the board in the lowest, so the bits
  // are moved one by one.
  for (int c = 0; c < state.Count() && c < kMaxRelays; ++c)
    if (state.Get(c)) bits = static_cast<uint8_t>(bits | (1u << c));
  return bits;
}

std::vector<TReport> ReportsFor(uint8_t current, uint8_t wanted, int channels, int relays) {
  const uint8_t mask = ChannelMask(channels);
  const uint8_t changed = static_cast<uint8_t>((current ^ wanted) & mask);
  if (changed == 0) return {};
  // An all-relays report would also switch relays beyond the channels, so it needs channels to
  // equal relays.
  if (channels == relays && std::popcount(changed) > 1) {
    if ((wanted & mask) == mask) return {SwitchAllReport(true)};
    if ((wanted & mask) == 0) return {SwitchAllReport(false)};
  }
  // Break before make: the relays that go off first.
  std::vector<TReport> reports;
  // Going from 01 to 10 in binary on two relays sends relay 1 off, then relay 2 on, so the two are
  // not on together.
  for (const bool on : {false, true}) {
    for (int relay = 1; relay <= channels; ++relay) {
      const auto bit = static_cast<uint8_t>(1u << (relay - 1));
      if ((changed & bit) != 0 && ((wanted & bit) != 0) == on)
        reports.push_back(SwitchReport(relay, on));
    }
  }
  return reports;
}

std::string RelayText(uint8_t bits, int channels) {
  std::string text;
  for (int c = 0; c < channels; ++c) text += (bits >> c) & 1 ? '1' : '0';
  return text;
}

}  // namespace hidrelay
