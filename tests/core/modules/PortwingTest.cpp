// Portwing: the register values of Control and the inputs ReadInputs makes of the status register,
// checked through a recording back end, and the built module's exports as the host sees them.
#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PortwingControl.h"
#include "core/common/Text.h"
#include "core/modules/DynamicLibrary.h"
#include "core/modules/ModuleHost.h"
#include "core/settings/Options.h"
#include "velkon/module.h"

namespace portwing {
namespace {

// One register write as the recording back end saw it. The defaulted equality lets a test compare
// a whole sequence of writes, order included, with a single EXPECT_EQ.
struct TWrite {
  uint16_t Port;
  uint8_t Value;
  bool operator==(const TWrite&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so {0x37A, 0x0B}
// prints as $37a<-$b. Without the cast to int the value would be printed as a character.
void PrintTo(const TWrite& write, std::ostream* out) {
  *out << std::hex << "$" << write.Port << "<-$" << static_cast<int>(write.Value);
}

// Shared between a test and the back end it hands to the device: the test sets Status and the two
// Fail switches, the back end fills in the rest. It lives outside the back end because the device
// owns that, and it must be declared before the device so that it outlives the reference held
// there.
struct TPortLog {
  std::vector<TWrite> Writes;
  int Opened = 0;
  bool FailWrites = false;
  uint8_t Status = 0x80;  // every status pin low at the connector (Busy is inverted)
  int StatusReads = 0;
  bool FailReads = false;
};

// Stands in for the real port: each write is logged with its register address and each read is
// answered from TPortLog::Status. Nothing is cached, so a test can change the log between two
// calls and the next call sees it.
class TRecordingBackend final : public TPortBackend {
 public:
  explicit TRecordingBackend(TPortLog& log) : log_(log) {}
  bool WriteData(uint8_t value) override { return Record(DataPort, value); }
  bool WriteControl(uint8_t value) override { return Record(ControlPort, value); }
  bool ReadStatus(uint8_t& value) override {
    ++log_.StatusReads;
    // The attempt is already counted here, and value stays unset, so a caller that used it in
    // spite of the false result would show up in the tests.
    if (log_.FailReads) return false;
    value = log_.Status;
    return true;
  }

 private:
  bool Record(uint16_t port, uint8_t value) {
    log_.Writes.push_back({port, value});
    // A failing write is still logged. That is how a test can tell whether the second register was
    // attempted after the first one failed.
    return !log_.FailWrites;
  }
  TPortLog& log_;
};

// Opened counts how often the device asks for a back end, which shows both that refused calls
// never ask and that a claimed port is not asked for again. The lambda keeps a reference to log,
// not a copy.
TBackendOpener RecordingOpener(TPortLog& log) {
  return [&log]() -> std::unique_ptr<TPortBackend> {
    ++log.Opened;
    return std::make_unique<TRecordingBackend>(log);
  };
}

// Byte0 and Byte1 are the channel buffer passed to Control; Data and Control are the values
// expected in registers 0x378 and 0x37A.
struct TRegisterCase {
  const char* What;
  uint8_t Byte0, Byte1;
  uint8_t Data, Control;
};

// Channels 9 to 12 are the top four bits of the second byte, channel 9 highest. The expected
// control values equal that nibble XOR 0x0B, since three of the four lines are inverted: 0xF0
// gives 0xF ^ 0xB = 0x04, 0x00 gives 0x0B, and channel 10 alone gives 0x4 ^ 0xB = 0x0F.
TEST(PortwingControlTest, WritesDataThenControlRegisterForEveryChannelPattern) {
  const TRegisterCase cases[] = {
      {"all twelve on", 0xFF, 0xF0, 0xFF, 0x04},
      {"all twelve off", 0x00, 0x00, 0x00, 0x0B},
      {"channel 9 only (pin 17)", 0x00, 0x80, 0x00, 0x03},
      {"channel 10 only (pin 16)", 0x00, 0x40, 0x00, 0x0F},
      {"channel 11 only (pin 14)", 0x00, 0x20, 0x00, 0x09},
      {"channel 12 only (pin 1)", 0x00, 0x10, 0x00, 0x0A},
      {"channels 1 and 8, low nibble ignored", 0x81, 0x0F, 0x81, 0x0B},
  };
  for (const TRegisterCase& c : cases) {
    SCOPED_TRACE(c.What);
    TPortLog log;
    TPortwingDevice device(RecordingOpener(log));
    const uint8_t data[] = {c.Byte0, c.Byte1};
    EXPECT_EQ(device.Control(12, data, true), crOk);
    // The vector comparison also fixes the order, data register first, and that there are exactly
    // two writes per call.
    EXPECT_EQ(log.Writes, (std::vector<TWrite>{{0x378, c.Data}, {0x37A, c.Control}}));
  }
}

// Several cases break more than one rule at once, so the result shows which check comes first:
// count, then data pointer, then initialisation.
TEST(PortwingControlTest, RefusesInOrderAndWritesNothing) {
  const uint8_t data[] = {0xFF, 0xF0};
  struct TCase {
    const char* What;
    int32_t Count;
    const uint8_t* Data;
    bool Initialized;
    int32_t Result;
  };
  const TCase cases[] = {
      {"count 13", 13, data, true, crTooManyChannels},
      {"count checked before data", 13, nullptr, false, crTooManyChannels},
      {"no data", 12, nullptr, true, crNoData},
      {"data checked before initialisation", 12, nullptr, false, crNoData},
      {"not initialised", 12, data, false, crNotInitialized},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TPortLog log;
    TPortwingDevice device(RecordingOpener(log));
    EXPECT_EQ(device.Control(c.Count, c.Data, c.Initialized), c.Result);
    EXPECT_TRUE(log.Writes.empty());
    EXPECT_EQ(log.Opened, 0);  // a refused call does not even reach for the port
  }
}

// The bytes needed are (count + 7) / 8, so 9 channels take two bytes and 8 take one. When the
// second byte is not read, channels 9 to 12 count as off and the control register gets 0x0B. Zero
// and negative counts are accepted, read nothing and switch everything off.
TEST(PortwingControlTest, ShortCountsReadOnlyTheirBytesAndSwitchTheRestOff) {
  struct TCase {
    int32_t Count;
    std::vector<uint8_t> Buffer;  // exactly (count + 7) / 8 bytes: reading past it is caught
    uint8_t Data, Control;
  };
  const TCase cases[] = {
      {9, {0x12, 0x80}, 0x12, 0x03}, {8, {0xA5}, 0xA5, 0x0B}, {1, {0x80}, 0x80, 0x0B},
      {0, {}, 0x00, 0x0B},           {-5, {}, 0x00, 0x0B},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Count);
    TPortLog log;
    TPortwingDevice device(RecordingOpener(log));
    // An exact-size heap block, so that a memory checker can notice a read one byte too far. The
    // vector's own data() will not do, because it may be null when empty and would then look like
    // a missing buffer.
    auto buffer = std::make_unique<uint8_t[]>(c.Buffer.size());
    std::copy(c.Buffer.begin(), c.Buffer.end(), buffer.get());
    ASSERT_NE(buffer.get(), nullptr);  // new[0] still yields a pointer, with no byte behind it
    EXPECT_EQ(device.Control(c.Count, buffer.get(), true), crOk);
    EXPECT_EQ(log.Writes, (std::vector<TWrite>{{0x378, c.Data}, {0x37A, c.Control}}));
  }
}

TEST(PortwingControlTest, ClaimsThePortOnceAndKeepsIt) {
  TPortLog log;
  TPortwingDevice device(RecordingOpener(log));
  const uint8_t data[] = {0x01, 0x10};
  EXPECT_EQ(device.Control(12, data, true), crOk);
  EXPECT_EQ(device.Control(12, data, true), crOk);
  EXPECT_EQ(log.Opened, 1);
  // Two calls with two register writes each; the second call repeats them although the pattern has
  // not changed.
  EXPECT_EQ(log.Writes.size(), 4u);
}

TEST(PortwingControlTest, WithoutPortAccessReportsIoErrorAndTriesAgainLater) {
  int attempts = 0;
  TPortLog log;
  bool available = false;
  // The opener captures by reference, so setting available later changes what the next attempt
  // returns. A null back end means the port could not be had.
  TPortwingDevice device([&]() -> std::unique_ptr<TPortBackend> {
    ++attempts;
    return available ? std::make_unique<TRecordingBackend>(log) : nullptr;
  });
  const uint8_t data[] = {0xFF, 0xF0};
  EXPECT_EQ(device.Control(12, data, true), crIoError);
  EXPECT_EQ(device.Control(12, data, true), crIoError);
  // One attempt per call: a failed opening is not remembered, which is what lets the device
  // recover without being recreated.
  EXPECT_EQ(attempts, 2);
  EXPECT_TRUE(log.Writes.empty());

  available = true;  // e.g. the user was given the parallel-port device meanwhile
  EXPECT_EQ(device.Control(12, data, true), crOk);
  EXPECT_EQ(log.Writes, (std::vector<TWrite>{{0x378, 0xFF}, {0x37A, 0x04}}));
}

TEST(PortwingControlTest, FailedRegisterWriteReportsIoErrorAfterWritingBoth) {
  TPortLog log;
  log.FailWrites = true;
  TPortwingDevice device(RecordingOpener(log));
  const uint8_t data[] = {0x00, 0x00};
  EXPECT_EQ(device.Control(12, data, true), crIoError);
  // The control register is written even though the data write has just failed, so one failure
  // does not keep the other outputs from being switched off.
  EXPECT_EQ(log.Writes, (std::vector<TWrite>{{0x378, 0x00}, {0x37A, 0x0B}}));
}

using TInputs = std::vector<uint8_t>;

// Each status pin alone at a high level at the connector gives its own input, in the order of
// the pins 10, 11, 12, 13, 15; Busy (pin 11) is high when its register bit is clear.
TEST(PortwingInputsTest, ReadsTheConnectorLevelsOfTheStatusPinsInPinOrder) {
  struct TCase {
    const char* What;
    uint8_t Status;
    TInputs Inputs;
  };
  // The expected inputs follow from Status ^ 0x80, taking bits 6, 7, 5, 4, 3 in that order. For
  // 0xA0 this gives 0x20, so only the third input is 1; for 0xFF it gives 0x7F, so only the second
  // is 0.
  const TCase cases[] = {
      {"every pin low", 0x80, {0, 0, 0, 0, 0}},
      {"every pin high", 0x78, {1, 1, 1, 1, 1}},
      {"pin 10 (Ack) high", 0xC0, {1, 0, 0, 0, 0}},
      {"pin 11 (Busy) high", 0x00, {0, 1, 0, 0, 0}},
      {"pin 12 (Paper End) high", 0xA0, {0, 0, 1, 0, 0}},
      {"pin 13 (Select) high", 0x90, {0, 0, 0, 1, 0}},
      {"pin 15 (Error) high", 0x88, {0, 0, 0, 0, 1}},
      {"the low three bits are no pins", 0x87, {0, 0, 0, 0, 0}},
      {"register all ones: Busy low, the rest high", 0xFF, {1, 0, 1, 1, 1}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TPortLog log;
    log.Status = c.Status;
    TPortwingDevice device(RecordingOpener(log));
    // 0xEE is neither 0 nor 1, so an input that was never written cannot pass for a valid level.
    TInputs inputs(5, 0xEE);
    EXPECT_EQ(device.ReadInputs(5, inputs.data(), true), crOk);
    EXPECT_EQ(inputs, c.Inputs);
    EXPECT_TRUE(log.Writes.empty());  // reading switches no output
  }
}

TEST(PortwingInputsTest, FewerInputsWriteOnlyTheirBytes) {
  TPortLog log;
  log.Status = 0x78;  // every pin high
  TPortwingDevice device(RecordingOpener(log));
  for (int32_t count = 1; count <= 5; ++count) {
    SCOPED_TRACE(count);
    TInputs inputs(6, 0xEE);
    EXPECT_EQ(device.ReadInputs(count, inputs.data(), true), crOk);
    // With count 3 the buffer must read 1, 1, 1, EE, EE, EE. The sixth byte lies beyond the
    // largest permitted count and has to survive every round.
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(inputs[i], i < count ? 1 : 0xEE) << i;
  }
}

// Unlike Control, ReadInputs refuses a count of zero or less, with the same code as one that is
// too large. The check order is the same: count, pointer, initialisation.
TEST(PortwingInputsTest, RefusesInOrderAndReadsNothing) {
  // Six bytes, so that a count of 6 accepted by mistake would still write inside the array and
  // fail only the expectation.
  uint8_t data[6] = {};
  struct TCase {
    const char* What;
    int32_t Count;
    uint8_t* Data;
    bool Initialized;
    int32_t Result;
  };
  const TCase cases[] = {
      {"count 0", 0, data, true, crTooManyChannels},
      {"count 6", 6, data, true, crTooManyChannels},
      {"count checked before data", -1, nullptr, false, crTooManyChannels},
      {"no data", 5, nullptr, true, crNoData},
      {"data checked before initialisation", 5, nullptr, false, crNoData},
      {"not initialised", 5, data, false, crNotInitialized},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TPortLog log;
    TPortwingDevice device(RecordingOpener(log));
    EXPECT_EQ(device.ReadInputs(c.Count, c.Data, c.Initialized), c.Result);
    EXPECT_EQ(log.Opened, 0);
    EXPECT_EQ(log.StatusReads, 0);
  }
}

// Inputs and outputs go through one back end: whichever comes first claims the port, and the
// other keeps it.
TEST(PortwingInputsTest, SharesTheOutputsBackEndAndTriesAgainWithoutOne) {
  TPortLog log;
  log.Status = 0xC0;
  bool available = false;
  int attempts = 0;
  TPortwingDevice device([&]() -> std::unique_ptr<TPortBackend> {
    ++attempts;
    return available ? std::make_unique<TRecordingBackend>(log) : nullptr;
  });
  TInputs inputs(5, 0xEE);
  EXPECT_EQ(device.ReadInputs(5, inputs.data(), true), crIoError);
  // With no back end the caller's buffer keeps its old contents.
  EXPECT_EQ(inputs, TInputs(5, 0xEE));

  available = true;
  EXPECT_EQ(device.ReadInputs(5, inputs.data(), true), crOk);
  EXPECT_EQ(inputs, (TInputs{1, 0, 0, 0, 0}));
  const uint8_t data[] = {0xFF, 0xF0};
  EXPECT_EQ(device.Control(12, data, true), crOk);
  // Changed after the port was claimed: the next read must show Busy alone, which proves that the
  // register is read afresh on each call.
  log.Status = 0x00;
  EXPECT_EQ(device.ReadInputs(5, inputs.data(), true), crOk);
  EXPECT_EQ(inputs, (TInputs{0, 1, 0, 0, 0}));
  // One refused attempt and one successful one; the later Control and ReadInputs calls add none.
  // StatusReads is 2 because the first ReadInputs had no back end to read from.
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(log.StatusReads, 2);
}

TEST(PortwingInputsTest, AFailedReadReportsIoErrorAndLeavesTheBufferAlone) {
  TPortLog log;
  log.FailReads = true;
  TPortwingDevice device(RecordingOpener(log));
  TInputs inputs(5, 0xEE);
  EXPECT_EQ(device.ReadInputs(5, inputs.data(), true), crIoError);
  EXPECT_EQ(inputs, TInputs(5, 0xEE));
  EXPECT_EQ(log.StatusReads, 1);
}

// The built module, loaded the way the host loads it.
class PortwingModuleTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no entry is looked up in a module
  // that did not load.
  void SetUp() override { ASSERT_TRUE(module_.IsLoaded()) << VELKON_PORTWING_MODULE; }
  velkon::DynamicLibrary module_{VELKON_PORTWING_MODULE};
};

TEST_F(PortwingModuleTest, ExportsTheContractsEntriesAndNoConfig) {
  auto isHardware = module_.Entry<TIsHardwareDLLProc>("IsHardwareDLL");
  auto getCount = module_.Entry<TGetChanelCountProc>("GetChanelCount");
  ASSERT_NE(isHardware, nullptr);
  ASSERT_NE(getCount, nullptr);
  EXPECT_NE(module_.Entry<TGetInfoProc>("GetInfo"), nullptr);
  EXPECT_NE(module_.Entry<TControlProc>("Control"), nullptr);
  EXPECT_EQ(module_.Symbol("Config"), nullptr);
  auto inputCount = module_.Entry<TGetInputCountProc>("GetInputCount");
  ASSERT_NE(inputCount, nullptr);
  EXPECT_NE(module_.Entry<TReadInputsProc>("ReadInputs"), nullptr);
  int32_t inputs = -1;
  EXPECT_EQ(inputCount(&inputs), crOk);
  EXPECT_EQ(inputs, 5);
  EXPECT_EQ(inputCount(nullptr), crNoData);

  EXPECT_EQ(isHardware(), 17706);
  // Both variables start at -1 in each round, so the second call has to write them again to pass.
  for (int round = 0; round < 2; ++round) {
    int32_t count = -1, reserved = -1;
    getCount(&count, &reserved);
    EXPECT_EQ(count, 12);
    EXPECT_EQ(reserved, 0);
  }
}

// Only calls that fail on their arguments are made here, so the outcome does not depend on whether
// the machine has a port or the user may use it.
TEST_F(PortwingModuleTest, RefusesBadCallsBeforeTouchingThePort) {
  auto control = module_.Entry<TControlProc>("Control");
  ASSERT_NE(control, nullptr);
  const uint8_t data[] = {0xFF, 0xF0};
  EXPECT_EQ(control(13, data, 0), crTooManyChannels);
  EXPECT_EQ(control(12, nullptr, 0), crNoData);
  auto readInputs = module_.Entry<TReadInputsProc>("ReadInputs");
  ASSERT_NE(readInputs, nullptr);
  uint8_t inputs[6] = {};
  EXPECT_EQ(readInputs(6, inputs), crTooManyChannels);
  EXPECT_EQ(readInputs(5, nullptr), crNoData);
}

// Runs in the death-test child: drops to nobody when root (no raw I/O capability, not in the
// parallel-port device's group), then exits 0 only when Control reported crIoError twice and
// ReadInputs once.
void CallWithoutPrivileges(TControlProc control, TReadInputsProc readInputs) {
  // The order matters: once setuid has given up root, the process may no longer change its groups.
  // Exit code 3 marks a failed drop, as opposed to 1 for a wrong result.
  if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
    _exit(3);
  const uint8_t data[] = {0xFF, 0xF0};
  const int32_t first = control(12, data, 0);
  const int32_t second = control(12, data, 0);
  uint8_t inputs[5] = {};
  const int32_t read = readInputs(5, inputs);
  // _exit ends the child at once, without running exit handlers or static destructors, so the code
  // reflects only the three results.
  _exit(first == crIoError && second == crIoError && read == crIoError ? 0 : 1);
}

// Without port permission a port instruction would kill the process; the module must notice and
// report crIoError instead, for writes and reads alike.
TEST_F(PortwingModuleTest, WithoutPortAccessReturnsIoErrorWithoutCrashing) {
  // Root is not skipped, because the child gives up its rights before calling the module.
  if (geteuid() != 0 && access("/dev/parport0", W_OK) == 0)
    GTEST_SKIP() << "this user may write /dev/parport0; the no-access case cannot be set up";
  auto control = module_.Entry<TControlProc>("Control");
  auto readInputs = module_.Entry<TReadInputsProc>("ReadInputs");
  ASSERT_NE(control, nullptr);
  ASSERT_NE(readInputs, nullptr);
  // In this style the child is a fresh run of the test program instead of a bare fork, so it loads
  // the module itself and is not affected by threads of the parent. A child killed by a signal
  // does not match ExitedWithCode(0).
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CallWithoutPrivileges(control, readInputs), ::testing::ExitedWithCode(0), "");
}

TEST(PortwingHostTest, IsListedBoundAndDescribedInRussian) {
  velkon::TMyOption options;
  velkon::ModuleHost host(VELKON_PLUGINS_DIR);
  const auto names = host.ListModules();
  EXPECT_NE(std::find(names.begin(), names.end(), "Portwing.so"), names.end());

  options.DLL = "Portwing.so";
  options.ChanelsCount = host.BindModule(options.DLL);
  EXPECT_EQ(options.ChanelsCount, 12);
  EXPECT_TRUE(host.IsBound());
  EXPECT_TRUE(host.HasInputs());
  EXPECT_EQ(host.InputCount(), 5);

  const velkon::TModuleInspection inspection = host.InspectModule("Portwing.so");
  EXPECT_FALSE(inspection.HasConfig);
  const auto lines = velkon::SplitLines(inspection.Description);
  // Fatal, because lines[0] is read next.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Управление 12-ю каналами через LPT1 (SPP).");
  EXPECT_NE(inspection.Description.find("\r\n"), std::string::npos);  // kept as the module wrote it
}

}  // namespace
}  // namespace portwing
