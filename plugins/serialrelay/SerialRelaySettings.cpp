/*
 * Assembles the definition of the serial relay module: one text setting for the port's path, plus
 * the check, summary and link factory that the definition carries as callbacks.
 */
#include "SerialRelaySettings.h"

#include "SerialRelayFrames.h"
#include "SerialRelayLink.h"

namespace serialrelay {

namespace {

using kit::TKey;
using kit::TSettings;

std::string CheckDevice(const std::string& value) {
  // Only the leading slash is checked: ttyUSB0 is refused, a full path to an absent port passes.
  if (value.empty() || value.front() != '/') return "нужен полный путь, например /dev/ttyUSB0";
  return {};
}

std::string Summary(const TSettings& s) {
  return "USB-реле на последовательном порту (LCUS, CH340): " +
         kit::ChannelCountText(s.Channels()) + ", " + s.Text("Device") + ", 9600 бод.";
}

}  // namespace

kit::TModuleDefinition Definition() {
  kit::TModuleDefinition d;
  d.Schema.Module = "serialrelay";
  d.Schema.Title = "USB-реле LCUS (последовательный порт)";
  d.Schema.DefaultChannels = 1;
  d.Schema.MaxChannels = kMaxRelays;
  d.Schema.Keys = {
      TKey::Text("Device", "/dev/ttyUSB0", "Последовательный порт",
                 "Последовательный порт платы; ссылка /dev/serial/by-id/... называет ту же "
                 "плату и после переподключения, какой бы номер ttyUSB та ни получила.",
                 CheckDevice),
  };
  d.Summary = Summary;
  // The constructor only stores the path; the port is not opened here.
  d.MakeLink = [](const TSettings& s) {
    return std::make_unique<TSerialRelayLink>(s.Text("Device"));
  };
  return d;
}

}  // namespace serialrelay
