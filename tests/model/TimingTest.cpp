#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "model/Sequence.h"
#include "model/Timing.h"
#include "settings/Options.h"

namespace velkon {
namespace {

struct Row {
  int duration;
  TNextKind kind = TNextKind::nkNext;
  int target = 0;
  int loops = 1;
};

class TimingTest : public testing::Test {
 protected:
  TimingTest() : seq(options) {}
  void Load(const std::vector<Row>& rows) {
    std::vector<std::unique_ptr<TStep>> steps;
    for (const auto& r : rows) {
      auto s = std::make_unique<TStep>(8);
      s->Duration = r.duration;
      s->NextKind = r.kind;
      s->NextStep = r.target;
      s->Loops = r.loops;
      steps.push_back(std::move(s));
    }
    seq.Replace(std::move(steps));
  }
  TMyOption options;
  TSequence seq;
};

constexpr auto Next = TNextKind::nkNext;
constexpr auto Stop = TNextKind::nkStop;
constexpr auto Goto = TNextKind::nkGoto;
constexpr auto Loop = TNextKind::nkLoop;
constexpr auto IFGoto = TNextKind::nkIFGoto;

TEST_F(TimingTest, TimeToEachRow) {
  struct Case {
    const char* name;
    std::vector<Row> rows;
    int to;
    int64_t expected;
  };
  const Case cases[] = {
      {"first row", {{10}, {20}}, 0, 0},
      {"plain rows", {{10}, {20}, {5}}, 2, 30},
      {"stop before", {{10}, {20, Stop}, {5}}, 2, -1},
      {"stop on the row itself does not count", {{10}, {20, Stop}}, 1, 10},
      {"goto exactly to the row skips between", {{10, Goto, 4}, {20}, {30}, {5}}, 3, 10},
      {"goto forward short of the row", {{10, Goto, 3}, {20}, {30}, {5}}, 3, 40},
      {"goto back", {{10}, {20, Goto, 1}, {5}}, 2, -1},
      {"goto to itself", {{10}, {20, Goto, 2}, {5}}, 2, -1},
      {"goto past the row", {{10, Goto, 4}, {20}, {5}, {5}}, 2, -1},
      {"loop of three", {{10}, {20, Loop, 1, 3}, {5}}, 2, 90},
      {"loop of one", {{10}, {20, Loop, 1, 1}, {5}}, 2, 30},
      {"loop to itself", {{10}, {20, Loop, 2, 4}, {5}}, 2, 90},
      {"loop with target after it", {{10, Loop, 3, 3}, {20}, {5}}, 2, 50},
      {"loop target 0 is unknown", {{10}, {20, Loop, 0, 3}, {5}}, 2, -1},
      {"loop target -1 is unknown", {{10}, {20, Loop, -1, 3}, {5}}, 2, -1},
      {"loop over a stop", {{10, Stop}, {20, Loop, 1, 3}, {5}}, 2, -1},
      {"ifgoto as next", {{10, IFGoto, 3}, {20}, {5}}, 2, 30},
      {"nested loops",
       {{10}, {20, Loop, 1, 2}, {30, Loop, 1, 3}, {1}},
       3,
       // inner stretch: 10+20 twice = 60; outer pass = 60+30 = 90, three passes = 270
       270},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Load(c.rows);
    EXPECT_EQ(TimeToStep(seq, 0, c.to), c.expected);
    // The one-walk form agrees with the per-row computation on every row.
    const auto all = TimesFromStart(seq);
    ASSERT_EQ(all.size(), c.rows.size());
    for (int row = 0; row < seq.RowCount(); ++row)
      EXPECT_EQ(all[row], TimeToStep(seq, 0, row)) << "row " << row;
  }
}

TEST_F(TimingTest, FromAtOrAfterToIsZero) {
  Load({{10}, {20}});
  EXPECT_EQ(TimeToStep(seq, 1, 1), 0);
  EXPECT_EQ(TimeToStep(seq, 2, 0), 0);
}

TEST_F(TimingTest, LargeCountsDoNotOverflow) {
  // Two nested loops of 65535 passes over a 65535-tenth step: far beyond 32 bits.
  Load({{65535}, {0, Loop, 1, 65535}, {0, Loop, 1, 65535}, {0}});
  const int64_t expected = int64_t{65535} * 65535 * 65535;
  EXPECT_EQ(TimeToStep(seq, 0, 3), expected);
  EXPECT_EQ(TimeFromStartText(seq, 3).rfind(std::to_string(expected / 36000), 0), 0u);
}

// Values the editor offers: a 65535-tenth row, then loops back to it with 255 passes each.
TEST_F(TimingTest, TimesPastSixtyFourBitsAreShownAsTooLargeNeverAsAWrongNumber) {
  auto chain = [](int loops) {
    std::vector<Row> rows{{65535}};
    for (int k = 0; k < loops; ++k) rows.push_back({0, Loop, 1, 255});
    rows.push_back({0});
    return rows;
  };
  // Five loops: 65535 * 255^5 tenths, still exact.
  Load(chain(5));
  int64_t exact = 65535;
  for (int k = 0; k < 5; ++k) exact *= 255;
  EXPECT_EQ(TimeToStep(seq, 0, 6), exact);
  EXPECT_EQ(TimeFromStartText(seq, 6), FormatTime(exact));
  // Seven loops: 1.09e21 tenths, past what 64 bits hold.
  Load(chain(7));
  EXPECT_EQ(TimeToStep(seq, 0, 8), kTimeTooLarge);
  EXPECT_EQ(TimesFromStart(seq)[8], kTimeTooLarge);
  EXPECT_EQ(TimeFromStartText(seq, 8), kTimeTooLargeText);
  EXPECT_EQ(TimeToStep(seq, 0, 6), exact);  // the rows before still show their own times
}

// Right at the edge of what 64 bits hold, every row is exact up to the last tenth.
TEST_F(TimingTest, TheLargestTimesAreExactToTheTenth) {
  constexpr int kMax = INT32_MAX;
  // A loop of Loops 0 repeats until its 32-bit count wraps: 2^32 passes in all.
  Load({{kMax}, {0, Loop, 1, 0}, {kMax}, {kMax}, {1}, {0}});
  const int64_t twoTo63 = static_cast<int64_t>((uint64_t{1} << 63) - 1);  // INT64_MAX
  const std::vector<int64_t> expected = {0,
                                         kMax,
                                         twoTo63 - (int64_t{1} << 32) + 1,
                                         twoTo63 - (int64_t{1} << 32) + 1 + kMax,
                                         twoTo63 - 1,
                                         kTimeTooLarge};
  EXPECT_EQ(TimesFromStart(seq), expected);
  EXPECT_EQ(FormatTime(twoTo63 - 1), "256204778801521 час. 33 мин. 00,6 сек.");
  EXPECT_EQ(TimeFromStartText(seq, 5), kTimeTooLargeText);
}

// A file may hold what the editor never makes; the time follows what a run does with it.
TEST_F(TimingTest, ValuesOutsideTheEditorsRangesCountAsARunExecutesThem) {
  struct Case {
    const char* name;
    std::vector<Row> rows;
    int64_t expected;  // time to the last row
  };
  const Case cases[] = {
      {"negative duration waits nothing", {{10}, {-50}, {0}}, 10},
      {"loops 1 is one pass", {{10}, {5, Loop, 1, 1}, {0}}, 15},
      {"loops 0 wraps to 2^32 passes", {{1}, {0, Loop, 1, 0}, {0}}, int64_t{1} << 32},
      {"loops -1 is 2^32 - 1 passes", {{1}, {0, Loop, 1, -1}, {0}}, (int64_t{1} << 32) - 1},
      {"goto past the end", {{1, Goto, 5}, {1}, {0}}, -1},
      {"loop target far past the end", {{10, Loop, 1000, 3}, {0}}, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Load(c.rows);
    EXPECT_EQ(TimeToStep(seq, 0, seq.RowCount() - 1), c.expected);
  }
}

TEST_F(TimingTest, ChainOfLoopsBackToFirstRowIsComputedQuickly) {
  // Each loop step jumps back to step 1; a plain recursive walk revisits the stretches
  // exponentially often (2^60 walks here would never finish).
  std::vector<Row> rows{{1}};
  for (int i = 0; i < 60; ++i) rows.push_back({0, Loop, 1, 2});
  rows.push_back({0});
  Load(rows);
  // Each loop doubles the time so far: 1 * 2^60.
  EXPECT_EQ(TimeToStep(seq, 0, 61), int64_t{1} << 60);
}

TEST_F(TimingTest, LongChainsOfLoopsToTheFirstStepStayLinear) {
  // 100 000 loop steps all jumping back to step 1: every loop asks for a stretch from row 0,
  // which is walked once, not once per loop.
  std::vector<Row> rows{{3}};
  for (int i = 0; i < 100000; ++i) rows.push_back({1, Loop, 1, 1});
  Load(rows);
  EXPECT_EQ(TimeToStep(seq, 0, seq.RowCount() - 1), 3 + 99999);
}

TEST_F(TimingTest, DeeplyNestedLoopsAreAnsweredAtAnyDepth) {
  // Each loop step repeats the step just before it, so every stretch holds the previous one.
  auto nested = [](int n) {
    std::vector<Row> rows{{1}};
    for (int k = 1; k < n; ++k) rows.push_back({0, Loop, k, 2});
    rows.push_back({0});
    return rows;
  };
  Load(nested(500));
  EXPECT_EQ(TimeToStep(seq, 0, 500), 500);  // each nested pass adds the first step's tenth
  EXPECT_EQ(TimeToStep(seq, 499, 500), 1);  // the same answer reached from the innermost end
  // Walked from the top, each stretch is already known when the next loop asks for it.
  Load(nested(200000));
  EXPECT_EQ(TimeToStep(seq, 0, 200000), 200000);
  // Asked from the bottom, every stretch needs the one inside it first: 200 000 levels deep,
  // and still the small answer.
  EXPECT_EQ(TimeToStep(seq, 199999, 200000), 1);
}

// The first row jumps over a chain of loops nested one inside the next, straight to the
// outermost: its stretch needs every stretch inside it first, one level per row, when the
// step editor asks for the time of the last row.
TEST_F(TimingTest, ChainSkippedByAJumpIsAnsweredWhenTheEditorAsks) {
  const int n = 4100;
  std::vector<Row> rows{{0, Goto, n}, {1}};
  for (int k = 2; k < n; ++k) rows.push_back({0, Loop, k, 2});
  rows.push_back({0});
  Load(rows);
  // Row 0 jumps straight to the outermost loop, whose one repeated pass over its stretch takes
  // one tenth, as does every stretch inside it (down to row 1).
  EXPECT_EQ(TimeToStep(seq, 0, n), 1);
  EXPECT_EQ(TimeFromStartText(seq, n), "00 час. 00 мин. 00,1 сек.");
  const auto all = TimesFromStart(seq);
  EXPECT_EQ(all[1], -1);  // jumped over
  EXPECT_EQ(all[n - 1], 0);
}

TEST(FormatTimeTest, Texts) {
  struct Case {
    int64_t tenths;
    const char* text;
  };
  const Case cases[] = {
      {0, "00 час. 00 мин. 00,0 сек."},        {30, "00 час. 00 мин. 03,0 сек."},
      {745, "00 час. 01 мин. 14,5 сек."},      {36000, "01 час. 00 мин. 00,0 сек."},
      {3600000, "100 час. 00 мин. 00,0 сек."}, {90, "00 час. 00 мин. 09,0 сек."},
      {kTimeTooLarge, kTimeTooLargeText},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatTime(c.tenths), c.text) << c.tenths;
}

TEST(FormatDurationTest, UsesTheDecimalSeparator) {
  struct Case {
    int tenths;
    const char* separator;
    const char* text;
  };
  const Case cases[] = {
      {25, ".", "2.5с"},       {25, ",", "2,5с"},  {0, ".", "0.0с"},
      {65535, ".", "6553.5с"}, {-5, ".", "-0.5с"}, {-15, ",", "-1,5с"},
  };
  for (const auto& c : cases) {
    SetDecimalSeparatorOverride(c.separator);
    EXPECT_EQ(FormatDurationTenths(c.tenths), c.text);
  }
  SetDecimalSeparatorOverride("");
}

}  // namespace
}  // namespace velkon
