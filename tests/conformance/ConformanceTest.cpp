// What reaches the hardware, checked at the wire for every module of ours and every way a run
// can end. Each module drives its stand-in peer (a broker, a UDP receiver, an emulated HID board,
// a board behind a pseudo-terminal, a faked GPIO chip), which records the device's state over
// time; one table of cases drives a short sequence through velkon-cli, through the program, and
// through the window in this process, and ends it in each way a user's system can:
//   - every step's state reaches the device, in order;
//   - between two steps the device shows no state that is in neither of them, channel by
//     channel, and a module that switches channels one by one switches off before on;
//   - after the end, the device is in the module's safe state (channel 2 on, here);
//   - a second output on the same device or identity is refused, never interleaved.
#include <gtest/gtest.h>

// The emulated boards come with GLib's headers, which must come before Qt's (its "signals").
#ifdef CONFORMANCE_MQTT
#include "plugins/support/Broker.h"
#endif
#ifdef CONFORMANCE_SERIALRELAY
#include "plugins/support/LcusBoard.h"
#endif
#ifdef CONFORMANCE_HIDRELAY
#include "plugins/support/UsbRelayBoards.h"
#endif

#include <QApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "core/files/SequenceFile.h"
#include "core/modules/ModuleHost.h"
#include "core/names/CnNames.h"
#include "core/settings/IniStorage.h"
#include "core/settings/Options.h"
#include "support/ProgramChild.h"
#include "support/QuietWindowServices.h"
#include "support/StepRows.h"
#include "support/TempDir.h"
#include "gui/window/Commands.h"
#include "gui/window/MainForm.h"


namespace velkon {
namespace {

using testing_support::TChild;
using testing_support::TempDir;
using testing_support::WaitUntil;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

constexpr int kChannels = 4;
// The steps of every case, and what follows them: the switch-off after the run, then the safe
// state the module leaves when it is let go (SafeOn=2 in every module's settings).
const Strings kSteps = {"0001", "1000", "1100", "0011", "1010"};
const std::string kOff = "0000", kSafe = "0100";

// ---- The peers ----

// A device's stand-in, recording every state the device passes through, in order.
class TPeer {
 public:
  virtual ~TPeer() = default;
  virtual std::string Module() const = 0;        // the module's file name, "Mqtt.so"
  virtual std::string SettingsFile() const = 0;  // its settings file's name, "mqtt.ini"
  // The module's settings (Channels and SafeOn are added).
  virtual std::string Settings() const = 0;
  // More environment for a program that loads the module.
  virtual Strings Env() const { return {}; }
  // Every state the device has shown so far, consecutive repeats folded; it starts all off.
  virtual Strings States() = 0;
  // The module switches channels one by one, so a change passes through states of its own.
  virtual bool OneByOne() const = 0;

 protected:
  static void Fold(Strings& states, const std::string& state) {
    if (states.empty() || states.back() != state) states.push_back(state);
  }
};

#ifdef CONFORMANCE_MQTT
class TMqttPeer final : public TPeer {
 public:
  explicit TMqttPeer(const std::string& folder)
      : broker_(Made(folder)), subscriber_(broker_.Port(), "cmnd/conformance/#", {}) {
    subscriber_.WaitSubscribed();
  }
  std::string Module() const override { return "Mqtt.so"; }
  std::string SettingsFile() const override { return "mqtt.ini"; }
  std::string Settings() const override {
    return "Port=" + std::to_string(broker_.Port()) +
           "\nDevice=conformance\nClientId=velkon-conformance\n";
  }
  Strings States() override {
    std::string state(kChannels, '0');
    Strings states{state};
    for (const auto& m : subscriber_.Messages()) {
      const int channel = std::stoi(m.Topic.substr(m.Topic.rfind("POWER") + 5));
      state[channel - 1] = m.Payload == "ON" ? '1' : '0';
      Fold(states, state);
    }
    return states;
  }
  bool OneByOne() const override { return true; }

 private:
  static std::string Made(const std::string& folder) {
    std::filesystem::create_directories(folder);
    return folder;
  }
  testing_support::TBroker broker_;
  testing_support::TSubscriber subscriber_;
};
#endif

#ifdef CONFORMANCE_DMXNET
// An sACN receiver of its own: a thread that takes every datagram as it comes.
class TSacnPeer final : public TPeer {
 public:
  TSacnPeer() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    reader_ = std::thread([this] { Read(); });
  }
  ~TSacnPeer() override {
    stop_ = true;
    reader_.join();
    ::close(fd_);
  }
  std::string Module() const override { return "DmxNet.so"; }
  std::string SettingsFile() const override { return "dmxnet.ini"; }
  std::string Settings() const override {
    return "Protocol=sacn\nTarget=127.0.0.1\nPort=" + std::to_string(port_) + "\n";
  }
  Strings States() override {
    std::lock_guard lock(mutex_);
    return states_;
  }
  bool OneByOne() const override { return false; }

 private:
  void Read() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      uint8_t packet[1024];
      const ssize_t n = ::recv(fd_, packet, sizeof packet, 0);
      // E1.31 data packets: options at 112, the DMX slots from 126 (start code at 125).
      if (n < 126 + kChannels || (packet[112] & 0x40) != 0) continue;  // terminated: no data
      std::string state;
      for (int c = 0; c < kChannels; ++c) state += packet[126 + c] == 255 ? '1' : '0';
      std::lock_guard lock(mutex_);
      Fold(states_, state);
    }
  }
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  Strings states_{std::string(kChannels, '0')};
  std::thread reader_;
};
#endif

#ifdef CONFORMANCE_SERIALRELAY
class TSerialPeer final : public TPeer {
 public:
  explicit TSerialPeer(const std::string& folder)
      : link_(folder + "/usb-conformance-port0"), board_(link_, kChannels) {}
  std::string Module() const override { return "SerialRelay.so"; }
  std::string SettingsFile() const override { return "serialrelay.ini"; }
  std::string Settings() const override { return "Device=" + link_ + "\n"; }
  Strings States() override {
    std::string state(kChannels, '0');
    Strings states{state};
    for (const std::string& frame : board_.Frames()) {  // "A0 02 01 A3"
      state[std::stoi(frame.substr(3, 2), nullptr, 16) - 1] = frame.substr(6, 2) == "01" ? '1' : '0';
      Fold(states, state);
    }
    return states;
  }
  bool OneByOne() const override { return true; }

 private:
  std::string link_;
  testing_support::TLcusBoard board_;
};
#endif

#ifdef CONFORMANCE_HIDRELAY
class THidPeer final : public TPeer {
 public:
  THidPeer() { board_ = boards_.Add("CONF1", kChannels); }
  std::string Module() const override { return "HidRelay.so"; }
  std::string SettingsFile() const override { return "hidrelay.ini"; }
  std::string Settings() const override { return "Serial=CONF1\n"; }
  Strings States() override {
    Strings states{std::string(kChannels, '0')};
    for (const std::string& state : boards_.History(board_)) Fold(states, state);
    return states;
  }
  bool OneByOne() const override { return true; }

 private:
  testing_support::TUsbRelayBoards boards_;
  int board_ = 0;
};
#endif

#ifdef CONFORMANCE_GPIO
// The faked chip logs what every process does with it into one file (see FakeGpioChips.h).
class TGpioPeer final : public TPeer {
 public:
  TGpioPeer() { std::ofstream(LogFile(), std::ios::trunc); }
  static std::string LogFile() { return std::getenv("VELKON_FAKE_GPIO_LOG"); }
  std::string Module() const override { return "Gpio.so"; }
  std::string SettingsFile() const override { return "gpio.ini"; }
  std::string Settings() const override {
    return "ActiveLow=0\n[Channels]\nLine1=5\nLine2=6\nLine3=13\nLine4=19\n";
  }
  Strings Env() const override {
    const char* own = std::getenv("LD_PRELOAD");
    // A preloaded library comes before a sanitizer build's runtime, which then refuses to start
    // unless told otherwise.
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {std::string("LD_PRELOAD=") + (own != nullptr ? std::string(own) + " " : "") +
                CONFORMANCE_FAKE_GPIO_LIBRARY,
            std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
                "verify_asan_link_order=0"};
  }
  Strings States() override {
    Strings states{std::string(kChannels, '0')};
    std::ifstream in(LogFile());
    for (std::string line; std::getline(in, line);) {
      // "request gpiochip0 5,6,13,19 output consumer=velkon levels=HLLL", "set ... levels=LHLL"
      const auto levels = line.find("levels=");
      if (levels == std::string::npos) continue;
      std::string state;
      for (const char l : line.substr(levels + 7, kChannels)) state += l == 'H' ? '1' : '0';
      Fold(states, state);
    }
    return states;
  }
  bool OneByOne() const override { return false; }
};
#endif

// ---- The checks ----

// The states between two expected ones may only mix them channel by channel; when the module
// switches one by one, a channel that comes on never does while one that goes off is still on.
std::string CheckTransition(const std::string& from, const std::string& to,
                            const std::string& seen, bool oneByOne) {
  bool making = false, breaking = false;
  for (int c = 0; c < kChannels; ++c) {
    if (seen[c] != from[c] && seen[c] != to[c])
      return "channel " + std::to_string(c + 1) + " is in neither step";
    making |= from[c] == '0' && to[c] == '1' && seen[c] == '1';
    breaking |= from[c] == '1' && to[c] == '0' && seen[c] == '1';
  }
  if (making && breaking && oneByOne) return "a channel came on before another went off";
  if (!oneByOne) return "a state in neither step (the module sets all channels at once)";
  return {};
}

// Every expected state, in order, with only permitted states in between. The device starts all
// off; what it showed before the first step is held to the same rule from all off. A state marked
// optional ("?0000") may be missing: one held for no time before the next replaced it.
void ExpectConformance(const Strings& seen, Strings expected, bool oneByOne) {
  SCOPED_TRACE(::testing::PrintToString(seen));
  std::vector<bool> optional;
  for (std::string& e : expected) {
    optional.push_back(e.front() == '?');
    if (optional.back()) e.erase(0, 1);
  }
  size_t next = 0;
  std::string last = std::string(kChannels, '0');
  for (const std::string& state : seen) {
    if (next + 1 < expected.size() && optional[next] && state != expected[next] &&
        state == expected[next + 1])
      ++next;  // the optional state was skipped
    if (next < expected.size() && state == expected[next]) {
      last = expected[next++];
      continue;
    }
    // An optional state not reached (yet): what comes may head for the state after it.
    if (next + 1 < expected.size() && optional[next] &&
        CheckTransition(last, expected[next + 1], state, oneByOne).empty())
      continue;
    if (state == last) continue;
    const std::string& to = next < expected.size() ? expected[next] : last;
    const std::string fault = CheckTransition(last, to, state, oneByOne);
    EXPECT_EQ(fault, "") << state << " between " << last << " and " << to;
  }
  EXPECT_EQ(next, expected.size()) << "missing from " << expected[std::min(next, expected.size() - 1)];
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), expected.back()) << "the device's last state";
}

// ---- The ways a run ends ----

enum class TEnd {
  CliToTheEnd,
  CliSigterm,
  CliSighup,
  CliSigint,
  ProgramSigterm,
  ProgramSighup,
  ProgramSigint,
  WindowClosed,
  ModuleChanged,
};

struct TCase {
  std::string Module;
  TEnd End;
};

std::string EndName(TEnd end) {
  switch (end) {
    case TEnd::CliToTheEnd: return "CliToTheEnd";
    case TEnd::CliSigterm: return "CliSigterm";
    case TEnd::CliSighup: return "CliSighup";
    case TEnd::CliSigint: return "CliSigint";
    case TEnd::ProgramSigterm: return "ProgramSigterm";
    case TEnd::ProgramSighup: return "ProgramSighup";
    case TEnd::ProgramSigint: return "ProgramSigint";
    case TEnd::WindowClosed: return "WindowClosed";
    case TEnd::ModuleChanged: return "ModuleChanged";
  }
  return "?";
}

int SignalOf(TEnd end) {
  switch (end) {
    case TEnd::CliSigterm:
    case TEnd::ProgramSigterm: return SIGTERM;
    case TEnd::CliSighup:
    case TEnd::ProgramSighup: return SIGHUP;
    default: return SIGINT;
  }
}

class Conformance : public ::testing::TestWithParam<TCase> {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.File("config"));
    std::filesystem::create_directories(dir.File("work"));
    peer_ = MakePeer(GetParam().Module);
    if (!peer_) GTEST_SKIP() << GetParam().Module << " cannot be emulated in this process";
    dir.Write("config/" + peer_->SettingsFile(), "[Settings]\nChannels=" +
                                                     std::to_string(kChannels) + "\nSafeOn=2\n" +
                                                     peer_->Settings());
  }

  std::unique_ptr<TPeer> MakePeer(const std::string& module) {
#ifdef CONFORMANCE_MQTT
    if (module == "Mqtt") return std::make_unique<TMqttPeer>(dir.File("broker"));
#endif
#ifdef CONFORMANCE_DMXNET
    if (module == "DmxNet") return std::make_unique<TSacnPeer>();
#endif
#ifdef CONFORMANCE_SERIALRELAY
    if (module == "SerialRelay") return std::make_unique<TSerialPeer>(dir.File("work"));
#endif
#ifdef CONFORMANCE_HIDRELAY
    if (module == "HidRelay") {
      // Only a process under umockdev's wrapper sees the boards (known once the testbed is made).
      auto peer = std::make_unique<THidPeer>();
      if (umockdev_in_mock_environment()) return peer;
    }
#endif
#ifdef CONFORMANCE_GPIO
    if (module == "Gpio") return std::make_unique<TGpioPeer>();
#endif
    return nullptr;
  }

  // The steps of a tenth each. A step's bits go out when its time is over, so the last state
  // is given a row of its own after them, held until the run ends: a minute, or a tenth when the
  // run is to end by itself.
  std::string Sequence(bool endless) {
    std::vector<testing_support::TStepRow> rows;
    for (const std::string& state : kSteps) rows.push_back({1, TNextKind::nkNext, 0, 1, state});
    rows.push_back({endless ? 600 : 1, TNextKind::nkNext, 0, 1, kSteps.back()});
    const std::string path = dir.File("work/steps.sqb");
    std::ofstream(path, std::ios::binary)
        << EncodeSequence(testing_support::Steps(kChannels, rows), kChannels);
    return path;
  }

  Strings ChildEnv() const {
    Strings env = peer_->Env();
    env.push_back("VELKON_MODULES_CONFIG_DIR=" + dir.File("config"));
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("HOME=" + dir.File("home"));
    env.push_back("XDG_CONFIG_HOME=" + dir.File("home/.config"));
    env.push_back("XDG_RUNTIME_DIR=" + RuntimeDir());
    return env;
  }
  // The lock folder every process of a case shares, as a user's processes do.
  std::string RuntimeDir() const { return dir.File("runtime"); }

  bool ReachedTheLastStep() {
    return WaitUntil([&] { return peer_->States().back() == kSteps.back(); }, 20s);
  }

  std::unique_ptr<TChild> StartCli(const std::string& sequence) {
    return std::make_unique<TChild>(
        Strings{CONFORMANCE_CLI, "run", sequence, "--module",
                std::string(CONFORMANCE_PLUGINS) + peer_->Module(), "--auto-off-after", "--quiet"},
        ChildEnv());
  }

  std::unique_ptr<TChild> StartProgram(const std::string& sequence) {
    std::filesystem::create_directories(dir.File("app/Plugins"));
    std::filesystem::copy_file(CONFORMANCE_PROGRAM, dir.File("app/velkon"),
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(std::string(CONFORMANCE_PLUGINS) + peer_->Module(),
                               dir.File("app/Plugins/" + peer_->Module()),
                               std::filesystem::copy_options::overwrite_existing);
    dir.Write("app/1.ini", "[Options]\nDLL=" + peer_->Module() +
                               "\nMinimizeToTray=FALSE\nAutoOffAfter=TRUE\n");
    return std::make_unique<TChild>(
        Strings{"/usr/bin/env", "-C", dir.File("work"), dir.File("app/velkon"), "--run", sequence},
        ChildEnv());
  }

  // The window of this process: the run started from it, then the window closed or another
  // module chosen in the options.
  void RunInTheWindow(TEnd end) {
    setenv("VELKON_MODULES_CONFIG_DIR", dir.File("config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", RuntimeDir().c_str(), 1);
    std::filesystem::create_directories(RuntimeDir());
    TMyOption options;
    IniStorage storage(dir.File("1.ini"));
    storage.WriteString("Options\\DLL", peer_->Module());
    storage.WriteBool("Options\\AutoOffAfter", true);
    storage.WriteBool("Options\\MinimizeToTray", false);
    TChannelNames names;
    {
      ModuleHost modules(CONFORMANCE_PLUGINS);
      TQuietWindowServices services(names);
      auto form = std::make_unique<TMainForm>(TMainFormEnv{options, storage, modules, names});
      form->SetServices(services);
      form->show();
      form->OpenCommandLineFile(QString::fromStdString(Sequence(true)), true);
      ASSERT_TRUE(form->Engine().Running());
      ASSERT_TRUE(ProcessEventsUntil([&] { return peer_->States().back() == kSteps.back(); }));
      if (end == TEnd::WindowClosed) {
        EXPECT_TRUE(form->close());  // the sequence is unchanged: nothing to ask
      } else {
        // Options are there only once the run is stopped.
        TCommands& c = form->Commands();
        ASSERT_TRUE(c.Execute(c.ActStop));
        // A user takes longer to reach the options than the switch-off takes to arrive.
        ASSERT_TRUE(ProcessEventsUntil([&] { return peer_->States().back() == kOff; }));
        const int before = options.ChanelsCount;
        options.DLL = "Portwing.so";
        options.ChanelsCount = modules.BindModule(options.DLL);
        form->ApplyOptions(before);
        // The old module is gone already, before the window or the program ends.
        EXPECT_TRUE(ProcessEventsUntil([&] { return peer_->States().back() == kSafe; }));
      }
      form.reset();
    }
    unsetenv("VELKON_MODULES_CONFIG_DIR");
  }

  static bool ProcessEventsUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  TempDir dir;
  std::unique_ptr<TPeer> peer_;
};

TEST_P(Conformance, TheDeviceShowsTheStepsAndEndsInTheSafeState) {
  const TEnd end = GetParam().End;
  std::filesystem::create_directories(RuntimeDir());
  switch (end) {
    case TEnd::CliToTheEnd: {
      auto run = StartCli(Sequence(false));
      EXPECT_EQ(run->Wait(30s), 0) << run->Err;
      break;
    }
    case TEnd::CliSigterm:
    case TEnd::CliSighup:
    case TEnd::CliSigint: {
      auto run = StartCli(Sequence(true));
      ASSERT_TRUE(ReachedTheLastStep()) << run->Err;
      run->Signal(SignalOf(end));
      EXPECT_EQ(run->Wait(30s), 0) << run->Err;
      break;
    }
    case TEnd::ProgramSigterm:
    case TEnd::ProgramSighup:
    case TEnd::ProgramSigint: {
      auto program = StartProgram(Sequence(true));
      ASSERT_TRUE(ReachedTheLastStep()) << program->Err;
      program->Signal(SignalOf(end));
      EXPECT_EQ(program->Wait(30s), 0) << program->Err;
      break;
    }
    case TEnd::WindowClosed:
    case TEnd::ModuleChanged:
      RunInTheWindow(end);
      break;
  }
  // The safe state may still be on its way when the process has ended (a broker's delivery).
  WaitUntil([&] { return peer_->States().back() == kSafe; }, 10s);
  Strings expected = kSteps;
  // The switch-off after the run: when the module is let go at once (the program or velkon-cli
  // ends, the window closes), its safe state may replace it before it went out.
  expected.push_back(end == TEnd::ModuleChanged ? kOff : "?" + kOff);
  expected.push_back(kSafe);
  ExpectConformance(peer_->States(), expected, peer_->OneByOne());
}

// Two programs on one device: the second is refused while the first runs, and the device never
// shows its states. Here velkon-cli runs while the window's program runs the same module.
class OneOutputPerDevice : public Conformance {};

TEST_P(OneOutputPerDevice, ASecondProgramOnTheSameDeviceIsRefused) {
  std::filesystem::create_directories(RuntimeDir());
  auto first = StartProgram(Sequence(true));
  ASSERT_TRUE(ReachedTheLastStep()) << first->Err;
  // The second one all on, for a minute.
  const std::string other = dir.File("work/other.sqb");
  std::ofstream(other, std::ios::binary) << EncodeSequence(
      testing_support::Steps(kChannels, {{1, TNextKind::nkNext, 0, 1, "1111"},
                                         {600, TNextKind::nkNext, 0, 1, "1111"}}),
      kChannels);
  auto second = StartCli(other);
  std::this_thread::sleep_for(1500ms);
  for (const std::string& state : peer_->States()) EXPECT_NE(state, "1111");
  second->Signal(SIGTERM);
  EXPECT_EQ(second->Wait(30s), 0) << second->Err;
  EXPECT_EQ(peer_->States().back(), kSteps.back()) << "the first program's output undisturbed";
  first->Signal(SIGTERM);
  EXPECT_EQ(first->Wait(30s), 0) << first->Err;
}

std::vector<TCase> AllCases() {
  std::vector<TCase> cases;
  for (const char* module : {"Mqtt", "DmxNet", "SerialRelay", "HidRelay", "Gpio"})
    for (const TEnd end :
         {TEnd::CliToTheEnd, TEnd::CliSigterm, TEnd::CliSighup, TEnd::CliSigint,
          TEnd::ProgramSigterm, TEnd::ProgramSighup, TEnd::ProgramSigint, TEnd::WindowClosed,
          TEnd::ModuleChanged})
      cases.push_back({module, end});
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<TCase>& info) {
  return info.param.Module + "_" + EndName(info.param.End);
}

INSTANTIATE_TEST_SUITE_P(EveryModuleEveryEnd, Conformance, ::testing::ValuesIn(AllCases()),
                         CaseName);

std::vector<TCase> OneCasePerModule() {
  std::vector<TCase> cases;
  for (const TCase& c : AllCases())
    if (c.End == TEnd::CliToTheEnd) cases.push_back(c);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryModule, OneOutputPerDevice, ::testing::ValuesIn(OneCasePerModule()),
                         CaseName);

}  // namespace
}  // namespace velkon

int main(int argc, char** argv) {
  // Before anything opens a GPIO chip: the faked one, logging to a file every process shares.
  const std::string gpioLog =
      std::filesystem::temp_directory_path() / ("velkon-conformance-gpio-" + std::to_string(::getpid()));
  setenv("VELKON_FAKE_GPIO_CHIPS", "gpiochip0=32", 1);
  setenv("VELKON_FAKE_GPIO_LOG", gpioLog.c_str(), 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::filesystem::remove(gpioLog);
  return result;
}
