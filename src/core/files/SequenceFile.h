// Sequence files: the binary layout (a header of channel count and step count, then one record
// per step with the channels unpacked one byte each), and the small texts and tests the file
// commands of the window are built from. No Qt here; the window adds the dialogs and questions.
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

// Reads `path` in the binary layout and, only when the whole file is valid and its channel
// count equals `expectedChannels`, replaces every row of the sequence (TSequence::Replace: no
// row selected, no current step) and clears Modified. On any error the sequence, CurrentStep and
// Modified are untouched. Errors: "Cannot open file \"<path>\". <reason>", or those of
// DecodeSequence (with `path` as the file name in the message). The caller renumbers/selects
// afterwards.
void LoadBinary(const std::string& path, TSequence& sequence, int32_t expectedChannels);

// LoadBinary for a file in either layout: one that begins with the text layout's first line
// (files/SequenceText.h) is read as text, whatever its name; any other file in the binary
// layout, as earlier versions read every file. Errors as LoadBinary, or DecodeSequenceText's.
void LoadSequenceFile(const std::string& path, TSequence& sequence, int32_t expectedChannels);

// Reads a sequence file in either layout, as LoadSequenceFile does, without touching a
// sequence. expectedChannels < 0 takes the file's own channel count (velkon-cli).
TDecodedSequence ReadSequenceFile(const std::string& path, int32_t expectedChannels = -1);

// ---- File names, the dialogs' filter, titles (pure text logic for the file commands) ----

inline constexpr const char* kProgramTitle = "Velkon";

// The filter text of the open and save dialogs, entries "description|pattern|...". The type
// test below searches this very text.
inline constexpr const char* kSequenceFilterText =
    "Бинарные последовательнсоти (*.sqb)|*.sqb|Текстовые последовательности (*.sqt)|*.sqt|"
    "Все файлы (*.*)|*.*";

struct TFilterEntry {
  std::string Description;  // e.g. "Бинарные последовательнсоти (*.sqb)"
  std::string Pattern;      // e.g. "*.sqb"
  std::string Extension;    // the extension a typed name without one receives, e.g. ".sqb"
  // The entry as a Qt file dialog takes it: Qt reads the patterns from the parentheses of the
  // text it shows. "*.*" means every file only on Windows; elsewhere it would hide every name
  // without a dot, so the all-files entry reads "Все файлы (*)" there.
  std::string QtFilter;
};
// The three entries of kSequenceFilterText, in order. The all-files entry gives ".sqb", the
// dialogs' default extension.
const std::vector<TFilterEntry>& SequenceFilterEntries();
// The entries' QtFilter texts joined the way QFileDialog wants them: "a (*.sqb);;b (*.sqt);;...".
std::string QtNameFilters();

inline constexpr const char* kOpenDialogTitle = "Открыть файл";
inline constexpr const char* kSaveDialogTitle = "Сохранить последовательность";

// Questions (caption "Предупреждение"), lines separated by CR LF.
inline constexpr const char* kAskSaveChangesText =
    "Текущая последовательность не сохранена в файле.\r\nЖелаете ее прежде сохранить?";
inline constexpr const char* kOpenUnknownTypeText =
    "Файл имеет незнакомый тип.\r\nОткрыть как двоичную последовательность?";
inline constexpr const char* kSaveUnknownTypeText =
    "Задано имя файла недопустимого типа.\r\nСохранить как двоичную последовательность?";

// The name part of a path: the text after the last folder separator ('/', and '\\' on Windows).
std::string_view NamePart(std::string_view path);
// The extension of a path: from the last dot of the name part, the dot included; empty when
// the name part has no dot.
std::string_view FileExtension(std::string_view path);

// The type test of the dialogs: "|*" + extension, lower-cased (ASCII), found anywhere in the
// filter text. Known: .sqb/.sqt in any case, no extension, "name.", ".s", ".sq".
// Unknown: ".txt", ".sqbx", ".dat".
bool IsKnownFileType(std::string_view fileName, std::string_view filterText = kSequenceFilterText);

// True unless the extension, lower-cased, is ".sqt" (no extension counts as binary).
bool IsBinaryFileName(std::string_view fileName);

// A name typed without an extension receives the extension of the selected filter entry
// (0-based index into SequenceFilterEntries(); out of range counts as the first).
std::string WithDefaultExtension(const std::string& fileName, int filterIndex);

// The texts that follow FileName: empty name part -> "Velkon" for both; otherwise the
// application title "<name>-Velkon" and the window caption "Velkon [<name>]".
std::string ApplicationTitleFor(std::string_view fileName);
std::string WindowCaptionFor(std::string_view fileName);

// SaveBinary in the text layout (files/SequenceText.h), through the same safe replacement.
void SaveText(const std::string& path, TSequence& sequence, int32_t channelCount);

}  // namespace velkon
