// The program as a user's desktop or a service manager ends it: SIGTERM at log-out or shut-down,
// SIGHUP when its terminal goes, SIGINT for Ctrl+C. Each ends it like closing the window during a
// run: the run stops with its switch-off, the settings and names are written, the process exits
// normally. Run as a child on the offscreen platform, from a portable copy with the recording
// module.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/files/SequenceFile.h"
#include "support/ProgramChild.h"
#include "support/StepRows.h"
#include "support/TempDir.h"

namespace velkon {
namespace {

using testing_support::SignalInSet;
using testing_support::TChild;
using testing_support::TempDir;
using testing_support::WaitUntil;
using namespace std::chrono_literals;

class ProgramExitTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.File("app/Plugins"));
    std::filesystem::create_directories(dir.File("work"));
    std::filesystem::copy_file(VELKON_PROGRAM, dir.File("app/velkon"));
    std::filesystem::permissions(dir.File("app/velkon"), std::filesystem::perms::owner_all);
    std::filesystem::copy_file(std::string(VELKON_FIXTURE_MODULES) + "Recording.so",
                               dir.File("app/Plugins/Recording.so"));
    dir.Write("app/1.ini", "[Options]\nDLL=Recording.so\nMinimizeToTray=FALSE\nAutoOffAfter=TRUE\n");
    // Two steps of a minute each: nothing but the end of the program ends the run early.
    std::ofstream(dir.File("work/long.sqb"), std::ios::binary)
        << EncodeSequence(testing_support::Steps(12, {{600, TNextKind::nkNext, 0, 1, "111100000000"},
                                                      {600, TNextKind::nkNext, 0, 1, "000011110000"}}),
                          12);
  }

  std::unique_ptr<TChild> Start(const std::string& sleepMs = "0") {
    return std::make_unique<TChild>(
        std::vector<std::string>{"/usr/bin/env", "-C", dir.File("work"), dir.File("app/velkon"),
                                 "--run", "long.sqb"},
        std::vector<std::string>{"QT_QPA_PLATFORM=offscreen", "VELKON_RECORD_FILE=" + Record(),
                                 "VELKON_RECORD_SLEEP_MS=" + sleepMs, "HOME=" + dir.File("home"),
                                 "XDG_CONFIG_HOME=" + dir.File("home/.config")});
  }
  std::string Record() const { return dir.File("record.txt"); }
  // The channel bytes of every Control call, in order.
  std::vector<std::string> Recorded() {
    std::vector<std::string> bytes;
    std::istringstream in(dir.Read("record.txt"));
    for (std::string stamp, count, data; in >> stamp >> count >> data;) bytes.push_back(data);
    return bytes;
  }

  TempDir dir;
};

TEST_F(ProgramExitTest, EachStopSignalEndsTheProgramAsClosingItDuringARunWould) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    std::filesystem::remove(Record());
    std::filesystem::remove(dir.File("work/chnames12.txt"));
    dir.Write("app/1.ini", "[Options]\nDLL=Recording.so\nMinimizeToTray=FALSE\nAutoOffAfter=TRUE\n");
    auto program = Start();
    // Step 1 went out at the start; the run now waits a minute.
    ASSERT_TRUE(WaitUntil([&] { return Recorded().size() == 1; }, 20s)) << program->Err;
    program->Signal(signal);
    EXPECT_EQ(program->Wait(20s), 0) << program->Err;
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"F000", "0000"}));
    // Written as at a close: the tool bar's keys and the channel names.
    const std::string ini = dir.Read("app/1.ini");
    EXPECT_NE(ini.find("SBV=TRUE"), std::string::npos) << ini;
    EXPECT_NE(ini.find("ChanelsCount=12"), std::string::npos) << ini;
    EXPECT_TRUE(std::filesystem::exists(dir.File("work/chnames12.txt")));
  }
}

// Control does not return: a second signal ends the program at once, with status 4 and a word on
// stderr, as velkon-cli does.
TEST_F(ProgramExitTest, ASecondSignalEndsAStopThatCannotFinish) {
  auto program = Start("60000");
  ASSERT_TRUE(WaitUntil([&] { return Recorded().size() == 1; }, 20s)) << program->Err;
  program->Signal(SIGTERM);
  ASSERT_TRUE(WaitUntil([&] { return !SignalInSet(program->Pid(), "ShdPnd:", SIGTERM); }, 20s));
  program->Signal(SIGTERM);
  EXPECT_EQ(program->Wait(20s), 4) << program->Err;
  EXPECT_NE(program->Err.find("velkon: a second signal"), std::string::npos) << program->Err;
}

}  // namespace
}  // namespace velkon
