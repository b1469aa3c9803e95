// Gpio as the host loads it, against GPIO chips that this test program fakes at the kernel's
// interface (the open, ioctl and close calls the module makes; see FakeGpioChips.h): the lines
// requested once and released on unload, every state set in one call, active-low and the
// per-channel inversion as physical levels, and a chip that is missing, busy or goes away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "FakeGpioChips.h"
#include "plugins/support/Eventually.h"
#include "plugins/support/LoadedModule.h"
#include "plugins/support/ModuleConfigDir.h"
#include "velkon/module.h"

namespace gpio {
namespace {

using velkon::testing_support::Eventually;
using velkon::testing_support::TLoadedModule;
using velkon::testing_support::TModuleConfigDir;
using Strings = std::vector<std::string>;

struct GpioModule : ::testing::Test {
  TModuleConfigDir dir;
  void SetUp() override { fake_gpio::Reset("gpiochip0=32"); }
  void Configure(const std::string& settings, const std::string& channels) {
    dir.Write("gpio.ini", "[Settings]\n" + settings + "[Channels]\n" + channels);
  }
  static std::string Levels(const std::vector<uint32_t>& offsets) {
    std::string levels;
    for (const uint32_t o : offsets) levels += fake_gpio::Level("gpiochip0", o);
    return levels;
  }
  static bool LevelsBecome(const std::vector<uint32_t>& offsets, const std::string& levels) {
    return Eventually([&] { return Levels(offsets) == levels; });
  }
};

const std::string kThreeLines = "Line1=17\nLine2=27\nLine3=22\n";

TEST_F(GpioModule, TheLinesAreRequestedOnceSetTogetherAndReleasedOnUnload) {
  Configure("Channels=3\nSafeOn=3\n", kThreeLines);
  {
    TLoadedModule module(GPIO_MODULE);
    ASSERT_TRUE(module.Loaded());
    EXPECT_EQ(module.Count(), 3);
    EXPECT_EQ(fake_gpio::Events(), Strings{});  // nothing touched before the first output
    EXPECT_EQ(module.Control("100"), crOk);
    ASSERT_TRUE(LevelsBecome({17, 27, 22}, "LHH"));
    EXPECT_EQ(module.Control("011"), crOk);
    ASSERT_TRUE(LevelsBecome({17, 27, 22}, "HLL"));
    const std::string info = module.Info();
    EXPECT_EQ(info.rfind("Линии GPIO: 3 канала, /dev/gpiochip0, линии 17, 27, 22, активный "
                         "уровень низкий.\r\n",
                         0),
              0u)
        << info;
    EXPECT_NE(info.find("\r\nСвязь есть.\r\n"), std::string::npos) << info;
  }
  EXPECT_EQ(fake_gpio::Events(),
            (Strings{
                "open gpiochip0",
                // Outputs from the first moment, already showing the first state: never the
                // safe state (channel 3 on), which is in no step, before it.
                "request gpiochip0 17,27,22 output active-low consumer=velkon levels=LHH",
                "close gpiochip0",
                "set gpiochip0 17,27,22 levels=LHH",
                "set gpiochip0 17,27,22 levels=HLL",
                "set gpiochip0 17,27,22 levels=HHL",  // the safe state on unload
                "release gpiochip0 17,27,22",
            }));
}

TEST_F(GpioModule, ActiveLowIsTheLinesFlagAndInvertFlipsSingleChannelsOnTop) {
  struct TCase {
    std::string Settings;
    std::string State;
    std::string Levels;
  };
  const TCase cases[] = {
      {"ActiveLow=1\n", "10", "LH"},
      {"ActiveLow=0\n", "10", "HL"},
      {"ActiveLow=0\nInvert=2\n", "10", "HH"},
      {"ActiveLow=1\nInvert=1\n", "00", "LH"},
  };
  for (const TCase& c : cases) {
    fake_gpio::Reset("gpiochip0=32");
    Configure("Channels=2\n" + c.Settings, "Line1=5\nLine2=6\n");
    TLoadedModule module(GPIO_MODULE);
    module.Count();
    EXPECT_EQ(module.Control(c.State), crOk);
    EXPECT_TRUE(LevelsBecome({5, 6}, c.Levels)) << c.Settings << Levels({5, 6});
    const bool activeLow = c.Settings.find("ActiveLow=1") != std::string::npos;
    const std::string request = fake_gpio::Events().at(1);
    EXPECT_EQ(request.find(" active-low ") != std::string::npos, activeLow) << request;
  }
}

TEST_F(GpioModule, MissingOrSharedLinesInTheSettingsAreToldAndNothingIsRequested) {
  Configure("Channels=3\n", "Line1=17\nLine3=17\n");
  TLoadedModule module(GPIO_MODULE);
  EXPECT_EQ(module.Count(), 3);
  const std::string problem =
      "не заданы линии каналов 2 (столбец «Линия» таблицы каналов); линия 17 задана каналам 1, 3";
  EXPECT_NE(module.Info().find("\r\nЛинии GPIO: " + problem + ".\r\n"), std::string::npos)
      << module.Info();
  EXPECT_TRUE(Eventually([&] { return module.Control("111") == crIoError; }));
  EXPECT_EQ(fake_gpio::Events(), Strings{});
  // Told once, among the settings' problems; the connection line only says why there is none.
  const std::string info = module.Info();
  EXPECT_EQ(info.find(problem), info.rfind(problem)) << info;
  EXPECT_NE(info.find("\r\nНет связи: линии GPIO в настройках заданы с ошибками.\r\n"),
            std::string::npos)
      << info;
}

TEST_F(GpioModule, AChipOrLineThatCannotBeHadIsReported) {
  fake_gpio::SetUser("gpiochip0", 27, "spi0 CS0");
  const std::pair<std::string, std::string> cases[] = {
      {"Line1=17\nLine2=27\n",
       "Нет связи: линии «/dev/gpiochip0» (fake-gpio) заняты: 27 («spi0 CS0»).\r\n"},
      {"Line1=17\nLine2=40\n",
       "Нет связи: у «/dev/gpiochip0» (fake-gpio) линии 40 нет: линий 32, от 0.\r\n"},
  };
  for (const auto& [lines, error] : cases) {
    Configure("Channels=2\n", lines);
    TLoadedModule module(GPIO_MODULE);
    module.Count();
    EXPECT_TRUE(Eventually([&] { return module.Control("11") == crIoError; })) << lines;
    EXPECT_NE(module.Info().find(error), std::string::npos) << module.Info();
  }
  Configure("Channels=2\nChip=gpiochip5\n", "Line1=1\nLine2=2\n");
  TLoadedModule module(GPIO_MODULE);
  module.Count();
  EXPECT_TRUE(Eventually([&] { return module.Control("11") == crIoError; }));
  EXPECT_NE(module.Info().find("Нет связи: «/dev/gpiochip5» нет: устройство не подключено?\r\n"),
            std::string::npos)
      << module.Info();
}

TEST_F(GpioModule, AChipThatGoesAwayIsRequestedAgainWhenBackAndGetsTheLatestState) {
  Configure("Channels=2\nActiveLow=0\n", "Line1=3\nLine2=4\n");
  TLoadedModule module(GPIO_MODULE);
  module.Count();
  EXPECT_EQ(module.Control("10"), crOk);
  ASSERT_TRUE(LevelsBecome({3, 4}, "HL"));

  fake_gpio::SetPresent("gpiochip0", false);
  module.Control("11");  // crOk or crIoError, by whether the worker has tried it already
  ASSERT_TRUE(Eventually([&] { return module.Control("01") == crIoError; }));
  // Gone while held (ENODEV), then missing (ENOENT) on every try until it is back.
  EXPECT_NE(module.Info().find("Нет связи: «/dev/gpiochip0»"), std::string::npos) << module.Info();

  fake_gpio::SetPresent("gpiochip0", true);
  ASSERT_TRUE(LevelsBecome({3, 4}, "LH"));
  EXPECT_TRUE(Eventually([&] { return module.Control("01") == crOk; }));
  const Strings events = fake_gpio::Events();
  EXPECT_EQ(Strings(events.end() - 4, events.end()),
            (Strings{"open gpiochip0", "request gpiochip0 3,4 output consumer=velkon levels=LH",
                     "close gpiochip0", "set gpiochip0 3,4 levels=LH"}));
  // The request made on the chip that went away was let go of, not left behind.
  const auto second = std::find(events.begin() + 2, events.end(),
                                "request gpiochip0 3,4 output consumer=velkon levels=HL");
  EXPECT_EQ(std::count(events.begin(), second, "release gpiochip0 3,4"), 1);
}

// Input lines: requested beside the outputs with edge events and the kernel's debounce, their
// levels read at the request and then followed through the events, let go with the outputs.
TEST_F(GpioModule, InputLinesFollowTheirEdgesThroughTheWorker) {
  Configure("Channels=2\nActiveLow=0\nDebounce=20\n", "Line1=3\nLine2=4\nInput1=10\nInput2=11\n");
  fake_gpio::SetInput("gpiochip0", 11, true);
  {
    TLoadedModule module(GPIO_MODULE);
    module.Count();
    EXPECT_EQ(module.InputCount(), 2);
    // Nothing reads the lines before the first output.
    EXPECT_EQ(module.Inputs(2), "!" + std::to_string(crIoError));
    EXPECT_EQ(module.Control("10"), crOk);
    ASSERT_TRUE(Eventually([&] { return module.Inputs(2) == "01"; })) << module.Inputs(2);
    fake_gpio::SetInput("gpiochip0", 10, true);
    EXPECT_TRUE(Eventually([&] { return module.Inputs(2) == "11"; })) << module.Inputs(2);
    fake_gpio::SetInput("gpiochip0", 11, false);
    EXPECT_TRUE(Eventually([&] { return module.Inputs(2) == "10"; })) << module.Inputs(2);
    EXPECT_EQ(module.Inputs(1), "1");
    EXPECT_EQ(module.Inputs(3), "!" + std::to_string(crTooManyChannels));
    // Several edges between two reads: the newest level counts.
    for (int i = 0; i < 5; ++i) {
      fake_gpio::SetInput("gpiochip0", 10, false);
      fake_gpio::SetInput("gpiochip0", 10, true);
    }
    fake_gpio::SetInput("gpiochip0", 10, false);
    EXPECT_TRUE(Eventually([&] { return module.Inputs(2) == "00"; })) << module.Inputs(2);
    EXPECT_NE(module.Info().find(", входы 10, 11."), std::string::npos) << module.Info();
  }
  EXPECT_EQ(fake_gpio::Events(),
            (Strings{
                "open gpiochip0",
                "request gpiochip0 3,4 output consumer=velkon levels=HL",
                "request gpiochip0 10,11 input edges=both debounce=20000us consumer=velkon",
                "close gpiochip0",
                "set gpiochip0 3,4 levels=HL",
                "set gpiochip0 3,4 levels=LL",  // the safe state on unload
                "release gpiochip0 3,4",
                "release gpiochip0 10,11",
            }));
}

TEST_F(GpioModule, TheInputsSettingsGiveTheCountOrAreTold) {
  struct TCase {
    const char* What;
    std::string Settings, Channels;
    int32_t Count;
    std::string Request;  // of the input lines; "" when none is made
    std::string Problem;  // "" when none
  };
  const TCase cases[] = {
      {"no inputs", "Channels=2\n", "Line1=3\nLine2=4\n", 0, "", ""},
      {"no debounce", "Channels=2\n", "Line1=3\nLine2=4\nInput1=7\n", 1,
       "request gpiochip0 7 input edges=both consumer=velkon", ""},
      {"an input missing below the last", "Channels=3\n",
       "Line1=3\nLine2=4\nLine3=5\nInput3=9\n", 3, "",
       "Входы GPIO: не заданы линии входов 1, 2 (столбец «Вход» таблицы каналов)."},
      {"an input line twice", "Channels=2\n", "Line1=3\nLine2=4\nInput1=9\nInput2=9\n", 2, "",
       "Входы GPIO: линия 9 задана входам 1, 2."},
      {"an output line as an input", "Channels=2\n", "Line1=3\nLine2=4\nInput1=4\n", 1, "",
       "Входы GPIO: линия 4 задана и каналу 2, и входу 1."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    fake_gpio::Reset("gpiochip0=32");
    Configure(c.Settings, c.Channels);
    TLoadedModule module(GPIO_MODULE);
    module.Count();
    EXPECT_EQ(module.InputCount(), c.Count);
    const std::string info = module.Info();
    if (c.Problem.empty()) {
      EXPECT_EQ(info.find("Входы GPIO"), std::string::npos) << info;
      EXPECT_EQ(module.Control("00"), crOk);
      ASSERT_TRUE(Eventually([&] { return module.Info().find("Связь есть.") != std::string::npos; }));
      const Strings events = fake_gpio::Events();
      const bool requested =
          std::any_of(events.begin(), events.end(),
                      [](const std::string& e) { return e.find(" input") != std::string::npos; });
      EXPECT_EQ(requested, !c.Request.empty());
      if (!c.Request.empty()) EXPECT_EQ(events.at(2), c.Request);
      if (c.Count > 0) EXPECT_EQ(module.Inputs(c.Count), std::string(c.Count, '0'));
    } else {
      EXPECT_NE(info.find("\r\n" + c.Problem + "\r\n"), std::string::npos) << info;
      EXPECT_TRUE(Eventually([&] { return module.Control("00") == crIoError; }));
      EXPECT_EQ(fake_gpio::Events(), Strings{});
      EXPECT_EQ(module.Inputs(c.Count), "!" + std::to_string(crIoError));
    }
  }
}

// Input lines another consumer holds are named; and inputs of a chip that went away are unknown
// until it is back, then read afresh.
TEST_F(GpioModule, InputsOfAChipThatIsAwayAreUnknownUntilItIsBack) {
  fake_gpio::SetUser("gpiochip0", 12, "button");
  Configure("Channels=1\n", "Line1=3\nInput1=12\n");
  {
    TLoadedModule module(GPIO_MODULE);
    module.Count();
    EXPECT_TRUE(Eventually([&] { return module.Control("1") == crIoError; }));
    EXPECT_NE(module.Info().find("Нет связи: входы «/dev/gpiochip0» (fake-gpio) заняты: 12 "
                                 "(«button»).\r\n"),
              std::string::npos)
        << module.Info();
    EXPECT_EQ(module.Inputs(1), "!" + std::to_string(crIoError));
  }
  fake_gpio::SetUser("gpiochip0", 12, "");
  fake_gpio::Reset("gpiochip0=32");
  TLoadedModule module(GPIO_MODULE);
  module.Count();
  EXPECT_EQ(module.Control("1"), crOk);
  ASSERT_TRUE(Eventually([&] { return module.Inputs(1) == "0"; })) << module.Inputs(1);
  fake_gpio::SetPresent("gpiochip0", false);
  ASSERT_TRUE(Eventually([&] { return module.Control("0") == crIoError; }));
  EXPECT_EQ(module.Inputs(1), "!" + std::to_string(crIoError));
  fake_gpio::SetInput("gpiochip0", 12, true);  // changed while away: no event reached the module
  fake_gpio::SetPresent("gpiochip0", true);
  EXPECT_TRUE(Eventually([&] { return module.Inputs(1) == "1"; })) << module.Inputs(1);
}

}  // namespace
}  // namespace gpio
