// The module-side half of the contract, shared by every module of ours: the channel count and the
// description from the module's settings file, and Control handing states to the worker. A module
// adds its settings keys, its first description line and its link; see Exports.h for the entries.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Settings.h"
#include "Worker.h"

namespace kit {

struct TModuleDefinition {
  TSettingsSchema Schema;
  // The description's first line for the given (checked) settings: what is driven, and where.
  std::function<std::string(const TSettings&)> Summary;
  std::function<std::unique_ptr<TOutputLink>(const TSettings&)> MakeLink;
  TWorkerTiming Timing;
};

// "1 канал", "3 канала", "5 каналов": a channel count as a description line says it.
std::string ChannelCountText(int count);

// The states a link sees: the wiring inversion applied.
TChannelState OutputState(const TSettings& settings, const TChannelState& channels);
TChannelState SafeOutputState(const TSettings& settings);

// An output of its own for the given settings: the link, opened at once, behind a worker that
// ends with the settings' safe state.
std::unique_ptr<TOutputWorker> StartOutput(const TModuleDefinition& definition,
                                           const TSettings& settings);

class TKitModule {
 public:
  // Touches nothing: the host loads modules just to list them.
  explicit TKitModule(TModuleDefinition definition);
  // Ends the output, if Control ever started one: the safe state, then the link's goodbye.
  ~TKitModule();
  TKitModule(const TKitModule&) = delete;
  TKitModule& operator=(const TKitModule&) = delete;

  // Reads the settings file (creating it when missing) and takes its values. When they differ
  // from those of a running output, that output ends with its safe state and the next Control
  // starts a new one.
  void GetChanelCount(int32_t* count, int32_t* reserved);
  // The description: the summary line, every problem with the settings, the state of the
  // connection while there is an output, and the settings file. Lines end with CR LF; the text
  // stays valid until the next call.
  const char* GetInfo();
  // Records the state for the worker and returns; starts the output on the first call.
  // crIoError while the connection is known to be down.
  int32_t Control(int32_t count, const uint8_t* data);

  const TModuleDefinition& Definition() const { return definition_; }

 private:
  void Apply(TSettings settings);

  const TModuleDefinition definition_;
  std::mutex controlMutex_;  // only ever held for a moment, by Control and by Apply
  std::optional<TSettings> settings_;
  TChannelState invert_;
  std::unique_ptr<TOutputWorker> output_;
  // While a replaced output delivers its safe state, Control keeps the newest state here, so
  // that it reaches the new output only after the old one has finished.
  bool restarting_ = false;
  std::optional<TChannelState> pending_;
  std::mutex infoMutex_;
  std::string info_;
};

// Defined by each module: its one instance, made on first use.
TKitModule& TheModule();

}  // namespace kit
