// The host's side of the hardware-module contract: binding the module named in the settings,
// the one call that reaches its Control entry, listing the modules in the module folder, and
// inspecting the one the options dialog highlights.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velkon/module.h"

namespace velkon {

class DynamicLibrary;

// Result the host returns when no Control entry is bound; no module is called. Defined with the
// module result codes in the module interface.
using ::crNoModule;

// The most channels the host binds a module with (see MaxChannelCount in velkon/module.h).
inline constexpr int32_t kMaxChannelCount = MaxChannelCount;

// What the bound module says of its output (its optional GetStatus export).
struct TModuleStatus {
  enum TCode { None = -1, Up = msUp, Connecting = msConnecting, Down = msDown };
  TCode Code = None;  // None: no GetStatus, nothing bound, or the module cannot tell
  std::string Text;   // the module's own words, UTF-8
};

struct TModuleInspection {
  std::string Description;  // UTF-8, line breaks as the module gave them; empty without GetInfo
  // The module exports GetInfo. An empty Description then is the module's own (empty) text and
  // replaces an earlier one, while a module without GetInfo leaves the earlier one standing.
  bool HasInfo = false;
  bool HasConfig = false;
  // The module reports ReportedChannels, more than kMaxChannelCount: binding it ends unbound.
  bool TooManyChannels = false;
  int32_t ReportedChannels = 0;
  // The module declares a contract version this host does not know (ApiVersion): nothing else
  // of it was called, and binding it ends unbound.
  bool UnknownApi = false;
  int32_t ApiVersion = 0;
};

class ModuleHost {
 public:
  // pluginsDir carries its trailing separator (see PluginsDirOf); "" is no module folder at all:
  // nothing is listed, inspected or bound.
  explicit ModuleHost(std::string pluginsDir);
  ~ModuleHost();
  ModuleHost(const ModuleHost&) = delete;
  ModuleHost& operator=(const ModuleHost&) = delete;

  const std::string& PluginsDir() const { return pluginsDir_; }

  // Releases the bound module, loads PluginsDir + fileName and returns its channel count, which
  // the program then works with (0 when it cannot be bound). A name with a folder separator, "."
  // or ".." loads nothing, and a module of a contract version this host does not know, without
  // GetChanelCount, or reporting more than kMaxChannelCount channels, is released again. A
  // module is closed (VelkonModuleClose) before every release, this object's end included.
  int32_t BindModule(const std::string& fileName);
  bool IsBound() const;
  // The bound module exports GetStatus.
  bool HasStatus() const;
  // Asks the bound module how its output is; None without GetStatus. Called on the user
  // interface thread; it may run while the step timer's thread is inside Control.
  TModuleStatus Status() const;
  // Safe to call from the step timer's thread: calls are serialised with each other and with
  // BindModule, so the module never sees two at once.
  int32_t CallControl(int32_t count, const uint8_t* data, int32_t reserved);

  // The bound module's inputs (its optional GetInputCount and ReadInputs exports, found only as
  // a pair). Safe from any thread, the step timer's included: serialised with CallControl and
  // with binding. How many inputs the module reads now; 0 without the exports, with nothing
  // bound, or when GetInputCount fails.
  int32_t InputCount();
  // The bound module exports the pair (whatever it reads now). Like HasStatus, for the thread
  // that binds.
  bool HasInputs() const;
  // Reads inputs 1..count into data[0..count-1], one byte each, 0 off and anything else on
  // (taken as 1): the module's result; crNoModule without the exports, crNoData for a count
  // below 1, crTooManyChannels for more inputs than the module reports now (the module is not
  // asked then). Nothing is written into `data` unless the result is 0.
  int32_t ReadInputs(int32_t count, uint8_t* data);
  // The state of input `input` (1-based) as the module reads it now, for the run's IFGoto rows:
  // nothing when the module has no such input or a call fails. Allocates nothing once the
  // host has read that many inputs before.
  std::optional<bool> ReadInput(int32_t input);

  // Names of the files in the module folder that identify themselves as modules, in
  // case-insensitive name order.
  std::vector<std::string> ListModules() const;
  // Releases the previous inspection, then (when fileName is not empty) loads the module and
  // keeps it loaded until the next inspection. Asks the module for its channel count too, so
  // that the dialog can tell a module that cannot be bound.
  TModuleInspection InspectModule(const std::string& fileName);
  void ReleaseInspectedModule();
  bool InspectedHasConfig() const;
  // Calls the inspected module's Config entry, if any, with the owner window handle.
  void ConfigureModule(intptr_t ownerWindow);

 private:
  struct State;
  std::string pluginsDir_;
  std::unique_ptr<State> state_;
};

}  // namespace velkon
