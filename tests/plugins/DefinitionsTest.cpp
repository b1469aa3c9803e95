// Every module of ours, as its definition stands: each key's default passes the key's own check (a
// default that does not would be reported to every user, and once made the settings code recurse
// without end), every key is labelled and explained, and the summary and the link can be made
// from the defaults. Checks between keys may still ask for the user's own values (GPIO lines).
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kit/Ini.h"
#include "kit/Module.h"
#include "kit/Settings.h"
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
        EXPECT_EQ(problem.find("не подходит"), std::string::npos)
            << "a default refused: " << problem;
    EXPECT_EQ(loaded.Channels(), definition.Schema.DefaultChannels);
    std::set<std::string> names;
    for (const kit::TKey& key : definition.Schema.AllKeys()) {
      EXPECT_TRUE(names.insert(key.Name).second) << key.Name << " twice";
      EXPECT_FALSE(key.Label.empty()) << key.Name;
      EXPECT_FALSE(key.Help.empty()) << key.Name;
      // The dialog names every choice, or none.
      if (!key.ChoiceLabels.empty()) {
        EXPECT_EQ(key.ChoiceLabels.size(), key.Choices.size()) << key.Name;
      }
    }
    EXPECT_FALSE(definition.Summary(loaded).empty());
    EXPECT_NE(definition.MakeLink(loaded), nullptr);
  }
  EXPECT_EQ(dir.Names(), std::vector<std::string>{}) << "reading the defaults writes nothing";
}

// The file a module starts with speaks Russian: every comment line (the heading, each key's label
// and help) has Russian words in it.
TEST(ModuleDefinitions, TheSettingsFilesCommentsAreRussian) {
  for (const auto& [name, make] : Modules()) {
    SCOPED_TRACE(name);
    const kit::TModuleDefinition definition = make();
    const std::string text = kit::DefaultFileText(definition.Schema, {});
    EXPECT_EQ(text.rfind("; Настройки модуля Velkon \"" + definition.Schema.Module + "\": ", 0), 0u)
        << text;
    size_t comments = 0;
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
      end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      if (line.rfind("; ", 0) != 0) continue;
      ++comments;
      // Cyrillic letters are two bytes in UTF-8, led by 0xD0 or 0xD1.
      EXPECT_TRUE(line.find('\xD0') != std::string::npos || line.find('\xD1') != std::string::npos)
          << line;
    }
    EXPECT_GE(comments, definition.Schema.AllKeys().size());
  }
}

// Every key a module's code reads is in its schema, and read as its type: the module's readers
// (the checks between keys, the summary, the notices, the link's parameters, the dialog's hints
// and the keys' use) run over the defaults and over every choice of every Choice key and both
// values of every Boolean key, with and without per-channel values, and a key the schema lacks
// would throw (TKeyMisuse).
TEST(ModuleDefinitions, EveryKeyTheModulesReadIsInTheirSchema) {
  velkon::testing_support::TModuleConfigDir dir;
  for (const auto& [name, make] : Modules()) {
    SCOPED_TRACE(name);
    const kit::TModuleDefinition definition = make();
    const kit::TSettings defaults = kit::LoadSettings(definition.Schema);
    std::vector<std::map<std::string, std::string>> variants{defaults.Values()};
    for (const kit::TKey& key : definition.Schema.AllKeys()) {
      std::vector<std::string> values = key.Choices;
      if (key.Type == kit::TKeyType::Boolean) values = {"0", "1"};
      for (const std::string& value : values) {
        variants.push_back(defaults.Values());
        variants.back()[key.Name] = value;
      }
    }
    // A channel's own values: its number, which every per-channel key of ours takes.
    std::map<std::string, std::string> perChannel;
    for (const kit::TKey& key : definition.Schema.ChannelKeys)
      for (int channel = 1; channel <= defaults.Channels(); ++channel)
        perChannel[key.Name + std::to_string(channel)] = std::to_string(channel);
    for (const auto& values : variants) {
      const std::map<std::string, std::string>* const both[] = {&defaults.ChannelValues(),
                                                                &perChannel};
      for (const auto* channelValues : both) {
        std::string variant;
        for (const auto& [key, value] : values) variant += key + "=" + value + " ";
        SCOPED_TRACE(variant + (channelValues == &perChannel ? "with" : "without") +
                     " per-channel values");
        try {
          const kit::TSettings s =
              kit::TSettings::FromValues(definition.Schema, values, *channelValues);
          definition.Summary(s);
          if (definition.Notices) definition.Notices(s);
          definition.MakeLink(s);
          for (const kit::TKey& key : definition.Schema.AllKeys()) {
            if (key.Hint) key.Hint(s);
            if (key.Used) key.Used(s);
          }
        } catch (const kit::TKeyMisuse& e) {
          ADD_FAILURE() << e.what();
        }
      }
    }
  }
  EXPECT_EQ(dir.Names(), std::vector<std::string>{});
}

// Whether text has name as a word of its own (not inside a longer word or name).
bool HasWord(const std::string& text, const std::string& name) {
  const auto part = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
  };
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    const bool starts = at == 0 || !part(text[at - 1]);
    const size_t end = at + name.size();
    if (starts && (end == text.size() || !part(text[end]))) return true;
  }
  return false;
}

// The texts the user reads about the settings (the problems of a file's values and of values
// being edited, and the notices) name a key by its label, as the dialog shows it, never by its
// name in the file. Every key gets a value it refuses, in turn with every choice of every Choice
// key, so that the checks between keys speak too.
TEST(ModuleDefinitions, TextsAboutTheSettingsNameLabelsNotKeys) {
  velkon::testing_support::TModuleConfigDir dir;
  for (const auto& [name, make] : Modules()) {
    SCOPED_TRACE(name);
    const kit::TModuleDefinition definition = make();
    const std::vector<kit::TKey> keys = definition.Schema.AllKeys();
    std::map<std::string, std::string> refused;
    for (const kit::TKey& key : keys) refused[key.Name] = "?? ?";
    std::vector<std::map<std::string, std::string>> variants{refused};
    for (const kit::TKey& key : keys) {
      for (const std::string& choice : key.Choices) {
        variants.push_back(refused);
        variants.back()[key.Name] = choice;
      }
    }
    std::map<std::string, std::string> channelValues;
    for (const kit::TKey& key : definition.Schema.ChannelKeys)
      channelValues[key.Name + "1"] = "?? ?";
    std::vector<std::string> names;
    for (const kit::TKey& key : keys) names.push_back(key.Name);
    for (const kit::TKey& key : definition.Schema.ChannelKeys) names.push_back(key.Name);

    size_t texts = 0;
    for (const auto& values : variants) {
      std::string file = "[Settings]\n";
      for (const auto& [key, value] : values) file += key + "=" + value + "\n";
      file += "[Channels]\n";
      for (const auto& [key, value] : channelValues) file += key + "=" + value + "\n";
      // A channel the count does not have.
      for (const kit::TKey& key : definition.Schema.ChannelKeys)
        file += key.Name + std::to_string(kit::kMaxChannels) + "=1\n";
      const kit::TSettings read =
          kit::TSettings::FromDocument(definition.Schema, kit::TIniDocument::Parse(file));
      const kit::TSettings edited =
          kit::TSettings::FromValues(definition.Schema, values, channelValues);
      for (const kit::TSettings* s : {&read, &edited}) {
        std::vector<std::string> said = s->Problems();
        if (definition.Notices)
          for (const std::string& notice : definition.Notices(*s)) said.push_back(notice);
        for (std::string text : said) {
          ++texts;
          // The labels themselves may hold a key's name ("CID источника").
          for (const kit::TKey& key : keys)
            for (size_t at; (at = text.find("«" + key.Label + "»")) != std::string::npos;)
              text.erase(at, key.Label.size() + 4);
          for (const kit::TKey& key : definition.Schema.ChannelKeys)
            for (size_t at; (at = text.find("«" + key.Label + "»")) != std::string::npos;)
              text.erase(at, key.Label.size() + 4);
          for (const std::string& key : names)
            EXPECT_FALSE(HasWord(text, key)) << "names the key " << key << ": " << text;
        }
      }
    }
    EXPECT_GT(texts, keys.size()) << "the refused values were not refused";
  }
}

}  // namespace
