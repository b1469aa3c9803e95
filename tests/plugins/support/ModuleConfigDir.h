// A fresh folder that the modules of ours take for their settings files (through
// VELKON_MODULES_CONFIG_DIR) for as long as the object lives, and a runtime folder of its own for
// the locks that keep one output per device: test programs running side by side (ctest -j) then
// never take each other's devices for in use. Programs the test starts inherit both.
#pragma once

#include <cstdlib>
#include <string>

#include "support/TempDir.h"

namespace velkon::testing_support {

class TModuleConfigDir : public TempDir {
 public:
  TModuleConfigDir() {
    ::setenv("VELKON_MODULES_CONFIG_DIR", Dir().c_str(), 1);
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) savedRuntime_ = runtime;
    hadRuntime_ = std::getenv("XDG_RUNTIME_DIR") != nullptr;
    ::setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
  }
  ~TModuleConfigDir() {
    ::unsetenv("VELKON_MODULES_CONFIG_DIR");
    if (hadRuntime_)
      ::setenv("XDG_RUNTIME_DIR", savedRuntime_.c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
  }

 private:
  TempDir runtime_;  // private to the user, as a runtime folder must be
  std::string savedRuntime_;
  bool hadRuntime_ = false;
};

}  // namespace velkon::testing_support
