/*
 * Pins the exact bytes that the sACN and Art-Net builders produce, and the path from settings text
 * to a network target and its summary line. Expected packets are put together by hand from hex
 * text, so the builders are compared with something other than themselves. The settings tests run
 * INI text through the module's own schema, then look at the problems reported, the values kept
 * and the target worked out. The tests share helper functions but no state, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "DmxNetSettings.h"
#include "DmxPackets.h"
#include "kit/Ini.h"

namespace dmxnet {
namespace {

using Bytes = std::vector<uint8_t>;

// "00 10 a1" gives {0x00, 0x10, 0xA1}.
Bytes Hex(const std::string& text) {
  // A pair of digits moves the index by two, once in the body and once in the loop header, and a
  // space moves it by one. For "00 10", index 0 gives 0x00, index 2 is skipped and index 3 gives
  // 0x10. A lone digit at the end is dropped.
  Bytes bytes;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == ' ') continue;
    bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    ++i;
  }
  return bytes;
}

// Keeps the order of the parts, and calls can nest, as the padded source name in SacnReference
// does.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Slots count from 1 as in DMX, so {512, 7} lands at index 511. Slots not listed stay 0, and slot
// 0 must not be passed: its index would wrap round to a huge number.
TSlots SlotsWith(std::initializer_list<std::pair<int, uint8_t>> values) {
  TSlots slots{};
  for (const auto& [slot, value] : values) slots[static_cast<size_t>(slot - 1)] = value;
  return slots;
}

Bytes SlotBytes(const TSlots& slots) { return Bytes(slots.begin(), slots.end()); }

// The values match the fixed fields of SacnReference, so change both together. The universe has
// two different bytes, 0x12 and 0x34, so a swapped byte order shows up.
TSacnSource Source() {
  TSacnSource source;
  EXPECT_TRUE(ParseCid("00112233-4455-6677-8899-AABBCCDDEEFF", source.Cid));
  source.Name = "Velkon";
  source.Priority = 100;
  source.Universe = 0x1234;
  return source;
}

// The E1.31 data packet, field by field as the standard lays it out.
Bytes SacnReference(uint8_t sequence, uint8_t options, const TSlots& slots) {
  // The three layers take 38, 77 and 523 bytes, 638 in all. A length counts from its own field to
  // the end of the packet and shares its two bytes with the flags 0x7 in the top four bits: 622 is
  // 0x26e, which gives 72 6e.
  return Join({
      Hex("00 10"),                                // preamble size
      Hex("00 00"),                                // post-amble size
      Hex("41 53 43 2d 45 31 2e 31 37 00 00 00"),  // ACN packet identifier "ASC-E1.17"
      Hex("72 6e"),                                // root flags and length: 638 - 16 = 622
      Hex("00 00 00 04"),                          // VECTOR_ROOT_E131_DATA
      Hex("00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff"),  // CID
      Hex("72 58"),                                    // framing flags and length: 638 - 38 = 600
      Hex("00 00 00 02"),                              // VECTOR_E131_DATA_PACKET
      Join({Hex("56 65 6c 6b 6f 6e"), Bytes(58, 0)}),  // source name "Velkon", 64 bytes
      Hex("64"),                                       // priority 100
      Hex("00 00"),                                    // synchronisation address
      Bytes{sequence},                                 // sequence number
      Bytes{options},                                  // options
      Hex("12 34"),                                    // universe 4660
      Hex("72 0b"),                                    // DMP flags and length: 638 - 115 = 523
      Hex("02"),                                       // VECTOR_DMP_SET_PROPERTY
      Hex("a1"),                                       // address type and data type
      Hex("00 00"),                                    // first property address
      Hex("00 01"),                                    // address increment
      Hex("02 01"),                                    // property value count: 513
      Hex("00"),                                       // DMX512 start code
      SlotBytes(slots),
  });
}

TEST(SacnPacket, MatchesTheStandardLayoutByteForByte) {
  // Values at the first and last slot, with a zero between two full ones, reveal slots shifted by
  // one or a cut tail.
  const TSlots slots = SlotsWith({{1, 255}, {2, 0}, {3, 255}, {512, 7}});
  const Bytes packet = SacnDataPacket(Source(), 7, false, slots);
  // A wrong size ends the test here, before the long byte comparisons.
  ASSERT_EQ(packet.size(), kSacnPacketSize);
  EXPECT_EQ(packet, SacnReference(7, 0x00, slots));
  EXPECT_EQ(SacnDataPacket(Source(), 255, true, slots), SacnReference(255, 0x40, slots))
      << "Stream_Terminated is bit 6 of the options";
}

// The name field starts at byte 44, after the 38 bytes of the root layer, 2 of flags and length
// and 4 of vector. It is 64 bytes long, so of 70 letters 63 remain.
TEST(SacnPacket, ALongSourceNameIsCutToLeaveItsFinalZero) {
  TSacnSource source = Source();
  source.Name = std::string(70, 'x');
  const Bytes packet = SacnDataPacket(source, 0, false, TSlots{});
  EXPECT_EQ(Bytes(packet.begin() + 44, packet.begin() + 108), Join({Bytes(63, 'x'), Bytes{0}}));
}

TEST(ArtDmxPacket, MatchesTheArtNetLayoutByteForByte) {
  const TSlots slots = SlotsWith({{1, 200}, {16, 5}});
  const Bytes expected = Join({
      Hex("41 72 74 2d 4e 65 74 00"),  // "Art-Net" and a zero
      Hex("00 50"),                    // OpCode OpDmx 0x5000, low byte first
      Hex("00 0e"),                    // protocol version 14
      Hex("2a"),                       // sequence 42
      Hex("00"),                       // physical
      Hex("bc"),                       // SubUni: sub-net 11, universe 12
      Hex("0a"),                       // Net 10
      Hex("02 00"),                    // length 512, high byte first
      SlotBytes(slots),
  });
  // The port-address is 0x0ABC: its low byte 0xBC goes to SubUni and the rest, 0x0A, to Net.
  EXPECT_EQ(ArtDmxPacket((10 << 8) | (11 << 4) | 12, 42, slots), expected);
  // Byte 15 is Net. Of 0xFFFF its high byte keeps seven bits, hence 0x7F.
  EXPECT_EQ(ArtDmxPacket(0xFFFF, 1, slots)[15], 0x7F) << "the port-address has 15 bits";
}

// Channels count from 0 and slots from 1, so channel 3 with start slot 10 lands in slot 13.
// Channels that are on get 200, those that are off get 5, and slots outside the range stay 0.
TEST(Slots, ChannelsGoToConsecutiveSlotsFromTheStartSlot) {
  kit::TChannelState state(4);
  state.Set(0, true);
  state.Set(3, true);
  EXPECT_EQ(SlotsFor(state, 10, 200, 5), SlotsWith({{10, 200}, {11, 5}, {12, 5}, {13, 200}}));
  // A full universe from slot 1 must reach the last index, 511.
  kit::TChannelState full(512);
  full.Set(511, true);
  EXPECT_EQ(SlotsFor(full, 1, 255, 0)[511], 255);
}

TEST(Cid, ReadsAndWritesUuidText) {
  TCid cid;
  EXPECT_TRUE(ParseCid("00112233-4455-6677-8899-aabbccddeeff", cid));
  EXPECT_EQ(FormatCid(cid), "00112233-4455-6677-8899-aabbccddeeff");
  // The texts fail in different ways: nothing at all, no dashes, a digit that is not hex, an
  // underscore for a dash, and one digit too many.
  for (const char* bad :
       {"", "00112233445566778899aabbccddeeff", "00112233-4455-6677-8899-aabbccddeefg",
        "00112233-4455-6677-8899_aabbccddeeff", "00112233-4455-6677-8899-aabbccddeeff0"})
    EXPECT_FALSE(ParseCid(bad, cid)) << bad;
  // Bytes 6 and 8 hold the version and variant in their top bits; the other bits are expected to
  // differ from one call to the next.
  const std::string made = NewCid();
  ASSERT_TRUE(ParseCid(made, cid)) << made;
  EXPECT_EQ(cid[6] >> 4, 4) << "version 4";
  EXPECT_EQ(cid[8] >> 6, 2) << "RFC 4122 variant";
  EXPECT_NE(NewCid(), made);
}

// The last two octets are the high and low byte of the universe: 0x1234 gives 18 and 52, and
// 63999, which is 0xF9FF, gives 249 and 255.
TEST(SacnMulticast, TheGroupCarriesTheUniverse) {
  EXPECT_EQ(SacnMulticastAddress(1), "239.255.0.1");
  EXPECT_EQ(SacnMulticastAddress(0x1234), "239.255.18.52");
  EXPECT_EQ(SacnMulticastAddress(63999), "239.255.249.255");
}

// The lines are added to the same section after a fixed CID, so they must be whole key=value
// lines.
kit::TSettings Settings(const std::string& lines) {
  const kit::TModuleDefinition d = Definition();
  return kit::TSettings::FromDocument(
      d.Schema,
      kit::TIniDocument::Parse("[Settings]\nCID=00112233-4455-6677-8899-aabbccddeeff\n" + lines));
}

TEST(DmxNetSettings, TheTargetFollowsProtocolAndTargetKeys) {
  struct Case {
    std::string lines;
    std::string host;
    uint16_t port;
    std::string summary;
  };
  // Universe 300 is 256 + 44, hence the group 239.255.1.44. One channel also changes the summary's
  // wording to the singular and to a single slot.
  const Case cases[] = {
      {"", "239.255.0.1", 5568,
       "sACN (E1.31): 8 каналов, вселенная 1, слоты 1–8, multicast 239.255.0.1:5568."},
      {"Universe=300\nChannels=1\nStartSlot=512\n", "239.255.1.44", 5568,
       "sACN (E1.31): 1 канал, вселенная 300, слот 512, multicast 239.255.1.44:5568."},
      {"Target=10.0.0.7\nPort=6000\n", "10.0.0.7", 6000,
       "sACN (E1.31): 8 каналов, вселенная 1, слоты 1–8, 10.0.0.7:6000."},
      {"Target=broadcast\n", "255.255.255.255", 5568,
       "sACN (E1.31): 8 каналов, вселенная 1, слоты 1–8, broadcast 255.255.255.255:5568."},
      {"Protocol=artnet\n", "255.255.255.255", 6454,
       "Art-Net: 8 каналов, порт-адрес 1, слоты 1–8, broadcast 255.255.255.255:6454."},
      {"Protocol=artnet\nTarget=node.local\nUniverse=0\n", "node.local", 6454,
       "Art-Net: 8 каналов, порт-адрес 0, слоты 1–8, node.local:6454."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    const kit::TSettings s = Settings(c.lines);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(s.Problems().empty()) << s.Problems().front();
    const TDmxTarget target = TargetFor(s);
    EXPECT_EQ(target.Host, c.host);
    EXPECT_EQ(target.Port, c.port);
    EXPECT_EQ(Definition().Summary(s), c.summary);
  }
}

TEST(DmxNetSettings, ValuesThatDoNotFitTogetherFallBackWithAMessage) {
  struct Case {
    std::string lines;
    std::string key;
    std::string kept;
    std::string message;
  };
  // Eight channels from slot 506 would end at slot 513, one past the universe. The case with 21
  // channels also pins the Russian plural: 21 takes the singular form.
  const Case cases[] = {
      {"Protocol=artnet\nTarget=multicast\n", "Target", "",
       "«Получатель» в файле настроек: «multicast» не подходит (у Art-Net нет multicast), взято "
       "пустое значение."},
      {"Universe=0\n", "Universe", "1",
       "«Вселенная» в файле настроек: «0» не подходит (вселенные sACN — от 1 до 63999), взято "
       "«1»."},
      {"Protocol=artnet\nUniverse=40000\n", "Universe", "1",
       "«Вселенная» в файле настроек: «40000» не подходит (порт-адрес Art-Net — от 0 до 32767), "
       "взято «1»."},
      {"Channels=8\nStartSlot=506\n", "StartSlot", "1",
       "«Первый слот» в файле настроек: «506» не подходит (с этого слота не уместить 8 каналов: "
       "во вселенной DMX 512 слотов), взято «1»."},
      {"Channels=21\nStartSlot=500\n", "StartSlot", "1",
       "«Первый слот» в файле настроек: «500» не подходит (с этого слота не уместить 21 канал: "
       "во вселенной DMX 512 слотов), взято «1»."},
      {"Interface=eth0\n", "Interface", "",
       "«Адрес интерфейса» в файле настроек: «eth0» не подходит (нужен адрес IPv4 или пусто), "
       "взято пустое значение."},
      {"SourceName=" + std::string(64, 'n') + "\n", "SourceName", "Velkon",
       "«Имя источника» в файле настроек: «" + std::string(64, 'n') +
           "» не подходит (не длиннее 63 байт), взято «Velkon»."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    const kit::TSettings s = Settings(c.lines);
    EXPECT_EQ(s.Text(c.key), c.kept);
    // Comparing the whole list also fails the case when a second, unexpected problem is reported.
    EXPECT_EQ(s.Problems(), std::vector<std::string>{c.message});
  }
  // The largest fits: 505 + 8 - 1 is 512, and 512 channels fill the universe from slot 1.
  EXPECT_TRUE(Settings("Channels=8\nStartSlot=505\n").Problems().empty());
  EXPECT_TRUE(Settings("Channels=512\n").Problems().empty());
}

}  // namespace
}  // namespace dmxnet
