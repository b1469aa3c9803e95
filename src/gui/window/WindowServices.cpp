/*
 * Passes channel-name calls on to the free functions of the names module, with names_ as their
 * shared data.
 */
#include "gui/window/WindowServices.h"

#include "core/names/CnNames.h"

namespace velkon {

QString TNamesListServices::ChannelName(int n) {
  // The qualifier is needed: inside the class, plain ChannelName finds this method.
  return QString::fromStdString(velkon::ChannelName(names_, n));
}

void TNamesListServices::ReloadNames(int32_t channelCount) {
  LoadChannelNames(names_, channelCount);
}

void TNamesListServices::WriteNames(int32_t channelCount) {
  WriteChannelNames(names_, channelCount);
}

}  // namespace velkon
