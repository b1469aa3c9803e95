/*
 * Finds the dialog library in the kit folder beside the module's own binary, loads it, hands its
 * entry the table of a new TDialogBridge and unloads it once the dialog has closed. Each call
 * loads it again, and without the library or its entry the call returns silently.
 */
#include "DialogLoader.h"

#include "DialogBridge.h"
#include "DialogTable.h"

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace kit {

namespace {

// The folder of the library this code is part of (the module), with a trailing separator.
std::string OwnFolder() {
  std::string path;
#ifdef _WIN32
  HMODULE self = nullptr;
  // Looks the module up by an address inside it; the reference count stays unchanged, so there is
  // no handle to free.
  if (GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCSTR>(&OwnFolder), &self)) {
    char buffer[MAX_PATH] = {};
    path.assign(buffer, GetModuleFileNameA(self, buffer, MAX_PATH));
  }
#else
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OwnFolder), &info) != 0 && info.dli_fname != nullptr)
    path = info.dli_fname;
#endif
  // Keeps the separator: "/opt/a/m.so" gives "/opt/a/".
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

void ShowSettingsDialog(TKitModule& module, intptr_t owner) {
#ifdef _WIN32
  const std::string file = OwnFolder() + "kit\\VelkonKitDialog.dll";
  HMODULE library = LoadLibraryA(file.c_str());
  if (library == nullptr) return;
  // Through void*: FARPROC's own signature is not the entry's.
  if (auto show = reinterpret_cast<TKitShowDialogProc>(
          reinterpret_cast<void*>(GetProcAddress(library, KIT_DIALOG_ENTRY)))) {
    TDialogBridge bridge(module);
    show(&bridge.Table(), owner);
  }
  FreeLibrary(library);
#else
  const std::string file = OwnFolder() + "kit/VelkonKitDialog.so";
  // RTLD_NOW makes an unresolved symbol fail here instead of while the dialog is open.
  void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return;
  if (auto show = reinterpret_cast<TKitShowDialogProc>(dlsym(library, KIT_DIALOG_ENTRY))) {
    // Made only once the entry is found, and destroyed before the library is unloaded.
    TDialogBridge bridge(module);
    show(&bridge.Table(), owner);
  }
  dlclose(library);
#endif
}

}  // namespace kit
