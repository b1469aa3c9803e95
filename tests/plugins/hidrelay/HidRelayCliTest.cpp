// velkon-cli runs a short sequence through HidRelay against an emulated "USBRelay4" board, alone
// and beside the program. The test runs under umockdev-wrapper, and velkon-cli inherits its view
// of the board.
#include <gtest/gtest.h>

#include <algorithm>

#include "plugins/support/CliRun.h"
#include "plugins/support/Eventually.h"
#include "plugins/support/LoadedModule.h"
#include "plugins/support/ModuleConfigDir.h"
#include "plugins/support/UsbRelayBoards.h"
#include "support/TempDir.h"
#include "velkon/module.h"

namespace velkon {
namespace {

using testing_support::TempDir;
using Strings = std::vector<std::string>;

TEST(HidRelayCli, RunSwitchesOnlyTheRelaysEachStepChanges) {
  TempDir dir;
  testing_support::TUsbRelayBoards boards;
  const int board = boards.Add("QWERT", 4);
  dir.Write("hidrelay.ini", "[Settings]\nChannels=4\n");
  testing_support::WriteSequence(dir.File("steps.sqb"), {"1000", "0100", "0011", "0000"});
  ASSERT_EQ(testing_support::RunCli(VELKON_CLI,
                                    {"run", dir.File("steps.sqb"), "--module", HIDRELAY_MODULE,
                                     "--auto-off-after", "--quiet"},
                                    dir.Dir()),
            0);
  // The last step turns the two relays left on off at once.
  EXPECT_EQ(boards.Commands(board),
            (Strings{"FF 01", "FD 01", "FF 02", "FD 02", "FF 03", "FF 04", "FC"}));
}

TEST(HidRelayCli, ABoardARunningVelkonCliDrivesIsRefusedToTheProgramUntilTheRunEnds) {
  testing_support::TModuleConfigDir dir;
  testing_support::TUsbRelayBoards boards;
  const int board = boards.Add("QWERT", 4);
  // No serial in the settings: either output knows the board only once it has opened it.
  dir.Write("hidrelay.ini", "[Settings]\nChannels=4\n");
  // Three seconds in which relay 4 is never switched on.
  testing_support::WriteSequence(dir.File("steps.sqb"), {"1000", "0000", "1000", "0000", "1000",
                                                         "0000", "1000", "0000", "1000", "0000"});
  const pid_t cli = testing_support::StartCli(
      VELKON_CLI, {"run", dir.File("steps.sqb"), "--module", HIDRELAY_MODULE, "--quiet"},
      dir.Dir());
  ASSERT_GT(cli, 0);
  ASSERT_TRUE(testing_support::Eventually([&] { return boards.Relays(board) == 0b0001; }));

  testing_support::TLoadedModule module(HIDRELAY_MODULE);
  module.Count();
  EXPECT_TRUE(testing_support::Eventually([&] { return module.Control("0001") == crIoError; }));
  EXPECT_NE(module.Info().find("\r\nНет связи: плата «QWERT» уже используется другой программой "
                               "Velkon (процесс " +
                               std::to_string(cli) + ").\r\n"),
            std::string::npos)
      << module.Info();
  const Strings commands = boards.Commands(board);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "FF 04"), 0);

  EXPECT_EQ(testing_support::WaitCli(cli), 0);
  EXPECT_TRUE(testing_support::Eventually([&] { return boards.Relays(board) == 0b1000; }));
}

}  // namespace
}  // namespace velkon
