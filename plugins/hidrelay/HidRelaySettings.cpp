/*
 * Defines the board's single key, the serial, and passes it with the channel count to
 * THidRelayLink. An empty serial is valid throughout and means the only board connected.
 */
#include "HidRelaySettings.h"

#include "HidRelayLink.h"

namespace hidrelay {

namespace {

using kit::TKey;
using kit::TSettings;

// The limit is in bytes and matches the five that ParseStatus can read from a report, so a longer
// serial could match no board. Bytes outside ASCII fail the range test whether char is signed or
// not.
std::string CheckSerial(const std::string& value) {
  if (value.size() > 5) return "не длиннее 5 знаков";
  for (const char c : value)
    if (c <= ' ' || c > '~') return "латинские буквы и цифры без пробелов";
  return {};
}

std::string Summary(const TSettings& s) {
  const std::string& serial = s.Text("Serial");
  return "USB-реле HID (USBRelay, 16c0:05df): " + kit::ChannelCountText(s.Channels()) + ", " +
         (serial.empty() ? std::string("единственная подключённая плата")
                         : "плата «" + serial + "»") +
         ".";
}

}  // namespace

kit::TModuleDefinition Definition() {
  kit::TModuleDefinition d;
  d.Schema.Module = "hidrelay";
  d.Schema.Title = "USB-реле HID (USBRelay1/2/4/8)";
  d.Schema.DefaultChannels = 2;
  // This is the protocol's limit; whether the board found has enough relays is known only in
  // THidRelayLink::Open.
  d.Schema.MaxChannels = kMaxRelays;
  d.Schema.Keys = {
      TKey::Text("Serial", "", "Серийный номер платы",
                 "Серийный номер платы (5 знаков, как его сообщает плата); пусто — единственная "
                 "подключённая плата.",
                 CheckSerial)
          .WithHint([](const TSettings&) { return "пусто — единственная подключённая плата"; }),
  };
  d.Summary = Summary;
  d.MakeLink = [](const TSettings& s) {
    return std::make_unique<THidRelayLink>(s.Text("Serial"), s.Channels());
  };
  return d;
}

}  // namespace hidrelay
