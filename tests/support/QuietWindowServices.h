// The main window's services for tests: the names from the names list, as the window has them
// without the program's, but written only where the test says (nowhere by default), so that no
// test writes into the user's configuration.
#pragma once

#include <functional>

#include "gui/window/WindowServices.h"

namespace velkon {

class TQuietWindowServices final : public TNamesListServices {
 public:
  using TNamesListServices::TNamesListServices;

  // What writing the names at closing does.
  std::function<void()> Write = [] {};

  void WriteNames(int32_t) override { Write(); }
};

}  // namespace velkon
