/*
 * Drives a module through the calls a host makes and checks what reaches the link, the settings
 * folder and the process's threads. GetChanelCount binds the settings, the first Control starts
 * the output, and a fake link logs what arrives into a script shared with the test. Sending
 * happens on another thread, so the tests wait for an event before they give the next state. The
 * last Close and the module's destruction finish the output before they return, so the log can be
 * read directly after them. Two table tests at the end cover the Russian noun forms used in texts.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>

#include "FakeLink.h"
#include "kit/Module.h"
#include "kit/Texts.h"
#include "plugins/support/ModuleConfigDir.h"
#include "velkon/module.h"

namespace kit::testing {
namespace {

using velkon::testing_support::TModuleConfigDir;
using Strings = std::vector<std::string>;

struct ModuleFixture : ::testing::Test {
  TModuleConfigDir dir;
  std::shared_ptr<TLinkScript> script = std::make_shared<TLinkScript>();
  // Counts calls of the factory, not finished links: a factory that throws halfway has still been
  // counted, while the script's own counter rises only when a fake link is constructed.
  int linksMade = 0;

  TModuleDefinition Definition() {
    TModuleDefinition d;
    d.Schema.Module = "fake";
    d.Schema.Title = "fake outputs";
    d.Schema.DefaultChannels = 4;
    d.Schema.Keys = {TKey::Text("Peer", "here", "Peer", "Where the outputs go.")};
    d.Summary = [](const TSettings& s) {
      return "Fake: " + std::to_string(s.Channels()) + " channels at " + s.Text("Peer") + ".";
    };
    // Captures the fixture, so a module made from this definition must not outlive it. The tests
    // keep their modules as locals, which end before the fixture does.
    d.MakeLink = [this](const TSettings&) {
      ++linksMade;
      return std::make_unique<TFakeLink>(script);
    };
    d.Timing.Stop = std::chrono::milliseconds(500);
    return d;
  }

  // Binds the module as well as asking for the count, so the tests call it again to make changed
  // settings take effect. Both numbers start at -1, so a result the module failed to write would
  // show.
  int32_t Count(TKitModule& module) {
    int32_t count = -1, reserved = -1;
    module.GetChanelCount(&count, &reserved);
    EXPECT_EQ(reserved, 0);
    return count;
  }
};

TEST_F(ModuleFixture, LoadingAndUnloadingAloneTouchNothing) {
  { TKitModule module(Definition()); }
  // The inner scope has already destroyed the module, so unloading is covered too.
  EXPECT_EQ(dir.Names(), Strings{});
  EXPECT_EQ(linksMade, 0);
}

TEST_F(ModuleFixture, TheChannelCountComesFromTheSettingsFileAtEveryBinding) {
  TKitModule module(Definition());
  EXPECT_EQ(Count(module), 4);
  module.GetInfo();
  EXPECT_EQ(dir.Names(), Strings{}) << "listing and describing write nothing";
  // 512 is the highest count accepted when the schema sets no limit of its own. A larger number
  // would be refused and the default of 4 kept.
  dir.Write("fake.ini", "[Settings]\nChannels=512\n");
  EXPECT_EQ(Count(module), 512);
  EXPECT_EQ(linksMade, 0) << "binding alone starts no output";
}

TEST_F(ModuleFixture, TheFirstOutputMakesTheSettingsFile) {
  TKitModule module(Definition());
  ASSERT_EQ(Count(module), 4);
  const std::string before = module.GetInfo();
  EXPECT_NE(before.find("(файл будет создан при первом выводе)"), std::string::npos) << before;
  // The highest bit is channel 1, so 0x80 means 1000 for four channels.
  const uint8_t on = 0x80;
  EXPECT_EQ(module.Control(4, &on), crOk);
  EXPECT_EQ(dir.Names(), Strings{"fake.ini"});
  EXPECT_EQ(std::string(module.GetInfo()).find("будет создан"), std::string::npos);
}

TEST_F(ModuleFixture, ControlRefusesTooManyChannelsAndNoData) {
  TKitModule module(Definition());
  ASSERT_EQ(Count(module), 4);
  const uint8_t bits[2] = {0xF0, 0x00};
  struct Case {
    int32_t count;
    const uint8_t* data;
    int32_t result;
  };
  // Five channels without data give crTooManyChannels, so the count is judged before the pointer.
  // With data present, a count below the bound one is accepted, zero and negative ones included.
  for (const Case& c : {Case{5, bits, crTooManyChannels}, Case{5, nullptr, crTooManyChannels},
                        Case{4, nullptr, crNoData}, Case{4, bits, crOk}, Case{2, bits, crOk},
                        Case{0, bits, crOk}, Case{-3, bits, crOk}})
    EXPECT_EQ(module.Control(c.count, c.data), c.result) << c.count;
}

TEST_F(ModuleFixture, InvertedChannelsAndTheSafeStateReachTheLinkInOrder) {
  // Inversion is applied on the way to the link: 1000 arrives as 1100, and 1100 as 1000. The safe
  // state passes through it as well, so 0001 arrives as 0101.
  dir.Write("fake.ini", "[Settings]\nInvert=2\nSafeOn=4\n");
  {
    TKitModule module(Definition());
    ASSERT_EQ(Count(module), 4);
    const uint8_t first = 0x80, second = 0xC0, third = 0x20;  // 1000, 1100, 0010
    module.Control(4, &first);
    ASSERT_TRUE(script->WaitForEvent("send whole 1100"));
    module.Control(4, &second);
    ASSERT_TRUE(script->WaitForEvent("send 1000"));
    // 0x20 has channel 3 on, but the count of 2 cuts it off. The resulting 0000 becomes 0100 after
    // the inversion.
    module.Control(2, &third);  // channels beyond the count given are off: 0000
    ASSERT_TRUE(script->WaitForEvent("send 0100"));
  }
  // Unloading: channel 4 on, the others off, channel 2 inverted.
  EXPECT_EQ(script->Events(),
            (Strings{"open", "send whole 1100", "send 1000", "send 0100", "send 0101", "close"}));
}

// The threads of this process, as the system counts them.
size_t ThreadCount() {
  // The kernel keeps one entry per thread in this folder, and a default-constructed iterator marks
  // the end of the listing. This works on Linux only.
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                           std::filesystem::directory_iterator()));
}

// The host's close of its last open load ends the output, delivering the safe state, and its
// thread before it returns; while another load is open the output goes on. A later open and
// Control start a new output.
TEST_F(ModuleFixture, TheLastCloseEndsTheOutputWithItsSafeStateAndItsThreadBeforeItReturns) {
  dir.Write("fake.ini", "[Settings]\nSafeOn=2\n");
  TKitModule module(Definition());
  // Taken with the module loaded but before any output exists, so the one extra thread seen later
  // belongs to the output.
  const size_t threads = ThreadCount();
  module.Close();  // without an open: nothing to end, and no count below zero
  module.Open();
  module.Open();  // the bound load and an inspection of the same file
  ASSERT_EQ(Count(module), 4);
  const uint8_t first = 0xA0, second = 0x50;  // 1010, 0101
  module.Control(4, &first);
  ASSERT_TRUE(script->WaitForEvent("send whole 1010"));
  EXPECT_EQ(ThreadCount(), threads + 1);

  module.Close();  // the inspection ends: the bound output goes on
  EXPECT_EQ(module.Control(4, &second), crOk);
  ASSERT_TRUE(script->WaitForEvent("send 0101"));
  EXPECT_EQ(ThreadCount(), threads + 1);

  module.Close();  // the last: everything is done when it returns
  EXPECT_EQ(script->Events(),
            (Strings{"open", "send whole 1010", "send 0101", "send 0100", "close"}));
  EXPECT_EQ(ThreadCount(), threads);

  // The channel count bound earlier still holds, so no new binding is needed. The second link logs
  // with "#2", and its first send is whole because a new link has no previous state to compare
  // with.
  module.Open();
  module.Control(4, &first);
  ASSERT_TRUE(script->WaitForEvent("#2 send whole 1010"));
  module.Close();
  EXPECT_EQ(script->Events().back(), "#2 close");
  EXPECT_EQ(ThreadCount(), threads);
}

// A module whose code reads a key its schema lacks says so where the user looks, and drives
// nothing with an empty value.
TEST_F(ModuleFixture, AMisspeltKeyShowsInTheDescriptionAndStartsNoOutput) {
  TModuleDefinition misspelt = Definition();
  misspelt.Summary = [](const TSettings& s) { return "Fake at " + s.Text("Peer") + "."; };
  misspelt.MakeLink = [this](const TSettings& s) {
    ++linksMade;
    // Throws before the fake link is constructed. Control has to turn the exception into
    // crIoError, and the script's log stays empty although the factory was called once.
    s.Text("Peeer");
    return std::make_unique<TFakeLink>(script);
  };
  {
    TKitModule module(misspelt);
    ASSERT_EQ(Count(module), 4);
    const uint8_t bits = 0x80;
    EXPECT_EQ(module.Control(4, &bits), crIoError);
    EXPECT_EQ(linksMade, 1);
  }
  // Differs from the schema's "Peer" by case alone, which is enough to make it an unknown key for
  // the module's code. The description then falls back to the title, followed by the fault.
  misspelt.Summary = [](const TSettings& s) { return "Fake at " + s.Text("peer") + "."; };
  TKitModule module(misspelt);
  EXPECT_EQ(std::string(module.GetInfo()),
            "fake outputs\r\nОшибка модуля: ключа «peer» нет в его настройках.");
  EXPECT_EQ(script->Events(), Strings{});
}

TEST_F(ModuleFixture, ChangedSettingsEndTheOldOutputBeforeTheNewOneStarts) {
  TKitModule module(Definition());
  ASSERT_EQ(Count(module), 4);
  const uint8_t on = 0xF0;
  module.Control(4, &on);
  ASSERT_TRUE(script->WaitForEvent("send whole 1111"));

  ASSERT_EQ(Count(module), 4);  // the same settings: the output goes on
  EXPECT_EQ(linksMade, 1);

  dir.Write("fake.ini", "[Settings]\nPeer=there\n");
  ASSERT_EQ(Count(module), 4);
  module.Control(4, &on);
  ASSERT_TRUE(script->WaitForEvent("#2 send whole 1111"));
  // The old link gets its safe state and its close before "#2 open", so two outputs never drive
  // the same peer at once. The new link is sent 1111 again, although the state is unchanged.
  EXPECT_EQ(script->Events(), (Strings{"open", "send whole 1111", "send 0000", "close", "#2 open",
                                       "#2 send whole 1111"}));
}

TEST_F(ModuleFixture, TheDescriptionHasTheSummaryTheProblemsTheConnectionAndTheFile) {
  dir.Write("fake.ini", "[Settings]\nChannels=x\n");
  TKitModule module(Definition());
  const std::string path = dir.Dir() + "fake.ini";
  EXPECT_EQ(std::string(module.GetInfo()),
            "Fake: 4 channels at here.\r\n"
            "«Число каналов» в файле настроек: «x» не подходит (нужно целое число от 1 до 512), "
            "взято «4».\r\n"
            "Настройки: " +
                path);

  // Set without the script's lock, which is fine because no output is running yet that could read
  // it.
  script->OpenResult = TLinkStatus::Down;
  Count(module);
  const uint8_t on = 0x80;
  module.Control(4, &on);
  ASSERT_TRUE(script->WaitForEvent("drop"));
  // The link's drop can be logged before Control starts to report the failure, so the result is
  // polled, for about ten seconds at the least.
  for (int i = 0; i < 10000 && module.Control(4, &on) != crIoError; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(module.Control(4, &on), crIoError);
  EXPECT_NE(std::string(module.GetInfo()).find("\r\nНет связи: refused.\r\n"), std::string::npos)
      << module.GetInfo();
}

TEST(ChannelCountText, TheWordAgreesWithTheNumber) {
  // The last two digits decide before the last one does: 21 takes the singular, but 11 and 111
  // take the plural of many. In the same way 22 takes the form for two to four, while 12 and 14 do
  // not.
  const std::pair<int, const char*> cases[] = {
      {1, "1 канал"},       {2, "2 канала"},    {4, "4 канала"},    {5, "5 каналов"},
      {8, "8 каналов"},     {11, "11 каналов"}, {12, "12 каналов"}, {14, "14 каналов"},
      {21, "21 канал"},     {22, "22 канала"},  {64, "64 канала"},  {111, "111 каналов"},
      {512, "512 каналов"},
  };
  for (const auto& [count, text] : cases) EXPECT_EQ(ChannelCountText(count), text);
}

TEST(CountText, AnyNounAgreesWithTheNumber) {
  // Zero takes the form for many. 101 ends in 01 and is singular, 112 ends in 12 and counts as a
  // teen, and 344 follows its last digit, 4.
  const std::pair<long long, const char*> cases[] = {
      {0, "0 слотов"},   {1, "1 слот"},       {2, "2 слота"},     {4, "4 слота"},
      {5, "5 слотов"},   {11, "11 слотов"},   {13, "13 слотов"},  {21, "21 слот"},
      {101, "101 слот"}, {112, "112 слотов"}, {344, "344 слота"}, {512, "512 слотов"},
  };
  for (const auto& [count, text] : cases)
    EXPECT_EQ(CountText(count, "слот", "слота", "слотов"), text);
}

}  // namespace
}  // namespace kit::testing
