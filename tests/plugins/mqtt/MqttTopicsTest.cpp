/*
 * Checks how the text of the settings file turns into topics, payloads, problem messages and the
 * one-line summary. Settings() parses ini lines against the schema from Definition(); RulesFor()
 * reduces the result to rules, from which TopicOf() and PayloadOf() answer for a channel and a
 * state. The larger tests are tables of ini lines with the expected result, and the last one
 * covers the client id that the schema can generate.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "MqttSettings.h"
#include "MqttTopics.h"
#include "kit/Ini.h"

namespace mqtt {
namespace {

// The lines are appended after the [Settings] header, so they belong to it until they open a
// section of their own, such as [Channels]. The fixed ClientId fills the key that an empty
// document reports as missing.
kit::TSettings Settings(const std::string& lines) {
  return kit::TSettings::FromDocument(
      Definition().Schema, kit::TIniDocument::Parse("[Settings]\nClientId=velkon-test\n" + lines));
}

TEST(MqttTopics, EachPresetGivesItsFamilysTopicsAndPayloads) {
  struct Case {
    std::string lines;
    int channel;
    std::string topic, on, off;
  };
  // Channels count from 1, but Shelly's relay number and {index} count from 0: channel 4 gives
  // relay/3, and channel 1 with out{index} gives out0. A topic of a channel's own replaces only
  // that channel's topic and keeps the preset's payloads, hence x/y with lowercase on and off.
  const Case cases[] = {
      {"", 1, "cmnd/velkon/POWER1", "ON", "OFF"},
      {"Device=pump_house\n", 12, "cmnd/pump_house/POWER12", "ON", "OFF"},
      {"Preset=esphome\nDevice=greenhouse\n", 3, "greenhouse/switch/relay_3/command", "ON", "OFF"},
      {"Preset=shelly\nDevice=shelly1-AB12CD\n", 1, "shellies/shelly1-AB12CD/relay/0/command", "on",
       "off"},
      {"Preset=shelly\nDevice=shelly4pro\n", 4, "shellies/shelly4pro/relay/3/command", "on", "off"},
      {"Preset=custom\n", 2, "velkon/velkon/2/set", "ON", "OFF"},
      {"Preset=custom\nTopicTemplate=home/{device}/out{index}\nPayloadOn=1\nPayloadOff=0\n"
       "Device=rack\n",
       1, "home/rack/out0", "1", "0"},
      {"PayloadOn=1\n", 1, "cmnd/velkon/POWER1", "ON", "OFF"},  // payload keys are custom's only
      {"[Channels]\nTopic2=garden/pump/set\n", 2, "garden/pump/set", "ON", "OFF"},
      {"[Channels]\nTopic2=garden/pump/set\n", 3, "cmnd/velkon/POWER3", "ON", "OFF"},
      {"Preset=shelly\n[Channels]\nTopic1=x/y\n", 1, "x/y", "on", "off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    // Channels=12 comes first so that it stays in [Settings] even when the case opens [Channels];
    // 12 is also the highest channel asked for below.
    const kit::TSettings s = Settings("Channels=12\n" + c.lines);
    // The message is evaluated only on failure, when the list has a first element to show.
    ASSERT_TRUE(s.Problems().empty()) << s.Problems().front();
    const TTopicRules rules = RulesFor(s);
    EXPECT_EQ(TopicOf(rules, c.channel), c.topic);
    EXPECT_EQ(PayloadOf(rules, true), c.on);
    EXPECT_EQ(PayloadOf(rules, false), c.off);
  }
}

TEST(MqttTopics, TopicsThatCannotWorkKeepTheDefault) {
  struct Case {
    std::string lines;
    std::string message;
  };
  // A rejected key falls back to its default, but a channel's own topic is just dropped. The
  // template is checked even though no case selects the custom preset, and the password file is
  // refused because User is not set.
  const Case cases[] = {
      {"Device=a/+\n",
       "«Устройство» в файле настроек: «a/+» не подходит (без знаков + и #), взято «velkon»."},
      {"TopicTemplate=all/relays\n",
       "«Шаблон топика» в файле настроек: «all/relays» не подходит (нужно {channel} или {index}, "
       "чтобы каналы различались), взято «velkon/{device}/{channel}/set»."},
      {"[Channels]\nTopic1=a/#\n",
       "«Свой топик» канала 1 в файле настроек: «a/#» не подходит (без знаков + и #), значение "
       "пропущено."},
      {"PasswordFile=/etc/velkon/pw\n",
       "«Файл пароля» в файле настроек: «/etc/velkon/pw» не подходит (пароль передаётся только "
       "вместе с именем в поле «Пользователь»), взято пустое значение."},
      {"Host=mqtt broker\n",
       "«Брокер» в файле настроек: «mqtt broker» не подходит (без пробелов и «/»), взято "
       "«127.0.0.1»."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    // Comparing the whole list also proves that one bad value causes no second complaint.
    EXPECT_EQ(Settings(c.lines).Problems(), std::vector<std::string>{c.message});
  }
}

TEST(MqttTopics, TheSummaryNamesFamilyBrokerAndTheFirstTopic) {
  EXPECT_EQ(Definition().Summary(Settings("")),
            "Реле MQTT (Tasmota): 8 каналов, брокер 127.0.0.1:1883, канал 1: cmnd/velkon/POWER1 "
            "ON/OFF.");
  // Differs from the defaults in each varying part: family, address, TLS mark, the Russian plural
  // (2 канала against 8 каналов) and the payload case.
  EXPECT_EQ(Definition().Summary(
                Settings("Preset=shelly\nHost=10.1.1.2\nPort=8883\nTls=1\nChannels=2\n")),
            "Реле MQTT (Shelly): 2 канала, брокер 10.1.1.2:8883 (TLS), канал 1: "
            "shellies/velkon/relay/0/command on/off.");
}

TEST(MqttTopics, TheClientIdIsMadeOncePerInstallation) {
  const kit::TSettings fresh =
      kit::TSettings::FromDocument(Definition().Schema, kit::TIniDocument::Parse(""));
  // Reading an empty document only names the key that needs a value; the value itself comes from
  // Generate() below.
  EXPECT_EQ(fresh.MissingGenerated(), std::vector<std::string>{"ClientId"});
  // Kept in a local because the iterator found next points into its Schema.Keys; separate calls to
  // Definition() would give iterators of different objects.
  const kit::TModuleDefinition definition = Definition();
  const auto key = std::find_if(definition.Schema.Keys.begin(), definition.Schema.Keys.end(),
                                [](const kit::TKey& k) { return k.Name == "ClientId"; });
  ASSERT_NE(key, definition.Schema.Keys.end());
  const std::string a = key->Generate(), b = key->Generate();
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(a.rfind("velkon-", 0), 0u);
  // 7 characters of "velkon-" and 8 generated ones.
  EXPECT_EQ(a.size(), 15u);
  EXPECT_NE(a, b);
  // The generated id has to pass the key's own check, where an empty string means no objection.
  EXPECT_EQ(key->Check(a), "");
}

}  // namespace
}  // namespace mqtt
