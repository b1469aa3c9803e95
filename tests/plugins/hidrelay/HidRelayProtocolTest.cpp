// The HID relay boards' reports, byte for byte, and which reports a change of state takes.
#include <gtest/gtest.h>

#include "HidRelayProtocol.h"

namespace hidrelay {
namespace {

// Byte 0 is the report number hidapi expects ahead of the data, so the command sits at index 1 and
// the relay, counted from 1, at index 2. The all-relay commands leave the relay byte zero.
TEST(HidRelayProtocol, SwitchReportsAreTheBoardsNineBytes) {
  EXPECT_EQ(SwitchReport(1, true), (TReport{0x00, 0xFF, 0x01, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(SwitchReport(8, false), (TReport{0x00, 0xFD, 0x08, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(SwitchAllReport(true), (TReport{0x00, 0xFE, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(SwitchAllReport(false), (TReport{0x00, 0xFC, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(HidRelayProtocol, TheStatusReportGivesSerialAndRelayBits) {
  // The serial starts at index 1 and the relay bits are the last byte: 0x05 has bits 0 and 2 set,
  // relays 1 and 3.
  const TBoardStatus full = ParseStatus({0x00, 'Q', 'W', 'E', 'R', 'T', 0x00, 0x00, 0x05});
  EXPECT_EQ(full.Serial, "QWERT");
  EXPECT_EQ(full.Relays, 0x05);
  // A zero byte ends a shorter serial, so the X bytes behind it stay out.
  EXPECT_EQ(ParseStatus({0x00, 'A', 'B', 0x00, 'X', 'X', 0, 0, 0}).Serial, "AB");
}

// One digit from 1 to 8 must end the name, and case matters; any other name gives 0.
TEST(HidRelayProtocol, OnlyUSBRelayProductNamesCountRelays) {
  const std::pair<const char*, int> cases[] = {
      {"USBRelay1", 1}, {"USBRelay2", 2},  {"USBRelay8", 8}, {"USBRelay9", 0},
      {"USBRelay", 0},  {"USBRelay12", 0}, {"usbrelay2", 0}, {"HIDKeyboard", 0},
  };
  for (const auto& [name, relays] : cases) EXPECT_EQ(RelaysOfProduct(name), relays) << name;
}

// Shortens each report to command and relay, so 0xFD with 0x01 reads "FD 01"; the all-relay
// commands drop the relay byte, and snprintf ignores the spare argument.
std::vector<std::string> Names(const std::vector<TReport>& reports) {
  std::vector<std::string> names;
  for (const TReport& r : reports) {
    char text[8];
    std::snprintf(text, sizeof text, r[1] == 0xFE || r[1] == 0xFC ? "%02X" : "%02X %02X", r[1],
                  r[2]);
    names.push_back(text);
  }
  return names;
}

TEST(HidRelayProtocol, OnlyRelaysThatDifferAreSwitchedOffFirstAndAllAtOnceForTheWholeBoard) {
  struct TCase {
    // Bit 0 is relay 1; Channels is how many relays are driven, Relays how many the board has.
    uint8_t Current, Wanted;
    int Channels, Relays;
    std::vector<std::string> Reports;
  };
  const TCase cases[] = {
      {0b00, 0b00, 2, 2, {}},
      {0b00, 0b01, 2, 2, {"FF 01"}},
      {0b01, 0b10, 2, 2, {"FD 01", "FF 02"}},
      {0b00, 0b11, 2, 2, {"FE"}},
      {0b11, 0b00, 2, 2, {"FC"}},
      {0b1111, 0b0000, 4, 4, {"FC"}},
      {0b0111, 0b1111, 4, 4, {"FF 04"}},  // one change: no need for the all-on report
      // Channels fewer than relays: the others are left alone, so never all at once.
      {0b0000, 0b0011, 2, 4, {"FF 01", "FF 02"}},
      {0b1100, 0b0000, 2, 4, {}},
      {0b1111, 0b1100, 2, 4, {"FD 01", "FD 02"}},
      // Break before make: 0001 -> 1000 never passes through 1001.
      {0b1000, 0b0001, 4, 4, {"FD 04", "FF 01"}},
      {0b0110, 0b1001, 4, 8, {"FD 02", "FD 03", "FF 01", "FF 04"}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Names(ReportsFor(c.Current, c.Wanted, c.Channels, c.Relays)), c.Reports)
        << int(c.Current) << " -> " << int(c.Wanted) << " on " << c.Channels << " of " << c.Relays;
}

TEST(HidRelayProtocol, RelayBitsAreTheChannelsFromChannelOne) {
  kit::TChannelState state(4);
  // Set counts from 0, so indexes 0 and 3 become bits 0 and 3.
  state.Set(0, true);
  state.Set(3, true);
  EXPECT_EQ(RelayBits(state), 0b1001);
  EXPECT_EQ(RelayText(0b1001, 4), "1001");
}

}  // namespace
}  // namespace hidrelay
