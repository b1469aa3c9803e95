// velkon-cli runs a short sequence through each network module, as a user would; the peers on
// the loopback interface see the steps.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "files/SequenceFile.h"
#include "model/progstep.h"
#include "plugins/support/UdpReceiver.h"
#include "support/TempDir.h"
#ifdef MQTT_MODULE
#include "plugins/support/Broker.h"
#endif

extern char** environ;

namespace velkon {
namespace {

using testing_support::TempDir;
using testing_support::TUdpReceiver;

// Steps of 0.3 s each, "1" / "0" per channel; the last one stops. A module may skip a state the
// host replaces before it could be sent (the newest wins), so each step lasts long enough for the
// loopback peers to see every one.
void WriteSequence(const std::string& path, const std::vector<std::string>& steps) {
  std::vector<std::unique_ptr<TStep>> records;
  const auto channels = static_cast<int32_t>(steps.front().size());
  for (size_t i = 0; i < steps.size(); ++i) {
    auto step = std::make_unique<TStep>(channels);
    step->Duration = 3;
    step->NextKind = i + 1 < steps.size() ? TNextKind::nkNext : TNextKind::nkStop;
    for (int32_t c = 0; c < channels; ++c) step->SetChannel(c, steps[i][c] == '1');
    records.push_back(std::move(step));
  }
  std::ofstream(path, std::ios::binary) << EncodeSequence(records, channels);
}

// Runs velkon-cli with the modules' settings in configDir; its exit code, or -1 when it had to
// be killed after a generous wait.
int RunCli(const std::vector<std::string>& args, const std::string& configDir) {
  std::vector<std::string> env = {"VELKON_MODULES_CONFIG_DIR=" + configDir, "LC_ALL=C"};
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("VELKON_MODULES_CONFIG_DIR=", 0) != 0) env.emplace_back(*e);
  std::vector<char*> argv{const_cast<char*>(VELKON_CLI)}, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, VELKON_CLI, nullptr, nullptr, argv.data(), envp.data()) != 0) return -2;
  for (int i = 0; i < 3000; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

const std::vector<std::string> kSteps = {"1000", "0100", "0011", "0000"};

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
  // The whole first step, then only the channels each step changes.
  EXPECT_EQ(seen, (std::vector<std::string>{"POWER1 ON", "POWER2 OFF", "POWER3 OFF", "POWER4 OFF",
                                            "POWER1 OFF", "POWER2 ON", "POWER2 OFF", "POWER3 ON",
                                            "POWER4 ON", "POWER3 OFF", "POWER4 OFF"}))
      << broker.Log();
}
#endif

}  // namespace
}  // namespace velkon
