/*
 * Turns a template, or a channel's own override, into the topic a switch command goes to, and
 * picks its payload. TopicOf looks for an override first and otherwise has ExpandTopic fill in the
 * template. The two Problem checks return a message to show, or an empty string when they find
 * nothing; the expansion does not call them, so typed text has to be checked separately.
 */
#include "MqttTopics.h"

namespace mqtt {

const std::vector<TPresetRules>& Presets() {
  static const std::vector<TPresetRules> presets = {
      // Tasmota: POWER1, POWER2... with ON / OFF; the device reports back on stat/<topic>/POWERn.
      {"tasmota", "cmnd/{device}/POWER{channel}", "ON", "OFF"},
      // ESPHome's MQTT switch command topic, the switch ids named relay_1, relay_2...
      {"esphome", "{device}/switch/relay_{channel}/command", "ON", "OFF"},
      // Shelly Gen 1 counts its relays from 0.
      {"shelly", "shellies/{device}/relay/{index}/command", "on", "off"},
  };
  return presets;
}

std::string ExpandTopic(const std::string& topicTemplate, const std::string& device, int channel) {
  std::string topic;
  for (size_t i = 0; i < topicTemplate.size();) {
    // Appends value and moves i past the field when name in braces stands at i. Inserted text is
    // not scanned again, so a device called "{index}" keeps its braces. For device "lamp" and
    // channel 3, "{device}/relay/{index}" becomes "lamp/relay/2".
    const auto put = [&](const char* name, const std::string& value) {
      const std::string field = std::string("{") + name + "}";
      if (topicTemplate.compare(i, field.size(), field) != 0) return false;
      topic += value;
      i += field.size();
      return true;
    };
    if (put("device", device) || put("channel", std::to_string(channel)) ||
        put("index", std::to_string(channel - 1)))
      continue;
    topic += topicTemplate[i++];
  }
  return topic;
}

std::string TopicOf(const TTopicRules& rules, int channel) {
  const auto over = rules.Overrides.find(channel);
  // An override is used exactly as it stands; fields in braces are not filled in.
  if (over != rules.Overrides.end()) return over->second;
  return ExpandTopic(rules.TopicTemplate, rules.Device, channel);
}

const std::string& PayloadOf(const TTopicRules& rules, bool on) {
  return on ? rules.PayloadOn : rules.PayloadOff;
}

std::string TopicProblem(const std::string& topic) {
  if (topic.empty()) return "нужен топик";
  if (topic.find_first_of("+#") != std::string::npos) return "без знаков + и #";
  if (topic.find('\0') != std::string::npos) return "без нулевого байта";
  return {};
}

std::string TemplateProblem(const std::string& topicTemplate) {
  if (std::string problem = TopicProblem(topicTemplate); !problem.empty()) return problem;
  if (topicTemplate.find("{channel}") == std::string::npos &&
      topicTemplate.find("{index}") == std::string::npos)
    return "нужно {channel} или {index}, чтобы каналы различались";
  return {};
}

}  // namespace mqtt
