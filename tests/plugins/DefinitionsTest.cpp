// Every module of ours, as its definition stands: each key's default passes the key's own check (a
// default that does not would be reported to every user, and once made the settings code recurse
// without end), every key is labelled and explained, and the summary and the link can be made
// from the defaults. Checks between keys may still ask for the user's own values (GPIO lines).
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "kit/Module.h"
#include "plugins/support/ModuleConfigDir.h"

#ifdef HAVE_DMXNET
#include "DmxNetSettings.h"
#endif
#ifdef HAVE_GPIO
#include "GpioSettings.h"
#endif
#ifdef HAVE_HIDRELAY
#include "HidRelaySettings.h"
#endif
#ifdef HAVE_MQTT
#include "MqttSettings.h"
#endif
#ifdef HAVE_SERIALRELAY
#include "SerialRelaySettings.h"
#endif

namespace {

std::vector<std::pair<std::string, std::function<kit::TModuleDefinition()>>> Modules() {
  return {
#ifdef HAVE_DMXNET
      {"DmxNet", dmxnet::Definition},
#endif
#ifdef HAVE_GPIO
      {"Gpio", gpio::Definition},
#endif
#ifdef HAVE_HIDRELAY
      {"HidRelay", hidrelay::Definition},
#endif
#ifdef HAVE_MQTT
      {"Mqtt", mqtt::Definition},
#endif
#ifdef HAVE_SERIALRELAY
      {"SerialRelay", serialrelay::Definition},
#endif
  };
}

TEST(ModuleDefinitions, DefaultsPassTheirChecksAndEveryKeyIsExplained) {
  velkon::testing_support::TModuleConfigDir dir;
  ASSERT_FALSE(Modules().empty());
  for (const auto& [name, make] : Modules()) {
    SCOPED_TRACE(name);
    const kit::TModuleDefinition definition = make();
    const kit::TSettings defaults = kit::TSettings::Defaults(definition.Schema);
    // As read from a file that does not exist yet: generated values made.
    const kit::TSettings loaded = kit::LoadSettings(definition.Schema);
    for (const kit::TSettings* s : {&defaults, &loaded})
      for (const std::string& problem : s->Problems())
        EXPECT_EQ(problem.rfind("Ключ ", 0), std::string::npos) << "a default refused: " << problem;
    EXPECT_EQ(loaded.Channels(), definition.Schema.DefaultChannels);
    std::set<std::string> names;
    for (const kit::TKey& key : definition.Schema.AllKeys()) {
      EXPECT_TRUE(names.insert(key.Name).second) << key.Name << " twice";
      EXPECT_FALSE(key.Label.empty()) << key.Name;
      EXPECT_FALSE(key.Help.empty()) << key.Name;
    }
    EXPECT_FALSE(definition.Summary(loaded).empty());
    EXPECT_NE(definition.MakeLink(loaded), nullptr);
  }
  EXPECT_EQ(dir.Names(), std::vector<std::string>{}) << "reading the defaults writes nothing";
}

}  // namespace
