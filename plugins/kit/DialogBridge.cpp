/*
 * Turns the module's settings into the plain C table the dialog reads, and the dialog's edits back
 * into checked settings. The constructor loads the settings once, copies the texts into members,
 * builds arrays of pointers to them and fills table_ last. The callbacks get the bridge back
 * through their context pointer; those that take values build new settings from them with Edited
 * and pass these to the module, the file or the sink. Between callbacks only the channel test's
 * states are kept. Each callback catches every exception itself, because its caller is C.
 */
#include "DialogBridge.h"

#include <exception>
#include <map>

#include "Module.h"

namespace kit {

namespace {

// Without a default label a compiler can warn when a new TKeyType is not handled here; a number
// outside the enumeration ends as kkText.
int32_t TypeOf(TKeyType type) {
  switch (type) {
    case TKeyType::Integer:
      return kkInteger;
    case TKeyType::Boolean:
      return kkBoolean;
    case TKeyType::Text:
      return kkText;
    case TKeyType::Choice:
      return kkChoice;
    case TKeyType::Channels:
      return kkChannels;
  }
  return kkText;
}

// A null array gives an empty map whatever the count, an entry without a name is skipped and a
// null value becomes an empty text. When a name comes twice the later value wins.
std::map<std::string, std::string> MapOf(const TKitValue* values, int32_t count) {
  std::map<std::string, std::string> map;
  for (int32_t i = 0; values != nullptr && i < count; ++i)
    if (values[i].Name != nullptr) map[values[i].Name] = values[i].Value ? values[i].Value : "";
  return map;
}

void SendAll(const std::vector<std::string>& texts, TKitTextSink sink, void* sinkContext) {
  for (const std::string& text : texts) sink(sinkContext, text.c_str());
}

}  // namespace

// Works in two passes: first the texts and pointer lists, then the entries that point to them.
// Without settings every value is empty, as the per-channel keys need it.
void TDialogBridge::TKeys::Fill(std::vector<TKey> keys, const TSettings* settings) {
  Keys = std::move(keys);
  Values.clear();
  Choices.clear();
  ChoiceLabels.clear();
  // By reference, since the pointers collected below must go to the strings held in Keys; those of
  // a copied key would dangle after its turn.
  for (const TKey& key : Keys) {
    Values.push_back(settings != nullptr ? settings->Text(key.Name) : std::string());
    std::vector<const char*> choices, labels;
    for (const std::string& choice : key.Choices) choices.push_back(choice.c_str());
    // Labels only for every choice, or none.
    if (key.ChoiceLabels.size() == key.Choices.size())
      for (const std::string& label : key.ChoiceLabels) labels.push_back(label.c_str());
    Choices.push_back(std::move(choices));
    // Pushed even when empty, so that index i means the same key in every vector. With 3 choices
    // and 2 labels the list stays empty, the entry gets a null ChoiceLabels, and the values
    // themselves are shown.
    ChoiceLabels.push_back(std::move(labels));
  }
  // Only now that nothing grows any more: the table points into the vectors.
  Table.clear();
  for (size_t i = 0; i < Keys.size(); ++i) {
    const TKey& key = Keys[i];
    TKitDialogKey entry{};
    entry.Name = key.Name.c_str();
    entry.Type = TypeOf(key.Type);
    entry.Label = key.Label.c_str();
    entry.Help = key.Help.c_str();
    entry.Default = key.Default.c_str();
    entry.Value = Values[i].c_str();
    entry.Min = key.Min;
    entry.Max = key.Max;
    entry.Choices = Choices[i].empty() ? nullptr : Choices[i].data();
    entry.ChoiceCount = static_cast<int32_t>(Choices[i].size());
    entry.ChoiceLabels = ChoiceLabels[i].empty() ? nullptr : ChoiceLabels[i].data();
    Table.push_back(entry);
  }
}

// The loaded settings are a local object, so the channel values and problems are copied into
// members before pointers to them are taken.
TDialogBridge::TDialogBridge(TKitModule& module) : module_(module) {
  const TSettingsSchema& schema = module.Definition().Schema;
  const TSettings settings = LoadSettings(schema);
  keys_.Fill(schema.AllKeys(), &settings);
  channelKeys_.Fill(schema.ChannelKeys, nullptr);
  channelValues_.assign(settings.ChannelValues().begin(), settings.ChannelValues().end());
  for (const auto& [name, value] : channelValues_)
    channelValueTable_.push_back({name.c_str(), value.c_str()});
  problems_ = settings.Problems();
  for (const std::string& problem : problems_) problemTable_.push_back(problem.c_str());
  title_ = schema.Title;
  settingsFile_ = SettingsPath(schema);

  table_.Size = sizeof(TKitDialogTable);
  table_.Version = KitDialogTableVersion;
  table_.Title = title_.c_str();
  table_.SettingsFile = settingsFile_.c_str();
  table_.KeySize = sizeof(TKitDialogKey);
  table_.Keys = keys_.Table.data();
  table_.KeyCount = static_cast<int32_t>(keys_.Table.size());
  table_.CountKey = kChannelsKey;
  table_.ChannelKeys = channelKeys_.Table.empty() ? nullptr : channelKeys_.Table.data();
  table_.ChannelKeyCount = static_cast<int32_t>(channelKeys_.Table.size());
  table_.ChannelValues = channelValueTable_.empty() ? nullptr : channelValueTable_.data();
  table_.ChannelValueCount = static_cast<int32_t>(channelValueTable_.size());
  table_.Problems = problemTable_.empty() ? nullptr : problemTable_.data();
  table_.ProblemCount = static_cast<int32_t>(problemTable_.size());
  // The callbacks are static and find their bridge only through this pointer.
  table_.Context = this;
  table_.Save = &TDialogBridge::Save;
  table_.Test = &TDialogBridge::Test;
  table_.EndTest = &TDialogBridge::EndTest;
  table_.Status = &TDialogBridge::Status;
  // Null when the module defines no such function, which lets Notices call it without a test of
  // its own.
  table_.Notices = module.Definition().Notices ? &TDialogBridge::Notices : nullptr;
  table_.Check = &TDialogBridge::Check;
  table_.KeyStates = &TDialogBridge::KeyStates;
}

// Builds the settings anew on each call and changes nothing in the bridge. Bad values show up in
// the result's Problems(), which the caller has to look at before using it.
TSettings TDialogBridge::Edited(const TKitValue* values, int32_t valueCount,
                                const TKitValue* channelValues, int32_t channelValueCount) const {
  return TSettings::FromValues(module_.Definition().Schema, MapOf(values, valueCount),
                               MapOf(channelValues, channelValueCount));
}

int32_t TDialogBridge::Save(void* context, const TKitValue* values, int32_t valueCount,
                            const TKitValue* channelValues, int32_t channelValueCount,
                            TKitTextSink sink, void* sinkContext) {
  try {
    auto& self = *static_cast<TDialogBridge*>(context);
    const TSettings settings = self.Edited(values, valueCount, channelValues, channelValueCount);
    // Checked before anything is written, so refused values leave the file as it was.
    if (!settings.Problems().empty()) {
      SendAll(settings.Problems(), sink, sinkContext);
      return kdRefused;
    }
    SaveSettings(self.module_.Definition().Schema, settings);
    return kdDone;
  } catch (const std::exception& e) {
    sink(sinkContext, e.what());
  } catch (...) {
    // Such an exception carries no readable text, but kdFailed owes the sink one message.
    sink(sinkContext, "?");
  }
  return kdFailed;
}

int32_t TDialogBridge::Test(void* context, const TKitValue* values, int32_t valueCount,
                            const TKitValue* channelValues, int32_t channelValueCount,
                            int32_t channel, int32_t on, TKitTextSink sink, void* sinkContext) {
  try {
    auto& self = *static_cast<TDialogBridge*>(context);
    const TSettings settings = self.Edited(values, valueCount, channelValues, channelValueCount);
    if (!settings.Problems().empty()) {
      SendAll(settings.Problems(), sink, sinkContext);
      return kdRefused;
    }
    // The states of earlier calls are kept only while the channel count is the same: going from 4
    // to 6 channels starts over with a new state.
    if (self.testState_.Count() != settings.Channels())
      self.testState_ = TChannelState(settings.Channels());
    // The dialog counts channels from 1 and the state from 0, so channel 3 sets index 2. The
    // change stays in testState_ even if the module's Test then throws.
    self.testState_.Set(channel - 1, on != 0);
    self.module_.Test(settings, self.testState_);
    return kdDone;
  } catch (const std::exception& e) {
    sink(sinkContext, e.what());
  } catch (...) {
    sink(sinkContext, "?");
  }
  return kdFailed;
}

// Leaves testState_ alone, so a later Test from the same dialog goes on from the states set
// before.
void TDialogBridge::EndTest(void* context) {
  try {
    static_cast<TDialogBridge*>(context)->module_.EndTest();
  } catch (...) {
    // Nothing may cross into the dialog; the output ends with the module at the latest.
  }
}

int32_t TDialogBridge::Status(void* context, TKitTextSink text, TKitTextSink detail,
                              void* sinkContext) {
  try {
    std::string line, why;
    // Both texts are fetched before either sink is called, so an exception from the module gives
    // -1 with neither sent. The enumeration's number goes out unchanged and is thus part of what
    // the dialog relies on.
    const TOutputStatus status = static_cast<TDialogBridge*>(context)->module_.Status(line, &why);
    if (status == TOutputStatus::Unknown) return -1;
    text(sinkContext, line.c_str());
    detail(sinkContext, why.c_str());
    return static_cast<int32_t>(status);
  } catch (...) {
    return -1;
  }
}

// Does not look at Problems(), so the module's function also gets settings that Save would refuse.
void TDialogBridge::Notices(void* context, const TKitValue* values, int32_t valueCount,
                            const TKitValue* channelValues, int32_t channelValueCount,
                            TKitTextSink sink, void* sinkContext) {
  try {
    auto& self = *static_cast<TDialogBridge*>(context);
    SendAll(self.module_.Definition().Notices(
                self.Edited(values, valueCount, channelValues, channelValueCount)),
            sink, sinkContext);
  } catch (const TKeyMisuse& e) {
    sink(sinkContext, e.what());  // the module's own fault: shown, not hidden
  } catch (...) {
    // Values half typed: the notices wait for the next edit.
  }
}

void TDialogBridge::Check(void* context, const TKitValue* values, int32_t valueCount,
                          const TKitValue* channelValues, int32_t channelValueCount,
                          TKitTextSink sink, void* sinkContext) {
  try {
    auto& self = *static_cast<TDialogBridge*>(context);
    // The temporary settings live until the whole statement ends, so the list of problems stays
    // valid while SendAll walks it.
    SendAll(self.Edited(values, valueCount, channelValues, channelValueCount).Problems(), sink,
            sinkContext);
  } catch (const TKeyMisuse& e) {
    sink(sinkContext, e.what());  // the module's own fault: shown, not hidden
  } catch (...) {
    // Nothing to say until the next edit.
  }
}

void TDialogBridge::KeyStates(void* context, const TKitValue* values, int32_t valueCount,
                              const TKitValue* channelValues, int32_t channelValueCount,
                              TKitKeyStateSink sink, void* sinkContext) {
  try {
    auto& self = *static_cast<TDialogBridge*>(context);
    const TSettings settings = self.Edited(values, valueCount, channelValues, channelValueCount);
    for (const TKey& key : self.keys_.Keys) {
      // A key with neither function is not reported. One with only Hint is reported as used, one
      // with only Used gets an empty hint.
      if (!key.Hint && !key.Used) continue;
      const std::string hint = key.Hint ? key.Hint(settings) : std::string();
      sink(sinkContext, key.Name.c_str(), !key.Used || key.Used(settings) ? 1 : 0, hint.c_str());
    }
  } catch (...) {
    // The keys keep their states until the next edit.
  }
}

}  // namespace kit
