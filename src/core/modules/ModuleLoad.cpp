/*
 * Loads a module's library and settles its version before any other entry is called. Opening
 * stores the module's close entry in close_, which doubles as the record that a close is owed.
 * Destruction and move assignment both go through Release, which pays that debt before dropping
 * the library.
 */
#include "core/modules/ModuleLoad.h"

#include <utility>

namespace velkon {

bool IsKnownModuleApi(int32_t version) { return version >= 1 && version <= VelkonModuleApiVersion; }

TModuleLoad::TModuleLoad(const std::string& path) : library_(path) {
  if (!library_.IsLoaded()) return;
  const auto api = library_.Entry<TVelkonModuleApiProc>("VelkonModuleApi");
  apiVersion_ = api != nullptr ? api() : 1;
  if (!IsKnownModuleApi(apiVersion_)) {
    refused_ = true;  // nothing else of it is called
    return;
  }
  const auto open = library_.Entry<TModuleOpenProc>("VelkonModuleOpen");
  const auto close = library_.Entry<TModuleCloseProc>("VelkonModuleClose");
  // A module with only one of the two entries is not opened, yet stays loaded and usable; close_
  // stays null, so Release just unloads it.
  if (open == nullptr || close == nullptr) return;
  open();
  close_ = close;
}

TModuleLoad::~TModuleLoad() { Release(); }

TModuleLoad::TModuleLoad(TModuleLoad&& other) noexcept
    : library_(std::move(other.library_)),
      refused_(std::exchange(other.refused_, false)),
      apiVersion_(std::exchange(other.apiVersion_, 0)),
      close_(std::exchange(other.close_, nullptr)) {}

TModuleLoad& TModuleLoad::operator=(TModuleLoad&& other) noexcept {
  if (this != &other) {
    // The module held so far must be closed before its library is overwritten.
    Release();
    library_ = std::move(other.library_);
    refused_ = std::exchange(other.refused_, false);
    apiVersion_ = std::exchange(other.apiVersion_, 0);
    close_ = std::exchange(other.close_, nullptr);
  }
  return *this;
}

void TModuleLoad::Release() {
  // Closed while still loaded: the module's threads end before its code can go.
  if (const TModuleCloseProc close = std::exchange(close_, nullptr)) close();
  library_.Release();
  refused_ = false;
  apiVersion_ = 0;
}

}  // namespace velkon
