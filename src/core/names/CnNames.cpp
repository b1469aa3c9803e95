/*
 * Turns names files into lists of UTF-8 lines and back, and looks names up in those lists. Loading
 * resolves the path, reads the raw bytes, then decodes and splits them, recording the encoding
 * found. Writing joins the lines again and uses that record to choose the output encoding. Lookups
 * split a line at its first "=" on demand, so the stored lines are never altered.
 */
#include "core/names/CnNames.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/common/AtomicFile.h"
#include "core/common/Error.h"
#include "core/common/Text.h"
#include "core/common/Utf8Path.h"

namespace velkon {

namespace {

// The file is addressed by its bare name, but messages name it in full so the user can tell
// which folder the current directory had moved to.
std::string FullPathOf(const std::string& bareName) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(PathOf(bareName), ec);
  // On failure the bare name still resolves against the current directory; only the message loses
  // the folder.
  return ec ? bareName : Utf8Of(full);
}

[[noreturn]] void ThrowOpenError(const std::string& path, int error) {
  throw Error("Cannot open file \"" + path + "\". " + SystemErrorText(error));
}

std::string ReadNamesFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) ThrowOpenError(path, errno);
  std::string content;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) content.append(buffer, got);
  // A folder of that name opens on some systems and fails only on reading.
  const int error = std::ferror(f) ? errno : 0;
  // The read error was saved above because fclose may change errno.
  std::fclose(f);
  if (error != 0) ThrowOpenError(path, error);
  return content;
}

}  // namespace

std::string_view LineKey(std::string_view line) {
  const size_t eq = line.find('=');
  return eq == std::string_view::npos ? line : line.substr(0, eq);
}

std::string_view LineValue(std::string_view line) {
  const size_t eq = line.find('=');
  // Only the first "=" splits: "3=a=b" has key "3" and value "a=b".
  return eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1);
}

std::string NamesFileName(int32_t channelCount) {
  return "chnames" + std::to_string(channelCount) + ".txt";
}

TChannelNames ParseChannelNames(std::string_view bytes) {
  TChannelNames names;
  // Plain ASCII is valid UTF-8, so a file without other characters keeps the default Utf8 mark.
  if (IsValidUtf8(bytes)) {
    names.Lines = SplitLines(bytes);
  } else {
    names.Lines = SplitLines(Cp1251ToUtf8(bytes));
    names.Encoding = TNamesEncoding::Cp1251;
  }
  return names;
}

bool LoadChannelNames(TChannelNames& names, int32_t channelCount) {
  const std::string path = FullPathOf(NamesFileName(channelCount));
  if (!FileExists(path)) return false;
  // A read error throws before the assignment, so the caller's list survives it.
  names = ParseChannelNames(ReadNamesFile(path));
  return true;
}

std::string ChannelName(const TChannelNames& names, int n) {
  if (n < 1 || n > names.Count()) return {};
  return std::string(LineValue(names.Lines[n - 1]));
}

std::string ChannelNameByKey(const TChannelNames& names, int n) {
  // Keys are compared as text: 7 matches "7=Red" but not "07=Red".
  const std::string key = std::to_string(n);
  for (const std::string& line : names.Lines) {
    if (LineKey(line) == key) return std::string(LineValue(line));
  }
  return {};
}

std::string FormatChannelNames(const TChannelNames& names) {
  std::string out;
  for (const std::string& line : names.Lines) {
    // Each break character gives its own space, so CR LF inside a line becomes two.
    for (char c : line) out += (c == '\r' || c == '\n') ? ' ' : c;
    out += "\r\n";
  }
  std::string cp1251;
  // The conversion covers the whole text, so a file never mixes encodings. Encoding itself is
  // unchanged, and the next write tries Windows-1251 again.
  if (names.Encoding == TNamesEncoding::Cp1251 && Utf8ToCp1251(out, cp1251)) return cp1251;
  return out;
}

void WriteChannelNames(const TChannelNames& names, int32_t channelCount) {
  WriteFileAtomically(FullPathOf(NamesFileName(channelCount)), FormatChannelNames(names));
}

}  // namespace velkon
