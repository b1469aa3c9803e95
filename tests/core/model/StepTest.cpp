#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/progstep.h"

namespace velkon {
namespace {

TEST(StepTest, NewStepDefaults) {
  TStep s(12);
  EXPECT_EQ(s.ByteCount, 2);
  EXPECT_EQ(s.ChannelCount, 12);
  EXPECT_EQ(s.NextKind, TNextKind::nkNext);
  EXPECT_EQ(s.Loops, 1);
  EXPECT_EQ(s.LoopsLeft, 0);
  EXPECT_EQ(s.NextStep, 0);
  EXPECT_EQ(s.Duration, 0);
  for (int i = 0; i < 12; ++i) EXPECT_FALSE(s.GetChannel(i));
  EXPECT_EQ(s.Describe(), "Next");
}

struct PackingCase {
  int channels;
  int byteCount;
  int channel;
  int byte;
  uint8_t mask;
};

TEST(StepTest, ChannelPackingIsMsbFirst) {
  const PackingCase cases[] = {
      {12, 2, 0, 0, 0x80},  {12, 2, 7, 0, 0x01},  {12, 2, 8, 1, 0x80},
      {12, 2, 10, 1, 0x20}, {12, 2, 11, 1, 0x10}, {8, 1, 3, 0, 0x10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, channel " << c.channel);
    TStep s(c.channels);
    ASSERT_EQ(s.ByteCount, c.byteCount);
    s.SetChannel(c.channel, true);
    for (int b = 0; b < s.ByteCount; ++b)
      EXPECT_EQ(s.Channels[b], b == c.byte ? c.mask : 0) << "byte " << b;
    EXPECT_TRUE(s.GetChannel(c.channel));
    s.ToggleChannel(c.channel);
    EXPECT_FALSE(s.GetChannel(c.channel));
    s.ToggleChannel(c.channel);
    s.SetChannel(c.channel, false);
    for (int b = 0; b < s.ByteCount; ++b) EXPECT_EQ(s.Channels[b], 0);
  }
}

TEST(StepTest, AllTwelveOnLeavesSpareBitsClear) {
  TStep s(12);
  for (int i = 0; i < 12; ++i) s.SetChannel(i, true);
  EXPECT_EQ(s.Channels[0], 0xFF);
  EXPECT_EQ(s.Channels[1], 0xF0);
}

TEST(StepTest, ZeroChannelsStillWorks) {
  TStep s(0);
  EXPECT_EQ(s.ByteCount, 0);
  EXPECT_TRUE(s.Channels.empty());
  s.SetNextKind(TNextKind::nkGoto);
  s.NextStep = 3;
  EXPECT_EQ(s.NextIndex(), 3);
  EXPECT_EQ(s.Describe(), "Goto(3)");
}

TEST(StepTest, NextIndexByKind) {
  struct Case {
    TNextKind kind;
    int nextStep;
    int expected;
  };
  const Case cases[] = {
      {TNextKind::nkStop, 4, -1}, {TNextKind::nkNext, 4, 0},   {TNextKind::nkGoto, 4, 4},
      {TNextKind::nkGoto, 0, 0},  {TNextKind::nkGoto, -1, -1}, {TNextKind::nkIFGoto, 4, 0},
  };
  for (const auto& c : cases) {
    TStep s(8);
    s.SetNextKind(c.kind);
    s.NextStep = c.nextStep;
    EXPECT_EQ(s.NextIndex(), c.expected) << static_cast<int>(c.kind) << " -> " << c.nextStep;
  }
}

TEST(StepTest, LoopJumpsBackLoopsMinusOneTimesAndRefills) {
  TStep s(8);
  s.SetNextKind(TNextKind::nkLoop);
  s.NextStep = 2;
  s.SetLoops(3);
  s.ResetLoops();
  std::vector<int> seen;
  for (int i = 0; i < 6; ++i) seen.push_back(s.NextIndex());
  EXPECT_EQ(seen, (std::vector<int>{2, 2, 0, 2, 2, 0}));
  EXPECT_EQ(s.LoopsLeft, 3);
}

TEST(StepTest, LoopOfOneNeverJumpsAndLoopOfZeroAlwaysJumps) {
  TStep once(8);
  once.SetNextKind(TNextKind::nkLoop);
  once.NextStep = 1;
  once.ResetLoops();
  EXPECT_EQ(once.NextIndex(), 0);
  EXPECT_EQ(once.NextIndex(), 0);

  TStep forever(8);
  forever.NextKind = TNextKind::nkLoop;  // as read from a file
  forever.NextStep = 1;
  forever.Loops = 0;
  forever.ResetLoops();
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(forever.NextIndex(), 1);
}

// An outer loop over a stretch holding an inner loop: the inner loop runs its full count on
// every outer pass because its counter refills when it is left.
TEST(StepTest, NestedLoopsRunFullCountsOnEveryOuterPass) {
  TStep inner(8), outer(8);
  inner.SetNextKind(TNextKind::nkLoop);
  inner.NextStep = 1;
  inner.SetLoops(3);
  outer.SetNextKind(TNextKind::nkLoop);
  outer.NextStep = 1;
  outer.SetLoops(2);
  inner.ResetLoops();
  outer.ResetLoops();
  // Rows: 1 = inner loop (to itself), 2 = outer loop (to 1). Simulate the walk.
  int row = 0, innerArrivals = 0, outerArrivals = 0;
  TStep* rows[] = {&inner, &outer};
  for (int guard = 0; guard < 100 && row < 2; ++guard) {
    if (row == 0)
      ++innerArrivals;
    else
      ++outerArrivals;
    const int next = rows[row]->NextIndex();
    row = next >= 1 ? next - 1 : row + 1;
  }
  EXPECT_EQ(innerArrivals, 6);
  EXPECT_EQ(outerArrivals, 2);
}

TEST(StepTest, SetNextKindResetsLoopsOnlyOnChange) {
  TStep s(8);
  s.SetNextKind(TNextKind::nkLoop);
  EXPECT_EQ(s.Loops, 1);
  EXPECT_EQ(s.LoopsLeft, 1);
  s.SetLoops(5);
  s.SetNextKind(TNextKind::nkLoop);
  EXPECT_EQ(s.Loops, 5);
  s.SetNextKind(TNextKind::nkGoto);
  EXPECT_EQ(s.Loops, 1);
  EXPECT_EQ(s.LoopsLeft, 1);
  // An IFGoto step's Loops is its condition: a new one tests no input, whatever came before.
  s.SetNextKind(TNextKind::nkIFGoto);
  EXPECT_EQ(s.Loops, 0);
  EXPECT_EQ(s.LoopsLeft, 0);
  s.SetLoops(-3);
  s.SetNextKind(TNextKind::nkIFGoto);
  EXPECT_EQ(s.Loops, -3);
  s.SetNextKind(TNextKind::nkLoop);
  EXPECT_EQ(s.Loops, 1);
}

TEST(StepTest, DescribeTexts) {
  struct Case {
    TNextKind kind;
    int nextStep, loops;
    const char* text;
  };
  const Case cases[] = {
      {TNextKind::nkStop, 3, 2, "Stop"},        {TNextKind::nkNext, 3, 2, "Next"},
      {TNextKind::nkGoto, 5, 2, "Goto(5)"},     {TNextKind::nkLoop, 2, 3, "Loop(2,3)"},
      {TNextKind::nkLoop, 0, 1, "Loop(0,1)"},
      // The input only when the condition names one; "выкл" when it waits for it off.
      {TNextKind::nkIFGoto, 7, 0, "IFGoto(7)"},
      {TNextKind::nkIFGoto, 7, 2, "IFGoto(7) вх.2"},
      {TNextKind::nkIFGoto, 3, -2, "IFGoto(3) вх.2 выкл"},
      {TNextKind::nkIFGoto, 0, 2147483647, "IFGoto(0) вх.2147483647"},
      {TNextKind::nkIFGoto, 3, -2147483647 - 1, "IFGoto(3)"},  // names no input
  };
  for (const auto& c : cases) {
    TStep s(8);
    s.NextKind = c.kind;
    s.NextStep = c.nextStep;
    s.Loops = c.loops;
    EXPECT_EQ(s.Describe(), c.text) << c.loops;
  }
}

}  // namespace
}  // namespace velkon

namespace velkon {
namespace {

// Steps wider than the bytes kept inside the step put them on the heap; both kinds must pack
// and copy alike.
TEST(StepTest, WideAndNarrowStepsPackAndCopyAlike) {
  for (int channels : {12, 128, 129, 4096}) {
    SCOPED_TRACE(channels);
    TStep s(channels);
    ASSERT_EQ(static_cast<int>(s.Channels.size()), ByteCountFor(channels));
    s.SetChannel(channels - 1, true);
    TStep copy = s;
    copy.ToggleChannel(channels - 1);
    copy.SetChannel(0, true);
    EXPECT_TRUE(s.GetChannel(channels - 1));
    EXPECT_FALSE(s.GetChannel(0));
    EXPECT_FALSE(copy.GetChannel(channels - 1));
    s = copy;
    EXPECT_TRUE(s.GetChannel(0));
    EXPECT_EQ(s.Channels.ToVector(), copy.Channels.ToVector());
    EXPECT_NE(s.Data(), copy.Data());
  }
}

}  // namespace
}  // namespace velkon

namespace velkon {
namespace {

// The texts' channel states and the step read back from them agree with the step's own packing,
// across a byte boundary and for the wide steps kept on the heap.
TEST(StepTest, ChannelStatesTextGoesBothWays) {
  for (int channels : {0, 1, 12, 130}) {
    SCOPED_TRACE(channels);
    std::string states(static_cast<size_t>(channels), '0');
    for (int i = 0; i < channels; i += 3) states[static_cast<size_t>(i)] = '1';
    if (channels > 8) states[8] = '1';
    const auto step = StepFromText(channels, -5, TNextKind::nkLoop, 7, 0, states);
    EXPECT_EQ(step->ChannelCount, channels);
    EXPECT_EQ(step->Duration, -5);
    EXPECT_EQ(step->NextKind, TNextKind::nkLoop);
    EXPECT_EQ(step->NextStep, 7);
    EXPECT_EQ(step->Loops, 0);
    EXPECT_EQ(step->LoopsLeft, 0);
    for (int i = 0; i < channels; ++i) EXPECT_EQ(step->GetChannel(i), states[i] == '1') << i;
    std::string written = "x";
    AppendChannelStates(written, channels, step->Data());
    EXPECT_EQ(written, "x" + states);
  }
  // Only the channels asked for are written.
  const auto step = StepFromText(12, 0, TNextKind::nkNext, 0, 1, "110000000001");
  std::string first;
  AppendChannelStates(first, 3, step->Data());
  EXPECT_EQ(first, "110");
}

}  // namespace
}  // namespace velkon
