#include "core/files/SequenceFile.h"

#include <gtest/gtest.h>

#include <algorithm>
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

#include "core/common/AtomicFile.h"
#include "core/common/Error.h"
#include "core/model/Sequence.h"
#include "core/settings/Options.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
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
bool g_probeArmed = false;
size_t g_largestAllocation = 0;
}  // namespace

void* operator new(size_t size) {
  if (g_probeArmed && size > g_largestAllocation) g_largestAllocation = size;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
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

std::string Int32(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return Bytes({static_cast<int>(u & 0xFF), static_cast<int>((u >> 8) & 0xFF),
                static_cast<int>((u >> 16) & 0xFF), static_cast<int>(u >> 24)});
}

std::string Header(int32_t channels, int32_t steps) { return Int32(channels) + Int32(steps); }

std::string Record(int32_t duration, int kind, int32_t next, int32_t loops,
                   const std::vector<int>& states) {
  std::string r = Int32(duration);
  r.push_back(static_cast<char>(kind));
  r += Int32(next) + Int32(loops);
  for (int s : states) r.push_back(static_cast<char>(s));
  return r;
}

std::vector<int> States(int channels, std::initializer_list<int> on = {}) {
  std::vector<int> s(static_cast<size_t>(channels), 0);
  for (int i : on) s[static_cast<size_t>(i)] = 1;
  return s;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

using testing_support::TempDir;

// A sequence of 12-channel steps with a selected row and unsaved changes: what must survive
// every refused read and failed write.
class SequenceFileTest : public testing::Test {
 protected:
  SequenceFileTest() : seq(DefaultStepRuleOf(options)) { options.ChanelsCount = 12; }

  void MakeRows(int n) {
    for (int i = 0; i < n; ++i) {
      seq.AddStep();
      seq.CurrentStep()->Duration = 100 + i;
      seq.CurrentStep()->SetChannel(i % 12, true);
    }
  }

  // The rows as they would be written, to compare a sequence before and after.
  std::string Snapshot() const { return EncodeSequence(seq.Rows(), 12); }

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
  for (int i = 0; i < 12; ++i) EXPECT_EQ(step.GetChannel(i), i == 0 || i == 2) << i;
  EXPECT_EQ(EncodeSequence(decoded.Steps, 12), kExample);

  // The same step built by editing is written as the same 33 bytes through the file writer.
  seq.AddStep();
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
    EXPECT_EQ(image.size(), 8u + 25u * static_cast<size_t>(steps)) << steps;
    EXPECT_EQ(image.substr(0, 8), Header(12, steps)) << steps;
  }
  // An empty sequence takes the program's channel count for its header.
  seq.ClearSequence();
  EXPECT_EQ(EncodeSequence(seq.Rows(), 8), Header(8, 0));
}

TEST_F(SequenceFileTest, HeaderTakesTheChannelCountOfTheStepsThemselves) {
  MakeRows(2);
  const std::string image = EncodeSequence(seq.Rows(), 8);
  EXPECT_EQ(image.substr(0, 8), Header(12, 2));
  EXPECT_EQ(image.size(), 8u + 2u * 25u);
}

TEST_F(SequenceFileTest, StoredValuesAreTakenAsStoredAndWrittenBackUnchanged) {
  // Every kind including nkIFGoto, values outside the editor's ranges, channel bytes 2 and 0xFF.
  std::vector<int> wide = States(12, {1});
  wide[4] = 2;
  wide[11] = 0xFF;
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
  EXPECT_EQ(ifGoto.Describe(), "IFGoto(7) вх.300");
  EXPECT_EQ(decoded.Steps[1]->Duration, 65536);
  EXPECT_EQ(decoded.Steps[1]->NextStep, -1);
  EXPECT_EQ(decoded.Steps[2]->Duration, -5);
  EXPECT_EQ(decoded.Steps[2]->Loops, 0);
  // LoopsLeft follows Loops whatever the kind.
  for (const auto& step : decoded.Steps) EXPECT_EQ(step->LoopsLeft, step->Loops);

  wide[4] = 1;
  wide[11] = 1;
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
  MakeRows(3);
  seq.Modified = true;
  for (const char* name :
       {"plan.sqb", "plan.sqt", "plan"}) {  // read in one layout whatever the name
    const fs::path file = dir / name;
    WriteFile(file, Header(12, 2) + kExample.substr(8) + kExample.substr(8));
    seq.Modified = true;
    seq.SelectStep(0);
    LoadSequenceFile(file.string(), seq, 12);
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
  LoadSequenceFile(empty.string(), seq, 12);
  EXPECT_TRUE(seq.IsEmpty());
  EXPECT_FALSE(seq.Modified);
}

TEST_F(SequenceFileTest, SaveThenLoadKeepsEveryStep) {
  MakeRows(20);
  seq.Step(4)->SetNextKind(TNextKind::nkLoop);
  seq.Step(4)->NextStep = 2;
  seq.Step(4)->SetLoops(3);
  seq.Step(4)->NextIndex();  // a run left LoopsLeft behind; it is not stored
  seq.Step(7)->SetNextKind(TNextKind::nkGoto);
  seq.Step(7)->NextStep = 20;
  seq.Modified = true;
  const std::string before = Snapshot();
  const fs::path file = dir / "round.sqb";
  SaveBinary(file.string(), seq, 12);
  EXPECT_FALSE(seq.Modified);

  TSequence other(DefaultStepRuleOf(options));
  LoadSequenceFile(file.string(), other, 12);
  EXPECT_EQ(EncodeSequence(other.Rows(), 12), before);
  EXPECT_EQ(other.Step(4)->LoopsLeft, 3);
  EXPECT_EQ(other.Step(4)->Describe(), "Loop(2,3)");
}

TEST_F(SequenceFileTest, RefusedFilesLeaveTheSequenceAsItWas) {
  MakeRows(4);
  seq.SelectStep(2);
  seq.Modified = true;
  const std::string before = Snapshot();
  const TStep* current = seq.CurrentStep();

  const std::string record = kExample.substr(8);
  struct Case {
    const char* name;
    std::string bytes;
    bool channelMessage;
  };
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
      LoadSequenceFile(file.string(), seq, 12);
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
  g_largestAllocation = 0;
  g_probeArmed = true;
  EXPECT_THROW(LoadSequenceFile(file.string(), seq, 12), Error);
  EXPECT_THROW(ReadSequenceFile(file.string()), Error);
  EXPECT_THROW(DecodeSequence(Header(0, INT32_MAX) + std::string(64, '\1'), -1, "x"), Error);
  g_probeArmed = false;
  EXPECT_LT(g_largestAllocation, 4096u);
}

TEST_F(SequenceFileTest, MissingFileIsReportedWithThePath) {
  MakeRows(1);
  seq.Modified = true;
  const std::string before = Snapshot();
  const std::string path = (dir / "none.sqb").string();
  try {
    LoadSequenceFile(path, seq, 12);
    ADD_FAILURE() << "accepted";
  } catch (const Error& e) {
    EXPECT_EQ(e.what(), "Cannot open file \"" + path + "\". " + SystemErrorText(ENOENT));
  }
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(seq.Modified);
}

TEST_F(SequenceFileTest, ReadingWithTheFilesOwnChannelCount) {
  const fs::path file = dir / "eight.sqb";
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
  WriteFile(file, kExample);
  seq.Modified = true;
  SaveBinary(file.string(), seq, 12);
  EXPECT_EQ(ReadFile(file), Header(12, 0));
  EXPECT_FALSE(seq.Modified);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"empty.sqb"});
}

#ifndef _WIN32

// Saves with Modified set and reports "<Modified 0/1><error text>".
std::string SaveAndReport(TSequence& seq, const fs::path& target) {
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
  // Links are not files of their own.
  for (const auto& e : fs::directory_iterator(folder))
    files += e.symlink_status().type() == fs::file_type::regular ? 1 : 0;
  return files;
}

using testing_support::kCannotDropRoot;
using testing_support::RunAsOrdinaryUser;
using testing_support::RunInChild;

TEST_F(SequenceFileTest, FolderThatCannotBeWrittenKeepsTheOldFile) {
  MakeRows(3);
  const fs::path target = dir / "old.sqb";
  WriteFile(target, kExample);
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);
  // The file is the superuser's and not writable for the user either.
  const std::string report = RunAsOrdinaryUser([&] { return SaveAndReport(seq, target); });
  ::chmod(dir.Path().c_str(), 0755);
  if (report == kCannotDropRoot) GTEST_SKIP() << "running as root and cannot become nobody";
  EXPECT_EQ(report, "1Cannot create file \"" + target.string() + "\". " + SystemErrorText(EACCES));
  EXPECT_EQ(ReadFile(target), kExample);
  EXPECT_EQ(RegularFiles(dir.Path()), 1u);
}

// A file without write permission in a folder the user may write: the rename would replace
// it, but the user may not change that file.
TEST_F(SequenceFileTest, FileWithoutWritePermissionIsRefused) {
  MakeRows(3);
  const fs::path target = dir / "locked.sqb";
  WriteFile(target, kExample);
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
  const std::string report = RunAsOrdinaryUser([&] { return SaveAndReport(seq, target); });
  if (report == kCannotDropRoot) GTEST_SKIP() << "running as root and cannot become nobody";
  const std::string refused =
      "1Cannot create file \"" + target.string() + "\". " + SystemErrorText(EACCES);
  EXPECT_EQ(report, refused);
  // The superuser may write anything, but a file without any write bit stays read-only.
  EXPECT_EQ(SaveAndReport(seq, target), refused);
  EXPECT_EQ(ReadFile(target), kExample);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"locked.sqb"});
}

// The user may write the file but not create anything beside it: the file is rewritten in place.
TEST_F(SequenceFileTest, WritableFileInAFolderThatCannotBeWrittenIsRewrittenInPlace) {
  MakeRows(3);
  const fs::path target = dir / "shared.sqb";
  WriteFile(target, kExample);
  ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);
  struct stat before {};
  ASSERT_EQ(::stat(target.c_str(), &before), 0);
  const std::string report = RunAsOrdinaryUser([&] { return SaveAndReport(seq, target); });
  ::chmod(dir.Path().c_str(), 0755);
  if (report == kCannotDropRoot) GTEST_SKIP() << "running as root and cannot become nobody";
  EXPECT_EQ(report, "0saved");
  EXPECT_EQ(ReadFile(target), EncodeSequence(seq.Rows(), 12));
  struct stat after {};
  ASSERT_EQ(::stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // the same file, not a new one
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"shared.sqb"});
}

// A shared folder (mode 1777, as /tmp) with another user's file the user may write: the sticky
// bit refuses the rename over it, so the file is rewritten in place, and nothing is left over.
TEST_F(SequenceFileTest, AnotherUsersWritableFileInAStickyFolderIsSavedInPlace) {
  MakeRows(3);
  const fs::path target = dir / "theirs.sqb";
  WriteFile(target, kExample);
  ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(dir.Path().c_str(), 01777), 0);
  struct stat before {};
  ASSERT_EQ(::stat(target.c_str(), &before), 0);
  const std::string report = RunAsOrdinaryUser([&] { return SaveAndReport(seq, target); });
  ::chmod(dir.Path().c_str(), 0755);
  if (report == kCannotDropRoot) GTEST_SKIP() << "running as root and cannot become nobody";
  EXPECT_EQ(report, "0saved");
  EXPECT_EQ(ReadFile(target), EncodeSequence(seq.Rows(), 12));
  struct stat after {};
  ASSERT_EQ(::stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, before.st_uid);  // still the other user's
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"theirs.sqb"}) << "no temporary file, no copy";
}

// A copy an interrupted in-place save left (the content before it) is found, kept through the
// next in-place save, and gone once a save has gone through; another user's file in its place
// stops the save before anything is touched.
TEST_F(SequenceFileTest, AKeptCopyIsFoundKeptAndRemovedByTheNextSave) {
  MakeRows(3);
  const fs::path target = dir / "theirs.sqb";
  const std::string kept = (dir / (std::string(kKeptCopyPrefix) + "theirs.sqb")).string();
  WriteFile(target, "half written");
  ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(dir.Path().c_str(), 01777), 0);
  EXPECT_EQ(KeptCopyPath(target.string()), kept);
  EXPECT_EQ(KeptCopyOf(target.string()), "");
  const std::string report = RunAsOrdinaryUser([&] {
    // As an interrupted save would have left it: the old content, the user's own.
    WriteFile(kept, kExample);
    const std::string found = KeptCopyOf(target.string());
    const std::string saved = SaveAndReport(seq, target);
    return found + "|" + saved + "|" + KeptCopyOf(target.string());
  });
  if (report == kCannotDropRoot) {
    ::chmod(dir.Path().c_str(), 0755);
    GTEST_SKIP() << "running as root and cannot become nobody";
  }
  EXPECT_EQ(report, kept + "|0saved|");
  EXPECT_EQ(ReadFile(target), EncodeSequence(seq.Rows(), 12));
  EXPECT_FALSE(fs::exists(kept));

  // Another user's file where the copy would go: refused, the target untouched.
  WriteFile(kept, "not yours");
  const std::string blocked = RunAsOrdinaryUser([&] { return SaveAndReport(seq, target); });
  ::chmod(dir.Path().c_str(), 0755);
  EXPECT_EQ(blocked.rfind("1Cannot write file \"" + target.string() + "\". \"" + kept +
                              "\" is in the way",
                          0),
            0u)
      << blocked;
  EXPECT_EQ(ReadFile(target), EncodeSequence(seq.Rows(), 12));
  EXPECT_EQ(ReadFile(kept), "not yours");
}

// Another user's link in a shared folder (1777, as /tmp) is not followed, as the kernel's open()
// would not follow it: the save is refused, the file it points to stays as it was, and a link to
// a missing name creates nothing. The user's own links there are followed as anywhere else.
TEST_F(SequenceFileTest, AnotherUsersLinkInAStickyFolderIsNotFollowed) {
  MakeRows(3);
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);  // the other user reaches the shared folder
  const fs::path shared = dir / "shared";
  const fs::path secret = dir / "secret";  // the saving user's own, private
  fs::create_directories(shared);
  fs::create_directories(secret);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::chmod(secret.c_str(), 0700), 0);
  WriteFile(secret / "file", "mine");
  ASSERT_EQ(::chmod((secret / "file").c_str(), 0600), 0);
  const std::string planted = RunAsOrdinaryUser([&] {
    const bool ok = ::symlink((secret / "file").c_str(), (shared / "out.sqb").c_str()) == 0 &&
                    ::symlink((secret / "new").c_str(), (shared / "fresh.sqb").c_str()) == 0;
    return std::string(ok ? "planted" : "not planted");
  });
  if (planted == kCannotDropRoot) GTEST_SKIP() << "running as root and cannot become nobody";
  ASSERT_EQ(planted, "planted");
  if (::geteuid() != 0) GTEST_SKIP() << "the saving user must differ from the link's owner";

  for (const char* name : {"out.sqb", "fresh.sqb"}) {
    SCOPED_TRACE(name);
    const std::string report = SaveAndReport(seq, shared / name);
    EXPECT_EQ(report.rfind("1Cannot create file \"" + (shared / name).string() + "\". " +
                               SystemErrorText(EACCES) + ": the symbolic link",
                           0),
              0u)
        << report;
  }
  EXPECT_EQ(ReadFile(secret / "file"), "mine");
  EXPECT_FALSE(fs::exists(secret / "new"));
  EXPECT_EQ(RegularFiles(shared), 0u);

  // The user's own link in the same folder is followed.
  ASSERT_EQ(::symlink((secret / "file").c_str(), (shared / "own.sqb").c_str()), 0);
  EXPECT_EQ(SaveAndReport(seq, shared / "own.sqb"), "0saved");
  EXPECT_EQ(ReadFile(secret / "file"), EncodeSequence(seq.Rows(), 12));
}

TEST_F(SequenceFileTest, SymbolicLinksAreFollowedAndKept) {
  MakeRows(2);
  const std::string image = EncodeSequence(seq.Rows(), 12);
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link name -> text it holds
    std::string save;                                        // the name saved to
    std::string target;  // the regular file that must receive the content
    bool targetExists;
  };
  const Case cases[] = {
      {"relative link", {{"link.sqb", "real.sqb"}}, "link.sqb", "real.sqb", true},
      {"absolute link", {{"link.sqb", "<abs>real.sqb"}}, "link.sqb", "real.sqb", true},
      {"chain of links",
       {{"a.sqb", "b.sqb"}, {"b.sqb", "sub/../real.sqb"}},
       "a.sqb",
       "real.sqb",
       true},
      {"link into a folder", {{"link.sqb", "sub/inner.sqb"}}, "link.sqb", "sub/inner.sqb", true},
      {"dangling link", {{"link.sqb", "new.sqb"}}, "link.sqb", "new.sqb", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir scratch;
    fs::create_directory(scratch / "sub");
    if (c.targetExists) WriteFile(scratch / c.target, kExample);
    for (const auto& [link, text] : c.links) {
      const bool absolute = text.rfind("<abs>", 0) == 0;
      fs::create_symlink(absolute ? scratch / text.substr(5) : fs::path(text), scratch / link);
    }
    seq.Modified = true;
    SaveBinary((scratch / c.save).string(), seq, 12);
    EXPECT_FALSE(seq.Modified);
    EXPECT_EQ(ReadFile(scratch / c.target), image);
    EXPECT_FALSE(fs::is_symlink(scratch / c.target));
    for (const auto& link : c.links)
      EXPECT_TRUE(fs::is_symlink(scratch / link.first)) << link.first;
    const bool inFolder = c.target.find('/') != std::string::npos;
    EXPECT_EQ(RegularFiles(scratch.Path()), inFolder ? 0u : 1u);
    EXPECT_EQ(RegularFiles(scratch / "sub"), inFolder ? 1u : 0u);
  }

  // A loop of links names no file at all.
  fs::create_symlink("loop2.sqb", dir / "loop1.sqb");
  fs::create_symlink("loop1.sqb", dir / "loop2.sqb");
  const fs::path loop = dir / "loop1.sqb";
  EXPECT_EQ(SaveAndReport(seq, loop),
            "1Cannot create file \"" + loop.string() + "\". " + SystemErrorText(ELOOP));
}

// The temporary file's name does not grow with the target's, so the longest legal name saves.
TEST_F(SequenceFileTest, LongestLegalNamesAreSaved) {
  MakeRows(3);
  for (size_t length : {250u, 255u}) {
    TempDir scratch;
    const fs::path target = scratch / (std::string(length - 4, 'n') + ".sqb");
    WriteFile(target, kExample);
    EXPECT_EQ(SaveAndReport(seq, target), "0saved") << length;
    EXPECT_EQ(ReadFile(target), EncodeSequence(seq.Rows(), 12));
    EXPECT_EQ(RegularFiles(scratch.Path()), 1u);
  }
}

TEST_F(SequenceFileTest, FolderInThePlaceOfTheFileCannotBeCreated) {
  MakeRows(1);
  const fs::path target = dir / "folder.sqb";
  fs::create_directory(target);
  EXPECT_EQ(SaveAndReport(seq, target),
            "1Cannot create file \"" + target.string() + "\". " + SystemErrorText(EISDIR));
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"folder.sqb"});
}

TEST_F(SequenceFileTest, ReplacedFileKeepsOwnerGroupAndModeAndANewFileFollowsTheUmask) {
  MakeRows(1);
  const fs::path kept = dir / "kept.sqb";
  const fs::path fresh = dir / "fresh.sqb";
  WriteFile(kept, kExample);
  ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
  // Only the superuser may give a file away; an ordinary runner checks mode and its own ids.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(kept.c_str(), 1234, 5678), 0);
  }
  struct stat before {};
  ASSERT_EQ(::stat(kept.c_str(), &before), 0);
  const std::string report = RunInChild([&] {
    ::umask(027);
    return SaveAndReport(seq, kept) + "|" + SaveAndReport(seq, fresh);
  });
  EXPECT_EQ(report, "0saved|0saved");
  struct stat after {
  }, created{};
  ASSERT_EQ(::stat(kept.c_str(), &after), 0);
  ASSERT_EQ(::stat(fresh.c_str(), &created), 0);
  EXPECT_NE(after.st_ino, before.st_ino);  // replaced through the temporary file
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(created.st_mode & 07777, 0640u);  // 0666 less the umask 027
}

// A save killed half-way leaves its temporary file; the next save into the folder removes it,
// but never a file another save still holds, nor one that only looks alike.
TEST_F(SequenceFileTest, TemporaryFilesLeftByKilledSavesAreRemovedByTheNextSave) {
  MakeRows(1);
  const std::string prefix = kTempFilePrefix;
  WriteFile(dir / (prefix + "Ab3xY9"), "left by a killed save");
  WriteFile(dir / (prefix + "Held01"), "another save is writing this");
  WriteFile(dir / (prefix + "short"), "not our name");
  WriteFile(dir / ("x" + prefix + "Ab3xY9"), "not our name");
  fs::create_directory(dir / (prefix + "Folder"));
  const int held = ::open((dir / (prefix + "Held01")).c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  SaveBinary((dir / "plan.sqb").string(), seq, 12);
  ::close(held);
  std::vector<std::string> names = dir.Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{prefix + "Folder", prefix + "Held01", prefix + "short",
                                             "plan.sqb", "x" + prefix + "Ab3xY9"}));
}

TEST_F(SequenceFileTest, WriteCutShortByFileSizeLimitKeepsTheOldFile) {
  MakeRows(200);  // 8 + 200 * 25 bytes, well past the limit below
  const fs::path target = dir / "old.sqb";
  WriteFile(target, kExample);
  const std::string report = RunInChild([&] {
    // Without this the kernel kills the writer instead of failing the write with EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    return SaveAndReport(seq, target);
  });
  EXPECT_EQ(report, "1Cannot write file \"" + target.string() + "\". " + SystemErrorText(EFBIG));
  EXPECT_EQ(ReadFile(target), kExample);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"old.sqb"});
}

#endif  // _WIN32

// ---- File names ----

TEST(FileNamesTest, BinaryUnlessTheExtensionIsSqt) {
  struct Case {
    const char* name;
    bool binary;
  };
  const Case cases[] = {
      {"/d/a.sqb", true},  {"/d/a.sqt", false},   {"/d/A.SQT", false}, {"/d/a", true},
      {"/d/a.sqtx", true}, {"/x.sqt/plan", true}, {"", true},          {"/d/a.dat", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsBinaryFileName(c.name), c.binary) << c.name;
}

TEST(FileNamesTest, TypedNameWithoutExtensionGetsTheGivenOne) {
  struct Case {
    const char* name;
    const char* extension;
    const char* result;
  };
  const Case cases[] = {
      {"/d/plan", ".sqb", "/d/plan.sqb"},     {"/d/plan", ".sqt", "/d/plan.sqt"},
      {"/d/plan.dat", ".sqt", "/d/plan.dat"}, {"/d/name.", ".sqb", "/d/name."},
      {"/my.d/plan", ".sqb", "/my.d/plan.sqb"}, {"/d/", ".sqb", "/d/"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WithDefaultExtension(c.name, c.extension), c.result) << c.name << " " << c.extension;
}

}  // namespace
}  // namespace velkon
