// A loaded shared library, released when the object goes. The system counts the loads of one
// file, so several objects over the same path share one instance of the library; its load-time
// initialisation runs on the first load and its clean-up when the last object releases it.
#pragma once

#include <string>

namespace velkon {

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  // Loads the file at path; IsLoaded() tells whether that worked. Never throws for a load error.
  // Elsewhere than on Windows, anything but a regular file (after links) is not even opened, so a
  // named pipe, a device or a socket in the module folder cannot block or disturb the caller.
  explicit DynamicLibrary(const std::string& path);
  ~DynamicLibrary();
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  bool IsLoaded() const { return handle_ != nullptr; }
  // Drops this object's load (no-op when nothing is loaded).
  void Release();

  // The export called name, or nullptr when the library lacks it or nothing is loaded.
  void* Symbol(const char* name) const;
  template <class TProc>
  TProc Entry(const char* name) const {
    return reinterpret_cast<TProc>(Symbol(name));
  }

 private:
  void* handle_ = nullptr;
};

}  // namespace velkon
