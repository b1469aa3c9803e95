#include "core/names/CnNames.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/common/AtomicFile.h"
#include "core/common/Error.h"
#include "support/Cp1251Reference.h"

namespace velkon {
namespace {

namespace fs = std::filesystem;

// Names files live in the current directory, so every test runs in a fresh folder of its own
// and moves back afterwards.
class CnNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    dir_ = fs::temp_directory_path() /
           ("velkon-names-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  static void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string Get(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path previous_;
  fs::path dir_;
};

TEST(CnNamesNaming, FileNameCarriesTheChannelCount) {
  EXPECT_EQ(NamesFileName(12), "chnames12.txt");
  EXPECT_EQ(NamesFileName(0), "chnames0.txt");
}

TEST(CnNamesNaming, KeyAndValueSplitAtTheFirstEquals) {
  EXPECT_EQ(LineKey("3=a=b"), "3");
  EXPECT_EQ(LineValue("3=a=b"), "a=b");
  EXPECT_EQ(LineKey("no equals"), "no equals");
  EXPECT_EQ(LineValue("no equals"), "");
  EXPECT_EQ(LineValue("4="), "");
}

TEST_F(CnNamesTest, ByPositionFollowsLinesAndByKeyFollowsKeys) {
  Put("chnames12.txt", "2=Насос\r\n1=Свет\r\n");
  TChannelNames names;
  ASSERT_TRUE(LoadChannelNames(names, 12));
  EXPECT_EQ(ChannelName(names, 1), "Насос");
  EXPECT_EQ(ChannelName(names, 2), "Свет");
  EXPECT_EQ(ChannelNameByKey(names, 1), "Свет");
  EXPECT_EQ(ChannelNameByKey(names, 2), "Насос");
  EXPECT_EQ(ChannelNameByKey(names, 3), "");
}

TEST_F(CnNamesTest, FewerLinesThanChannelsGiveEmptyNamesBeyondTheLast) {
  Put("chnames8.txt", "1=A\r\n2=B");
  TChannelNames names;
  ASSERT_TRUE(LoadChannelNames(names, 8));
  EXPECT_EQ(names.Count(), 2);
  EXPECT_EQ(ChannelName(names, 2), "B");
  for (int n : {3, 8, 0, -1}) EXPECT_EQ(ChannelName(names, n), "") << n;
}

TEST_F(CnNamesTest, MissingFileKeepsTheListAndCloseWritesAnEmptyFile) {
  TChannelNames names;
  EXPECT_FALSE(LoadChannelNames(names, 12));
  EXPECT_EQ(names.Count(), 0);
  EXPECT_EQ(ChannelName(names, 1), "");

  // After a change of channel count the lines of the earlier count stay.
  Put("chnames12.txt", "1=A\r\n");
  ASSERT_TRUE(LoadChannelNames(names, 12));
  EXPECT_FALSE(LoadChannelNames(names, 8));
  EXPECT_EQ(names.Lines, std::vector<std::string>{"1=A"});

  TChannelNames empty;
  WriteChannelNames(empty, 0);
  ASSERT_TRUE(fs::exists("chnames0.txt"));
  EXPECT_EQ(fs::file_size("chnames0.txt"), 0u);
}

TEST_F(CnNamesTest, EveryLineEndingIsRead) {
  const std::vector<std::string> expected = {"1=a", "2=b", "3="};
  for (const char* bytes :
       {"1=a\r\n2=b\r\n3=\r\n", "1=a\r2=b\r3=", "1=a\n2=b\n3=\n", "1=a\r\n2=b\n3=\r"}) {
    Put("chnames3.txt", bytes);
    TChannelNames names;
    ASSERT_TRUE(LoadChannelNames(names, 3));
    EXPECT_EQ(names.Lines, expected) << testing::PrintToString(std::string(bytes));
  }
  // An empty line inside the file is a line of its own, so the lines after it keep their place.
  Put("chnames3.txt", "1=a\r\n\r\n3=c");
  TChannelNames names;
  ASSERT_TRUE(LoadChannelNames(names, 3));
  EXPECT_EQ(ChannelName(names, 2), "");
  EXPECT_EQ(ChannelName(names, 3), "c");
}

TEST_F(CnNamesTest, Windows1251FileIsDecodedByTheCodePageAndKeepsItsEncoding) {
  using namespace testing_support;
  // Every byte of the upper half but the undefined 0x98, then "Насос №3".
  std::string bytes, expected;
  for (int b = 0x80; b <= 0xFF; ++b) {
    if (kCp1251UpperHalf[b - 0x80] == kUndefined) continue;
    bytes += static_cast<char>(b);
    expected += Utf8Of(kCp1251UpperHalf[b - 0x80]);
  }
  const std::string file = "1=" + bytes +
                           "\r\n2=\xCD\xE0\xF1\xEE\xF1 \xB9"
                           "3\r\n";
  Put("chnames2.txt", file);
  TChannelNames names;
  ASSERT_TRUE(LoadChannelNames(names, 2));
  EXPECT_EQ(names.Encoding, TNamesEncoding::Cp1251);
  EXPECT_EQ(ChannelName(names, 1), expected);
  EXPECT_EQ(ChannelName(names, 2), "Насос №3");

  // Written back byte for byte, so the file stays readable where it came from.
  WriteChannelNames(names, 2);
  EXPECT_EQ(Get("chnames2.txt"), file);
  // A name the code page cannot hold is not lost: the file turns to UTF-8.
  names.Lines[1] = "2=Насос 中";
  WriteChannelNames(names, 2);
  EXPECT_EQ(Get("chnames2.txt"), "1=" + expected + "\r\n2=Насос 中\r\n");

  // The undefined byte shows as U+FFFD; a UTF-8 file stays UTF-8.
  Put("chnames3.txt", "1=\xC0\x98\xC1\r\n");
  ASSERT_TRUE(LoadChannelNames(names, 3));
  EXPECT_EQ(ChannelName(names, 1), "А\xEF\xBF\xBDБ");
  Put("chnames4.txt", "1=Свет №1\r\n");
  ASSERT_TRUE(LoadChannelNames(names, 4));
  EXPECT_EQ(names.Encoding, TNamesEncoding::Utf8);
  WriteChannelNames(names, 4);
  EXPECT_EQ(Get("chnames4.txt"), "1=Свет №1\r\n");
}

TEST_F(CnNamesTest, WriteReplacesTheFileWithCrLfLinesAndLeavesNoTemporaryFile) {
  Put("chnames4.txt", "1=old\r\n2=old\r\n3=old\r\n");
  TChannelNames names;
  names.Lines = {"1=Свет", "not a pair", "3=two\nlines", "3=dup"};
  WriteChannelNames(names, 4);
  EXPECT_EQ(Get("chnames4.txt"), "1=Свет\r\nnot a pair\r\n3=two lines\r\n3=dup\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  TChannelNames back;
  ASSERT_TRUE(LoadChannelNames(back, 4));
  EXPECT_EQ(back.Lines, (std::vector<std::string>{"1=Свет", "not a pair", "3=two lines", "3=dup"}));
}

TEST_F(CnNamesTest, UnreadableOrUnwritableFileRaisesAnErrorNamingTheFullPath) {
  // A folder in the file's place exists but cannot be read as a names file.
  fs::create_directory("chnames5.txt");
  const std::string full = (dir_ / "chnames5.txt").string();
  TChannelNames names;
  names.Lines = {"1=kept"};
  try {
    LoadChannelNames(names, 5);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot open file \"" + full + "\". ", 0), 0u)
        << e.what();
  }
  EXPECT_EQ(names.Lines, std::vector<std::string>{"1=kept"});

  try {
    WriteChannelNames(names, 5);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.what(), "Cannot create file \"" + full + "\". " + SystemErrorText(EISDIR));
  }
  EXPECT_TRUE(fs::is_directory("chnames5.txt"));
}

}  // namespace
}  // namespace velkon
