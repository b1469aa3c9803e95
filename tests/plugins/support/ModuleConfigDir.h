// A fresh folder that the modules of ours take for their settings files (through
// VELKON_MODULES_CONFIG_DIR) for as long as the object lives.
#pragma once

#include <cstdlib>

#include "support/TempDir.h"

namespace velkon::testing_support {

class TModuleConfigDir : public TempDir {
 public:
  TModuleConfigDir() { ::setenv("VELKON_MODULES_CONFIG_DIR", Dir().c_str(), 1); }
  ~TModuleConfigDir() { ::unsetenv("VELKON_MODULES_CONFIG_DIR"); }
};

}  // namespace velkon::testing_support
