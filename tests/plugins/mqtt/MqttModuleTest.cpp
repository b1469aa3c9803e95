// The MQTT module as the host loads it, against a mosquitto broker of the test's own on the
// loopback interface, read back with a subscriber.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdlib>
#include <future>

#include "plugins/support/Broker.h"
#include "plugins/support/Eventually.h"
#include "plugins/support/LoadedModule.h"
#include "plugins/support/ModuleConfigDir.h"
#include "support/TempDir.h"

namespace mqtt {
namespace {

using velkon::testing_support::Eventually;
using velkon::testing_support::TBroker;
using velkon::testing_support::TempDir;
using velkon::testing_support::TLoadedModule;
using velkon::testing_support::TModuleConfigDir;
using velkon::testing_support::TMqttMessage;
using velkon::testing_support::TSubscriber;
using Messages = std::vector<TMqttMessage>;

TMqttMessage Command(const std::string& topic, const std::string& payload) {
  return {topic, payload, 1, false};
}

struct MqttModule : ::testing::Test {
  TModuleConfigDir dir;
  std::unique_ptr<TBroker> broker;

  void TearDown() override {
    if (HasFailure() && broker) std::cerr << "broker log:\n" << broker->Log();
    broker.reset();
  }
  void StartBroker(const std::string& extra = {}) {
    ::mkdir(dir.File("broker").c_str(), 0700);
    broker = std::make_unique<TBroker>(dir.File("broker"), extra);
    ASSERT_TRUE(broker->Running()) << broker->Log();
  }
  void Configure(const std::string& lines) {
    dir.Write("mqtt.ini", "[Settings]\nClientId=velkon-under-test\nHost=127.0.0.1\nPort=" +
                              std::to_string(broker->Port()) + "\nDevice=dev\n" + lines);
  }
};

TEST_F(MqttModule, CommandsGoOutWithQos1NeverRetainedOnlyChangesAndInOrder) {
  StartBroker();
  Configure("Channels=4\nSafeOn=1\n");
  TSubscriber subscriber(broker->Port(), "cmnd/dev/#", {});
  ASSERT_TRUE(subscriber.WaitSubscribed());
  TLoadedModule module(MQTT_MODULE);
  ASSERT_TRUE(module.Loaded());
  ASSERT_EQ(module.Count(), 4);

  EXPECT_EQ(module.Control("1000"), crOk);
  subscriber.WaitFor(4);
  module.Control("1100");
  subscriber.WaitFor(5);
  module.Control("1100");  // no change: nothing to send
  module.Control("0011");
  subscriber.WaitFor(9);
  EXPECT_NE(module.Info().find("\r\nСвязь есть.\r\n"), std::string::npos) << module.Info();
  module.Unload();  // the safe state: channel 1 on, the others off
  // In every change the channels that go off come first.
  const Messages expected = {
      Command("cmnd/dev/POWER2", "OFF"), Command("cmnd/dev/POWER3", "OFF"),
      Command("cmnd/dev/POWER4", "OFF"), Command("cmnd/dev/POWER1", "ON"),
      Command("cmnd/dev/POWER2", "ON"),  Command("cmnd/dev/POWER1", "OFF"),
      Command("cmnd/dev/POWER2", "OFF"), Command("cmnd/dev/POWER3", "ON"),
      Command("cmnd/dev/POWER4", "ON"),  Command("cmnd/dev/POWER3", "OFF"),
      Command("cmnd/dev/POWER4", "OFF"), Command("cmnd/dev/POWER1", "ON"),
  };
  EXPECT_EQ(subscriber.WaitFor(expected.size()), expected);

  // Nothing was retained: a newcomer gets only what is published after it subscribed.
  TSubscriber newcomer(broker->Port(), "cmnd/dev/#", {});
  ASSERT_TRUE(newcomer.WaitSubscribed());
  newcomer.Publish("cmnd/dev/marker", "x");
  EXPECT_EQ(newcomer.WaitFor(1), (Messages{Command("cmnd/dev/marker", "x")}));
}

TEST_F(MqttModule, ABrokerThatGoesAwayStallsNothingAndGetsTheLatestStateWhenItIsBack) {
  StartBroker();
  Configure("Channels=3\nPreset=shelly\n");
  TSubscriber subscriber(broker->Port(), "shellies/dev/#", {"watcher", true, "", "", ""});
  ASSERT_TRUE(subscriber.WaitSubscribed());
  TLoadedModule module(MQTT_MODULE);
  ASSERT_TRUE(module.Loaded());
  ASSERT_EQ(module.Count(), 3);
  module.Control("100");
  ASSERT_EQ(subscriber.WaitFor(3).size(), 3u);

  broker->Stop();
  // Steps go on while the broker is away; a stalled Control would leave this unfinished.
  auto steps = std::async(std::launch::async, [&] {
    for (int i = 0; i < 2000; ++i) module.Control(i % 2 ? "010" : "011");
    return module.Control("001");
  });
  ASSERT_EQ(steps.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(Eventually([&] { return module.Control("001") == crIoError; }));
  EXPECT_NE(module.Info().find("\r\nНет связи: "), std::string::npos) << module.Info();

  ASSERT_TRUE(broker->Start()) << broker->Log();
  EXPECT_TRUE(Eventually([&] { return module.Control("001") == crOk; }));
  const Messages before = {Command("shellies/dev/relay/1/command", "off"),
                           Command("shellies/dev/relay/2/command", "off"),
                           Command("shellies/dev/relay/0/command", "on")};
  const Messages latest = {Command("shellies/dev/relay/0/command", "off"),
                           Command("shellies/dev/relay/1/command", "off"),
                           Command("shellies/dev/relay/2/command", "on")};
  const Messages all = subscriber.WaitUntil(
      [&](const Messages& m) { return m.size() >= 6 && Messages(m.end() - 3, m.end()) == latest; });
  ASSERT_GE(all.size(), 6u);
  EXPECT_EQ(Messages(all.begin(), all.begin() + 3), before);
  // After the reconnection, the whole latest state once. The broker may first hand the watcher
  // again what it had not seen acknowledged before it stopped (QoS 1 is at least once).
  EXPECT_EQ(Messages(all.end() - 3, all.end()), latest);
  for (auto m = all.begin() + 3; m != all.end() - 3; ++m)
    EXPECT_NE(std::find(before.begin(), before.end(), *m), before.end())
        << m->Topic << " " << m->Payload;
}

// A CA and a certificate for 127.0.0.1, made with the openssl tool.
bool MakeCertificates(const TempDir& dir) {
  dir.Write("ext.cnf", "subjectAltName=IP:127.0.0.1\n");
  const std::string d = dir.Dir();
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  const std::string script =
      "cd '" + d + "' && openssl req -x509" + ec +
      " -keyout ca.key -out ca.pem -days 2 -subj /CN=velkon-test-ca && openssl req" + ec +
      " -keyout server.key -out server.csr -subj /CN=127.0.0.1 && openssl x509 -req -in "
      "server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 -extfile "
      "ext.cnf >/dev/null 2>&1";
  return std::system((script + " >/dev/null 2>&1").c_str()) == 0;
}

TEST_F(MqttModule, TlsAndAPasswordFromItsFileAndTheWrongPasswordIsReportedWithoutShowingIt) {
  ASSERT_TRUE(MakeCertificates(dir));
  ASSERT_EQ(std::system(("mosquitto_passwd -b -c '" + dir.File("broker.pw") +
                         "' velkon 's3cret-Pa55' >/dev/null 2>&1")
                            .c_str()),
            0);
  StartBroker("cafile " + dir.File("ca.pem") + "\ncertfile " + dir.File("server.pem") +
              "\nkeyfile " + dir.File("server.key") + "\nallow_anonymous false\npassword_file " +
              dir.File("broker.pw") + "\n");
  dir.Write("password.txt", "s3cret-Pa55\n");
  Configure("Channels=1\nTls=1\nCaFile=" + dir.File("ca.pem") +
            "\nUser=velkon\nPasswordFile=" + dir.File("password.txt") + "\n");
  TSubscriber subscriber(broker->Port(), "cmnd/dev/#",
                         {"", false, "velkon", "s3cret-Pa55", dir.File("ca.pem")});
  ASSERT_TRUE(subscriber.WaitSubscribed());
  {
    TLoadedModule module(MQTT_MODULE);
    ASSERT_TRUE(module.Loaded());
    ASSERT_EQ(module.Count(), 1);
    module.Control("1");
    EXPECT_EQ(subscriber.WaitFor(1), (Messages{Command("cmnd/dev/POWER1", "ON")}));
    EXPECT_EQ(module.Info().find("s3cret"), std::string::npos);
  }
  dir.Write("password.txt", "not-the-s3cret\n");
  TLoadedModule module(MQTT_MODULE);
  ASSERT_TRUE(module.Loaded());
  module.Count();
  EXPECT_TRUE(Eventually([&] { return module.Control("1") == crIoError; }));
  const std::string info = module.Info();
  EXPECT_NE(info.find("\r\nНет связи: брокер отказал: "), std::string::npos) << info;
  EXPECT_EQ(info.find("s3cret"), std::string::npos) << info;
  EXPECT_EQ(dir.Read("mqtt.ini").find("s3cret"), std::string::npos);
}

}  // namespace
}  // namespace mqtt
