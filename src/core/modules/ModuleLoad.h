// A load of a hardware module that the host keeps (the bound one, the inspected one): its
// contract version checked first, opened through VelkonModuleOpen when the module has the pair,
// and closed through VelkonModuleClose before the system may unload it, so that the module ends
// its threads outside the loader (see velkon/module.h).
#pragma once

#include <cstdint>
#include <string>

#include "core/modules/DynamicLibrary.h"
#include "velkon/module.h"

namespace velkon {

// The contract versions this host takes: every one from 1 up to its own.
bool IsKnownModuleApi(int32_t version);

class TModuleLoad {
 public:
  TModuleLoad() = default;
  // Loads the file; a module of a contract version this host knows is opened, one of another
  // version is kept loaded but untouched, so that the caller can tell why it cannot be used
  // (Refused) before releasing it.
  explicit TModuleLoad(const std::string& path);
  ~TModuleLoad();
  TModuleLoad(TModuleLoad&& other) noexcept;
  TModuleLoad& operator=(TModuleLoad&& other) noexcept;
  TModuleLoad(const TModuleLoad&) = delete;
  TModuleLoad& operator=(const TModuleLoad&) = delete;

  // Loaded and of a known version: its entries may be called.
  bool IsLoaded() const { return library_.IsLoaded() && !refused_; }
  // Loaded, but declaring a contract version this host does not know.
  bool Refused() const { return refused_; }
  // The version the module declares (1 without VelkonModuleApi); 0 when nothing is loaded.
  int32_t ApiVersion() const { return apiVersion_; }
  // Closes the module (when it was opened), then drops the load. No-op when nothing is loaded.
  void Release();

  // An entry of a usable module; nullptr otherwise.
  template <class TProc>
  TProc Entry(const char* name) const {
    return IsLoaded() ? library_.Entry<TProc>(name) : nullptr;
  }

 private:
  DynamicLibrary library_;
  bool refused_ = false;
  int32_t apiVersion_ = 0;
  TModuleCloseProc close_ = nullptr;  // set while the module is open
};

}  // namespace velkon
