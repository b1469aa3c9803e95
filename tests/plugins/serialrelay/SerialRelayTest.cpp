// SerialRelay: its frames on their own, then the module as the host loads it, driving a relay
// board on the far end of a pseudo-terminal that checks every frame. Unplugging closes the far
// end; plugging in again opens a new terminal behind the same link. Other programs that want the
// same port are processes forked by the test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>

#include "SerialRelayFrames.h"
#include "SerialRelayLink.h"
#include "kit/IdentityLock.h"
#include "plugins/support/ChannelBits.h"
#include "plugins/support/Eventually.h"
#include "plugins/support/HolderProcess.h"
#include "plugins/support/LcusBoard.h"
#include "plugins/support/LoadedModule.h"
#include "plugins/support/ModuleConfigDir.h"
#include "velkon/module.h"

namespace serialrelay {
namespace {

using kit::testing::StateOf;
using velkon::testing_support::Eventually;
using velkon::testing_support::THolderProcess;
using velkon::testing_support::TLcusBoard;
using velkon::testing_support::TLoadedModule;
using velkon::testing_support::TModuleConfigDir;
using Strings = std::vector<std::string>;

TEST(SerialRelayFrames, FourBytesWithTheirSum) {
  const std::pair<TFrame, TFrame> cases[] = {
      {SwitchFrame(1, true), {0xA0, 0x01, 0x01, 0xA2}},
      {SwitchFrame(1, false), {0xA0, 0x01, 0x00, 0xA1}},
      {SwitchFrame(8, true), {0xA0, 0x08, 0x01, 0xA9}},
      {SwitchFrame(4, false), {0xA0, 0x04, 0x00, 0xA4}},
  };
  for (const auto& [made, expected] : cases) EXPECT_EQ(made, expected);
}

TEST(SerialRelayFrames, TheWholeStateOrOnlyTheRelaysThatChangedOffBeforeOn) {
  const kit::TChannelState before = StateOf("1100"), after = StateOf("1010");
  EXPECT_EQ(FramesFor(after, nullptr), (std::vector<uint8_t>{0xA0, 2, 0, 0xA2, 0xA0, 4, 0, 0xA4,
                                                             0xA0, 1, 1, 0xA2, 0xA0, 3, 1, 0xA4}));
  EXPECT_EQ(FramesFor(after, &before), (std::vector<uint8_t>{0xA0, 2, 0, 0xA2, 0xA0, 3, 1, 0xA4}));
  EXPECT_EQ(FramesFor(after, &after), std::vector<uint8_t>{});
  // 0001 -> 1000: relay 4 off before relay 1 on, never 1001 on the board.
  EXPECT_EQ(FramesFor(StateOf("1000"), std::make_unique<kit::TChannelState>(StateOf("0001")).get()),
            (std::vector<uint8_t>{0xA0, 4, 0, 0xA4, 0xA0, 1, 1, 0xA2}));
}

struct SerialRelayModule : ::testing::Test {
  TModuleConfigDir dir;
  void Configure(const std::string& lines) { dir.Write("serialrelay.ini", "[Settings]\n" + lines); }
  std::string Link() const { return dir.File("usb-1a86_USB_Serial-if00-port0"); }
};

TEST_F(SerialRelayModule, EveryStateReachesTheBoardAsGoodFramesWholeFirstThenChanges) {
  TLcusBoard board(Link(), 4);
  Configure("Channels=4\nSafeOn=4\nDevice=" + Link() + "\n");
  {
    TLoadedModule module(SERIALRELAY_MODULE);
    ASSERT_TRUE(module.Loaded());
    EXPECT_EQ(module.Count(), 4);
    EXPECT_EQ(module.Control("1000"), crOk);
    ASSERT_TRUE(Eventually([&] { return board.Relays() == "1000"; }));
    EXPECT_EQ(module.Control("0110"), crOk);
    ASSERT_TRUE(Eventually([&] { return board.Relays() == "0110"; }));
    const std::string info = module.Info();
    EXPECT_EQ(info.rfind("USB-реле на последовательном порту (LCUS, CH340): 4 канала, " + Link() +
                             ", 9600 бод.\r\n",
                         0),
              0u)
        << info;
    EXPECT_NE(info.find("\r\nСвязь есть.\r\n"), std::string::npos) << info;
  }
  // Unloading leaves the safe state: channel 4 on.
  EXPECT_TRUE(Eventually([&] { return board.Relays() == "0001"; }));
  // Off before on in every change.
  EXPECT_EQ(board.Frames(),
            (Strings{"A0 02 00 A2", "A0 03 00 A3", "A0 04 00 A4", "A0 01 01 A2", "A0 01 00 A1",
                     "A0 02 01 A3", "A0 03 01 A4", "A0 02 00 A2", "A0 03 00 A3", "A0 04 01 A5"}));
  EXPECT_EQ(board.Faults(), Strings{});
}

TEST_F(SerialRelayModule, AnUnpluggedBoardIsNoticedAtOnceAndGetsTheLatestStateWhenPluggedAgain) {
  TLcusBoard board(Link(), 2);
  Configure("Channels=2\nDevice=" + Link() + "\n");
  TLoadedModule module(SERIALRELAY_MODULE);
  module.Count();
  EXPECT_EQ(module.Control("10"), crOk);
  ASSERT_TRUE(Eventually([&] { return board.Relays() == "10"; }));

  board.Unplug();
  // The port hangs up: known without a new state.
  ASSERT_TRUE(Eventually([&] { return module.Info().find("Нет связи") != std::string::npos; }));
  EXPECT_EQ(module.Control("11"), crIoError);
  EXPECT_EQ(module.Control("01"), crIoError);
  // Hung up, then missing on every try until it is back.
  EXPECT_NE(module.Info().find("Нет связи: «" + Link() + "»"), std::string::npos) << module.Info();

  board.Plug();
  ASSERT_TRUE(Eventually([&] { return board.Relays() == "01"; }));
  EXPECT_TRUE(Eventually([&] { return module.Control("01") == crOk; }));
  const Strings frames = board.Frames();
  // Before: the whole first state; after: the whole latest one, "11" never.
  EXPECT_EQ(frames, (Strings{"A0 02 00 A2", "A0 01 01 A2", "A0 01 00 A1", "A0 02 01 A3"}));
  EXPECT_EQ(board.Faults(), Strings{});
}

TEST_F(SerialRelayModule, APathThatIsNoSerialPortIsReported) {
  dir.Write("plain-file", "");
  const std::pair<std::string, std::string> cases[] = {
      {dir.File("plain-file"),
       "Нет связи: «" + dir.File("plain-file") + "» — не последовательный порт.\r\n"},
      {"/dev/ttyUSB-none", "Нет связи: «/dev/ttyUSB-none» нет: устройство не подключено?\r\n"},
  };
  for (const auto& [device, error] : cases) {
    Configure("Device=" + device + "\n");
    TLoadedModule module(SERIALRELAY_MODULE);
    module.Count();
    EXPECT_TRUE(Eventually([&] { return module.Control("1") == crIoError; })) << device;
    EXPECT_NE(module.Info().find(error), std::string::npos) << module.Info();
  }
  Configure("Device=ttyUSB0\n");
  TLoadedModule module(SERIALRELAY_MODULE);
  EXPECT_NE(module.Info().find("«Последовательный порт» в файле настроек: «ttyUSB0» не подходит "
                               "(нужен полный путь, например /dev/ttyUSB0), взято «/dev/ttyUSB0»."),
            std::string::npos)
      << module.Info();
}

// errno of an open of path by a process without CAP_SYS_ADMIN, the right that passes a port
// held exclusively (the superuser has it); 0 when the open succeeded.
int OpenErrorWithoutAdminRight(const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2] = {};
    ::syscall(SYS_capget, &header, caps);
    caps[CAP_SYS_ADMIN / 32].effective &= ~(1u << (CAP_SYS_ADMIN % 32));
    ::syscall(SYS_capset, &header, caps);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ::_exit(fd >= 0 ? 0 : errno);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What the next user of a port finds: the exclusive flag, whether the port's flock is free, and
// how an open without the superuser's right to pass the flag fares.
struct TPortCheck {
  int Exclusive = -1;
  bool LockFree = false;
  int OrdinaryOpenError = -1;
  bool operator==(const TPortCheck&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TPortCheck& c) {
  return out << "{exclusive " << c.Exclusive << ", lock free " << c.LockFree << ", open errno "
             << c.OrdinaryOpenError << "}";
}

TPortCheck CheckPort(const std::string& path) {
  TPortCheck check;
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    ::ioctl(fd, TIOCGEXCL, &check.Exclusive);
    check.LockFree = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
  }
  check.OrdinaryOpenError = OpenErrorWithoutAdminRight(path);
  return check;
}

const TPortCheck kFree{0, true, 0};
const TPortCheck kHeld{1, false, EBUSY};

TEST_F(SerialRelayModule, ThePortIsTakenForThisProgramAloneAndLeftFreeOnUnload) {
  TLcusBoard board(Link(), 1);
  Configure("Device=" + Link() + "\n");
  EXPECT_EQ(CheckPort(Link()), kFree);
  {
    TLoadedModule module(SERIALRELAY_MODULE);
    module.Count();
    EXPECT_EQ(module.Control("1"), crOk);
    ASSERT_TRUE(Eventually([&] { return board.Relays() == "1"; }));
    EXPECT_EQ(CheckPort(Link()), kHeld);
  }
  // The terminal outlives the module's port (the board still has its end open), and so would a
  // flag left on it.
  EXPECT_EQ(CheckPort(Link()), kFree);
}

TEST(SerialRelayLink, ThePortIsLeftFreeWhicheverWayTheLinkLetsItGo) {
  TModuleConfigDir dir;
  const std::string port = dir.File("port");
  TLcusBoard board(port, 2);
  const std::pair<const char*, std::function<void(TSerialRelayLink&)>> ends[] = {
      {"Drop", [](TSerialRelayLink& link) { link.Drop(); }},
      {"Close",
       [](TSerialRelayLink& link) { link.Close(kit::TClock::now() + std::chrono::seconds(1)); }},
  };
  for (const auto& [name, end] : ends) {
    TSerialRelayLink link(port);
    std::string error;
    ASSERT_EQ(link.Open(error), kit::TLinkStatus::Ready) << error;
    EXPECT_EQ(CheckPort(port), kHeld) << name;
    end(link);
    EXPECT_EQ(CheckPort(port), kFree) << name;
  }
}

TEST_F(SerialRelayModule, APortAnotherProgramHasOpenIsRefusedNamingItUntilItLetsGo) {
  TLcusBoard board(Link(), 1);
  Configure("Device=" + Link() + "\n");
  // One that only opens the port, and one that locks it as careful serial programs do.
  for (const bool locks : {false, true}) {
    THolderProcess holder("terminal", [&] {
      const int fd = ::open(Link().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      if (fd < 0) return std::string("open failed");
      return !locks || ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? std::string() : "flock failed";
    });
    ASSERT_EQ(holder.Failure(), "");
    const size_t framesBefore = board.Frames().size();
    TLoadedModule module(SERIALRELAY_MODULE);
    module.Count();
    EXPECT_TRUE(Eventually([&] { return module.Control("1") == crIoError; })) << locks;
    EXPECT_NE(module.Info().find("\r\nНет связи: порт «" + Link() +
                                 "» занят другой программой: «terminal» (процесс " +
                                 std::to_string(holder.Pid()) + ").\r\n"),
              std::string::npos)
        << module.Info();
    EXPECT_EQ(board.Frames().size(), framesBefore) << locks;

    holder.Release();
    EXPECT_TRUE(Eventually([&] { return board.Relays() == "1"; })) << locks;
    EXPECT_TRUE(Eventually([&] { return module.Control("1") == crOk; })) << locks;
    // Its safe state is on the board before the next round counts the frames.
    module.Unload();
    EXPECT_TRUE(Eventually([&] { return board.Relays() == "0"; })) << locks;
  }
  EXPECT_EQ(board.Faults(), Strings{});
}

TEST_F(SerialRelayModule, APortAnotherOutputOfVelkonHoldsIsRefusedWhateverPathNamesIt) {
  TLcusBoard board(Link(), 1);
  // The other output has it by its real node, this one by the link (by-id) that points there.
  Configure("Device=" + Link() + "\n");
  THolderProcess other("velkon-cli", [&] {
    static std::optional<kit::TIdentityLock> lock;
    std::string holder;
    lock = kit::TIdentityLock::Take("serial:" + board.Terminal(), holder);
    return lock ? std::string() : "refused: " + holder;
  });
  ASSERT_EQ(other.Failure(), "");
  TLoadedModule module(SERIALRELAY_MODULE);
  module.Count();
  EXPECT_TRUE(Eventually([&] { return module.Control("1") == crIoError; }));
  EXPECT_NE(module.Info().find("\r\nНет связи: порт «" + Link() +
                               "» уже используется другой программой Velkon (процесс " +
                               std::to_string(other.Pid()) + ").\r\n"),
            std::string::npos)
      << module.Info();
  EXPECT_EQ(board.Frames(), Strings{});

  other.Release();
  EXPECT_TRUE(Eventually([&] { return board.Relays() == "1"; }));
}

}  // namespace
}  // namespace serialrelay
