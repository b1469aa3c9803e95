// velkon-cli and the program on one relay board, each with the module as it is installed: the one
// that comes second is refused and told who has the port, and takes it once the other has let it
// go. The board is the pseudo-terminal one of the module's own tests.
#include <gtest/gtest.h>

#include <algorithm>

#include "plugins/support/CliRun.h"
#include "plugins/support/Eventually.h"
#include "plugins/support/LcusBoard.h"
#include "plugins/support/LoadedModule.h"
#include "plugins/support/ModuleConfigDir.h"
#include "velkon/module.h"

namespace velkon {
namespace {

using testing_support::Eventually;
using testing_support::TLcusBoard;
using testing_support::TLoadedModule;
using testing_support::TModuleConfigDir;

TEST(SerialRelayCli, ThePortOfARunningVelkonCliIsRefusedToTheProgramUntilTheRunEnds) {
  TModuleConfigDir dir;
  const std::string link = dir.File("usb-1a86_USB_Serial-if00-port0");
  TLcusBoard board(link, 2);
  dir.Write("serialrelay.ini", "[Settings]\nChannels=2\nDevice=" + link + "\n");
  // Three seconds in which relay 2 is never switched on.
  testing_support::WriteSequence(dir.File("steps.sqb"),
                                 {"10", "00", "10", "00", "10", "00", "10", "00", "10", "00"});
  const pid_t cli = testing_support::StartCli(
      VELKON_CLI, {"run", dir.File("steps.sqb"), "--module", SERIALRELAY_MODULE, "--quiet"},
      dir.Dir());
  ASSERT_GT(cli, 0);
  ASSERT_TRUE(Eventually([&] { return board.Relays() == "10"; }));

  TLoadedModule module(SERIALRELAY_MODULE);
  module.Count();
  EXPECT_TRUE(Eventually([&] { return module.Control("01") == crIoError; }));
  EXPECT_NE(module.Info().find("\r\nНет связи: порт «" + link +
                               "» занят другой программой: «velkon-cli» (процесс " +
                               std::to_string(cli) + ").\r\n"),
            std::string::npos)
      << module.Info();
  const auto frames = board.Frames();
  EXPECT_EQ(std::count(frames.begin(), frames.end(), "A0 02 01 A3"), 0);

  EXPECT_EQ(testing_support::WaitCli(cli), 0);
  EXPECT_TRUE(Eventually([&] { return board.Relays() == "01"; }));
  EXPECT_EQ(board.Faults(), std::vector<std::string>{});
}

}  // namespace
}  // namespace velkon
