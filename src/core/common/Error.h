// The one exception type of the core: what() is the exact text the user is shown.
#pragma once

#include <stdexcept>
#include <string>

namespace velkon {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace velkon
