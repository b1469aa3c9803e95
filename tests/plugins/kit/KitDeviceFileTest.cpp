// The words every device module uses for a device it cannot use: the access hint only where
// access was refused.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "kit/DeviceFile.h"
#include "kit/Texts.h"

namespace kit::testing {
namespace {

TEST(DeviceFailure, TellsMissingForbiddenBusyAndGoneDevicesApartInRussianWithTheSystemsWords) {
  const std::pair<int, std::string> cases[] = {
      {ENOENT, "«/dev/ttyUSB0» нет: устройство не подключено?"},
      {EACCES, "нет доступа к «/dev/ttyUSB0» (нет прав доступа): нужна группа dialout"},
      {EPERM, "нет доступа к «/dev/ttyUSB0» (нет прав доступа): нужна группа dialout"},
      {EBUSY, "«/dev/ttyUSB0» занято другой программой"},
      {ENODEV, "«/dev/ttyUSB0» не отвечает: устройство отключено?"},
      {EIO, "«/dev/ttyUSB0» не отвечает: устройство отключено?"},
      {ETIMEDOUT, "«/dev/ttyUSB0» не отвечает"},
      {ENOTTY, "«/dev/ttyUSB0»: устройство не того вида"},
      {12345, "«/dev/ttyUSB0»: ошибка системы 12345"},
  };
  for (const auto& [error, text] : cases) {
    const std::string failure = DeviceFailure("/dev/ttyUSB0", error, "нужна группа dialout");
    EXPECT_EQ(FirstLine(failure), text);
    // The system's own words stay for the details, out of the description.
    EXPECT_EQ(DetailOf(failure), "errno " + std::to_string(error) + ": " + std::strerror(error));
  }
}

TEST(Sentence, EndsWithOneStopWhateverTheTextEndedWith) {
  const std::pair<std::string, std::string> cases[] = {
      {"Нет связи: устройство не подключено?", "Нет связи: устройство не подключено?"},
      {"Связь есть.", "Связь есть."},
      {"Нет связи: отказ", "Нет связи: отказ."},
      {"Идёт соединение…", "Идёт соединение…"},
      {"", ""},
  };
  for (const auto& [text, sentence] : cases) EXPECT_EQ(Sentence(text), sentence);
}

}  // namespace
}  // namespace kit::testing
