#include "PortwingControl.h"

#include <utility>

#include "velkon/module.h"

namespace portwing {

TRegisterValues RegistersFor(int32_t count, const uint8_t* data) {
  TRegisterValues values{0x00, ControlPortMask};  // every channel off
  if (count >= 1) values.Data = data[0];
  if (count >= 9) values.Control = static_cast<uint8_t>((data[1] >> 4) ^ ControlPortMask);
  return values;
}

TPortwingDevice::TPortwingDevice(TBackendOpener open) : open_(std::move(open)) {}

int32_t TPortwingDevice::Control(int32_t count, const uint8_t* data, bool initialized) {
  if (count > kChannelCount) return crTooManyChannels;
  if (data == nullptr) return crNoData;
  if (!initialized) return crNotInitialized;
  if (backend_ == nullptr && open_) backend_ = open_();
  if (backend_ == nullptr) return crIoError;

  const TRegisterValues values = RegistersFor(count, data);
  const bool dataWritten = backend_->WriteData(values.Data);
  const bool controlWritten = backend_->WriteControl(values.Control);
  return dataWritten && controlWritten ? crOk : crIoError;
}

}  // namespace portwing
