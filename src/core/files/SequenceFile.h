// Sequence files: the binary layout (a header of channel count and step count, then one record
// per step with the channels unpacked one byte each), reading either layout, and the file-name
// rules that pick a layout. The window's dialogs, questions and captions are its own
// (gui/window/FileNames.h).
//
// Layout, all integers 32-bit little-endian two's complement, no padding:
//   header  : int32 N (channels per step), int32 S (step records that follow)
//   record  : int32 Duration, uint8 NextKind, int32 NextStep, int32 Loops, N bytes 0/1 per channel
// File size 8 + S * (13 + N); bytes after the last record are ignored.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/progstep.h"

namespace velkon {

class TSequence;

inline constexpr int32_t kHeaderSize = 8;
inline constexpr int32_t kRecordFixedSize = 13;  // a record is this plus one byte per channel

// ---- Encoding and decoding (bytes in memory; used by the file functions, tests and benches) ----

// The file image of the steps. The header's channel count is the channel count of the steps
// themselves; `channelCount` is used only when there is no step to take it from (an empty
// sequence is written as N, 0). Channels a step lacks are written as off.
std::string EncodeSequence(const std::vector<std::unique_ptr<TStep>>& steps, int32_t channelCount);

struct TDecodedSequence {
  int32_t ChannelCount = 0;
  std::vector<std::unique_ptr<TStep>> Steps;
};

// Decodes a whole file image. The image is checked completely before anything is returned, so a
// caller that only swaps the result in never ends up with half a sequence. `fileName` is only
// used in the messages. Throws velkon::Error with:
//   - DamagedFileMessage(fileName): shorter than the header, negative channel count, fewer bytes
//     than the declared records, or a NextKind above 4;
//   - ChannelCountMessage(fileName): expectedChannels >= 0 and the header's count differs.
// expectedChannels < 0 takes the file's own channel count (velkon-cli). A step count below 1
// reads as an empty sequence. Durations, targets and loop counts are taken as stored. Every step
// has LoopsLeft == Loops. Memory is only allocated for records the image really holds.
TDecodedSequence DecodeSequence(std::string_view bytes, int32_t expectedChannels,
                                const std::string& fileName);

// "В файле \"<fileName>\"\r\nпоследовательность повреждена или записана не полностью!\r\n
//  Загрузка невозможна."
std::string DamagedFileMessage(const std::string& fileName);
// "В файле \"<fileName>\"\r\nсохранена последовательность с недопустимым количеством каналов!\r\n
//  Загрузка невозможна."
std::string ChannelCountMessage(const std::string& fileName);

// ---- Files ----

// Writes the sequence's rows to `path` through a temporary file renamed over the target, so a
// failed save leaves the previous file as it was. Clears sequence.Modified only on success.
// `channelCount` is the program's channel count (MyOption.ChanelsCount), written in the header
// of an empty sequence. Throws Error "Cannot create file \"<path>\". <reason>" or
// "Cannot write file \"<path>\". <reason>"; then Modified stays set.
void SaveBinary(const std::string& path, TSequence& sequence, int32_t channelCount);

// Reads `path` and, only when the whole file is valid and its channel count equals
// `expectedChannels`, replaces every row of the sequence (TSequence::Replace: no row selected, no
// current step) and clears Modified. A file that begins with the text layout's first line
// (files/SequenceText.h) is read as text, whatever its name; any other file in the binary layout,
// as earlier versions read every file. On any error the sequence, CurrentStep and Modified are
// untouched. Errors: "Cannot open file \"<path>\". <reason>", or those of DecodeSequence or
// DecodeSequenceText (with `path` as the file name in the message). The caller renumbers/selects
// afterwards.
void LoadSequenceFile(const std::string& path, TSequence& sequence, int32_t expectedChannels);

// Reads a sequence file in either layout, as LoadSequenceFile does, without touching a
// sequence. expectedChannels < 0 takes the file's own channel count (velkon-cli).
TDecodedSequence ReadSequenceFile(const std::string& path, int32_t expectedChannels = -1);

// ---- File names ----

// The name part of a path: the text after the last folder separator ('/', and '\\' on Windows).
std::string_view NamePart(std::string_view path);
// The extension of a path: from the last dot of the name part, the dot included; empty when
// the name part has no dot.
std::string_view FileExtension(std::string_view path);

// True unless the extension, lower-cased, is ".sqt" (no extension counts as binary).
bool IsBinaryFileName(std::string_view fileName);

// A name typed without an extension receives `extension` (a save dialog's: that of the selected
// filter entry); a name with one, or with an empty name part (a folder), stays as it is.
std::string WithDefaultExtension(const std::string& fileName, std::string_view extension);

// SaveBinary in the text layout (files/SequenceText.h), through the same safe replacement.
void SaveText(const std::string& path, TSequence& sequence, int32_t channelCount);

}  // namespace velkon
