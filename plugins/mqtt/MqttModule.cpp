// Mqtt: the channels as MQTT relay commands (Tasmota, ESPHome, Shelly Gen 1, or a template of
// one's own). Settings in mqtt.ini (see the kit for where it lives).
#include "MqttSettings.h"
#include "kit/Exports.h"

namespace kit {

TKitModule& TheModule() {
  static TKitModule module(mqtt::Definition());
  return module;
}

}  // namespace kit
