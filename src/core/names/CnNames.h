// Channel names: the user's number=name lines, one names file per channel count in the current
// directory. The list keeps the lines exactly as the file holds them; the program only ever
// looks names up in it, by position (line n) or by key (the line whose key is n).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velkon {

// The byte form a names file had when it was read. A file written by the Windows version of
// the program is Windows-1251 and goes back in Windows-1251, so that the file stays readable
// there; everything else is UTF-8.
enum class TNamesEncoding { Utf8, Cp1251 };

// The channel-name list: lines in file order, unsorted, duplicates allowed; the lines are UTF-8
// whatever the file's own encoding.
class TChannelNames {
 public:
  std::vector<std::string> Lines;
  TNamesEncoding Encoding = TNamesEncoding::Utf8;

  int Count() const { return static_cast<int>(Lines.size()); }
  bool operator==(const TChannelNames&) const = default;
};

// A line's key is the text before its first "=", its value the text after it. A line without
// "=" is all key and has an empty value.
std::string_view LineKey(std::string_view line);
std::string_view LineValue(std::string_view line);

// "chnames" + count + ".txt": a bare name, resolved against the current directory.
std::string NamesFileName(int32_t channelCount);

// The list a names file's bytes hold: UTF-8 when they are valid UTF-8, Windows-1251 otherwise
// (Encoding says which); CR LF, CR and LF all end a line.
TChannelNames ParseChannelNames(std::string_view bytes);

// Replaces the lines with those of the names file for the count when that file exists and
// returns true; when it does not exist the lines stay as they are and the result is false.
// A file that exists but cannot be read throws
// Error("Cannot open file \"<full path>\". <reason>").
bool LoadChannelNames(TChannelNames& names, int32_t channelCount);

// The name of channel n (1-based) by position: the value of the n-th line, whatever its key;
// empty when the list is shorter.
std::string ChannelName(const TChannelNames& names, int n);

// The name of channel n by key: the value of the first line whose key is n in decimal; empty
// when no line has that key.
std::string ChannelNameByKey(const TChannelNames& names, int n);

// The file content: every line followed by CR LF; an empty list gives an empty file. A list
// read from a Windows-1251 file is written in Windows-1251 as long as every character has a
// place in that code page, and in UTF-8 otherwise (a name typed since must not be lost).
// A line break inside a line (it can only come from an edit) would split the entry and shift
// every later channel, so it is written as a space.
std::string FormatChannelNames(const TChannelNames& names);

// Writes the list to the names file for the count, replacing the file atomically (temporary
// file + rename). Throws the "Cannot create file ..." / "Cannot write file ..." errors.
void WriteChannelNames(const TChannelNames& names, int32_t channelCount);

}  // namespace velkon
