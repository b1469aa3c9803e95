#include "core/modules/ModuleHost.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "core/common/Text.h"
#include "core/common/Utf8Path.h"
#include "core/modules/DynamicLibrary.h"
#include "core/modules/ModuleLoad.h"

namespace velkon {

namespace {

#ifdef _WIN32
constexpr std::string_view kModuleExtension = ".dll";
constexpr const char* kFolderSeparators = "/\\:";  // ':' for a drive-relative "C:name"
#else
constexpr std::string_view kModuleExtension = ".so";
constexpr const char* kFolderSeparators = "/\\";  // a settings file written on Windows
#endif

// The settings and the options dialog name a module by its bare file name; anything that could
// step out of the module folder is refused so that a settings file cannot load code from
// elsewhere.
bool IsBareFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(kFolderSeparators) == std::string::npos;
}

bool HasControlCharacter(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

// The search pattern "*.so" ("*.dll" on Windows), ignoring case as the system's file search does.
bool MatchesModulePattern(std::string_view name) {
  return name.size() >= kModuleExtension.size() &&
         EqualsNoCase(name.substr(name.size() - kModuleExtension.size()), kModuleExtension);
}

int32_t ReportedChannelCount(TGetChanelCountProc getCount) {
  int32_t count = 0;
  int32_t reserved = 0;  // the module's own; discarded
  getCount(&count, &reserved);
  return count;
}

}  // namespace

struct ModuleHost::State {
  // Control is called from the user-interface thread and from the step timer's thread: one call
  // at a time, and never while the binding changes under it.
  std::mutex controlMutex;
  // Binding. control is null whenever bound is not loaded.
  TModuleLoad bound;
  TControlProc control = nullptr;
  TGetStatusProc status = nullptr;  // set and cleared on the user-interface thread only
  // Both or neither, guarded by controlMutex like control.
  TGetInputCountProc inputCount = nullptr;
  TReadInputsProc readInputs = nullptr;
  std::vector<uint8_t> inputs;  // ReadInput's buffer, guarded by controlMutex
  // Inspection for the options dialog. info and config are null whenever inspected is not
  // loaded, and inspected stays loaded while either is set.
  TModuleLoad inspected;
  TGetInfoProc info = nullptr;
  TConfigProc config = nullptr;
};

ModuleHost::ModuleHost(std::string pluginsDir)
    : pluginsDir_(std::move(pluginsDir)), state_(std::make_unique<State>()) {}

ModuleHost::~ModuleHost() = default;

int32_t ModuleHost::BindModule(const std::string& fileName) {
  // Always drop to unbound first: rebinding the same module must run its clean-up and load-time
  // initialisation again.
  {
    std::lock_guard lock(state_->controlMutex);
    state_->control = nullptr;
    state_->status = nullptr;
    state_->inputCount = nullptr;
    state_->readInputs = nullptr;
    state_->bound.Release();
  }

  // Without a module folder nothing is loaded: a bare name would be looked up on the system's
  // library path.
  if (pluginsDir_.empty() || !IsBareFileName(fileName)) return 0;
  TModuleLoad library(pluginsDir_ + fileName);
  if (!library.IsLoaded()) return 0;  // not loadable, or of a contract this host does not know
  auto getCount = library.Entry<TGetChanelCountProc>("GetChanelCount");
  if (getCount == nullptr) return 0;  // not bindable: released with `library`

  const int32_t count = ReportedChannelCount(getCount);
  // Every step, button and lamp is made at this count: a module claiming more than the window
  // and the files can carry is refused like one that does not load.
  if (count > kMaxChannelCount) return 0;  // released with `library`
  std::lock_guard lock(state_->controlMutex);
  state_->control = library.Entry<TControlProc>("Control");
  state_->status = library.Entry<TGetStatusProc>("GetStatus");
  const auto inputCount = library.Entry<TGetInputCountProc>("GetInputCount");
  const auto readInputs = library.Entry<TReadInputsProc>("ReadInputs");
  if (inputCount != nullptr && readInputs != nullptr) {
    state_->inputCount = inputCount;
    state_->readInputs = readInputs;
  }
  state_->bound = std::move(library);
  return std::max<int32_t>(count, 0);
}

bool ModuleHost::IsBound() const { return state_->bound.IsLoaded(); }


bool ModuleHost::HasStatus() const { return state_->status != nullptr; }

TModuleStatus ModuleHost::Status() const {
  TModuleStatus result;
  if (state_->status == nullptr) return result;
  // The module writes at most Size bytes, terminated; the last byte is set again in case it
  // did not.
  char text[512] = {};
  const int32_t code = state_->status(text, static_cast<int32_t>(sizeof text));
  text[sizeof text - 1] = '\0';
  if (code != msUp && code != msConnecting && code != msDown) return result;
  result.Code = static_cast<TModuleStatus::TCode>(code);
  result.Text = DecodeExternalText(text);
  return result;
}

int32_t ModuleHost::CallControl(int32_t count, const uint8_t* data, int32_t reserved) {
  std::lock_guard lock(state_->controlMutex);
  if (state_->control == nullptr) return crNoModule;
  return state_->control(count, data, reserved);
}

namespace {

// GetInputCount's answer, 0 for anything but a success with a count.
int32_t CountInputs(TGetInputCountProc inputCount) {
  if (inputCount == nullptr) return 0;
  int32_t count = 0;
  if (inputCount(&count) != crOk) return 0;
  return std::max<int32_t>(count, 0);
}

}  // namespace

bool ModuleHost::HasInputs() const { return state_->readInputs != nullptr; }

int32_t ModuleHost::InputCount() {
  std::lock_guard lock(state_->controlMutex);
  return CountInputs(state_->inputCount);
}

int32_t ModuleHost::ReadInputs(int32_t count, uint8_t* data) {
  std::lock_guard lock(state_->controlMutex);
  if (state_->readInputs == nullptr) return crNoModule;
  if (count < 1 || data == nullptr) return crNoData;
  // The contract promises the module no more than it has just reported.
  if (count > CountInputs(state_->inputCount)) return crTooManyChannels;
  // The module writes into the host's buffer: a failing call leaves the caller's bytes alone.
  auto& buffer = state_->inputs;
  if (buffer.size() < static_cast<size_t>(count)) buffer.resize(static_cast<size_t>(count));
  const int32_t result = state_->readInputs(count, buffer.data());
  if (result != crOk) return result;
  for (int32_t i = 0; i < count; ++i) data[i] = buffer[static_cast<size_t>(i)] != 0 ? 1 : 0;
  return result;
}

std::optional<bool> ModuleHost::ReadInput(int32_t input) {
  std::lock_guard lock(state_->controlMutex);
  if (input < 1 || state_->readInputs == nullptr) return std::nullopt;
  if (input > CountInputs(state_->inputCount)) return std::nullopt;
  auto& buffer = state_->inputs;
  if (buffer.size() < static_cast<size_t>(input)) buffer.resize(static_cast<size_t>(input));
  if (state_->readInputs(input, buffer.data()) != crOk) return std::nullopt;
  return buffer[static_cast<size_t>(input - 1)] != 0;
}

std::vector<std::string> ModuleHost::ListModules() const {
  std::vector<std::string> names;
  if (pluginsDir_.empty()) return names;
  std::error_code error;
  std::filesystem::directory_iterator entries(PathOf(pluginsDir_), error);
  if (error) return names;
  for (const auto end = std::filesystem::directory_iterator(); entries != end;
       entries.increment(error)) {
    if (error) break;
    std::string name;
    try {
      name = Utf8Of(entries->path().filename());
    } catch (const std::exception&) {
      continue;  // Windows: a name that is no valid UTF-16 has no UTF-8 form to load it by
    }
    if (!MatchesModulePattern(name) || HasControlCharacter(name)) continue;
    DynamicLibrary library(pluginsDir_ + name);
    const auto isHardware = library.Entry<TIsHardwareDLLProc>("IsHardwareDLL");
    if (isHardware != nullptr && isHardware() == HardwareDllTag) names.push_back(name);
  }
  // Names that differ only in case still get a fixed order.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    if (LessNoCase(a, b)) return true;
    if (LessNoCase(b, a)) return false;
    return a < b;
  });
  return names;
}

TModuleInspection ModuleHost::InspectModule(const std::string& fileName) {
  ReleaseInspectedModule();
  TModuleInspection result;
  if (pluginsDir_.empty() || !IsBareFileName(fileName)) return result;
  TModuleLoad library(pluginsDir_ + fileName);
  if (library.Refused()) {
    result.UnknownApi = true;
    result.ApiVersion = library.ApiVersion();
    return result;
  }
  if (!library.IsLoaded()) return result;
  state_->info = library.Entry<TGetInfoProc>("GetInfo");
  state_->config = library.Entry<TConfigProc>("Config");
  state_->inspected = std::move(library);
  if (state_->info != nullptr) {
    // The text stays the module's: copy it before anything can release the module.
    const char* text = state_->info();
    if (text != nullptr) result.Description = DecodeExternalText(text);
  }
  result.HasInfo = state_->info != nullptr;
  result.HasConfig = state_->config != nullptr;
  if (auto getCount = state_->inspected.Entry<TGetChanelCountProc>("GetChanelCount")) {
    result.ReportedChannels = ReportedChannelCount(getCount);
    result.TooManyChannels = result.ReportedChannels > kMaxChannelCount;
  }
  return result;
}

void ModuleHost::ReleaseInspectedModule() {
  state_->info = nullptr;
  state_->config = nullptr;
  state_->inspected.Release();
}

bool ModuleHost::InspectedHasConfig() const { return state_->config != nullptr; }

void ModuleHost::ConfigureModule(intptr_t ownerWindow) {
  if (state_->config != nullptr) state_->config(ownerWindow);
}

}  // namespace velkon
