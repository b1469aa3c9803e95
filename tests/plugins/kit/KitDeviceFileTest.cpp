// The words every device module uses for a device it cannot use: the access hint only where
// access was refused.
#include <gtest/gtest.h>

#include <cerrno>

#include "kit/DeviceFile.h"

namespace kit::testing {
namespace {

TEST(DeviceFailure, TellsMissingForbiddenBusyAndGoneDevicesApart) {
  const std::pair<int, std::string> cases[] = {
      {ENOENT, "«/dev/ttyUSB0» нет: устройство не подключено?"},
      {EACCES, "нет доступа к «/dev/ttyUSB0» (Permission denied): нужна группа dialout"},
      {EPERM, "нет доступа к «/dev/ttyUSB0» (Operation not permitted): нужна группа dialout"},
      {EBUSY, "«/dev/ttyUSB0» занято другой программой (Device or resource busy)"},
      {ENODEV, "«/dev/ttyUSB0» не отвечает: устройство отключено? (No such device)"},
      {EIO, "«/dev/ttyUSB0» не отвечает: устройство отключено? (Input/output error)"},
      {ETIMEDOUT, "«/dev/ttyUSB0» не отвечает (Connection timed out)"},
      {ENOTTY, "«/dev/ttyUSB0»: Inappropriate ioctl for device"},
  };
  for (const auto& [error, text] : cases)
    EXPECT_EQ(DeviceFailure("/dev/ttyUSB0", error, "нужна группа dialout"), text);
}

}  // namespace
}  // namespace kit::testing
