#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/model/Sequence.h"
#include "core/model/Timing.h"
#include "core/settings/Options.h"
#include "support/TimingReference.h"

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
  TimingTest() : seq(DefaultStepRuleOf(options)) {}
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
  std::vector<const TStep*> Steps() const {
    std::vector<const TStep*> steps;
    for (int row = 0; row < seq.RowCount(); ++row) steps.push_back(seq.Step(row));
    return steps;
  }
  // TimesFromStart against the expected times, reporting the first row that differs.
  void ExpectTimesFromStart(const std::vector<int64_t>& expected) {
    const std::vector<int64_t> all = TimesFromStart(seq);
    ASSERT_EQ(all.size(), expected.size());
    for (size_t row = 0; row < all.size(); ++row)
      if (all[row] != expected[row]) {
        ADD_FAILURE() << "row " << row << ": " << all[row] << ", expected " << expected[row];
        return;
      }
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
  for (const int n : {4100, 200000}) {
    SCOPED_TRACE(n);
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
}

// Asked from a later row, a loop there still repeats a stretch that starts before that row, and
// that stretch may hold loops reaching further back.
TEST_F(TimingTest, LoopsReachBackBeforeTheRowAskedFrom) {
  // Row 2 repeats rows 0..1 once more: 3 + (1 + 2 + 3) = 9. Row 3 repeats row 2 once more:
  // 4 + (9 + 4) = 17.
  Load({{1}, {2}, {3, Loop, 1, 2}, {4, Loop, 3, 2}, {0}});
  EXPECT_EQ(TimeToStep(seq, 2, 3), 9);
  EXPECT_EQ(TimeToStep(seq, 3, 4), 17);
  EXPECT_EQ(TimeToStep(seq, 2, 4), 26);
  EXPECT_EQ(TimeToStep(seq, 1, 4), 28);
  EXPECT_EQ(TimeToStep(seq, 0, 4), 29);
  // The stretch before the row asked from dead-ends: so does the way from there.
  Load({{1, Stop}, {2}, {3, Loop, 1, 2}, {0}});
  EXPECT_EQ(TimeToStep(seq, 1, 2), 2);
  EXPECT_EQ(TimeToStep(seq, 2, 3), -1);
  EXPECT_EQ(TimeToStep(seq, 1, 3), -1);
}

// Shapes of the follow-on forest that make a computation walk the same rows over and over
// (each loop repeating the second half of everything before it), jump far (long chains of
// jumps, many rows jumping to the same row) or nest deep, at the sizes a file can hold. Each
// time is known in closed form.
TEST_F(TimingTest, RowsLoopingBackHalfwayAreAnsweredExactly) {
  const int n = 100000;
  struct Case {
    const char* name;
    int twoPassesEvery;  // rows whose index it divides repeat their stretch once; 0: none do
  };
  const Case cases[] = {{"one pass each", 0}, {"two passes every 1000th row", 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Row i loops back to row i / 2 (step number i / 2 + 1).
    std::vector<Row> rows;
    for (int i = 0; i < n; ++i) {
      const bool twice = c.twoPassesEvery && i > 0 && i % c.twoPassesEvery == 0;
      rows.push_back({1 + i % 50, Loop, i / 2 + 1, twice ? 2 : 1});
    }
    rows.push_back({0});
    Load(rows);
    // Every row leads to the next, so the stretch of row i takes T(i) - T(i / 2), and
    // T(i + 1) = T(i) + d + (T(i) - T(i / 2) + d) * (passes - 1), exact in 128 bits as long as
    // T stays below 2^100 (past 2^63 it only has to be known to be too large).
    using Wide = __int128;
    constexpr Wide kFar = Wide{1} << 100;
    std::vector<Wide> exact{0};
    std::vector<int64_t> expected{0};
    for (int i = 0; i < n; ++i) {
      const Wide d = rows[i].duration;
      const Wide t = exact[i];
      const Wide next = t >= kFar ? kFar : t + d + (t - exact[i / 2] + d) * (rows[i].loops - 1);
      exact.push_back(next > kFar ? kFar : next);
      expected.push_back(next >= kTimeTooLarge ? kTimeTooLarge : static_cast<int64_t>(next));
    }
    ExpectTimesFromStart(expected);
    for (int row = 0; row <= n; row += 997)
      ASSERT_EQ(TimeToStep(seq, 0, row), expected[row]) << row;
    EXPECT_EQ(TimeToStep(seq, 0, n), expected[n]);
    EXPECT_EQ(TimeFromStartText(seq, n),
              expected[n] == kTimeTooLarge ? kTimeTooLargeText : FormatTime(expected[n]));
    // From the middle: the difference of the two times while they are exact.
    for (const int from : {1, n / 3, n / 2, n - 1}) {
      const int to = from + (n - from) / 2;
      if (exact[to] >= kTimeTooLarge) continue;
      EXPECT_EQ(TimeToStep(seq, from, to), static_cast<int64_t>(exact[to] - exact[from])) << from;
    }
    if (c.twoPassesEvery) {
      // The repeated passes carry the times past 64 bits about halfway down the list, the
      // last exact ones just short of it.
      EXPECT_EQ(expected[n], kTimeTooLarge);
      int64_t largestExact = 0;
      for (const int64_t t : expected)
        if (t < kTimeTooLarge) largestExact = std::max(largestExact, t);
      EXPECT_GT(largestExact, int64_t{1} << 62);
    } else {
      EXPECT_EQ(TimeToStep(seq, n / 2, n), expected[n] - expected[n / 2]);
    }
  }
}

TEST_F(TimingTest, LongChainsOfJumpsAreFollowedToTheEnd) {
  const int n = 150000;
  // Every even row jumps two rows on (step number i + 3); the odd rows between stop.
  std::vector<Row> rows;
  std::vector<int64_t> expected;
  int64_t sum = 0;
  for (int i = 0; i < n; ++i) {
    const bool even = i % 2 == 0;
    rows.push_back(even ? Row{1 + i % 7, Goto, i + 3} : Row{5, Stop});
    expected.push_back(even ? sum : -1);
    if (even) sum += 1 + i % 7;
  }
  rows.push_back({0});  // reached from row n - 2
  expected.push_back(sum);
  Load(rows);
  ExpectTimesFromStart(expected);
  EXPECT_EQ(TimeToStep(seq, 0, n), sum);
  EXPECT_EQ(TimeToStep(seq, n / 2, n), sum - expected[n / 2]);
  EXPECT_EQ(TimeToStep(seq, 1, n), -1);      // a stop
  EXPECT_EQ(TimeToStep(seq, 0, n - 1), -1);  // jumped over

  // Every row jumps straight to the last one: the last row is one row's duration from any of
  // them, and no other row is reached from the first.
  rows.clear();
  for (int i = 0; i < n; ++i) rows.push_back({1 + i % 7, Goto, n + 1});
  rows.push_back({0});
  Load(rows);
  expected.assign(static_cast<size_t>(n) + 1, -1);
  expected[0] = 0;
  expected[n] = 1;
  ExpectTimesFromStart(expected);
  for (int from = 0; from < n; from += 1009)
    ASSERT_EQ(TimeToStep(seq, from, n), 1 + from % 7) << from;
  EXPECT_EQ(TimeToStep(seq, 1, 2), -1);
}

namespace {

// How a random sequence is made up.
enum class Mix {
  kEdges,     // values near the edges the rule cares about: negative and huge durations, targets
              // before the first row, on the row itself and past the last one, wrapping Loops
  kHuge,      // durations and Loops that carry loops within loops past 64 bits
  kLongRuns,  // long ways of short loops nested in one another, with jumps that skip a row and
              // a rare stop, so that most rows lead on and the ways run deep
};

std::vector<Row> RandomRows(std::mt19937& random, int n, Mix mix) {
  auto pick = [&](std::initializer_list<int> values) {
    return values.begin()[random() % values.size()];
  };
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  auto chance = [&](int in) { return random() % static_cast<unsigned>(in) == 0; };
  std::vector<Row> rows;
  for (int i = 0; i < n; ++i) {
    Row r{0};
    if (mix == Mix::kLongRuns) {
      r.duration = uniform(0, 100);
      // A jump right before a loop step would leave every stretch over it: none there.
      const bool afterJump = i > 0 && rows.back().kind == Goto;
      r.kind = chance(300) ? Stop
               : afterJump ? Next
                           : static_cast<TNextKind>(pick({1, 1, 1, 1, 1, 1, 3, 3, 3, 2, 4}));
      if (r.kind == Loop) {
        r.target =
            chance(20) ? pick({i + 2, n + 1, INT32_MAX}) : uniform(std::max(1, i - 3), i + 1);
        r.loops = chance(10) ? pick({0, 255}) : uniform(1, 3);
      } else if (r.kind == Goto || r.kind == IFGoto) {
        r.target = i + 3;
      }
      rows.push_back(r);
      continue;
    }
    if (mix == Mix::kHuge)
      r.duration = pick({0, 65535, 1000000, INT32_MAX});
    else
      r.duration = chance(3) ? pick({0, 1, -5, 65535, INT32_MAX, INT32_MIN}) : uniform(0, 100);
    r.kind = static_cast<TNextKind>(pick({1, 1, 3, 3, 3, 2, 2, 0, 4}));
    if (r.kind == Loop) {
      r.target = chance(4) ? pick({-1, 0, i + 2, n + 1, INT32_MIN, INT32_MAX}) : uniform(0, i + 1);
      if (mix == Mix::kHuge)
        r.loops = pick({0, -1, 2, 255, 65535, INT32_MAX});
      else
        r.loops = chance(3) ? pick({0, -1, 255, 65535, INT32_MAX, INT32_MIN}) : uniform(1, 3);
    } else if (r.kind == Goto || r.kind == IFGoto) {
      r.target = chance(4) ? pick({-1, 0, n, n + 1, INT32_MIN, INT32_MAX})
                           : uniform(0, std::min(n + 2, i + 8));
    }
    rows.push_back(r);
  }
  return rows;
}

std::string Show(const std::vector<Row>& rows) {
  std::ostringstream text;
  for (const auto& r : rows)
    text << "{" << r.duration << ", " << static_cast<int>(r.kind) << ", " << r.target << ", "
         << r.loops << "} ";
  return text.str();
}

}  // namespace

// Against the plain walk written from the rule: every question on short sequences, every row's
// time and a sample of questions on longer ones.
TEST_F(TimingTest, AgreesWithThePlainWalkOnRandomSequences) {
  std::mt19937 random(1103);
  for (int trial = 0; trial < 3000; ++trial) {
    const Mix mix = trial % 10 == 9 ? Mix::kLongRuns : trial % 10 == 8 ? Mix::kHuge : Mix::kEdges;
    const bool longRuns = mix == Mix::kLongRuns;
    const int n =
        longRuns ? 100 + static_cast<int>(random() % 200) : static_cast<int>(random() % 14);
    const std::vector<Row> rows = RandomRows(random, n, mix);
    Load(rows);
    testing_support::TimingReference reference(Steps());
    const std::vector<int64_t> all = TimesFromStart(seq);
    ASSERT_EQ(all.size(), rows.size());
    for (int row = 0; row < n; ++row)
      ASSERT_EQ(all[static_cast<size_t>(row)], reference.Time(0, row))
          << "trial " << trial << ", row " << row << ": " << Show(rows);
    auto agrees = [&](int from, int to) {
      const int64_t expected = reference.Time(from, to);
      const int64_t time = TimeToStep(seq, from, to);
      if (time == expected) return true;
      ADD_FAILURE() << "trial " << trial << ", from " << from << " to " << to << ": " << time
                    << ", expected " << expected << "; rows " << Show(rows);
      return false;
    };
    if (!longRuns) {
      for (int from = -1; from <= n + 1; ++from)
        for (int to = from - 1; to <= n + 1; ++to)
          if (!agrees(from, to)) return;
    } else {
      // Half of the questions are about rows near the one asked from.
      for (int k = 0; k < 300; ++k) {
        const int from = static_cast<int>(random() % (n + 1));
        const int to = from + static_cast<int>(random() % (k % 2 ? n + 2 - from : 30));
        if (!agrees(from, std::min(to, n + 1))) return;
      }
    }
  }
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
