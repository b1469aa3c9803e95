/*
 * Pins down the text helpers at their edges: the fallback for bytes that are not UTF-8, where
 * lines break, and integer parsing that leaves the output untouched on failure.
 */
#include <gtest/gtest.h>

#include "common/Text.h"

namespace velkon {
namespace {

TEST(TextTest, DecodesUtf8AsIsAndOtherwiseWindows1251) {
  EXPECT_EQ(DecodeExternalText("Канал 1"), "Канал 1");
  // "Канал" in Windows-1251.
  EXPECT_EQ(DecodeExternalText("\xCA\xE0\xED\xE0\xEB"), "Канал");
  // Both are UTF-8 continuation bytes, which cannot start a character, so the fallback applies.
  EXPECT_EQ(DecodeExternalText("\xA8\xB8"), "Ёё");
  EXPECT_FALSE(IsValidUtf8("\xC0\x80"));  // overlong
  EXPECT_FALSE(IsValidUtf8("\xE0\xA0"));  // cut short
}

TEST(TextTest, SplitsEveryLineEnding) {
  EXPECT_EQ(SplitLines("a\r\nb\rc\nd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  // An inner blank line is kept, but the final line ending adds no empty entry.
  EXPECT_EQ(SplitLines("a\r\n\r\nb\r\n"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(SplitLines("").empty());
}

TEST(TextTest, ParsesWholeNumbersOnly) {
  int v = 7;
  EXPECT_TRUE(ParseInt32("-12", v));
  EXPECT_EQ(v, -12);
  EXPECT_TRUE(ParseInt32("+3", v));
  EXPECT_EQ(v, 3);
  for (const char* bad : {"", "1a", "a", " 1", "99999999999", "+"}) {
    // Reset for each input, so a partial write such as 1 from "1a" would show.
    v = 7;
    EXPECT_FALSE(ParseInt32(bad, v)) << bad;
    EXPECT_EQ(v, 7);
  }
}

}  // namespace
}  // namespace velkon
