// The module's side of the settings dialog's C table (DialogTable.h): the module's settings file
// as plain data, read when the bridge is made, and the callbacks that come back into the module
// to save, test a channel, tell the status and the notices. Made by Config for the time the
// dialog is shown; the table points into the bridge, which therefore neither moves nor copies.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ChannelState.h"
#include "DialogTable.h"
#include "Settings.h"

namespace kit {

class TKitModule;

class TDialogBridge {
 public:
  explicit TDialogBridge(TKitModule& module);
  TDialogBridge(const TDialogBridge&) = delete;
  TDialogBridge& operator=(const TDialogBridge&) = delete;

  const TKitDialogTable& Table() const { return table_; }

 private:
  // The keys of one array of the table with the texts they point to.
  struct TKeys {
    std::vector<TKey> Keys;
    std::vector<std::string> Values;
    std::vector<std::vector<const char*>> Choices;
    std::vector<std::vector<const char*>> ChoiceLabels;
    std::vector<TKitDialogKey> Table;
    void Fill(std::vector<TKey> keys, const TSettings* settings);
  };

  // The edited values as the module's settings, checked.
  TSettings Edited(const TKitValue* values, int32_t valueCount, const TKitValue* channelValues,
                   int32_t channelValueCount) const;

  static int32_t Save(void* context, const TKitValue* values, int32_t valueCount,
                      const TKitValue* channelValues, int32_t channelValueCount, TKitTextSink sink,
                      void* sinkContext);
  static int32_t Test(void* context, const TKitValue* values, int32_t valueCount,
                      const TKitValue* channelValues, int32_t channelValueCount, int32_t channel,
                      int32_t on, TKitTextSink sink, void* sinkContext);
  static void EndTest(void* context);
  static int32_t Status(void* context, TKitTextSink text, TKitTextSink detail, void* sinkContext);
  static void Notices(void* context, const TKitValue* values, int32_t valueCount,
                      const TKitValue* channelValues, int32_t channelValueCount, TKitTextSink sink,
                      void* sinkContext);
  static void Check(void* context, const TKitValue* values, int32_t valueCount,
                    const TKitValue* channelValues, int32_t channelValueCount, TKitTextSink sink,
                    void* sinkContext);
  static void KeyStates(void* context, const TKitValue* values, int32_t valueCount,
                        const TKitValue* channelValues, int32_t channelValueCount,
                        TKitKeyStateSink sink, void* sinkContext);

  TKitModule& module_;
  TKeys keys_;
  TKeys channelKeys_;
  std::vector<std::pair<std::string, std::string>> channelValues_;
  std::vector<TKitValue> channelValueTable_;
  std::vector<std::string> problems_;
  std::vector<const char*> problemTable_;
  std::string title_;
  std::string settingsFile_;
  TChannelState testState_;  // the channel test's states, all off at first
  TKitDialogTable table_{};
};

}  // namespace kit
