// Channel names: the user's number=name lines, one names file per channel count in the current
// directory. The list keeps the lines exactly as the file holds them; the program only ever
// looks names up in it, by position (line n) or by key (the line whose key is n).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velkon {

// The channel-name list: lines in file order, unsorted, duplicates allowed.
class TChannelNames {
 public:
  std::vector<std::string> Lines;

  int Count() const { return static_cast<int>(Lines.size()); }
  bool operator==(const TChannelNames&) const = default;
};

// A line's key is the text before its first "=", its value the text after it. A line without
// "=" is all key and has an empty value.
std::string_view LineKey(std::string_view line);
std::string_view LineValue(std::string_view line);

// "chnames" + count + ".txt": a bare name, resolved against the current directory.
std::string NamesFileName(int32_t channelCount);

// Replaces the lines with those of the names file for the count when that file exists and
// returns true; when it does not exist the lines stay as they are and the result is false.
// The file is taken as UTF-8 when it is valid UTF-8 and as Windows-1251 otherwise; CR LF, CR
// and LF all end a line. A file that exists but cannot be read throws
// Error("Cannot open file \"<full path>\". <reason>").
bool LoadChannelNames(TChannelNames& names, int32_t channelCount);

// The name of channel n (1-based) by position: the value of the n-th line, whatever its key;
// empty when the list is shorter.
std::string ChannelName(const TChannelNames& names, int n);

// The name of channel n by key: the value of the first line whose key is n in decimal; empty
// when no line has that key.
std::string ChannelNameByKey(const TChannelNames& names, int n);

// The file content: every line in UTF-8 followed by CR LF; an empty list gives an empty file.
// A line break inside a line (it can only come from an edit) would split the entry and shift
// every later channel, so it is written as a space.
std::string FormatChannelNames(const TChannelNames& names);

// Writes the list to the names file for the count, replacing the file atomically (temporary
// file + rename). Throws the "Cannot create file ..." / "Cannot write file ..." errors.
void WriteChannelNames(const TChannelNames& names, int32_t channelCount);

}  // namespace velkon
