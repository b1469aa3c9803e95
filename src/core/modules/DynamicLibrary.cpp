#include "core/modules/DynamicLibrary.h"

#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/stat.h>
#endif

namespace velkon {

DynamicLibrary::DynamicLibrary(const std::string& path) {
  if (path.empty()) return;
#ifdef _WIN32
  // A module that cannot be loaded is skipped silently; keep the system from asking the user
  // about a missing dependency or a damaged file.
  DWORD previousMode = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
  handle_ = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
  SetThreadErrorMode(previousMode, nullptr);
#else
  // Only a regular file (links followed, as the loader follows them) can be a library. The
  // loader would open anything else it is given: a named pipe blocks it until a writer comes,
  // and a device may act on being opened.
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  // RTLD_LOCAL: every module exports the same names, which must not resolve across modules.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
}

DynamicLibrary::~DynamicLibrary() { Release(); }

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    Release();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

void DynamicLibrary::Release() {
  void* handle = std::exchange(handle_, nullptr);
  if (handle == nullptr) return;
#ifdef _WIN32
  FreeLibrary(reinterpret_cast<HMODULE>(handle));
#else
  dlclose(handle);
#endif
}

void* DynamicLibrary::Symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
#ifdef _WIN32
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
#else
  return dlsym(handle_, name);
#endif
}

}  // namespace velkon
