/*
 * Checks the binary sequence format, the rules for loading and saving it, and the helpers that
 * judge file names. Small builders put file images together byte by byte, so the decoder and
 * encoder are compared with bytes they did not produce themselves. Loading must either replace the
 * whole sequence or leave it untouched, and a failed save must keep the old file. Tests that
 * change limits or the user do so in a child process. The global operator new is replaced for the
 * whole test program, so that one test can measure the largest allocation.
 */
#include "files/SequenceFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "common/AtomicFile.h"
#include "common/Error.h"
#include "model/Sequence.h"
#include "settings/Options.h"
#include "support/TempDir.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// The replacement pair below hands operator new's memory to free(), which GCC cannot see is
// matched by this very file's operator new.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// The largest single allocation while a probe is armed, to show that a header's step count never
// turns into memory the file cannot back.
namespace {
// Off except inside the one test that measures. Both variables are used without locking, so arm
// the probe only where no other thread allocates.
bool g_probeArmed = false;
size_t g_largestAllocation = 0;
}  // namespace

// Memory comes from malloc, so the replacement never calls itself. A size of 0 is raised to 1
// because malloc(0) may return null, which would be taken for a failure here, while operator new
// must return a real pointer. The standard array form forwards to this one, so arrays are measured
// too.
void* operator new(size_t size) {
  if (g_probeArmed && size > g_largestAllocation) g_largestAllocation = size;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Both forms must end in free() to match the malloc above; the compiler may call either the plain
// or the sized one.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace velkon {
namespace {

namespace fs = std::filesystem;

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// The example layout: 12 channels, one step, Duration 15, nkNext, NextStep 0, Loops 1,
// channels 1 and 3 on.
const std::string kExample = Bytes({0x0C, 0, 0, 0, 0x01, 0, 0, 0, 0x0F, 0, 0, 0, 0x01, 0, 0, 0, 0,
                                    1,    0, 0, 0, 1,    0, 1, 0, 0,    0, 0, 0, 0,    0, 0, 0});

// Low byte first. The value is made unsigned so that shifting a negative number brings in zeros:
// -5 becomes FB FF FF FF, and 15 becomes 0F 00 00 00.
std::string Int32(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return Bytes({static_cast<int>(u & 0xFF), static_cast<int>((u >> 8) & 0xFF),
                static_cast<int>((u >> 16) & 0xFF), static_cast<int>(u >> 24)});
}

std::string Header(int32_t channels, int32_t steps) { return Int32(channels) + Int32(steps); }

// A record is 4 + 1 + 4 + 4 = 13 bytes plus one byte per channel, so 25 bytes for 12 channels. The
// kind is a plain int, which lets tests store values that are no TNextKind, such as 5 or 0xFF.
std::string Record(int32_t duration, int kind, int32_t next, int32_t loops,
                   const std::vector<int>& states) {
  std::string r = Int32(duration);
  r.push_back(static_cast<char>(kind));
  r += Int32(next) + Int32(loops);
  for (int s : states) r.push_back(static_cast<char>(s));
  return r;
}

// Indexes in `on` count from 0 and must be below `channels`, as they are not checked.
std::vector<int> States(int channels, std::initializer_list<int> on = {}) {
  std::vector<int> s(static_cast<size_t>(channels), 0);
  for (int i : on) s[static_cast<size_t>(i)] = 1;
  return s;
}

// Binary mode keeps the bytes free of line-end translation. A file that cannot be opened reads as
// an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  // The stream closes when the function returns, so the bytes are in the file before the caller
  // reads it back.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

using testing_support::TempDir;

// A sequence of 12-channel steps with a selected row and unsaved changes: what must survive
// every refused read and failed write.
class SequenceFileTest : public testing::Test {
 protected:
  SequenceFileTest() : seq(options) { options.ChanelsCount = 12; }

  // AddStep leaves the new row current, so the next lines fill that row. Row i gets Duration 100 +
  // i, which makes each row distinct: in a 20-row sequence row 13 has 113 and channel index 1, and
  // a lost or swapped row would show.
  void MakeRows(int n) {
    for (int i = 0; i < n; ++i) {
      seq.AddStep();
      seq.CurrentStep()->Duration = 100 + i;
      seq.CurrentStep()->SetChannel(i % 12, true);
    }
  }

  // The rows as they would be written, to compare a sequence before and after.
  std::string Snapshot() const { return EncodeSequence(seq.Rows(), 12); }

  // Must stay declared before `seq`, which is built from it; members are initialized in
  // declaration order.
  TMyOption options;
  TSequence seq;
  TempDir dir;
};

// ---- Layout ----

TEST_F(SequenceFileTest, ExampleLayoutRoundTripsByteForByte) {
  const TDecodedSequence decoded = DecodeSequence(kExample, 12, "x.sqb");
  ASSERT_EQ(decoded.ChannelCount, 12);
  ASSERT_EQ(decoded.Steps.size(), 1u);
  const TStep& step = *decoded.Steps[0];
  EXPECT_EQ(step.ChannelCount, 12);
  EXPECT_EQ(step.Duration, 15);
  EXPECT_EQ(step.NextKind, TNextKind::nkNext);
  EXPECT_EQ(step.NextStep, 0);
  EXPECT_EQ(step.Loops, 1);
  // Channel indexes start at 0, so channels 1 and 3 of the example are indexes 0 and 2.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(step.GetChannel(i), i == 0 || i == 2) << i;
  EXPECT_EQ(EncodeSequence(decoded.Steps, 12), kExample);

  // The same step built by editing is written as the same 33 bytes through the file writer.
  seq.AddStep();
  // Only the duration and two channels are set. The match with the example therefore also shows
  // that a new step starts as nkNext with NextStep 0 and Loops 1.
  seq.CurrentStep()->Duration = 15;
  seq.CurrentStep()->SetChannel(0, true);
  seq.CurrentStep()->SetChannel(2, true);
  const fs::path file = dir / "example.sqb";
  SaveBinary(file.string(), seq, 12);
  EXPECT_EQ(ReadFile(file), kExample);
}

TEST_F(SequenceFileTest, FileSizeIsHeaderPlusOneRecordPerStep) {
  for (int steps : {0, 1, 3, 100}) {
    seq.ClearSequence();
    MakeRows(steps);
    const std::string image = EncodeSequence(seq.Rows(), 12);
    // For 100 steps this is 8 + 2500 = 2508 bytes.
    EXPECT_EQ(image.size(), 8u + 25u * static_cast<size_t>(steps)) << steps;
    EXPECT_EQ(image.substr(0, 8), Header(12, steps)) << steps;
  }
  // An empty sequence takes the program's channel count for its header.
  seq.ClearSequence();
  EXPECT_EQ(EncodeSequence(seq.Rows(), 8), Header(8, 0));
}

TEST_F(SequenceFileTest, HeaderTakesTheChannelCountOfTheStepsThemselves) {
  MakeRows(2);
  // The steps have 12 channels and the argument says 8. The steps win, because a header saying 8
  // over 25-byte records would make a reader cut the records in the wrong places.
  const std::string image = EncodeSequence(seq.Rows(), 8);
  EXPECT_EQ(image.substr(0, 8), Header(12, 2));
  EXPECT_EQ(image.size(), 8u + 2u * 25u);
}

TEST_F(SequenceFileTest, StoredValuesAreTakenAsStoredAndWrittenBackUnchanged) {
  // Every kind including nkIFGoto, values outside the editor's ranges, channel bytes 2 and 0xFF.
  std::vector<int> wide = States(12, {1});
  wide[4] = 2;
  wide[11] = 0xFF;
  // Five records, one for each kind from 0 to 4, in the order 0, 2, 3, 4, 1. The fourth, at index
  // 3, holds the odd channel bytes.
  const std::string file = Header(12, 5) + Record(0, 0, 0, 9, States(12)) +
                           Record(65536, 2, -1, 1, States(12, {0, 11})) +
                           Record(-5, 3, 1, 0, States(12)) + Record(7, 4, 7, 300, wide) +
                           Record(1, 1, 99, 1, States(12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  const TDecodedSequence decoded = DecodeSequence(file, 12, "x");
  ASSERT_EQ(decoded.Steps.size(), 5u);
  const TStep& ifGoto = *decoded.Steps[3];
  EXPECT_EQ(ifGoto.NextKind, TNextKind::nkIFGoto);
  EXPECT_EQ(ifGoto.NextStep, 7);
  EXPECT_EQ(ifGoto.Loops, 300);
  EXPECT_TRUE(ifGoto.GetChannel(4));
  EXPECT_TRUE(ifGoto.GetChannel(11));
  EXPECT_FALSE(ifGoto.GetChannel(5));
  EXPECT_EQ(ifGoto.Describe(), "IFGoto(7)");
  EXPECT_EQ(decoded.Steps[1]->Duration, 65536);
  EXPECT_EQ(decoded.Steps[1]->NextStep, -1);
  EXPECT_EQ(decoded.Steps[2]->Duration, -5);
  EXPECT_EQ(decoded.Steps[2]->Loops, 0);
  // LoopsLeft follows Loops whatever the kind.
  for (const auto& step : decoded.Steps) EXPECT_EQ(step->LoopsLeft, step->Loops);

  wide[4] = 1;
  wide[11] = 1;
  // Channel bytes other than 0 are read as on and written as 1, so only the fourth record changes.
  // It covers bytes 83 to 107: 8 + 3 * 25 = 83, and the next record starts at 108.
  const std::string expected =
      file.substr(0, 8 + 3 * 25) + Record(7, 4, 7, 300, wide) + file.substr(8 + 4 * 25);
  EXPECT_EQ(EncodeSequence(decoded.Steps, 12), expected);
  // The packed form keeps the bits past the last channel clear.
  EXPECT_EQ(decoded.Steps[4]->Channels[1], 0xF0);
}

TEST_F(SequenceFileTest, StepCountBelowOneAndExtraBytesAreHarmless) {
  struct Case {
    const char* name;
    std::string bytes;
    size_t steps;
  };
  // A count below one means no steps, and INT32_MIN must not turn into a huge number when made
  // unsigned. The count also sets where reading stops, so a complete second record behind a count
  // of 1 is ignored.
  const Case cases[] = {
      {"zero steps", Header(12, 0), 0},
      {"negative step count", Header(12, -3), 0},
      {"negative count, trailing bytes", Header(12, INT32_MIN) + "junk", 0},
      {"bytes after the last record", kExample + Bytes({0xFF, 0xFF, 7}), 1},
      {"a second record beyond the count", kExample + kExample.substr(8), 1},
  };
  for (const Case& c : cases) {
    const TDecodedSequence decoded = DecodeSequence(c.bytes, 12, "x");
    EXPECT_EQ(decoded.Steps.size(), c.steps) << c.name;
  }
}

// ---- Reading a file into the sequence ----

TEST_F(SequenceFileTest, LoadReplacesRowsClearsModifiedAndLeavesNothingSelected) {
  // Three rows to begin with, so that a count of 2 after loading shows replacement and not
  // appending.
  MakeRows(3);
  seq.Modified = true;
  for (const char* name :
       {"plan.sqb", "plan.sqt", "plan"}) {  // read in one layout whatever the name
    const fs::path file = dir / name;
    WriteFile(file, Header(12, 2) + kExample.substr(8) + kExample.substr(8));
    // Set again in each round, since the load before has cleared the flag and the selection.
    seq.Modified = true;
    seq.SelectStep(0);
    LoadBinary(file.string(), seq, 12);
    EXPECT_EQ(seq.RowCount(), 2) << name;
    EXPECT_FALSE(seq.Modified) << name;
    EXPECT_EQ(seq.Selected(), -1) << name;
    EXPECT_EQ(seq.CurrentStep(), nullptr) << name;
    ASSERT_NE(seq.Step(1), nullptr) << name;
    EXPECT_EQ(seq.Step(1)->Duration, 15) << name;
  }

  const fs::path empty = dir / "empty.sqb";
  WriteFile(empty, Header(12, 0));
  seq.Modified = true;
  LoadBinary(empty.string(), seq, 12);
  EXPECT_TRUE(seq.IsEmpty());
  EXPECT_FALSE(seq.Modified);
}

TEST_F(SequenceFileTest, SaveThenLoadKeepsEveryStep) {
  MakeRows(20);
  seq.Step(4)->SetNextKind(TNextKind::nkLoop);
  seq.Step(4)->NextStep = 2;
  seq.Step(4)->SetLoops(3);
  // This uses up part of the loop, so LoopsLeft no longer equals Loops when the file is saved.
  // After loading it has to be the full 3 again.
  seq.Step(4)->NextIndex();  // a run left LoopsLeft behind; it is not stored
  seq.Step(7)->SetNextKind(TNextKind::nkGoto);
  seq.Step(7)->NextStep = 20;
  seq.Modified = true;
  const std::string before = Snapshot();
  const fs::path file = dir / "round.sqb";
  SaveBinary(file.string(), seq, 12);
  EXPECT_FALSE(seq.Modified);

  // A second, empty sequence receives the file, so nothing found in it can be left over from the
  // first.
  TSequence other(options);
  LoadBinary(file.string(), other, 12);
  EXPECT_EQ(EncodeSequence(other.Rows(), 12), before);
  EXPECT_EQ(other.Step(4)->LoopsLeft, 3);
  EXPECT_EQ(other.Step(4)->Describe(), "Loop(2,3)");
}

TEST_F(SequenceFileTest, RefusedFilesLeaveTheSequenceAsItWas) {
  MakeRows(4);
  seq.SelectStep(2);
  seq.Modified = true;
  const std::string before = Snapshot();
  // The address is kept, not just the content: after a refusal the current step must be the same
  // object, so rebuilding equal rows would not pass.
  const TStep* current = seq.CurrentStep();

  const std::string record = kExample.substr(8);
  struct Case {
    const char* name;
    std::string bytes;
    bool channelMessage;
  };
  // The short files stop at each kind of boundary; 32 bytes is one less than the complete example.
  // The 8-channel file is complete in itself, so only its channel count can be the reason for
  // refusal. A wrong count is refused even when there are no steps, and with its own message.
  const Case cases[] = {
      {"empty file", "", false},
      {"cut inside the header", kExample.substr(0, 6), false},
      {"only the channel count", kExample.substr(0, 4), false},
      {"cut inside a record", kExample.substr(0, 20), false},
      {"cut in the last channel byte", kExample.substr(0, 32), false},
      {"step count larger than the file", Header(12, 2) + record, false},
      {"step count 2^31 - 1", Header(12, INT32_MAX) + record, false},
      {"NextKind 5", Header(12, 1) + Record(15, 5, 0, 1, States(12)), false},
      {"NextKind 0xFF in the second record",
       Header(12, 2) + record + Record(15, 0xFF, 0, 1, States(12)), false},
      {"8 channels", Header(8, 1) + Record(15, 1, 0, 1, States(8)), true},
      {"0 channels, no steps", Header(0, 0), true},
      {"negative channel count", Header(-12, 0), true},
  };
  for (const Case& c : cases) {
    const fs::path file = dir / "bad.sqb";
    WriteFile(file, c.bytes);
    const std::string expected =
        c.channelMessage ? "В файле \"" + file.string() +
                               "\"\r\nсохранена последовательность с недопустимым количеством "
                               "каналов!\r\nЗагрузка невозможна."
                         : "В файле \"" + file.string() +
                               "\"\r\nпоследовательность повреждена или записана не "
                               "полностью!\r\nЗагрузка невозможна.";
    try {
      LoadBinary(file.string(), seq, 12);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), expected) << c.name;
    }
    EXPECT_EQ(Snapshot(), before) << c.name;
    EXPECT_EQ(seq.Selected(), 2) << c.name;
    EXPECT_EQ(seq.CurrentStep(), current) << c.name;
    EXPECT_TRUE(seq.Modified) << c.name;
  }
}

TEST_F(SequenceFileTest, HugeStepCountAllocatesOnlyWhatTheFileHolds) {
  const fs::path file = dir / "huge.sqb";
  WriteFile(file, Header(12, INT32_MAX) + kExample.substr(8));
  // Cleared and armed only after the file has been written, so the test's own preparation is not
  // measured.
  g_largestAllocation = 0;
  g_probeArmed = true;
  EXPECT_THROW(LoadBinary(file.string(), seq, 12), Error);
  EXPECT_THROW(ReadSequenceFile(file.string()), Error);
  // Even with no channels a record takes 13 bytes, so these 64 bytes hold at most four records,
  // far fewer than the header claims.
  EXPECT_THROW(DecodeSequence(Header(0, INT32_MAX) + std::string(64, '\1'), -1, "x"), Error);
  g_probeArmed = false;
  // Reserving by the header's count would need over 50 GB for 25-byte records. The small limit
  // leaves room for the file's own bytes, the path and the error text.
  EXPECT_LT(g_largestAllocation, 4096u);
}

TEST_F(SequenceFileTest, MissingFileIsReportedWithThePath) {
  MakeRows(1);
  seq.Modified = true;
  const std::string before = Snapshot();
  const std::string path = (dir / "none.sqb").string();
  try {
    LoadBinary(path, seq, 12);
    ADD_FAILURE() << "accepted";
  } catch (const Error& e) {
    EXPECT_EQ(e.what(), "Cannot open file \"" + path + "\". " + SystemErrorText(ENOENT));
  }
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(seq.Modified);
}

TEST_F(SequenceFileTest, ReadingWithTheFilesOwnChannelCount) {
  const fs::path file = dir / "eight.sqb";
  // Eight channels make a 21-byte record. ReadSequenceFile takes the count from the header, so it
  // accepts what LoadBinary refuses when told to expect 12. A negative count, tried at the end, is
  // still refused.
  WriteFile(file, Header(8, 1) + Record(3, 2, 1, 1, States(8, {7})));
  const TDecodedSequence decoded = ReadSequenceFile(file.string());
  EXPECT_EQ(decoded.ChannelCount, 8);
  ASSERT_EQ(decoded.Steps.size(), 1u);
  EXPECT_EQ(decoded.Steps[0]->ChannelCount, 8);
  EXPECT_TRUE(decoded.Steps[0]->GetChannel(7));
  EXPECT_EQ(decoded.Steps[0]->Describe(), "Goto(1)");

  WriteFile(file, Header(-1, 0));
  EXPECT_THROW(ReadSequenceFile(file.string()), Error);
}

// ---- Writing safely ----

TEST_F(SequenceFileTest, SaveOfAnEmptySequenceWritesTheHeaderAndClearsModified) {
  const fs::path file = dir / "empty.sqb";
  // The old file is longer than the new one, 33 bytes against 8, so bytes left from it would show
  // in the comparison.
  WriteFile(file, kExample);
  seq.Modified = true;
  SaveBinary(file.string(), seq, 12);
  EXPECT_EQ(ReadFile(file), Header(12, 0));
  EXPECT_FALSE(seq.Modified);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"empty.sqb"});
}

#ifndef _WIN32

// Runs `body` in a child process (for limits and identities that must not leak into the test
// runner) and returns what it reported; a crashed or killed child fails the test.
std::string RunInChild(const std::function<std::string()>& body) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child < 0) return "fork failed";
  // The child leaves through _exit, which runs no destructors or exit handlers. Otherwise it would
  // clean up the fixture's folder while the parent still needs it and carry on as a second test
  // runner.
  if (child == 0) {
    ::close(pipeFds[0]);
    const std::string report = body();
    [[maybe_unused]] auto n = ::write(pipeFds[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string report;
  char buffer[512];
  // read returns 0 only when every write end is closed, which is why the parent has closed its own
  // copy first. Draining the pipe before waitpid matters too: a child blocked on a full pipe would
  // never exit.
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status)) ADD_FAILURE() << "child killed by signal " << WTERMSIG(status);
  return report;
}

// Saves with Modified set and reports "<Modified 0/1><error text>".
std::string SaveAndReport(TSequence& seq, const fs::path& target) {
  // Set first so that the leading digit tells what SaveBinary did with it: a good save reports
  // "0saved", a failed one "1" and the error text. A text is needed because a child process works
  // on its own copy of the sequence, and its changes never reach the parent.
  seq.Modified = true;
  std::string message = "saved";
  try {
    SaveBinary(target.string(), seq, 12);
  } catch (const Error& e) {
    message = e.what();
  }
  return (seq.Modified ? "1" : "0") + message;
}

size_t RegularFiles(const fs::path& folder) {
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(folder)) files += e.is_regular_file() ? 1 : 0;
  return files;
}

TEST_F(SequenceFileTest, FolderThatCannotBeWrittenKeepsTheOldFile) {
  MakeRows(3);
  const fs::path target = dir / "old.sqb";
  WriteFile(target, kExample);
  // The old file itself stays writable; only creating a new entry in the folder is forbidden. The
  // save must report that and not write into the old file directly.
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);
  // Permission bits do not stop root, so a root runner saves as "nobody".
  const std::string report = RunInChild([&] {
    // The group has to change first, since after setuid the process no longer has the right to
    // change it.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
      return std::string("cannot drop root");
    return SaveAndReport(seq, target);
  });
  ::chmod(dir.Path().c_str(), 0755);
  // Compared after the folder's mode is back, so a skipped test does not leave a folder that
  // cannot be cleaned up.
  if (report == "cannot drop root") GTEST_SKIP() << "running as root and cannot become nobody";
  EXPECT_EQ(report, "1Cannot create file \"" + target.string() + "\". " + SystemErrorText(EACCES));
  EXPECT_EQ(ReadFile(target), kExample);
  EXPECT_EQ(RegularFiles(dir.Path()), 1u);
}

// The target's name is as long as a name may be, so no temporary file can be made beside it.
TEST_F(SequenceFileTest, TemporaryFileThatCannotBeCreatedKeepsTheOldFile) {
  MakeRows(3);
  // 251 letters and ".sqb" make 255 bytes, the usual Linux limit for one name. The target fits,
  // but a longer temporary name made from it does not.
  const fs::path target = dir / (std::string(251, 'n') + ".sqb");
  WriteFile(target, kExample);
  ASSERT_EQ(ReadFile(target), kExample);
  EXPECT_EQ(SaveAndReport(seq, target),
            "1Cannot create file \"" + target.string() + "\". " + SystemErrorText(ENAMETOOLONG));
  EXPECT_EQ(ReadFile(target), kExample);
  EXPECT_EQ(RegularFiles(dir.Path()), 1u);
}

TEST_F(SequenceFileTest, WriteCutShortByFileSizeLimitKeepsTheOldFile) {
  MakeRows(200);  // 8 + 200 * 25 bytes, well past the limit below
  const fs::path target = dir / "old.sqb";
  WriteFile(target, kExample);
  const std::string report = RunInChild([&] {
    // Without this the kernel kills the writer instead of failing the write with EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
    // The image is 5008 bytes, so the write gets through only in part. The hard limit is lowered
    // as well, and an ordinary process cannot raise it again, which is one reason to do this in a
    // child.
    rlimit limit{1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    return SaveAndReport(seq, target);
  });
  EXPECT_EQ(report, "1Cannot write file \"" + target.string() + "\". " + SystemErrorText(EFBIG));
  EXPECT_EQ(ReadFile(target), kExample);
  // The partly written temporary file must have been removed as well.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"old.sqb"});
}

#endif  // _WIN32

// ---- Names, filter and titles ----

TEST(FileNamesTest, TypeTestOnTheDialogFilter) {
  struct Case {
    const char* name;
    bool known;
  };
  // The extension is looked up as a piece of the filter text, without regard to case. That is why
  // ".s" and ".sq" pass, being the start of ".sqb", and why ".sqbx" and ".dat" do not. A name
  // without an extension passes, and a dot in a folder name does not count as one.
  const Case cases[] = {
      {"/home/u/test.SQB", true},   {"/home/u/plan.sqt", true}, {"/home/u/plan.SqT", true},
      {"/home/u/notes.txt", false}, {"/home/u/plan", true},     {"/home/u/name.", true},
      {"/home/u/x.s", true},        {"/home/u/x.sq", true},     {"/home/u/x.sqbx", false},
      {"/home/u/plan.dat", false},  {"/my.dir/plan", true},     {"/my.dir/plan.txt", false},
      {"test.sqb", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsKnownFileType(c.name), c.known) << c.name;
  // The test searches whatever filter text it is given.
  EXPECT_TRUE(IsKnownFileType("a.TXT", "Texts|*.txt"));
  EXPECT_FALSE(IsKnownFileType("a.sqb", "Texts|*.txt"));
}

TEST(FileNamesTest, BinaryUnlessTheExtensionIsSqt) {
  struct Case {
    const char* name;
    bool binary;
  };
  // Only the exact extension .sqt, in either case, means text. A longer one such as .sqtx, a
  // folder called x.sqt and an empty name all count as binary.
  const Case cases[] = {
      {"/d/a.sqb", true},  {"/d/a.sqt", false},   {"/d/A.SQT", false}, {"/d/a", true},
      {"/d/a.sqtx", true}, {"/x.sqt/plan", true}, {"", true},          {"/d/a.dat", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsBinaryFileName(c.name), c.binary) << c.name;
}

TEST(FileNamesTest, TitleAndCaptionFollowTheFileName) {
  struct Case {
    const char* name;
    const char* title;
    const char* caption;
  };
  // Only the part after the last separator is shown. A path that ends in a slash has no such part
  // and gives the bare program name, as an empty path does. The backslash case is limited to
  // Windows because elsewhere a backslash is an ordinary character in a name.
  const Case cases[] = {
      {"", "Velkon", "Velkon"},
      {"/seq/test.sqb", "test.sqb-Velkon", "Velkon [test.sqb]"},
      {"plan", "plan-Velkon", "Velkon [plan]"},
      {"/seq/", "Velkon", "Velkon"},
      {"/seq/план.sqb", "план.sqb-Velkon", "Velkon [план.sqb]"},
#ifdef _WIN32
      {"C:\\seq\\test.sqb", "test.sqb-Velkon", "Velkon [test.sqb]"},
#endif
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ApplicationTitleFor(c.name), c.title) << c.name;
    EXPECT_EQ(WindowCaptionFor(c.name), c.caption) << c.name;
  }
}

TEST(FileNamesTest, TypedNameWithoutExtensionGetsTheSelectedEntrysExtension) {
  struct Case {
    const char* name;
    int filter;
    const char* result;
  };
  // The filter number counts from 0: entry 1 gives .sqt, while the all-files entry 2 and the
  // out-of-range 7 both give .sqb. A name that already has an extension, or ends in a dot, is left
  // as typed.
  const Case cases[] = {
      {"/d/plan", 0, "/d/plan.sqb"},       {"/d/plan", 1, "/d/plan.sqt"},
      {"/d/plan", 2, "/d/plan.sqb"},       {"/d/plan", 7, "/d/plan.sqb"},
      {"/d/plan.dat", 1, "/d/plan.dat"},   {"/d/name.", 0, "/d/name."},
      {"/my.d/plan", 0, "/my.d/plan.sqb"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WithDefaultExtension(c.name, c.filter), c.result) << c.name << " " << c.filter;
}

TEST(FileNamesTest, FilterEntriesComeFromTheFilterText) {
  const auto& entries = SequenceFilterEntries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].Description, "Бинарные последовательнсоти (*.sqb)");
  EXPECT_EQ(entries[1].Pattern, "*.sqt");
  EXPECT_EQ(entries[2].Pattern, "*.*");
  // Qt separates filter entries with two semicolons. The entries must keep their order, since a
  // selected entry's position decides the extension that WithDefaultExtension adds.
  EXPECT_EQ(QtNameFilters(),
            "Бинарные последовательнсоти (*.sqb);;Текстовые последовательности (*.sqt);;"
            "Все файлы (*.*)");
}

TEST(FileNamesTest, TextLayoutIsRefusedWithoutWritingAnything) {
  TempDir dir;
  const fs::path file = dir / "plan.sqt";
  try {
    SaveText(file.string());
    ADD_FAILURE() << "saved";
  } catch (const Error& e) {
    // Both sides are C strings, so EXPECT_STREQ is needed; EXPECT_EQ would compare their
    // addresses.
    EXPECT_STREQ(e.what(), "Функция недоступна в этой версии программы!");
  }
  EXPECT_TRUE(dir.Names().empty());
}

}  // namespace
}  // namespace velkon
