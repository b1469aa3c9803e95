// The text layout: what it looks like, that a sequence goes through it without losing a bit of
// what the binary layout holds, that a wrong line is reported by its number with nothing
// changed, and which layout a file is read in.
#include "core/files/SequenceText.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/common/AtomicFile.h"
#include "core/common/Error.h"
#include "core/files/SequenceFile.h"
#include "core/model/Sequence.h"
#include "core/settings/Options.h"
#include "support/StepRows.h"
#include "support/TempDir.h"

namespace velkon {
namespace {

namespace fs = std::filesystem;
using testing_support::Steps;
using testing_support::TempDir;
using testing_support::TStepRow;
using K = TNextKind;

// The example of the binary layout's description, as text.
TEST(SequenceTextTest, LayoutOfTheExample) {
  // A channel string may be shorter than the channel count, and the channels it does not name are
  // off: "101" comes out as 101000000000 and "" as twelve zeros.
  const auto steps = Steps(12, {{15, K::nkNext, 0, 1, "101"}, {-20, K::nkLoop, 1, 3, ""}});
  // The whole text is compared, so the comment lines and the column widths count as part of the
  // layout. The duration is right-aligned in eight characters: six spaces stand before 15 and five
  // before -20.
  EXPECT_EQ(EncodeSequenceText(steps, 12),
            "velkon-sequence-text 1\n"
            "# Последовательность Velkon. Каждая строка после «channels» — шаг: длительность\n"
            "# в десятых долях секунды, действие (Stop, Next, Goto, Loop, IFGoto), номер шага\n"
            "# перехода, число повторов цикла и состояния каналов с первого (1 вкл., 0 выкл.).\n"
            "channels 12\n"
            "# tenths action target passes channels\n"
            "      15 Next        0      1 101000000000\n"
            "     -20 Loop        1      3 000000000000\n");
  // An empty sequence: the head only, with the program's channel count.
  EXPECT_TRUE(EncodeSequenceText({}, 4).ends_with(
      "\nchannels 4\n# tenths action target passes channels\n"));
  // No channels: a dash keeps the field.
  EXPECT_NE(
      EncodeSequenceText(Steps(0, {{1, K::nkStop, 0, 1, ""}}), 0).find(" Stop        0      1 -\n"),
      std::string::npos);
}

// Read the binary layout, save as text, read that back, save as binary: the very bytes of the
// binary save of the original, for every kind of value a binary file can hold.
TEST(SequenceTextTest, BinaryToTextToBinaryKeepsEveryByte) {
  // Channels at multiples of three are on, which ends at 126, and the last one, 127, is switched
  // on separately. A reader or writer that drops the final channel therefore gives different
  // bytes.
  const std::string pattern128 = [] {
    std::string s;
    for (int i = 0; i < 128; ++i) s += (i % 3 == 0 || i == 127) ? '1' : '0';
    return s;
  }();
  // Each row lists duration, action, target, passes and channels, the order of the columns in a
  // text line. INT_MIN and INT_MAX stand for the ends of the range that a number field accepts.
  const struct {
    const char* what;
    int32_t channels;
    std::vector<TStepRow> steps;
  } cases[] = {
      {"every action kind",
       12,
       {{10, K::nkStop, 0, 1, "1"},
        {20, K::nkNext, 0, 1, "01"},
        {30, K::nkGoto, 4, 1, "001"},
        {40, K::nkLoop, 2, 3, "0001"},
        {50, K::nkIFGoto, 1, 1, "111111111111"}}},
      {"loops of every sign and size",
       12,
       {{1, K::nkLoop, 1, 0, ""},
        {1, K::nkLoop, 1, -1, ""},
        {1, K::nkLoop, 2, 255, ""},
        {1, K::nkLoop, 1, INT_MAX, ""},
        {1, K::nkLoop, 1, INT_MIN, ""}}},
      {"targets out of range and targets kept by kinds that do not jump",
       12,
       {{5, K::nkGoto, 0, 1, ""},
        {5, K::nkGoto, -1, 1, ""},
        {5, K::nkGoto, -7, 1, ""},
        {5, K::nkLoop, 99, 2, ""},
        {5, K::nkGoto, INT_MAX, 1, ""},
        {5, K::nkIFGoto, INT_MIN, 1, ""},
        {5, K::nkStop, 3, 7, ""},
        {5, K::nkNext, 42, 1, ""}}},
      {"conditions of IFGoto steps: inputs on and off, none",
       12,
       {{5, K::nkIFGoto, 1, 1, "1"},
        {5, K::nkIFGoto, 1, -1, "01"},
        {5, K::nkIFGoto, 3, -12, ""},
        {5, K::nkIFGoto, 2, 0, ""},
        {5, K::nkIFGoto, 2, INT_MAX, ""}}},
      {"durations beyond the editor's range",
       12,
       {{0, K::nkNext, 0, 1, ""},
        {65536, K::nkNext, 0, 1, ""},
        {-1, K::nkNext, 0, 1, ""},
        {INT_MAX, K::nkNext, 0, 1, ""},
        {INT_MIN, K::nkNext, 0, 1, ""}}},
      {"1 channel", 1, {{3, K::nkNext, 0, 1, "1"}, {4, K::nkStop, 0, 1, "0"}}},
      {"128 channels",
       128,
       {{3, K::nkNext, 0, 1, pattern128}, {4, K::nkGoto, 1, 1, std::string(128, '1')}}},
      {"no channels", 0, {{3, K::nkNext, 0, 1, ""}, {4, K::nkLoop, 1, 2, ""}}},
      {"no steps", 12, {}},
  };
  // One folder serves all the cases. Each round writes its three files again before reading them,
  // so nothing from the case before is compared.
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // These bytes are made from the steps in memory, before any file is involved, and are what the
    // last file of the round must equal.
    const std::string original = EncodeSequence(Steps(c.channels, c.steps), c.channels);
    dir.Write("original.sqb", original);

    // The rule built from the options reads them again whenever a step is made, as SequenceTest
    // shows by changing them after construction. They must therefore be declared before both
    // sequences and outlive them.
    TMyOption options;
    options.ChanelsCount = c.channels;
    TSequence read(DefaultStepRuleOf(options));
    LoadSequenceFile(dir.File("original.sqb"), read, c.channels);
    SaveText(dir.File("plan.sqt"), read, c.channels);
    // This ties the file to the encoder: saving may add nothing around the encoded text and change
    // nothing in it, line breaks included.
    EXPECT_EQ(dir.Read("plan.sqt"), EncodeSequenceText(read.Rows(), c.channels));

    TSequence back(DefaultStepRuleOf(options));
    // A new sequence starts with Modified false, so without setting it here the check after the
    // load would pass even if loading never cleared the flag.
    back.Modified = true;
    LoadSequenceFile(dir.File("plan.sqt"), back, c.channels);
    EXPECT_FALSE(back.Modified);
    // LoopsLeft has no column in the text, so loading has to set it from Loops. That holds for
    // zero, negative and extreme counts too; with no steps the loop checks nothing.
    for (const auto& step : back.Rows()) EXPECT_EQ(step->LoopsLeft, step->Loops);
    SaveBinary(dir.File("back.sqb"), back, c.channels);
    EXPECT_EQ(dir.Read("back.sqb"), original);
  }
}

// What people and scripts write: comments, blank lines, tabs, CR LF, a byte order mark, any
// letter case and the kinds' numbers.
TEST(SequenceTextTest, ReadsWhatAPersonOrAScriptWrites) {
  // A hex escape takes in every hex digit that follows it. The byte order mark can stand directly
  // before the "v" because that is not one; a digit or a letter from a to f there would become
  // part of the last escape.
  const std::string text =
      "\xEF\xBB\xBFvelkon-sequence-text 1   # written by hand\r\n"
      "\r\n"
      "# four channels\r\n"
      "CHANNELS\t4\r\n"
      "  10 next 0 1 1000   # first\r\n"
      "\r\n"
      "\t20\tLOOP\t1\t3\t0100\r\n"
      "30 3 1 +2 0010\r\n"
      "-5 ifgoto 9 1 0001\r\n"
      "40 Stop 0 1 1111";  // no line break at the end
  // An expected count of -1 accepts whatever the channel line says, here 4. The last argument is
  // the file name used in error messages.
  const TDecodedSequence d = DecodeSequenceText(text, -1, "x");
  EXPECT_EQ(d.ChannelCount, 4);
  // The line "30 3 1 +2 0010" shows two rules at once: action number 3 means Loop, and a plus sign
  // is allowed, giving 2 passes. Target 9 is kept although there are just five steps.
  const std::string expected = EncodeSequence(Steps(4, {{10, K::nkNext, 0, 1, "1000"},
                                                        {20, K::nkLoop, 1, 3, "0100"},
                                                        {30, K::nkLoop, 1, 2, "0010"},
                                                        {-5, K::nkIFGoto, 9, 1, "0001"},
                                                        {40, K::nkStop, 0, 1, "1111"}}),
                                              4);
  EXPECT_EQ(EncodeSequence(d.Steps, 4), expected);
}

// The first wrong line is named by its number; nothing is returned.
TEST(SequenceTextTest, WrongLinesAreReportedByNumber) {
  const std::string head = "velkon-sequence-text 1\nchannels 4\n";
  const struct {
    const char* what;
    // A std::string can hold a zero byte, but building one from a plain literal stops there. The
    // NUL case therefore gives its length, 18 bytes with the line break.
    std::string text;
    size_t line;
    std::string reason;
  } cases[] = {
      {"another version", "velkon-sequence-text 2\nchannels 4\n", 1,
       "версия 2 текстового формата не поддерживается (эта программа читает версию 1)"},
      {"no version", "velkon-sequence-text\nchannels 4\n", 1,
       "первой должна быть строка «velkon-sequence-text 1»"},
      {"more on the first line", "velkon-sequence-text 1 2\n", 1,
       "первой должна быть строка «velkon-sequence-text 1»"},
      {"no channel line", "velkon-sequence-text 1\n# only a comment\n\n", 4,
       "ожидалась строка «channels N» с числом каналов N от 0"},
      {"a step before the channel line", "velkon-sequence-text 1\n10 Next 0 1 1000\n", 2,
       "ожидалась строка «channels N» с числом каналов N от 0"},
      {"negative channel count", "velkon-sequence-text 1\n\nchannels -4\n", 3,
       "ожидалась строка «channels N» с числом каналов N от 0"},
      {"four fields", head + "10 Next 0 1\n", 3,
       "в строке шага должно быть 5 полей: длительность, действие, номер шага перехода, "
       "число повторов и состояния каналов"},
      {"six fields", head + "10 Next 0 1 1000\n\n10 Next 0 1 10 00\n", 5,
       "в строке шага должно быть 5 полей: длительность, действие, номер шага перехода, "
       "число повторов и состояния каналов"},
      {"two signs", head + "+-5 Next 0 1 1000\n", 3,
       "длительность «+-5» — не целое число от -2147483648 до 2147483647"},
      {"a NUL byte in a field, shown, not ending the message",
       head + std::string("10 Ju\0mp 0 1 1000\n", 18), 3,
       "неизвестное действие «Ju␀mp»: допустимы Stop, Next, Goto, Loop, IFGoto"},
      {"other control characters shown as well", head + "10 A\x01\x7F 0 1 1000\n", 3,
       "неизвестное действие «A␁␡»: допустимы Stop, Next, Goto, Loop, IFGoto"},
      {"fractional duration", head + "1.5 Next 0 1 1000\n", 3,
       "длительность «1.5» — не целое число от -2147483648 до 2147483647"},
      {"duration past 32 bits", head + "2147483648 Next 0 1 1000\n", 3,
       "длительность «2147483648» — не целое число от -2147483648 до 2147483647"},
      {"unknown action", head + "10 Jump 0 1 1000\n", 3,
       "неизвестное действие «Jump»: допустимы Stop, Next, Goto, Loop, IFGoto"},
      {"kind number 5", head + "10 5 0 1 1000\n", 3,
       "неизвестное действие «5»: допустимы Stop, Next, Goto, Loop, IFGoto"},
      {"target not a number", head + "10 Goto x 1 1000\n", 3,
       "номер шага перехода «x» — не целое число от -2147483648 до 2147483647"},
      {"loops not a number", head + "10 Loop 1 1e3 1000\n", 3,
       "число повторов «1e3» — не целое число от -2147483648 до 2147483647"},
      {"a channel short", head + "10 Next 0 1 1000\n10 Next 0 1 100\n", 4,
       "состояний каналов 3, а должно быть 4"},
      {"a channel too many", head + "10 Next 0 1 10000\n", 3,
       "состояний каналов 5, а должно быть 4"},
      {"a channel that is not 0 or 1", head + "10 Next 0 1 10x0\n", 3,
       "состояния каналов записываются цифрами 0 и 1: «10x0»"},
      {"a dash with channels", head + "10 Next 0 1 -\n", 3,
       "состояния каналов записываются цифрами 0 и 1: «-»"},
      {"no dash without channels", "velkon-sequence-text 1\nchannels 0\n10 Next 0 1 0\n", 3,
       "в последовательности без каналов на месте состояний каналов пишется «-»"},
      {"a long field is shortened in the message",
       head + "10 " + std::string(60, 'z') + " 0 1 1000\n", 3,
       "неизвестное действие «" + std::string(40, 'z') +
           "…»: допустимы Stop, Next, Goto, "
           "Loop, IFGoto"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      DecodeSequenceText(c.text, -1, "plan.sqt");
      // This records a failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      // The right side is a std::string, so the messages are compared by content. The whole
      // message is checked, with its CR LF breaks, not just the reason.
      EXPECT_EQ(e.what(), "В файле \"plan.sqt\"\r\nстрока " + std::to_string(c.line) + ": " +
                              c.reason + "\r\nЗагрузка невозможна.");
    }
  }
}

// A file for another channel count gets the binary reader's message, before any step line is
// looked at.
TEST(SequenceTextTest, AnotherChannelCountIsRefusedFirst) {
  const std::string text = "velkon-sequence-text 1\nchannels 8\nnot a step at all\n";
  try {
    DecodeSequenceText(text, 12, "plan.sqt");
    ADD_FAILURE() << "accepted";
  } catch (const Error& e) {
    EXPECT_EQ(e.what(), ChannelCountMessage("plan.sqt"));
  }
  // The same head is accepted when the counts agree, and a text with no step lines is valid.
  EXPECT_EQ(DecodeSequenceText("velkon-sequence-text 1\nchannels 8\n", 8, "x").ChannelCount, 8);
}

TEST(SequenceTextTest, WhichBytesAreTheTextLayout) {
  const struct {
    std::string bytes;
    bool text;
  } cases[] = {
      {"velkon-sequence-text 1\n", true},
      {"velkon-sequence-text", true},
      {"velkon-sequence-text\t1", true},
      {"velkon-sequence-text\r\n", true},
      {"\xEF\xBB\xBFvelkon-sequence-text 1", true},
      {"velkon-sequence-text# comment", true},
      {"velkon-sequence-textile 1", false},
      {" velkon-sequence-text 1", false},
      {"Velkon-sequence-text 1", false},
      {std::string("\x0c\0\0\0\x01\0\0\0", 8), false},
      {"", false},
  };
  // The bytes are printed on failure because these cases have no name to trace.
  for (const auto& c : cases) EXPECT_EQ(IsSequenceText(c.bytes), c.text) << c.bytes;
}

// Open reads a file in the layout it holds, whatever its name: a ".sqt" saved by an earlier
// version is binary and still opens.
TEST(SequenceTextTest, EachFileIsReadInTheLayoutItHolds) {
  TempDir dir;
  const auto steps = Steps(12, {{15, K::nkNext, 0, 1, "101"}, {7, K::nkStop, 0, 1, "1"}});
  // All three files hold the same steps, so this one encoding is the expected result for each of
  // them.
  const std::string binary = EncodeSequence(steps, 12);
  dir.Write("old.sqt", binary);
  dir.Write("text.sqb", EncodeSequenceText(steps, 12));
  dir.Write("noext", EncodeSequenceText(steps, 12));
  TMyOption options;
  options.ChanelsCount = 12;
  for (const char* name : {"old.sqt", "text.sqb", "noext"}) {
    SCOPED_TRACE(name);
    // A new sequence for each file keeps the rows of the file before from satisfying the
    // comparison.
    TSequence seq(DefaultStepRuleOf(options));
    LoadSequenceFile(dir.File(name), seq, 12);
    EXPECT_EQ(EncodeSequence(seq.Rows(), 12), binary);
    // Reading without a sequence takes no channel count, yet it must recognise the layout in the
    // same way as loading does.
    EXPECT_EQ(EncodeSequence(ReadSequenceFile(dir.File(name)).Steps, 12), binary);
  }
}

// A refused or wrong text file leaves the sequence, its selection and Modified as they were;
// a failed text save leaves Modified set.
TEST(SequenceTextTest, FailuresChangeNothing) {
  TempDir dir;
  TMyOption options;
  options.ChanelsCount = 12;
  TSequence seq(DefaultStepRuleOf(options));
  seq.AddStep();
  seq.AddStep();
  // Adding leaves the last row selected and sets Modified. Selecting row 0 gives a selection that
  // differs from the one adding makes, and Modified stays true for the checks below.
  seq.SelectStep(0);
  const std::string before = EncodeSequence(seq.Rows(), 12);
  // The address is kept as well as the encoded rows, so that replacing the steps with equal copies
  // would be noticed.
  const TStep* current = seq.CurrentStep();
  // The first text fails late, at a step with 3 channel states instead of 12, after a valid head.
  // The second is well formed but meant for 8 channels. Both ways of failing must come before the
  // sequence is touched.
  for (const std::string& text :
       {std::string("velkon-sequence-text 1\nchannels 12\n10 Next 0 1 101\n"),
        std::string("velkon-sequence-text 1\nchannels 8\n")}) {
    dir.Write("bad.sqt", text);
    EXPECT_THROW(LoadSequenceFile(dir.File("bad.sqt"), seq, 12), Error);
    EXPECT_EQ(EncodeSequence(seq.Rows(), 12), before);
    EXPECT_EQ(seq.Selected(), 0);
    EXPECT_EQ(seq.CurrentStep(), current);
    EXPECT_TRUE(seq.Modified);
  }

  fs::create_directory(dir / "folder.sqt");  // a name that cannot take a file
  EXPECT_THROW(SaveText(dir.File("folder.sqt"), seq, 12), Error);
  EXPECT_TRUE(seq.Modified);
  // A save that removed the folder to make room and then failed would pass the two checks above,
  // but not this one.
  EXPECT_TRUE(fs::is_directory(dir / "folder.sqt"));
}

}  // namespace
}  // namespace velkon
