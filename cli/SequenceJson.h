// The JSON form of a sequence: what `dump --json` prints, and what `convert` writes and reads.
//
//   {"channels": N, "steps": [{"number": 1, "duration": 15, "duration_text": "1.5с",
//     "kind": 1, "action": "Next", "next_step": 0, "loops": 1, "channels": "1010...",
//     "time_from_start": 0, "time_text": "00 час. 00 мин. 00,0 сек."}, ...]}
//
// Reading takes only what the sequence file holds: "channels" (the count), and for every step
// "duration", "kind", "next_step", "loops" and "channels" (one 0 or 1 per channel, channel 1
// first), all required. The other fields are derived from those (the step number, texts, the
// time from the start) and are ignored, as are keys of no meaning here; a script may leave them
// out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/files/SequenceFile.h"

namespace velkon {
class TSequence;
class TStep;
}  // namespace velkon

namespace velkon::cli {

// The channel states as dump prints them: one 0 or 1 per channel, channel 1 first.
std::string ChannelStates(const TStep& step);

// Writes the document for the sequence, ending in a line break, to `sink` piece by piece, so a
// long sequence is never held as text all at once. `channelCount` is the header's count.
void WriteSequenceJson(const TSequence& sequence, int32_t channelCount,
                       const std::function<void(std::string_view)>& sink);

// Reads a document with its own channel count. Throws velkon::Error naming `fileName` and what
// is wrong (the JSON parser's message with its line and column, or the first step that does
// not fit a sequence file). Every step has LoopsLeft == Loops.
TDecodedSequence ReadSequenceJson(std::string_view text, const std::string& fileName);

}  // namespace velkon::cli
