/*
 * Checks how IniStorage turns the text of an ini file into typed values and back again. A typical
 * test puts raw text into 1.ini in its own temporary folder, calls the storage with a section and
 * key joined by a backslash, and compares the value returned or the exact text left on disk. The
 * file is the only state the raw helpers and the storage share, so a test may change it between
 * two calls. The later tests cover writes that are dropped, writes that must raise an error, and
 * the whole options record.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "core/common/AtomicFile.h"
#include "core/common/Error.h"
#include "core/settings/IniStorage.h"
#include "core/settings/Options.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace velkon {
namespace {

using testing_support::TempDir;

// googletest builds a new fixture for each test, so the folder starts fresh. Storage() gives a new
// object on the same path at each call, which suits one-off reads; a test that needs one object
// across several accesses keeps it in a local.
class IniStorageTest : public testing::Test {
 protected:
  IniStorage Storage() { return IniStorage(dir.File("1.ini")); }
  TempDir dir;
};

TEST_F(IniStorageTest, BooleanTexts) {
  struct Case {
    const char* text;
    bool defaultValue;
    bool expected;
  };
  // Where the text converts, the default is the opposite of the expected value, so falling back to
  // it would show. A number counts as true when it is not zero, hence "2" and "-1", and empty text
  // is false, not the default.
  const Case cases[] = {
      {"y", false, true},    {"Yes", false, true},    {"true", false, true}, {"TRUE", false, true},
      {"1", false, true},    {"2", false, true},      {"-1", false, true},   {"n", true, false},
      {"no", true, false},   {"FALSE", true, false},  {"0", true, false},    {"", true, false},
      {"maybe", true, true}, {"maybe", false, false},  // does not convert: the value in force
  };
  for (const auto& c : cases) {
    dir.Write("1.ini", std::string("[Options]\nFlag=") + c.text + "\n");
    EXPECT_EQ(Storage().ReadBool("Options\\Flag", c.defaultValue), c.expected)
        << "'" << c.text << "' default " << c.defaultValue;
  }
}

TEST_F(IniStorageTest, IntegerTexts) {
  struct Case {
    const char* line;
    int expected;
  };
  // The fallback is 10. Spaces around the key and the value are dropped, so " 12 " gives 12. "1x"
  // must not give 1: text that converts only in part falls back as a whole. An empty value is 0,
  // unlike a missing key.
  const Case cases[] = {
      {"DefDuration=25", 25},    {"DefDuration=-7", -7}, {"DefDuration=", 0},
      {"DefDuration = 12 ", 12}, {"DefDuration=1x", 10}, {"DefDuration=abc", 10},
      {"Other=5", 10},  // missing key keeps the value in force
  };
  for (const auto& c : cases) {
    dir.Write("1.ini", std::string("[Options]\n") + c.line + "\n");
    EXPECT_EQ(Storage().ReadInteger("Options\\DefDuration", 10), c.expected) << c.line;
  }
}

TEST_F(IniStorageTest, NamesMatchWithoutCaseAndCommentsAreIgnored) {
  // The commented DLL line comes before the real one and would give "no" if it were parsed. The
  // value also ends in a space that must be dropped, and [Other] has a DLL key of its own that
  // must not be picked.
  dir.Write("1.ini", "; comment\n[options]\n;DLL=no\ndll = Portwing.so \n\n[Other]\nDLL=x\n");
  auto s = Storage();
  EXPECT_EQ(s.ReadString("OPTIONS\\Dll", "?"), "Portwing.so");
  EXPECT_FALSE(s.ValueExists("Options\\Missing"));
  EXPECT_FALSE(s.ValueExists("Nowhere\\DLL"));
}

TEST_F(IniStorageTest, MissingFileReadsDefaultsAndFirstWriteCreatesIt) {
  auto s = Storage();
  EXPECT_EQ(s.ReadInteger("Options\\DefNext", 1), 1);
  // Reading must not create the file as a side effect; only the write that follows may.
  EXPECT_FALSE(std::filesystem::exists(dir.File("1.ini")));
  s.WriteBool("Options\\AutoOffAfter", true);
  EXPECT_EQ(dir.Read("1.ini"), "[Options]\nAutoOffAfter=TRUE\n\n");
}

TEST_F(IniStorageTest, RewritesKeepOrderAndPlace) {
  // The input has no blank lines between sections, but a rewrite puts one after each. A new key
  // goes to the end of its own section, so new=4 follows z=3, and a new section goes to the end of
  // the file.
  dir.Write("1.ini", "[B]\nx=1\ny=2\n[A]\nz=3\n");
  auto s = Storage();
  s.WriteString("b\\X", "10");  // rewritten key keeps its place and its spelling
  s.WriteString("A\\new", "4");
  s.WriteString("C\\k", "5");
  EXPECT_EQ(dir.Read("1.ini"), "[B]\nx=10\ny=2\n\n[A]\nz=3\nnew=4\n\n[C]\nk=5\n\n");
}

TEST_F(IniStorageTest, EveryAccessSeesTheFileAsItIsNow) {
  auto s = Storage();
  s.WriteInteger("Options\\DefDuration", 5);
  // Someone else changes the file between two accesses.
  dir.Write("1.ini", "[Options]\nDefDuration=7\nDefNext=2\n");
  EXPECT_EQ(s.ReadInteger("Options\\DefDuration", 0), 7);
  // This write touches only DefNext but has to carry along the 7 put there from outside. A copy of
  // the file kept since the first write would bring DefDuration=5 back.
  s.WriteInteger("Options\\DefNext", 0);
  EXPECT_EQ(dir.Read("1.ini"), "[Options]\nDefDuration=7\nDefNext=0\n\n");
}

TEST_F(IniStorageTest, PathSplitsAtLastBackslash) {
  auto s = Storage();
  // The section name itself holds a backslash, so only the last one separates the key: section
  // MainForm\TMainFormSpeedBar, key Count. Splitting at the first would look for the key in
  // [MainForm], which does not exist here.
  s.WriteString("MainForm\\TMainFormSpeedBar\\Count", "2");
  EXPECT_EQ(dir.Read("1.ini"), "[MainForm\\TMainFormSpeedBar]\nCount=2\n\n");
  EXPECT_EQ(s.ReadInteger("mainform\\tmainformspeedbar\\count", 0), 2);
  EXPECT_FALSE(s.ValueExists("MainForm\\Count"));
}

TEST_F(IniStorageTest, ReadOnlyFileIsReadAndWritesAreDroppedSilently) {
  const std::string original = "[Options]\nDefDuration=33\n";
  dir.Write("1.ini", original);
  // The folder stays writable, so a new file could still be renamed over this one. The missing
  // write permission of the file itself has to stop the write.
  std::filesystem::permissions(
      dir.File("1.ini"), std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  auto s = Storage();
  EXPECT_EQ(s.ReadInteger("Options\\DefDuration", 0), 33);
  EXPECT_NO_THROW(s.WriteInteger("Options\\DefDuration", 1));
  EXPECT_NO_THROW(s.WriteOptions(TMyOption{}, "Options"));
  EXPECT_EQ(dir.Read("1.ini"), original);
  EXPECT_EQ(s.ReadInteger("Options\\DefDuration", 0), 33);
}

TEST_F(IniStorageTest, UnwritableLocationRaisesError) {
  IniStorage s(dir.File("no-such-folder/1.ini"));
  try {
    s.WriteBool("MainForm\\SBV", true);
    FAIL() << "no error";
  } catch (const Error& e) {
    // rfind with position 0 tests for a prefix; the system's own error text follows it and is left
    // unchecked.
    EXPECT_EQ(std::string(e.what()).rfind(
                  "Cannot create file \"" + dir.File("no-such-folder/1.ini") + "\". ", 0),
              0u)
        << e.what();
  }
}

#ifndef _WIN32
// A file that is there but cannot be read is not an empty file: writing one value into it would
// lose every other. The write is refused and the file kept.
TEST_F(IniStorageTest, FileThatCannotBeReadIsNeverReplacedByOneValue) {
  const std::string original = "[MainForm]\nSBV=FALSE\n[Options]\nDefDuration=33\n";
  dir.Write("1.ini", original);
  ASSERT_EQ(::chmod(dir.File("1.ini").c_str(), 0222), 0);  // writable, not readable
  // The other user must be able to enter the folder and create files in it, so that the unreadable
  // file is the only obstacle left.
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
  const std::string report = testing_support::RunAsOrdinaryUser([&] {
    try {
      Storage().WriteBool("MainForm\\StBV", true);
      return std::string("written");
    } catch (const Error& e) {
      return std::string(e.what());
    }
  });
  ::chmod(dir.File("1.ini").c_str(), 0644);
  // Checked only after the file's mode has been put back, so a skipped run leaves it readable too.
  if (report == testing_support::kCannotDropRoot) GTEST_SKIP() << "cannot become nobody";
  EXPECT_EQ(report, "Cannot open file \"" + dir.File("1.ini") + "\". " + SystemErrorText(EACCES));
  EXPECT_EQ(dir.Read("1.ini"), original);
}
#endif

TEST_F(IniStorageTest, WholeOptionsRecordRoundTripsInDeclarationOrder) {
  TMyOption o;
  o.ChanelsCount = 12;
  o.MinimizeToTray = false;
  o.AutoOffAfter = true;
  o.DefDuration = 25;
  o.DLL = "Portwing.so";
  o.Prioritet = 6;
  o.TargetsFollowSteps = true;
  auto s = Storage();
  s.WriteOptions(o, "Options");
  // Fields not set above appear with their defaults, such as ViewStatusBar=TRUE and DefNext=1, so
  // this text pins the defaults as well as the key order.
  EXPECT_EQ(dir.Read("1.ini"),
            "[Options]\nChanelsCount=12\nMinimizeToTray=FALSE\nViewStatusBar=TRUE\n"
            "ViewBtnBar=TRUE\nAutoOffBefore=FALSE\nAutoOffAfter=TRUE\nDefDuration=25\n"
            "DefNext=1\nDefChanelState=1\nDLL=Portwing.so\nPrioritet=6\nShowNamesHint=FALSE\n"
            "TargetsFollowSteps=TRUE\n\n");
  TMyOption back;
  s.ReadOptions(back, "Options");
  EXPECT_EQ(back, o);
}

TEST_F(IniStorageTest, ReadingOptionsKeepsValuesInForceForMissingOrBadKeys) {
  // One key of each kind: text that does not convert, empty text, a good boolean and a good
  // number. Prioritet and DLL are absent and must keep what the record held before the call.
  dir.Write("1.ini",
            "[Options]\nDefDuration=abc\nDefNext=\nMinimizeToTray=FALSE\nChanelsCount=32\n");
  TMyOption o;
  Storage().ReadOptions(o, "Options");
  EXPECT_EQ(o.DefDuration, 10);  // does not convert: the default stays
  EXPECT_EQ(o.DefNext, 0);       // empty reads 0
  EXPECT_FALSE(o.MinimizeToTray);
  EXPECT_EQ(o.ChanelsCount, 32);
  EXPECT_EQ(o.Prioritet, 4);
  EXPECT_TRUE(o.DLL.empty());
}

}  // namespace
}  // namespace velkon
