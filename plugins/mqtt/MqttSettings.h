// The MQTT module's settings keys, its description line and the link made from its settings.
#pragma once

#include "MqttLink.h"
#include "kit/Module.h"

namespace mqtt {

kit::TModuleDefinition Definition();
TBrokerOptions BrokerFor(const kit::TSettings& settings);
TTopicRules RulesFor(const kit::TSettings& settings);

}  // namespace mqtt
