// Portwing's register logic: the checks of Control and the values it writes to LPT1's data and
// control registers, kept apart from the way the registers are reached so that every write can
// be checked without a parallel port.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace portwing {

constexpr int32_t kChannelCount = 12;
constexpr uint16_t DataPort = 0x378;
constexpr uint16_t StatusPort = 0x379;
constexpr uint16_t ControlPort = 0x37A;
// The port inverts Strobe, Auto Feed and Select In (control bits 0, 1 and 3); flipping them
// here makes "on" a high level on every pin.
constexpr uint8_t ControlPortMask = 0x0B;

// The status lines read as inputs 1 to 5: pins 10 (Ack), 11 (Busy), 12 (Paper End), 13 (Select)
// and 15 (Error), in that order.
constexpr int32_t kInputCount = 5;
// The status register's bit of each input, input 1 first.
constexpr uint8_t InputStatusBits[kInputCount] = {0x40, 0x80, 0x20, 0x10, 0x08};
// The port inverts Busy (status bit 7); flipping it here makes "on" a high level on every pin.
constexpr uint8_t StatusPortMask = 0x80;

// One way of reaching the registers. Values are the registers' raw contents.
class TPortBackend {
 public:
  virtual ~TPortBackend() = default;
  // False when the value could not be written.
  virtual bool WriteData(uint8_t value) = 0;
  virtual bool WriteControl(uint8_t value) = 0;
  // False when the status register could not be read; value is then left alone.
  virtual bool ReadStatus(uint8_t& value) = 0;
};

// Yields a back end, or nullptr when the port cannot be reached now.
using TBackendOpener = std::function<std::unique_ptr<TPortBackend>()>;

struct TRegisterValues {
  uint8_t Data;
  uint8_t Control;
};

// The register contents for count channels from the host's buffer. Channels the buffer does not
// cover (counts below 9) are switched off; no byte past (count + 7) / 8 is read.
TRegisterValues RegistersFor(int32_t count, const uint8_t* data);

// The levels at the connector of inputs 1 to count (at most kInputCount) from the status
// register's raw contents, one byte each, 1 for a high level.
void InputsFromStatus(uint8_t status, int32_t count, uint8_t* data);

class TPortwingDevice {
 public:
  // open is asked for a back end at the first Control, and again at each Control while it has
  // found none; load-time construction touches no port.
  explicit TPortwingDevice(TBackendOpener open);

  // The module's Control: checks count, data and initialized in that order, then writes the data
  // register before the control register.
  int32_t Control(int32_t count, const uint8_t* data, bool initialized);
  // The module's ReadInputs: checks count (1 to kInputCount), data and initialized in that order,
  // then reads the status register through the same back end as Control (asking for one when
  // there is none yet). crIoError, with data untouched, when the register cannot be read.
  int32_t ReadInputs(int32_t count, uint8_t* data, bool initialized);

 private:
  TBackendOpener open_;
  std::unique_ptr<TPortBackend> backend_;
};

}  // namespace portwing
