// The topic and payload of a channel's command for each device family: the preset templates,
// the custom template and the per-channel topic overrides.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace mqtt {

struct TTopicRules {
  // With {device}, {channel} (from 1) and {index} (from 0) filled in.
  std::string TopicTemplate;
  std::string PayloadOn;
  std::string PayloadOff;
  std::string Device;
  std::map<int, std::string> Overrides;  // by channel, from 1: the whole topic
};

struct TPresetRules {
  const char* Name;
  const char* TopicTemplate;
  const char* PayloadOn;
  const char* PayloadOff;
};

// tasmota, esphome, shelly; "custom" takes its template and payloads from the settings.
const std::vector<TPresetRules>& Presets();

std::string ExpandTopic(const std::string& topicTemplate, const std::string& device, int channel);
// The command topic of channel (from 1).
std::string TopicOf(const TTopicRules& rules, int channel);
const std::string& PayloadOf(const TTopicRules& rules, bool on);

// What is wrong with a topic someone typed: empty, wildcards, a zero byte; "" when fine.
std::string TopicProblem(const std::string& topic);
// A template must tell channels apart as well.
std::string TemplateProblem(const std::string& topicTemplate);

}  // namespace mqtt
