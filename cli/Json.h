// Just enough JSON writing for velkon-cli's output: quoted strings with escapes.
#pragma once

#include <string>
#include <string_view>

namespace velkon::cli {

std::string JsonString(std::string_view text);

}  // namespace velkon::cli
