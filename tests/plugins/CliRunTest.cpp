// velkon-cli runs a short sequence through each module of ours, as a user would; the peers on
// the loopback interface and the stand-ins for the devices see the steps. (HidRelay's run is in
// hidrelay/HidRelayCliTest.cpp: its stand-in needs a process under umockdev.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "plugins/support/CliRun.h"
#include "plugins/support/UdpReceiver.h"
#include "support/TempDir.h"
#ifdef MQTT_MODULE
#include "plugins/support/Broker.h"
#endif
#ifdef SERIALRELAY_MODULE
#include "plugins/support/Eventually.h"
#include "plugins/support/LcusBoard.h"
#endif

namespace velkon {
namespace {

using testing_support::TempDir;
using testing_support::TUdpReceiver;
using testing_support::WriteSequence;

int RunCli(const std::vector<std::string>& args, const std::string& configDir) {
  return testing_support::RunCli(VELKON_CLI, args, configDir);
}

const std::vector<std::string> kSteps = {"1000", "0100", "0011", "0000"};
using Strings = std::vector<std::string>;

// A library preloaded into velkon-cli comes before the sanitizer runtime of a sanitizer build,
// which then refuses to start unless told otherwise.
std::string AsanOptionsForPreload() {
  const char* own = std::getenv("ASAN_OPTIONS");
  return std::string("ASAN_OPTIONS=") + (own ? std::string(own) + ":" : "") +
         "verify_asan_link_order=0";
}

// Listing the modules with their descriptions reads their settings but makes no file: a user
// who looks at the list has not chosen any of them.
TEST(CliRun, ListingTheModulesWritesNoSettings) {
  TempDir dir;
  const std::string module = DMXNET_MODULE;
  const std::string plugins = module.substr(0, module.rfind('/'));
  ASSERT_EQ(RunCli({"modules", plugins}, dir.Dir()), 0);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{});
}

TEST(CliRun, DmxNetCarriesTheStepsToASacnReceiver) {
  TempDir dir;
  TUdpReceiver receiver;
  dir.Write("dmxnet.ini", "[Settings]\nTarget=127.0.0.1\nPort=" + std::to_string(receiver.Port()) +
                              "\nChannels=4\n");
  WriteSequence(dir.File("steps.sqb"), kSteps);
  ASSERT_EQ(RunCli({"run", dir.File("steps.sqb"), "--module", DMXNET_MODULE, "--auto-off-after",
                    "--quiet"},
                   dir.Dir()),
            0);
  const auto packets = receiver.ReceiveUntil([](const auto& all) {
    return all.size() >= 3 && all.back().size() > 112 && all.back()[112] == 0x40 &&
           all[all.size() - 3][112] == 0x40;
  });
  // The slot values of the channels, in the order the packets brought them, repeats folded.
  std::vector<std::string> states;
  int terminated = 0;
  for (const auto& p : packets) {
    ASSERT_EQ(p.size(), 638u);
    if (p[112] == 0x40) {
      ++terminated;
      continue;
    }
    std::string bits;
    for (int slot = 0; slot < 4; ++slot) bits += p[126 + slot] == 255 ? '1' : '0';
    if (states.empty() || states.back() != bits) states.push_back(bits);
  }
  EXPECT_EQ(states, (std::vector<std::string>{"1000", "0100", "0011", "0000"}));
  EXPECT_EQ(terminated, 3);
}

#ifdef MQTT_MODULE
TEST(CliRun, MqttCarriesTheStepsToTasmotaTopics) {
  TempDir dir;
  ::mkdir(dir.File("broker").c_str(), 0700);
  testing_support::TBroker broker(dir.File("broker"));
  ASSERT_TRUE(broker.Running()) << broker.Log();
  testing_support::TSubscriber subscriber(broker.Port(), "cmnd/relays/#", {});
  ASSERT_TRUE(subscriber.WaitSubscribed());
  dir.Write("mqtt.ini", "[Settings]\nClientId=velkon-cli-test\nPort=" +
                            std::to_string(broker.Port()) + "\nDevice=relays\nChannels=4\n");
  WriteSequence(dir.File("steps.sqb"), kSteps);
  ASSERT_EQ(
      RunCli({"run", dir.File("steps.sqb"), "--module", MQTT_MODULE, "--auto-off-after", "--quiet"},
             dir.Dir()),
      0);
  std::vector<std::string> seen;
  for (const auto& m : subscriber.WaitFor(11)) {
    EXPECT_EQ(m.Qos, 1);
    EXPECT_FALSE(m.Retain);
    seen.push_back(m.Topic.substr(m.Topic.rfind('/') + 1) + " " + m.Payload);
  }
  // The whole first step, then only the channels each step changes; off before on.
  EXPECT_EQ(seen, (std::vector<std::string>{"POWER2 OFF", "POWER3 OFF", "POWER4 OFF", "POWER1 ON",
                                            "POWER1 OFF", "POWER2 ON", "POWER2 OFF", "POWER3 ON",
                                            "POWER4 ON", "POWER3 OFF", "POWER4 OFF"}))
      << broker.Log();
}
#endif

#ifdef SERIALRELAY_MODULE
TEST(CliRun, SerialRelaySendsTheStepsToABoardOnAPseudoTerminal) {
  TempDir dir;
  testing_support::TLcusBoard board(dir.File("usb-1a86_USB_Serial-if00-port0"), 4);
  dir.Write("serialrelay.ini",
            "[Settings]\nChannels=4\nDevice=" + dir.File("usb-1a86_USB_Serial-if00-port0") + "\n");
  WriteSequence(dir.File("steps.sqb"), kSteps);
  ASSERT_EQ(RunCli({"run", dir.File("steps.sqb"), "--module", SERIALRELAY_MODULE,
                    "--auto-off-after", "--quiet"},
                   dir.Dir()),
            0);
  const Strings expected = {
      "A0 02 00 A2", "A0 03 00 A3", "A0 04 00 A4", "A0 01 01 A2",  // 1000, whole, off first
      "A0 01 00 A1", "A0 02 01 A3",                                // 0100
      "A0 02 00 A2", "A0 03 01 A4", "A0 04 01 A5",                 // 0011
      "A0 03 00 A3", "A0 04 00 A4",                                // 0000
  };
  EXPECT_TRUE(
      testing_support::Eventually([&] { return board.Frames().size() >= expected.size(); }));
  EXPECT_EQ(board.Frames(), expected);
  EXPECT_EQ(board.Faults(), Strings{});
}
#endif

#ifdef GPIO_MODULE
TEST(CliRun, GpioSetsTheStepsOnTheLinesOfAFakedChip) {
  TempDir dir;
  const std::string log = dir.File("gpio-events");
  dir.Write("gpio.ini",
            "[Settings]\nChannels=4\nActiveLow=0\n[Channels]\nLine1=5\nLine2=6\nLine3=13\n"
            "Line4=19\n");
  WriteSequence(dir.File("steps.sqb"), kSteps);
  ASSERT_EQ(
      testing_support::RunCli(
          VELKON_CLI,
          {"run", dir.File("steps.sqb"), "--module", GPIO_MODULE, "--auto-off-after", "--quiet"},
          dir.Dir(),
          {std::string("LD_PRELOAD=") + FAKE_GPIO_LIBRARY, "VELKON_FAKE_GPIO_CHIPS=gpiochip0=32",
           "VELKON_FAKE_GPIO_LOG=" + log, AsanOptionsForPreload()}),
      0);
  Strings events;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) events.push_back(line);
  EXPECT_EQ(
      events,
      (Strings{"open gpiochip0", "request gpiochip0 5,6,13,19 output consumer=velkon levels=HLLL",
               "close gpiochip0", "set gpiochip0 5,6,13,19 levels=HLLL",
               "set gpiochip0 5,6,13,19 levels=LHLL", "set gpiochip0 5,6,13,19 levels=LLHH",
               "set gpiochip0 5,6,13,19 levels=LLLL", "release gpiochip0 5,6,13,19"}));
}
#endif

}  // namespace
}  // namespace velkon
