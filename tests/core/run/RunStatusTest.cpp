// The run clock and the status texts.
#include "core/run/RunStatus.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/model/Sequence.h"
#include "core/model/progstep.h"
#include "core/run/RunClock.h"
#include "core/run/RunEngine.h"
#include "core/settings/Options.h"

namespace velkon {
namespace {

using std::chrono::milliseconds;

// The clock reads its time through a lambda returning now_, so time passes only when a test moves
// now_ and each expected value is exact.
class RunClockTest : public ::testing::Test {
 protected:
  TRunClock::Clock::time_point now_{};
  TRunClock clock_{[this] { return now_; }};
};

TEST_F(RunClockTest, CountsRunningTimeOnlyAndResetsToZero) {
  EXPECT_EQ(clock_.Tenths(), 0);
  clock_.Start();
  now_ += milliseconds(1299);
  EXPECT_EQ(clock_.Tenths(), 12) << "whole tenths only";
  clock_.Pause();
  now_ += milliseconds(50000);
  EXPECT_EQ(clock_.Tenths(), 12);
  clock_.Start();
  // The 99 ms beyond the twelfth tenth survive the pause: 1299 + 1 = 1300 ms gives 13 tenths.
  // Rounding at the pause would lose them and still give 12.
  now_ += milliseconds(1);
  EXPECT_EQ(clock_.Tenths(), 13);
  clock_.Start();  // already counting: must not restart the span
  now_ += milliseconds(700);
  // 1299 + 1 + 700 ms. The 50 s spent paused are not in the sum.
  EXPECT_EQ(clock_.Elapsed(), milliseconds(2000));
  clock_.Reset();
  EXPECT_FALSE(clock_.Counting());
  now_ += milliseconds(5000);
  EXPECT_EQ(clock_.Tenths(), 0);
}

TEST_F(RunClockTest, TimeSourceSteppingBackDoesNotRunTheClockBackwards) {
  now_ += milliseconds(10000);
  clock_.Start();
  // The span is now 3 s negative. It has to read as zero while counting, and Pause must not bank
  // the negative amount either.
  now_ -= milliseconds(3000);
  EXPECT_EQ(clock_.Tenths(), 0);
  clock_.Pause();
  EXPECT_EQ(clock_.Tenths(), 0);
}

TEST(RunStatusTest, ClockText) {
  const struct {
    // Hours are neither padded nor capped, while minutes and seconds take two digits. 37234 tenths
    // are 3723.4 s, that is 1 h, 2 min, 3 s and 4 tenths. The last case needs 64 bits all the way
    // through.
    int64_t tenths;
    const char* text;
  } cases[] = {{0, "0:00.00'0"},         {9, "0:00.00'9"},
               {600, "0:01.00'0"},       {36000, "1:00.00'0"},
               {37234, "1:02.03'4"},     {35999, "0:59.59'9"},
               {3600000, "100:00.00'0"}, {int64_t{1} << 40, "30541989:39.37'6"}};
  for (const auto& c : cases) EXPECT_EQ(ClockText(c.tenths), c.text) << c.tenths;
}

TEST(RunStatusTest, PanelTexts) {
  // The second argument is a zero-based row shown one-based, so 2 becomes 3 and -1, no selection,
  // becomes 0.
  EXPECT_EQ(RowsPanelText(12, 2), "12/3");
  EXPECT_EQ(RowsPanelText(0, -1), "0/0");
  EXPECT_EQ(RowsPanelText(5, -1), "5/0");

  const struct {
    bool running, paused;
    const char* state;
    const char* clock;
  } cases[] = {{false, false, "Остановлено", ""},
               {true, false, "Выполнение", "0:01.00'0"},
               {true, true, "Пауза", ""}};
  for (const auto& c : cases) {
    // All three cases pass 600 tenths, so an empty clock text comes from the state and not from a
    // zero time.
    const auto texts = ComposeStatus(12, 2, c.running, c.paused, 600);
    EXPECT_EQ(texts.State, c.state);
    EXPECT_EQ(texts.Clock, c.clock);
    EXPECT_EQ(texts.TrayHint, std::string("Velkon:\r\n") + c.state);
    EXPECT_EQ(texts.Rows, "12/3");
  }
}

TEST(RunStatusTest, LongHintIsTheTextAfterTheFirstBar) {
  const struct {
    const char* hint;
    const char* text;
  } cases[] = {{"Старт|Начать выполнение", "Начать выполнение"},
               {"a|b|c", "b|c"},
               {"без черты", "без черты"},
               {"|x", "x"},
               {"x|", ""},
               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(LongHint(c.hint), c.text) << c.hint;
}

TEST(RunStatusTest, NothingChangesWhileHidden) {
  TStatusDisplay display;
  const auto running = ComposeStatus(3, 0, true, false, 15);
  const auto stopped = ComposeStatus(3, 0, false, false, 0);
  EXPECT_TRUE(display.Refresh(true, running));
  EXPECT_EQ(display.Shown().TrayHint, "Velkon:\r\nВыполнение");
  // A refresh while hidden must leave the stored texts alone. Had it stored the stopped texts, the
  // next visible refresh with the running ones would report a change.
  EXPECT_FALSE(display.Refresh(false, stopped));
  EXPECT_EQ(display.Shown(), running);
  EXPECT_FALSE(display.Refresh(true, running)) << "same texts: nothing to repaint";
  EXPECT_TRUE(display.Refresh(true, stopped));
  EXPECT_EQ(display.Shown().Clock, "");
}

// The texts a window shows follow the engine and the sequence.
TEST(RunStatusTest, ComposedFromEngineAndSequence) {
  // This timer never ticks, so the run stays on its first row and only now moves the clock.
  struct TNullTimer final : TStepTimerControl {
    void SetInterval(int64_t) override {}
    void SetEnabled(bool) override {}
  } timer;
  TSilentRunView view;
  TMyOption options;
  TSequence sequence(DefaultStepRuleOf(options));
  TStep off(8);
  TRunEngine engine(sequence, SwitchOffRuleOf(options), timer, view, nullptr, off);
  TRunClock::Clock::time_point now{};
  engine.Clock().SetTimeSource([&now] { return now; });

  EXPECT_EQ(ComposeStatus(sequence, engine), ComposeStatus(0, -1, false, false, 0));
  EXPECT_EQ(ComposeStatus(sequence, engine).Rows, "0/0");
  for (int i = 0; i < 3; ++i) sequence.Append(std::make_unique<TStep>(8));
  engine.Start();
  now += std::chrono::seconds(60);
  const auto texts = ComposeStatus(sequence, engine);
  EXPECT_EQ(texts.Rows, "3/1");
  EXPECT_EQ(texts.State, "Выполнение");
  EXPECT_EQ(texts.Clock, "0:01.00'0");
  engine.Pause();
  EXPECT_EQ(ComposeStatus(sequence, engine).Clock, "");
  engine.Start();
  // The pause blanked the text but kept the 600 tenths, so 100 ms more make 601.
  now += std::chrono::milliseconds(100);
  EXPECT_EQ(ComposeStatus(sequence, engine).Clock, "0:01.00'1") << "continues after a pause";
  engine.Stop();
  engine.Start();
  EXPECT_EQ(ComposeStatus(sequence, engine).Clock, "0:00.00'0");
}

}  // namespace
}  // namespace velkon
