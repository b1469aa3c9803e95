// The text layout of sequence files (".sqt"): a line-oriented UTF-8 form of a sequence that a
// person can read, edit and diff and a script can write. It holds exactly what the binary layout
// holds, so a sequence read from either layout saves to the same bytes in the other.
//
//   velkon-sequence-text 1                   the layout and its version; always the first line
//   channels 12                              the channel count of every step
//   # tenths action target passes channels   '#' starts a comment, up to the end of the line
//         15 Next        0      1 101000000000
//         20 Loop        1      3 010000000000
//
// After the channel count, one line per step in run order: the duration in tenths of a second,
// the action (Stop, Next, Goto, Loop or IFGoto in any letter case, or its number 0 to 4), the
// target step number, the passes of a loop (Loops), and the channel states, one 0 or 1 per
// channel with channel 1 first ("-" when the sequence has no channels). Numbers are signed
// 32-bit decimals; fields are separated by spaces or tabs; blank lines and comments may stand
// anywhere after the first line; lines end in LF or CR LF; a UTF-8 byte order mark before the
// first line is allowed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/SequenceFile.h"

namespace velkon {

inline constexpr const char* kTextLayoutSignature = "velkon-sequence-text";
inline constexpr int kTextLayoutVersion = 1;

// True when the bytes begin (after an optional UTF-8 byte order mark) with the layout's first
// word followed by a blank or the end of the line: such a file is read as text whatever its
// name. Anything else is the binary layout, whose first four bytes are a channel count.
bool IsSequenceText(std::string_view bytes);

// The text of the steps. Like EncodeSequence, the channel count is that of the steps
// themselves, `channelCount` only for an empty sequence, and channels a step lacks are written
// off.
std::string EncodeSequenceText(const std::vector<std::unique_ptr<TStep>>& steps,
                               int32_t channelCount);

// Reads a whole text. Nothing is returned unless every line is right. Throws velkon::Error
// with TextLineMessage for the first wrong line, or ChannelCountMessage(fileName) when
// expectedChannels >= 0 and the channel line gives another count (checked before any step).
// Every step has LoopsLeft == Loops, as after the binary reader.
TDecodedSequence DecodeSequenceText(std::string_view text, int32_t expectedChannels,
                                    const std::string& fileName);

// "В файле \"<fileName>\"\r\nстрока <line>: <reason>\r\nЗагрузка невозможна."
std::string TextLineMessage(const std::string& fileName, size_t line, const std::string& reason);

}  // namespace velkon
