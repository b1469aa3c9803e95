/*
 * Describes the module to the kit: the settings with their defaults and checks, and the functions
 * that turn finished settings into a description line, notices and a link. BrokerFor and RulesFor
 * do the translation for both the description and the link, so the two are built from the same
 * values. The check functions return an empty string for an accepted value and otherwise the
 * reason for refusing it.
 */
#include "MqttSettings.h"

#include <random>

namespace mqtt {

namespace {

using kit::TKey;
using kit::TSettings;

std::string CheckHost(const std::string& value) {
  if (value.empty()) return "нужен адрес или имя брокера";
  if (value.find_first_of(" \t/") != std::string::npos) return "без пробелов и «/»";
  return {};
}

// The length is counted in bytes, so a letter outside ASCII takes up more than one. The characters
// + and # are MQTT's topic wildcards.
std::string CheckClientId(const std::string& value) {
  if (value.empty() || value.size() > 64) return "от 1 до 64 знаков";
  if (value.find_first_of(" \t+#") != std::string::npos) return "без пробелов, + и #";
  return {};
}

// Adds eight random hex digits to the seven characters of the prefix, 15 in all, which
// CheckClientId accepts. That leaves about 4.3 billion ids, so two installations on one broker are
// unlikely to meet.
std::string NewClientId() {
  std::random_device random;
  static const char hex[] = "0123456789abcdef";
  std::string id = "velkon-";
  for (int i = 0; i < 8; ++i) id += hex[random() % 16];
  return id;
}

// Returns nullptr for a name that is not among the presets. CustomPreset and RulesFor take that as
// the user's own template, so "custom" must not be added to Presets().
const TPresetRules* PresetNamed(const std::string& name) {
  for (const TPresetRules& p : Presets())
    if (name == p.Name) return &p;
  return nullptr;
}

// The template keys count only with the custom preset; every other preset has its own.
bool CustomPreset(const TSettings& s) { return PresetNamed(s.Text("Preset")) == nullptr; }

// Wraps a fixed text as the function of the settings that WithHint is given. The text is moved
// into the lambda, so it lives as long as the function does.
std::function<std::string(const TSettings&)> Always(std::string hint) {
  return [hint = std::move(hint)](const TSettings&) { return hint; };
}

// A rule across two keys, which a check of a single value cannot express. TMqttLink::Open reads
// the password file only when a user name is set, so a file alone would have no effect.
void CheckAll(TSettings& s) {
  if (!s.Text("PasswordFile").empty() && s.Text("User").empty())
    s.Reject("PasswordFile", "пароль передаётся только вместе с именем в поле «Пользователь»");
}

std::string Summary(const TSettings& s) {
  const TBrokerOptions broker = BrokerFor(s);
  const TTopicRules rules = RulesFor(s);
  static const std::map<std::string, std::string> family = {{"tasmota", "Tasmota"},
                                                            {"esphome", "ESPHome"},
                                                            {"shelly", "Shelly"},
                                                            {"custom", "свой шаблон"}};
  // at() throws for a name missing from the map, so a choice added to the Preset key needs an
  // entry in family too.
  return "Реле MQTT (" + family.at(s.Text("Preset")) + "): " + kit::ChannelCountText(s.Channels()) +
         ", брокер " + broker.Host + ":" + std::to_string(broker.Port) +
         (broker.Tls ? " (TLS)" : "") + ", канал 1: " + TopicOf(rules, 1) + " " +
         PayloadOf(rules, true) + "/" + PayloadOf(rules, false) + ".";
}

}  // namespace

TBrokerOptions BrokerFor(const TSettings& s) {
  TBrokerOptions b;
  b.Host = s.Text("Host");
  // The key's range of 1 to 65535 makes the narrowing to int lossless.
  b.Port = static_cast<int>(s.Integer("Port"));
  b.ClientId = s.Text("ClientId");
  b.User = s.Text("User");
  b.PasswordFile = s.Text("PasswordFile");
  b.Tls = s.Boolean("Tls");
  b.CaFile = s.Text("CaFile");
  return b;
}

TTopicRules RulesFor(const TSettings& s) {
  TTopicRules r;
  // A named preset takes the template and both payloads from its table entry, even if the user has
  // filled in the template keys. Those keep their values and count again once the preset is
  // custom.
  if (const TPresetRules* preset = PresetNamed(s.Text("Preset"))) {
    r.TopicTemplate = preset->TopicTemplate;
    r.PayloadOn = preset->PayloadOn;
    r.PayloadOff = preset->PayloadOff;
  } else {
    r.TopicTemplate = s.Text("TopicTemplate");
    r.PayloadOn = s.Text("PayloadOn");
    r.PayloadOff = s.Text("PayloadOff");
  }
  r.Device = s.Text("Device");
  // Only channels with a topic of their own get an entry: Topic3 filled in gives Overrides[3], and
  // the others stay out of the map. Payloads are not overridden per channel.
  for (int channel = 1; channel <= s.Channels(); ++channel)
    if (std::string topic = s.ChannelText("Topic", channel); !topic.empty())
      r.Overrides[channel] = topic;
  return r;
}

kit::TModuleDefinition Definition() {
  kit::TModuleDefinition d;
  d.Schema.Module = "mqtt";
  d.Schema.Title = "реле MQTT (Tasmota, ESPHome, Shelly)";
  d.Schema.DefaultChannels = 8;
  d.Schema.MaxChannels = kit::kMaxChannels;
  // The Preset choices are tied to other places: the names in Presets(), the map in Summary, and
  // the labels, which stand in the same order as the choices. A new scheme has to be added to all
  // of them.
  d.Schema.Keys = {
      TKey::Text("Host", "127.0.0.1", "Брокер", "Имя или адрес брокера.", CheckHost),
      TKey::Integer("Port", 1883, 1, 65535, "Порт", "Порт брокера (обычно 1883, с TLS — 8883)."),
      TKey::Generated("ClientId", "Имя клиента",
                      "Имя клиента MQTT, единственное на брокере; создаётся один раз для этой "
                      "установки.",
                      CheckClientId, NewClientId),
      TKey::Text("User", "", "Пользователь", "Имя пользователя на брокере; пусто — без имени.")
          .WithHint(Always("пусто — без имени")),
      TKey::Text("PasswordFile", "", "Файл пароля",
                 "Файл, первая строка которого — пароль (только вместе с «Пользователь»); пароль "
                 "нигде не показывается и не записывается."),
      TKey::Boolean("Tls", false, "TLS", "1 — соединяться по TLS, проверяя сертификат брокера."),
      TKey::Text("CaFile", "", "Сертификат CA",
                 "С TLS: файл сертификата центра сертификации (PEM); пусто — сертификаты "
                 "системы.")
          .WithHint(Always("пусто — сертификаты системы")),
      TKey::Choice("Preset", "tasmota", {"tasmota", "esphome", "shelly", "custom"}, "Схема топиков",
                   "tasmota — cmnd/<устройство>/POWER<n> ON/OFF; esphome — "
                   "<устройство>/switch/relay_<n>/command ON/OFF; shelly (Gen 1) — "
                   "shellies/<устройство>/relay/<n-1>/command on/off; custom — свой «Шаблон "
                   "топика» с командами «вкл» и «выкл».")
          .WithChoiceLabels({"Tasmota (cmnd/…/POWER1)", "ESPHome (…/switch/relay_1/command)",
                             "Shelly Gen 1 (shellies/…/relay/0/command)", "Свой шаблон топика"}),
      TKey::Text("Device", "velkon", "Устройство",
                 "Топик устройства (Tasmota), имя узла (ESPHome) или id (Shelly).", TopicProblem),
      TKey::Text("TopicTemplate", "velkon/{device}/{channel}/set", "Шаблон топика",
                 "Только для своего шаблона (custom): топик команды; {device} — устройство, "
                 "{channel} — номер канала с 1, {index} — с 0.",
                 TemplateProblem)
          .UsedWhen(CustomPreset),
      TKey::Text("PayloadOn", "ON", "Команда «вкл»",
                 "Только для своего шаблона (custom): команда включения.")
          .UsedWhen(CustomPreset),
      TKey::Text("PayloadOff", "OFF", "Команда «выкл»",
                 "Только для своего шаблона (custom): команда выключения.")
          .UsedWhen(CustomPreset),
  };
  d.Schema.ChannelKeys = {TKey::Text("Topic", "", "Свой топик",
                                     "Топик команд канала n (Topic<n>=...) вместо топика схемы; "
                                     "команды остаются как у схемы.",
                                     TopicProblem)};
  d.Schema.CheckAll = CheckAll;
  d.Summary = Summary;
  d.Notices = [](const TSettings& s) { return CredentialNotices(BrokerFor(s)); };
  // The link gets freshly built structs and no reference to the settings, so later changes to them
  // reach the broker only through a new link.
  d.MakeLink = [](const TSettings& s) {
    return std::make_unique<TMqttLink>(BrokerFor(s), RulesFor(s));
  };
  return d;
}

}  // namespace mqtt
