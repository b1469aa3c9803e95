// The module-side half of the contract, shared by every module of ours: the channel count and the
// description from the module's settings file, Control handing states to the worker, the status
// of the output, and the settings dialog's channel test through that same output. A module adds
// its settings keys, its first description line and its link; see Exports.h for the entries.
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
  // Notices about the settings that are no fault but that the user should know (a password sent
  // without encryption); shown in the description and the settings dialog. May be empty.
  std::function<std::vector<std::string>(const TSettings&)> Notices;
  // How many inputs the settings give the module (its link's Inputs() then has that many);
  // unset for a module without inputs, which exports no input entries (see Exports.h).
  std::function<int(const TSettings&)> InputCount;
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

// What GetStatus reports: the output's health, or Unknown while the module has no output.
enum class TOutputStatus { Up = 0, Connecting = 1, Down = 2, Unknown = -1 };

// GetStatus's copy of the text into the host's buffer of size bytes: cut to fit, never inside a
// UTF-8 character, and always terminated (nothing when the buffer is null or empty).
void CopyStatusText(const std::string& text, char* buffer, int32_t size);

class TKitModule {
 public:
  // Touches nothing: the host loads modules just to list them.
  explicit TKitModule(TModuleDefinition definition);
  // Ends an output that is still running (a host that never closed the module): the safe state,
  // then the link's goodbye. Runs while the module is unloaded, so on Windows the worker's
  // thread is let go rather than joined (see TOutputWorker::TStopEnd).
  ~TKitModule();
  TKitModule(const TKitModule&) = delete;
  TKitModule& operator=(const TKitModule&) = delete;

  // VelkonModuleOpen and VelkonModuleClose: the host's loads that are open. The close of the
  // last one ends the output with its safe state and waits for its thread, so that nothing of
  // the module runs once the host unloads it; a later Control starts a new output. A close
  // without an open is ignored.
  void Open();
  void Close();

  // Reads the settings file and takes its values. When they differ from those of a running
  // output, that output ends with its safe state and the next Control starts a new one.
  void GetChanelCount(int32_t* count, int32_t* reserved);
  // The description: the summary line, every problem with the settings, the state of the
  // connection while there is an output, and the settings file. Lines end with CR LF; the text
  // stays valid until the next call.
  const char* GetInfo();
  // Records the state for the worker and returns; starts the output on the first call (making
  // the settings file when it is missing). crIoError while the connection is known to be down.
  // While the settings dialog tests channels, the state is kept for when the test ends.
  int32_t Control(int32_t count, const uint8_t* data);
  // The output's health and the text that says it ("Связь есть.", "Нет связи: ..."), empty and
  // Unknown while there is no output; detail gets the system's or library's own words for a
  // failure, when there are any (see Texts.h).
  TOutputStatus Status(std::string& text, std::string* detail = nullptr);
  // GetInputCount and ReadInputs: the inputs the module's settings give it, read as the output's
  // link has last seen them. Never wait for a device. ReadInputs reports crIoError while there
  // is no output (nothing started it yet) and while any of the inputs asked for is unknown (not
  // reported by the device since its connection).
  int32_t GetInputCount(int32_t* count);
  int32_t ReadInputs(int32_t count, uint8_t* data);

  // The settings dialog's channel test: this module's one output shows channels (the host's
  // states, before the inversion of settings), driven with settings, which may be the values
  // being edited; the output is remade when they differ from its own. Nothing else reaches the
  // output until EndTest, which brings back the module's own settings and the last state the
  // host sent, or, when the test started the output, ends it with its safe state.
  void Test(const TSettings& settings, const TChannelState& channels);
  void EndTest();

  const TModuleDefinition& Definition() const { return definition_; }

 private:
  // The output is remade for settings (none: it only ends), then first is handed to it. Called
  // with lock held; returns with it held, having let it go while the old output stopped.
  void Replace(std::unique_lock<std::mutex>& lock, std::optional<TSettings> settings,
               std::optional<TChannelState> first);
  void Apply(TSettings settings);

  const TModuleDefinition definition_;
  // Guards everything below but the description. Taken by Control (also while it makes the
  // settings file for the first output), by GetChanelCount after it has read the file, by
  // Status (and so by GetInfo, which reads the file before), by the channel test (Test, EndTest),
  // by Open and Close, and by the destructor to take the output. Never held while an output
  // stops: Replace lets it go meanwhile, and the destructor stops the output after it. So a
  // status asked for on the host's user-interface thread waits at most for a file, never for a
  // link.
  std::mutex controlMutex_;
  int opens_ = 0;
  std::optional<TSettings> settings_;  // the module's own, from its file
  bool storeTried_ = false;            // the file was made (or tried) for these settings
  TChannelState invert_;
  std::unique_ptr<TOutputWorker> output_;
  std::optional<TSettings> outputSettings_;  // what output_ was made with
  // While a replaced output delivers its safe state, the newest state waits here, so that it
  // reaches the new output only after the old one has finished.
  bool restarting_ = false;
  std::optional<TChannelState> pending_;
  // The channel test of the settings dialog.
  bool testing_ = false;
  bool outputBeforeTest_ = false;
  std::optional<TChannelState> hostState_;  // the last state the host sent, inverted
  // Held by GetInfo while it makes its text, which takes controlMutex_ inside it: never the
  // other way round.
  std::mutex infoMutex_;
  std::string info_;
};

// Defined by each module: its one instance, made on first use.
TKitModule& TheModule();

}  // namespace kit
