// File-system paths from the UTF-8 strings the core keeps them in, and back. The standard
// library's own conversions from and to std::string use the C runtime's narrow encoding, which is
// not UTF-8 on Windows (with mingw-w64's library not even the same one both ways), so a name
// outside ASCII would name another file. On Linux both are the bytes unchanged. Header only, so
// that the modules can use it without linking anything of the program's.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velkon {

inline std::filesystem::path PathOf(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace velkon
