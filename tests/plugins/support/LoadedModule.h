// A module file loaded the way the host loads it (dlopen by full path, entries by name), for the
// network modules' tests. Unload runs the module's clean-up, as the host's release does.
#pragma once

#include <dlfcn.h>

#include <string>
#include <vector>

#include "velkon/module.h"

namespace velkon::testing_support {

class TLoadedModule {
 public:
  explicit TLoadedModule(const std::string& path) : handle_(::dlopen(path.c_str(), RTLD_NOW)) {
    if (handle_ == nullptr) return;
    count_ = reinterpret_cast<TGetChanelCountProc>(::dlsym(handle_, "GetChanelCount"));
    info_ = reinterpret_cast<TGetInfoProc>(::dlsym(handle_, "GetInfo"));
    control_ = reinterpret_cast<TControlProc>(::dlsym(handle_, "Control"));
    open_ = reinterpret_cast<TModuleOpenProc>(::dlsym(handle_, "VelkonModuleOpen"));
    close_ = reinterpret_cast<TModuleCloseProc>(::dlsym(handle_, "VelkonModuleClose"));
  }
  ~TLoadedModule() { Unload(); }
  TLoadedModule(const TLoadedModule&) = delete;
  TLoadedModule& operator=(const TLoadedModule&) = delete;

  bool Loaded() const { return handle_ != nullptr && count_ && info_ && control_; }
  int32_t Count() const {
    int32_t count = -1, reserved = -1;
    count_(&count, &reserved);
    return count;
  }
  std::string Info() const { return info_(); }
  // bits: "1" / "0" per channel, channel 1 first.
  int32_t Control(const std::string& bits) const {
    std::vector<uint8_t> data((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
      if (bits[i] == '1') data[i / 8] = static_cast<uint8_t>(data[i / 8] | (0x80u >> (i % 8)));
    return control_(static_cast<int32_t>(bits.size()), data.data(), 0);
  }
  // The host's VelkonModuleOpen and VelkonModuleClose; false when the module lacks them.
  // GetInputCount's count; -1 without the input entries or when it fails.
  int32_t InputCount() const {
    const auto count = reinterpret_cast<TGetInputCountProc>(::dlsym(handle_, "GetInputCount"));
    int32_t n = -1;
    if (count == nullptr || Inputs(0) == "-" || count(&n) != crOk) return -1;
    return n;
  }
  // ReadInputs of count inputs as '0'/'1' characters, input 1 first; "-" without the entries,
  // "!<result>" when it fails.
  std::string Inputs(int32_t count) const {
    const auto read = reinterpret_cast<TReadInputsProc>(::dlsym(handle_, "ReadInputs"));
    if (read == nullptr) return "-";
    if (count == 0) return "";
    std::vector<uint8_t> data(static_cast<size_t>(count), 0xEE);
    const int32_t result = read(count, data.data());
    if (result != crOk) return "!" + std::to_string(result);
    std::string text;
    for (const uint8_t d : data) text += d == 0 ? '0' : d == 1 ? '1' : '?';
    return text;
  }
  bool Open() const { return open_ != nullptr && (open_(), true); }
  bool Close() const { return close_ != nullptr && (close_(), true); }
  void Unload() {
    if (handle_ != nullptr) ::dlclose(handle_);
    handle_ = nullptr;
  }

 private:
  void* handle_ = nullptr;
  TGetChanelCountProc count_ = nullptr;
  TGetInfoProc info_ = nullptr;
  TControlProc control_ = nullptr;
  TModuleOpenProc open_ = nullptr;
  TModuleCloseProc close_ = nullptr;
};

}  // namespace velkon::testing_support
