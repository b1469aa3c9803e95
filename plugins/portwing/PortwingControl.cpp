/*
 * Checks the host's requests and converts between its channel bytes and raw register values. The
 * back end is opened by the first call that passes the checks, then shared by writing and reading.
 * It is kept even after a failed transfer, so only a failed opening is tried again.
 */
#include "PortwingControl.h"

#include <utility>

#include "velkon/module.h"

namespace portwing {

TRegisterValues RegistersFor(int32_t count, const uint8_t* data) {
  TRegisterValues values{0x00, ControlPortMask};  // every channel off
  if (count >= 1) values.Data = data[0];
  // Channels 9 to 12 arrive in the high four bits of the second byte: 0x10 is shifted to 0x01, and
  // the mask turns that into 0x0A.
  if (count >= 9) values.Control = static_cast<uint8_t>((data[1] >> 4) ^ ControlPortMask);
  return values;
}

void InputsFromStatus(uint8_t status, int32_t count, uint8_t* data) {
  const uint8_t levels = static_cast<uint8_t>(status ^ StatusPortMask);
  for (int32_t i = 0; i < count && i < kInputCount; ++i)
    data[i] = (levels & InputStatusBits[i]) != 0 ? 1 : 0;
}

TPortwingDevice::TPortwingDevice(TBackendOpener open) : open_(std::move(open)) {}

int32_t TPortwingDevice::Control(int32_t count, const uint8_t* data, bool initialized) {
  if (count > kChannelCount) return crTooManyChannels;
  if (data == nullptr) return crNoData;
  if (!initialized) return crNotInitialized;
  if (backend_ == nullptr && open_) backend_ = open_();
  if (backend_ == nullptr) return crIoError;

  const TRegisterValues values = RegistersFor(count, data);
  // Both writes run before either result is checked, so a failed data write does not leave the
  // control register without its update.
  const bool dataWritten = backend_->WriteData(values.Data);
  const bool controlWritten = backend_->WriteControl(values.Control);
  return dataWritten && controlWritten ? crOk : crIoError;
}

int32_t TPortwingDevice::ReadInputs(int32_t count, uint8_t* data, bool initialized) {
  if (count < 1 || count > kInputCount) return crTooManyChannels;
  if (data == nullptr) return crNoData;
  if (!initialized) return crNotInitialized;
  if (backend_ == nullptr && open_) backend_ = open_();
  if (backend_ == nullptr) return crIoError;

  uint8_t status = 0;
  if (!backend_->ReadStatus(status)) return crIoError;
  InputsFromStatus(status, count, data);
  return crOk;
}

}  // namespace portwing
