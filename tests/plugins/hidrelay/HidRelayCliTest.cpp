// velkon-cli runs a short sequence through HidRelay against an emulated "USBRelay4" board. The
// test runs under umockdev-wrapper, and velkon-cli inherits its view of the board.
#include <gtest/gtest.h>

#include "plugins/support/CliRun.h"
#include "plugins/support/UsbRelayBoards.h"
#include "support/TempDir.h"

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

}  // namespace
}  // namespace velkon
