// Time from the start of a run to a row, following forward jumps and loops the way a run does,
// and the texts that show times and durations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velkon {

class TSequence;
class TStep;

// A time of at least this many tenths (about 29 billion years): too large to show as a number.
// Loops within loops reach it easily (seven nested loops of 255 passes over 65535 tenths).
inline constexpr int64_t kTimeTooLarge = INT64_MAX;

// Running time in tenths from the moment row `from` becomes selected until row `to` does, or -1
// when that row is never reached on the path or the time cannot be settled. 0 when from >= to.
// Exact up to kTimeTooLarge, which stands for every time from there on. Steps count as a run
// executes them: a negative duration waits no time, and a loop step with Loops below 1 repeats
// until its 32-bit count wraps round (2^32 passes for 0).
int64_t TimeToStep(const TSequence& sequence, int from, int to);

// TimeToStep(sequence, 0, row) for every row at once, in one walk.
std::vector<int64_t> TimesFromStart(const TSequence& sequence);

// "HH час. MM мин. SS,T сек." (hours take as many digits as they need); kTimeTooLarge gives
// kTimeTooLargeText.
std::string FormatTime(int64_t tenths);
inline constexpr const char* kTimeTooLargeText = "более 256204778801521 час.";

// The duration column: Duration / 10 with one decimal and the system's decimal separator,
// followed by "с".
std::string FormatDuration(const TStep& step);
std::string FormatDurationTenths(int32_t tenths);

// The system's decimal separator (from the user's locale), "." when it cannot be told.
std::string DecimalSeparator();
// Lets tests and the GUI fix the separator; an empty text goes back to the locale's.
void SetDecimalSeparatorOverride(const std::string& separator);

// The step editor's field: "?" for an unknown time, FormatTime otherwise.
std::string TimeFromStartText(const TSequence& sequence, int row);

}  // namespace velkon
