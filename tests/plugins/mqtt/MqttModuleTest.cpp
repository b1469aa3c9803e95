// The MQTT module as the host loads it, against a mosquitto broker of the test's own on the
// loopback interface, read back with a subscriber.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <cstdlib>
#include <future>

#include "plugins/support/Broker.h"
#include "plugins/support/DelayProxy.h"
#include "plugins/support/Eventually.h"
#include "plugins/support/LoadedModule.h"
#include "plugins/support/ModuleConfigDir.h"
#include "support/TempDir.h"

namespace velkon::testing_support {
// Messages as a failed check shows them.
inline void PrintTo(const TMqttMessage& m, std::ostream* os) {
  *os << m.Topic << " " << m.Payload << " (QoS " << m.Qos << (m.Retain ? ", retained)" : ")");
}
}  // namespace velkon::testing_support

namespace mqtt {
namespace {

using velkon::testing_support::Eventually;
using velkon::testing_support::MqttPackets;
using velkon::testing_support::TBroker;
using velkon::testing_support::TDelayProxy;
using velkon::testing_support::TempDir;
using velkon::testing_support::TLoadedModule;
using velkon::testing_support::TModuleConfigDir;
using velkon::testing_support::TMqttMessage;
using velkon::testing_support::TSubscriber;
using Messages = std::vector<TMqttMessage>;

TMqttMessage Command(const std::string& topic, const std::string& payload) {
  return {topic, payload, 1, false};
}

// The commands from one state to the next as the module sends them (Tasmota topics of device
// "dev"): the channels that go off first, then those that go on, each in channel order.
Messages Changes(const std::string& from, const std::string& to) {
  Messages commands;
  for (const char on : {'0', '1'})
    for (size_t c = 0; c < to.size(); ++c)
      if (to[c] == on && (from.empty() || from[c] != on))
        commands.push_back(
            Command("cmnd/dev/POWER" + std::to_string(c + 1), on == '1' ? "ON" : "OFF"));
  return commands;
}

struct MqttModule : ::testing::Test {
  TModuleConfigDir dir;
  std::unique_ptr<TBroker> broker;

  void TearDown() override {
    if (broker && broker->Running()) ::kill(broker->Pid(), SIGCONT);  // after a frozen broker
    if (HasFailure() && broker) std::cerr << "broker log:\n" << broker->Log();
    broker.reset();
  }
  void StartBroker(const std::string& extra = {}) {
    ::mkdir(dir.File("broker").c_str(), 0700);
    broker = std::make_unique<TBroker>(dir.File("broker"), extra);
    ASSERT_TRUE(broker->Running()) << broker->Log();
  }
  void Configure(const std::string& lines) { ConfigurePort(broker->Port(), lines); }
  void ConfigurePort(uint16_t port, const std::string& lines) {
    dir.Write("mqtt.ini", "[Settings]\nClientId=velkon-under-test\nHost=127.0.0.1\nPort=" +
                              std::to_string(port) + "\nDevice=dev\n" + lines);
  }
  std::string BrokerName() const { return "брокер 127.0.0.1:" + std::to_string(broker->Port()); }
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

// Steps of a tenth of a second, each changing two or more channels, to a broker 25 ms away each
// way (a 50 ms round trip), and to one whose acknowledgements take 1.5 s to come back: every state
// arrives, in order, and the commands of one step leave the module together (in one read at the
// proxy). Nothing waits for the broker's acknowledgements.
TEST_F(MqttModule, EveryStateHeldATenthReachesADistantBrokerInOrderEachStepInOneGo) {
  StartBroker();
  // Three bits of a counter and their complements: every step switches some channel off and
  // another on, up to all six at once.
  std::vector<std::string> states;
  for (int k = 0; k < 24; ++k) {
    std::string bits;
    for (int b = 2; b >= 0; --b) bits += (k >> b) & 1 ? '1' : '0';
    for (int b = 2; b >= 0; --b) bits += (k >> b) & 1 ? '0' : '1';
    states.push_back(bits);
  }
  Messages expected = Changes("", states[0]);
  std::vector<size_t> stepSizes = {expected.size()};
  for (size_t k = 1; k < states.size(); ++k) {
    const Messages step = Changes(states[k - 1], states[k]);
    expected.insert(expected.end(), step.begin(), step.end());
    stepSizes.push_back(step.size());
  }

  struct TLink {
    const char* Name;
    std::chrono::milliseconds Up, Down;
  };
  using std::chrono::milliseconds;
  for (const TLink& link : {TLink{"50 ms round trip", milliseconds(25), milliseconds(25)},
                            TLink{"late acknowledgements", milliseconds(0), milliseconds(1500)}}) {
    SCOPED_TRACE(link.Name);
    TDelayProxy proxy(broker->Port(), link.Up, link.Down);
    ConfigurePort(proxy.Port(), "Channels=6\n");
    TSubscriber subscriber(broker->Port(), "cmnd/dev/#", {});
    ASSERT_TRUE(subscriber.WaitSubscribed());
    TLoadedModule module(MQTT_MODULE);
    ASSERT_TRUE(module.Loaded());
    ASSERT_EQ(module.Count(), 6);
    module.Control(states[0]);
    ASSERT_EQ(subscriber.WaitFor(6).size(), 6u);
    auto at = std::chrono::steady_clock::now();
    for (size_t k = 1; k < states.size(); ++k) {
      at += milliseconds(100);
      std::this_thread::sleep_until(at);
      EXPECT_EQ(module.Control(states[k]), crOk);
    }
    EXPECT_EQ(subscriber.WaitFor(expected.size()), expected);

    std::vector<velkon::testing_support::TMqttPacket> publishes;
    for (const auto& packet : MqttPackets(proxy.ClientChunks(), 0))
      if (packet.Type == 3) publishes.push_back(packet);
    ASSERT_EQ(publishes.size(), expected.size());
    size_t first = 0;
    for (size_t k = 0; k < stepSizes.size(); first += stepSizes[k++]) {
      bool together = true;
      for (size_t i = first; i < first + stepSizes[k]; ++i)
        together = together && publishes[i].FirstChunk == publishes[first].FirstChunk &&
                   publishes[i].LastChunk == publishes[first].FirstChunk;
      EXPECT_TRUE(together) << "step " << k << " (" << states[k] << ") left in parts";
    }
    EXPECT_EQ(proxy.Connections(), 1);
  }
}

// A broker that stops answering without closing the connection (frozen with SIGSTOP): noticed
// within seconds both while a state waits for its acknowledgement and on an idle connection, said
// so in the description, and the link comes back once the broker answers again.
TEST_F(MqttModule, ABrokerThatStopsAnsweringCountsAsALostConnection) {
  StartBroker();
  Configure("Channels=2\n");
  TSubscriber subscriber(broker->Port(), "cmnd/dev/#", {"watcher", true, "", "", ""});
  ASSERT_TRUE(subscriber.WaitSubscribed());
  TLoadedModule module(MQTT_MODULE);
  ASSERT_TRUE(module.Loaded());
  ASSERT_EQ(module.Count(), 2);
  module.Control("10");
  ASSERT_EQ(subscriber.WaitFor(2).size(), 2u);

  struct TCase {
    const char* Name;
    std::string State;  // handed over while the broker is frozen; the same: nothing to send
  };
  for (const TCase& c : {TCase{"idle", "10"}, TCase{"waiting for PUBACK", "01"}}) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(::kill(broker->Pid(), SIGSTOP), 0);
    module.Control(c.State);
    EXPECT_TRUE(Eventually([&] { return module.Control(c.State) == crIoError; }));
    EXPECT_NE(module.Info().find("\r\nНет связи: " + BrokerName() + " перестал отвечать.\r\n"),
              std::string::npos)
        << module.Info();
    ASSERT_EQ(::kill(broker->Pid(), SIGCONT), 0);
    EXPECT_TRUE(Eventually([&] { return module.Control(c.State) == crOk; }));
  }
  // After the reconnection the whole latest state; before it, the broker may hand the watcher
  // what it had taken in while frozen.
  const Messages latest = {Command("cmnd/dev/POWER1", "OFF"), Command("cmnd/dev/POWER2", "ON")};
  const Messages all = subscriber.WaitUntil(
      [&](const Messages& m) { return m.size() >= 4 && Messages(m.end() - 2, m.end()) == latest; });
  ASSERT_GE(all.size(), 4u);
  EXPECT_EQ(Messages(all.end() - 2, all.end()), latest);
}

// Unloading while the broker is down: the module keeps trying until the stop deadline, and the
// broker that is back within it gets the safe state.
TEST_F(MqttModule, TheSafeStateReachesABrokerThatComesBackWhileTheModuleStops) {
  StartBroker();
  Configure("Channels=2\nSafeOn=2\n");
  TSubscriber subscriber(broker->Port(), "cmnd/dev/#", {"watcher", true, "", "", ""});
  ASSERT_TRUE(subscriber.WaitSubscribed());
  TLoadedModule module(MQTT_MODULE);
  ASSERT_TRUE(module.Loaded());
  ASSERT_EQ(module.Count(), 2);
  module.Control("10");
  ASSERT_EQ(subscriber.WaitFor(2).size(), 2u);

  broker->Stop();
  EXPECT_TRUE(Eventually([&] { return module.Control("10") == crIoError; }));
  const auto stopping = std::chrono::steady_clock::now();
  auto unload = std::async(std::launch::async, [&] { module.Unload(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  ASSERT_TRUE(broker->Start()) << broker->Log();
  ASSERT_EQ(unload.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  std::cerr << "broker back after "
            << std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - stopping)
                   .count()
            << " ms of stopping\n";
  const Messages safe = {Command("cmnd/dev/POWER1", "OFF"), Command("cmnd/dev/POWER2", "ON")};
  const Messages all = subscriber.WaitUntil(
      [&](const Messages& m) { return m.size() >= 4 && Messages(m.end() - 2, m.end()) == safe; });
  ASSERT_GE(all.size(), 4u);
  EXPECT_EQ(Messages(all.end() - 2, all.end()), safe);
}

// The safe state handed over while stopping, lost with its connection before the broker took
// it: made again on a new connection within the stop window.
TEST_F(MqttModule, TheSafeStateGoesOutAgainWhenItsConnectionBreaksWhileTheModuleStops) {
  StartBroker();
  // What the module sends reaches the broker only 0.6 s later, so a broken connection loses it.
  TDelayProxy proxy(broker->Port(), std::chrono::milliseconds(600), std::chrono::milliseconds(0));
  ConfigurePort(proxy.Port(), "Channels=2\nSafeOn=2\n");
  TSubscriber subscriber(broker->Port(), "cmnd/dev/#", {});
  ASSERT_TRUE(subscriber.WaitSubscribed());
  TLoadedModule module(MQTT_MODULE);
  ASSERT_TRUE(module.Loaded());
  ASSERT_EQ(module.Count(), 2);
  module.Control("10");
  ASSERT_EQ(subscriber.WaitFor(2).size(), 2u);

  auto unload = std::async(std::launch::async, [&] { module.Unload(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  proxy.DropConnections();
  ASSERT_EQ(unload.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(subscriber.WaitFor(4),
            (Messages{Command("cmnd/dev/POWER2", "OFF"), Command("cmnd/dev/POWER1", "ON"),
                      Command("cmnd/dev/POWER1", "OFF"), Command("cmnd/dev/POWER2", "ON")}));
  EXPECT_EQ(proxy.Connections(), 2);
}

// A second output with the same broker and client id in another process is refused before it
// ever connects: the broker never hands the first one's session over.
TEST_F(MqttModule, ASecondProcessWithTheSameClientIdIsRefusedAndTheFirstRunsOn) {
  StartBroker();
  Configure("Channels=2\n");
  // The first output lives in a child made before this process has any thread of its own; it
  // takes states from a pipe, one per line, and ends at the pipe's end.
  int commands[2];
  ASSERT_EQ(::pipe(commands), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(commands[1]);
    TLoadedModule first(MQTT_MODULE);
    if (!first.Loaded() || first.Count() != 2) ::_exit(2);
    FILE* in = ::fdopen(commands[0], "r");
    char line[16];
    while (std::fgets(line, sizeof line, in) != nullptr) first.Control(std::string(line, 2));
    first.Unload();
    ::_exit(0);
  }
  ::close(commands[0]);
  struct TChildGuard {
    pid_t Pid;
    int Pipe;
    ~TChildGuard() {
      if (Pipe >= 0) ::close(Pipe);
      int status = 0;
      for (int i = 0; i < 500 && ::waitpid(Pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ::kill(Pid, SIGKILL);
      ::waitpid(Pid, &status, 0);
    }
  } guard{child, commands[1]};
  const auto send = [&](const std::string& state) {
    const std::string line = state + "\n";
    return ::write(commands[1], line.data(), line.size()) == static_cast<ssize_t>(line.size());
  };

  TSubscriber subscriber(broker->Port(), "cmnd/dev/#", {});
  ASSERT_TRUE(subscriber.WaitSubscribed());
  ASSERT_TRUE(send("10"));
  ASSERT_EQ(subscriber.WaitFor(2).size(), 2u);

  TLoadedModule second(MQTT_MODULE);
  ASSERT_TRUE(second.Loaded());
  ASSERT_EQ(second.Count(), 2);
  EXPECT_TRUE(Eventually([&] { return second.Control("11") == crIoError; }));
  EXPECT_NE(second.Info().find("\r\nНет связи: клиент MQTT «velkon-under-test» на брокере "
                               "127.0.0.1:" +
                               std::to_string(broker->Port()) +
                               " уже используется другой программой Velkon (процесс " +
                               std::to_string(child) + ")."),
            std::string::npos)
      << second.Info();

  // The first one runs on as before, and the broker saw one client of that id all along.
  ASSERT_TRUE(send("01"));
  EXPECT_EQ(subscriber.WaitFor(4),
            (Messages{Command("cmnd/dev/POWER2", "OFF"), Command("cmnd/dev/POWER1", "ON"),
                      Command("cmnd/dev/POWER1", "OFF"), Command("cmnd/dev/POWER2", "ON")}));
  second.Unload();
  const std::string log = broker->Log();
  EXPECT_EQ(log.find("already connected"), std::string::npos) << log;
  size_t connections = 0;
  for (size_t at = log.find("as velkon-under-test"); at != std::string::npos;
       at = log.find("as velkon-under-test", at + 1))
    ++connections;
  EXPECT_EQ(connections, 1u) << log;
}
}  // namespace
}  // namespace mqtt
