/*
 * Checks text conversion between UTF-8 and Windows-1251, line splitting and whole-number parsing.
 * Input that is valid UTF-8 must pass through unchanged, and other input is read as Windows-1251.
 * One reference table drives both directions, so decoding and encoding are held to the same
 * mapping. A failed conversion or parse must leave the caller's output as it was.
 */
#include <gtest/gtest.h>

#include "core/common/Text.h"
#include "support/Cp1251Reference.h"

namespace velkon {
namespace {

TEST(TextTest, DecodesUtf8AsIsAndOtherwiseWindows1251) {
  EXPECT_EQ(DecodeExternalText("Канал 1"), "Канал 1");
  // "Канал" in Windows-1251.
  EXPECT_EQ(DecodeExternalText("\xCA\xE0\xED\xE0\xEB"), "Канал");
  EXPECT_EQ(DecodeExternalText("\xA8\xB8"), "Ёё");
  EXPECT_FALSE(IsValidUtf8("\xC0\x80"));  // overlong
  EXPECT_FALSE(IsValidUtf8("\xE0\xA0"));  // cut short
}

TEST(TextTest, EveryByteOfTheUpperHalfOfWindows1251ReadsAsTheCodePageMapsIt) {
  using namespace testing_support;
  for (int b = 0x80; b <= 0xFF; ++b) {
    const std::string byte(1, static_cast<char>(b));
    // The table starts at 0x80, so byte 0xA8 is looked up at index 0x28.
    const std::string expected = Utf8Of(kCp1251UpperHalf[b - 0x80]);
    EXPECT_EQ(Cp1251ToUtf8(byte), expected) << std::hex << b;
    // Between letters, as in a real name, and through the program's entry point.
    EXPECT_EQ(DecodeExternalText("\xC0" + byte + "1"), "А" + expected + "1") << std::hex << b;
  }
  EXPECT_EQ(Cp1251ToUtf8(UpperHalfBytes()), UpperHalfAsUtf8());
  // The literal is split because a hex escape takes in every hex digit after it, so the 3 would
  // join \xB9.
  EXPECT_EQ(DecodeExternalText("\xCD\xE0\xF1\xEE\xF1 \xB9"
                               "3"),
            "Насос №3");
  EXPECT_EQ(Cp1251ToUtf8("plain ASCII\r\n"), "plain ASCII\r\n");
}

TEST(TextTest, Utf8GoesBackToWindows1251OnlyWhenEveryCharacterHasAPlace) {
  using namespace testing_support;
  for (int b = 0x80; b <= 0xFF; ++b) {
    if (kCp1251UpperHalf[b - 0x80] == kUndefined) continue;
    std::string out = "untouched";
    EXPECT_TRUE(Utf8ToCp1251(Utf8Of(kCp1251UpperHalf[b - 0x80]), out)) << std::hex << b;
    EXPECT_EQ(out, std::string(1, static_cast<char>(b))) << std::hex << b;
  }
  for (const char* foreign : {"中", "ä", "\xEF\xBF\xBD", "\xFF"}) {
    std::string out = "untouched";
    // The convertible prefix proves that nothing is written even when only the last character
    // fails.
    EXPECT_FALSE(Utf8ToCp1251(std::string("Насос ") + foreign, out)) << foreign;
    EXPECT_EQ(out, "untouched");
  }
  std::string out;
  EXPECT_TRUE(Utf8ToCp1251("", out));
  EXPECT_EQ(out, "");
}

TEST(TextTest, SplitsEveryLineEnding) {
  EXPECT_EQ(SplitLines("a\r\nb\rc\nd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  // A blank line is kept, but the final line ending adds no empty entry.
  EXPECT_EQ(SplitLines("a\r\n\r\nb\r\n"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(SplitLines("").empty());
}

TEST(TextTest, ParsesWholeNumbersOnly) {
  int v = 7;
  EXPECT_TRUE(ParseInt32("-12", v));
  EXPECT_EQ(v, -12);
  EXPECT_TRUE(ParseInt32("+3", v));
  EXPECT_EQ(v, 3);
  // One optional sign: "+-5" is no number, nor "--5" or "-+5".
  for (const char* bad : {"", "1a", "a", " 1", "99999999999", "+", "+-5", "--5", "-+5", "++5"}) {
    // Set again each round so that a failed parse writing to it would show.
    v = 7;
    EXPECT_FALSE(ParseInt32(bad, v)) << bad;
    EXPECT_EQ(v, 7);
  }
}

}  // namespace
}  // namespace velkon
