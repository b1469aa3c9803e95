// HidRelay as the host loads it, driving emulated "USBRelay" boards through the unmodified hidapi
// library (umockdev; the test runs under umockdev-wrapper). A board that is missing, unplugged or
// answers wrongly must never hold up Control, and gets the latest state once it is back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <future>

#include "HidRelayLink.h"
#include "plugins/support/Eventually.h"
#include "plugins/support/LoadedModule.h"
#include "plugins/support/ModuleConfigDir.h"
#include "plugins/support/UsbRelayBoards.h"
#include "velkon/module.h"

namespace hidrelay {
namespace {

using velkon::testing_support::Eventually;
using velkon::testing_support::TLoadedModule;
using velkon::testing_support::TModuleConfigDir;
using velkon::testing_support::TUsbRelayBoards;
using Strings = std::vector<std::string>;

struct HidRelayModule : ::testing::Test {
  TModuleConfigDir dir;
  TUsbRelayBoards boards;

  void SetUp() override {
    ASSERT_TRUE(umockdev_in_mock_environment()) << "run this test under umockdev-wrapper";
  }
  void Configure(const std::string& lines) { dir.Write("hidrelay.ini", "[Settings]\n" + lines); }

  bool RelaysBecome(int board, const std::string& bits) {
    return Eventually([&] { return TUsbRelayBoards::Text(boards.Relays(board), 2) == bits; });
  }
};

TEST_F(HidRelayModule, EveryChangeIsReadBackAndOnlyChangedRelaysAreSwitched) {
  const int board = boards.Add("QWERT", 2);
  Configure("SafeOn=2\n");
  {
    TLoadedModule module(HIDRELAY_MODULE);
    ASSERT_TRUE(module.Loaded());
    EXPECT_EQ(module.Count(), 2);
    EXPECT_EQ(module.Control("10"), crOk);
    ASSERT_TRUE(RelaysBecome(board, "10"));
    EXPECT_EQ(module.Control("11"), crOk);
    ASSERT_TRUE(RelaysBecome(board, "11"));
    EXPECT_EQ(module.Control("00"), crOk);
    ASSERT_TRUE(RelaysBecome(board, "00"));
    EXPECT_EQ(module.Control("01"), crOk);
    ASSERT_TRUE(RelaysBecome(board, "01"));
    const std::string info = module.Info();
    EXPECT_EQ(info.rfind("USB-реле HID (USBRelay, 16c0:05df): 2 канала, единственная подключённая "
                         "плата.\r\n",
                         0),
              0u)
        << info;
    EXPECT_NE(info.find("\r\nСвязь есть.\r\n"), std::string::npos) << info;
  }
  // Unloading leaves the safe state, relay 2 on, and the board closed for the next user.
  EXPECT_EQ(TUsbRelayBoards::Text(boards.Relays(board), 2), "01");
  EXPECT_EQ(boards.Commands(board), (Strings{"FF 01", "FF 02", "FC", "FF 02"}));
  EXPECT_TRUE(Eventually([&] { return boards.OpenHandles(board) == 0; }));
}

TEST_F(HidRelayModule, TheBoardIsChosenBySerialAndSeveralUnnamedBoardsAreRefused) {
  const int a = boards.Add("AAAAA", 2);
  const int b = boards.Add("BBBBB", 4);
  Configure("Channels=4\nSerial=BBBBB\n");
  {
    TLoadedModule module(HIDRELAY_MODULE);
    EXPECT_EQ(module.Count(), 4);
    EXPECT_EQ(module.Control("1001"), crOk);
    ASSERT_TRUE(Eventually([&] { return boards.Relays(b) == 0b1001; }));
    EXPECT_NE(module.Info().find("плата «BBBBB»."), std::string::npos) << module.Info();
  }
  EXPECT_EQ(boards.Relays(b), 0);
  EXPECT_EQ(boards.Commands(a), Strings{});
  const Strings driven = boards.Commands(b);

  const std::pair<std::string, std::string> refusals[] = {
      {"Channels=2\n",
       "Нет связи: подключено несколько плат («AAAAA», «BBBBB»): укажите «Серийный номер платы» "
       "в настройках.\r\n"},
      {"Channels=2\nSerial=CCCCC\n",
       "Нет связи: плата «CCCCC» не найдена (подключены: «AAAAA», «BBBBB»).\r\n"},
      {"Channels=4\nSerial=AAAAA\n",
       "Нет связи: у платы «AAAAA» (USBRelay2) 2 реле, а каналов 4.\r\n"},
  };
  for (const auto& [settings, error] : refusals) {
    Configure(settings);
    TLoadedModule module(HIDRELAY_MODULE);
    module.Count();
    EXPECT_TRUE(Eventually([&] { return module.Control("11") == crIoError; })) << settings;
    EXPECT_NE(module.Info().find(error), std::string::npos) << module.Info();
  }
  EXPECT_EQ(boards.Commands(a), Strings{});
  EXPECT_EQ(boards.Commands(b), driven);
}

TEST_F(HidRelayModule, AMissingBoardIsTriedAgainAndTheLatestStateReachesItOncePlugged) {
  Configure("");
  TLoadedModule module(HIDRELAY_MODULE);
  module.Count();
  ASSERT_TRUE(Eventually([&] { return module.Control("10") == crIoError; }));
  EXPECT_NE(module.Info().find("Нет связи: плата USBRelay (16c0:05df) не подключена.\r\n"),
            std::string::npos)
      << module.Info();
  EXPECT_EQ(module.Control("01"), crIoError);
  const int board = boards.Add("ZXCVB", 2);
  ASSERT_TRUE(RelaysBecome(board, "01"));
  EXPECT_TRUE(Eventually([&] { return module.Control("01") == crOk; }));
}

TEST_F(HidRelayModule, UnpluggedDuringARunTheBoardGetsTheLatestStateBackWhenReplugged) {
  const int board = boards.Add("QWERT", 2);
  Configure("");
  TLoadedModule module(HIDRELAY_MODULE);
  module.Count();
  EXPECT_EQ(module.Control("10"), crOk);
  ASSERT_TRUE(RelaysBecome(board, "10"));

  boards.Unplug(board);
  // Noticed without a new state: the board is checked once a second.
  ASSERT_TRUE(Eventually([&] { return module.Info().find("Нет связи") != std::string::npos; }));
  EXPECT_EQ(module.Control("11"), crIoError);
  EXPECT_EQ(module.Control("01"), crIoError);

  boards.Plug(board);  // back with its relays off
  ASSERT_TRUE(RelaysBecome(board, "01"));
  EXPECT_TRUE(Eventually([&] { return module.Control("01") == crOk; }));
  // The state the board had lost went out again; nothing between.
  const Strings history = boards.History(board);
  EXPECT_EQ(history.back(), "01");
  EXPECT_EQ(std::count(history.begin(), history.end(), "11"), 0);
}

TEST_F(HidRelayModule, ABoardThatDoesNotSwitchIsReportedAndOneThatLostItsStateGetsItBack) {
  const int board = boards.Add("QWERT", 2);
  Configure("");
  TLoadedModule module(HIDRELAY_MODULE);
  module.Count();
  boards.SetIgnoresCommands(board, true);
  EXPECT_EQ(module.Control("11"), crOk);
  ASSERT_TRUE(Eventually([&] { return module.Control("11") == crIoError; }));
  EXPECT_NE(module.Info().find("Нет связи: плата «QWERT» (USBRelay2) не переключила реле: они в "
                               "состоянии 00, а должны быть в 11.\r\n"),
            std::string::npos)
      << module.Info();

  boards.SetIgnoresCommands(board, false);
  ASSERT_TRUE(RelaysBecome(board, "11"));
  EXPECT_TRUE(Eventually([&] { return module.Control("11") == crOk; }));

  // Switched by someone else while the state stays: put right by the next check.
  boards.SetRelays(board, 0b00);
  EXPECT_TRUE(RelaysBecome(board, "11"));
}

TEST_F(HidRelayModule, ABoardThatOpensButNeverSwitchesIsTriedEverLessOften) {
  const int board = boards.Add("QWERT", 2);
  boards.SetIgnoresCommands(board, true);
  Configure("");
  TLoadedModule module(HIDRELAY_MODULE);
  module.Count();
  EXPECT_EQ(module.Control("11"), crOk);
  // Every attempt opens the board, which answers, and sends it one all-on report, which it
  // ignores; the waits between attempts double from 250 ms, as for a board that is missing.
  constexpr size_t kAttempts = 4;
  ASSERT_TRUE(Eventually([&] { return boards.CommandTimes(board).size() >= kAttempts; }));
  const auto times = boards.CommandTimes(board);
  using std::chrono::milliseconds;
  for (size_t i = 1; i < kAttempts; ++i) {
    // A wait is never shorter than its back-off; the slack is for the work of the attempts.
    const auto backoff = milliseconds(250) * (1 << (i - 1));
    EXPECT_GE(times[i] - times[i - 1], backoff * 6 / 10)
        << "attempt " << i + 1 << " came after "
        << std::chrono::duration_cast<milliseconds>(times[i] - times[i - 1]).count() << " ms";
  }
  EXPECT_EQ(boards.Commands(board)[0], "FE");
  EXPECT_NE(module.Info().find("Нет связи: плата «QWERT» (USBRelay2) не переключила реле"),
            std::string::npos)
      << module.Info();
}

TEST_F(HidRelayModule, OfSeveralUnnamedBoardsOneThatFailsIsToldWithoutCuttingTheAdvice) {
  boards.Add("AAAAA", 2);
  const int failing = boards.Add("BBBBB", 2);
  Configure("");
  TLoadedModule module(HIDRELAY_MODULE);
  module.Count();
  boards.SetStalls(failing, true);
  module.Control("11");
  // The first attempt's request times out; the next attempt waits again, so the first failure
  // stays the one described.
  ASSERT_TRUE(Eventually([&] { return boards.WaitingRequests(failing) > 0; }));
  boards.SetStalls(failing, false);
  boards.SetStalls(failing, true);
  EXPECT_TRUE(Eventually([&] {
    return module.Info().find(
               "\r\nНет связи: подключено несколько плат («AAAAA» и ещё одна: "
               "«/dev/hidraw1» не отвечает): укажите «Серийный номер платы» в настройках.\r\n") !=
           std::string::npos;
  })) << module.Info();
  // Nothing of the system's words in the description.
  EXPECT_EQ(module.Info().find("errno"), std::string::npos) << module.Info();
  boards.SetStalls(failing, false);
}

TEST_F(HidRelayModule, TheLinkLeavesTheBoardClosedWhicheverWayItLetsItGo) {
  const int board = boards.Add("QWERT", 2);
  const std::pair<const char*, std::function<void(THidRelayLink&)>> ends[] = {
      {"Drop", [](THidRelayLink& link) { link.Drop(); }},
      {"Close",
       [](THidRelayLink& link) { link.Close(kit::TClock::now() + std::chrono::seconds(1)); }},
  };
  for (const auto& [name, end] : ends) {
    THidRelayLink link("QWERT", 2);
    std::string error;
    ASSERT_EQ(link.Open(error), kit::TLinkStatus::Ready) << error;
    EXPECT_TRUE(Eventually([&] { return boards.OpenHandles(board) == 1; })) << name;
    end(link);
    EXPECT_TRUE(Eventually([&] { return boards.OpenHandles(board) == 0; })) << name;
  }
}

TEST_F(HidRelayModule, ABoardThatStopsAnsweringNeverHoldsUpControl) {
  const int board = boards.Add("QWERT", 2);
  Configure("");
  TLoadedModule module(HIDRELAY_MODULE);
  module.Count();
  EXPECT_EQ(module.Control("10"), crOk);
  ASSERT_TRUE(RelaysBecome(board, "10"));

  boards.SetStalls(board, true);
  auto calls = std::async(std::launch::async, [&] {
    for (const char* state : {"11", "01", "00"}) module.Control(state);
  });
  // Returned while the module's own thread still waits for the board.
  EXPECT_EQ(calls.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(Eventually([&] { return boards.WaitingRequests(board) > 0; }));
  EXPECT_EQ(module.Control("00"), crOk);

  boards.SetStalls(board, false);  // the waiting request times out
  ASSERT_TRUE(Eventually([&] { return module.Control("00") == crIoError; }));
  EXPECT_NE(module.Info().find("Нет связи: «/dev/hidraw0» не отвечает.\r\n"), std::string::npos)
      << module.Info();
  EXPECT_TRUE(RelaysBecome(board, "00"));
  EXPECT_TRUE(Eventually([&] { return module.Control("00") == crOk; }));
}

}  // namespace
}  // namespace hidrelay
