#include "model/Timing.h"

#include <clocale>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "model/Sequence.h"

namespace velkon {

namespace {

// One call's walk. A loop step asks for the time of its stretch, which may itself hold loops
// asking for the same stretches again; remembering each (from, to) answer keeps the walk linear
// in the number of distinct stretches instead of exponential in the nesting.
class TimeWalk {
 public:
  explicit TimeWalk(const TSequence& s) : seq_(s) {}

  int64_t Time(int from, int to) {
    if (from >= to) return 0;
    const uint64_t key =
        (static_cast<uint64_t>(static_cast<uint32_t>(from)) << 32) | static_cast<uint32_t>(to);
    if (auto it = memo_.find(key); it != memo_.end()) return it->second;
    const int64_t result = Follow(from, to, [](int, int64_t) {});
    memo_.emplace(key, result);
    return result;
  }

  // The walk from row 0 takes the same path whatever row it is heading for, and only the end
  // condition depends on the target; so one walk to the end gives every row's time: the sum on
  // arrival for rows the path reaches, -1 for rows it jumps over or never gets to.
  std::vector<int64_t> AllFromStart() {
    std::vector<int64_t> times(static_cast<size_t>(seq_.RowCount()), -1);
    Follow(0, seq_.RowCount(),
           [&](int row, int64_t sum) { times[static_cast<size_t>(row)] = sum; });
    return times;
  }

 private:
  // Follows the run's path from row `from` towards row `to`, calling arrive(row, time so far) at
  // each row it reaches before `to`. Returns the time at which `to` is reached, or -1 when the
  // path stops, jumps back or past `to`, or cannot be settled.
  template <typename Arrive>
  int64_t Follow(int from, int to, Arrive&& arrive) {
    // Rows that do not exist are never read: a walk that would leave the list cannot be settled.
    if (from < 0 || to > seq_.RowCount()) return -1;
    int64_t sum = 0;
    int i = from;
    while (i < to) {
      arrive(i, sum);
      const TStep& step = *seq_.Step(i);
      sum += step.Duration;
      switch (step.NextKind) {
        case TNextKind::nkStop:
          return -1;
        case TNextKind::nkGoto: {
          const int64_t t = static_cast<int64_t>(step.NextStep) - 1;
          if (t <= i || t > to) return -1;
          i = static_cast<int>(t);
          break;
        }
        case TNextKind::nkLoop: {
          const int64_t target = static_cast<int64_t>(step.NextStep) - 1;
          if (target < 0) return -1;
          const int64_t f = Time(static_cast<int>(target), i);
          if (f < 0) return -1;
          sum += (f + step.Duration) * (static_cast<int64_t>(step.Loops) - 1);
          ++i;
          break;
        }
        default:  // nkNext, nkIFGoto
          ++i;
          break;
      }
    }
    return sum;
  }

  const TSequence& seq_;
  std::unordered_map<uint64_t, int64_t> memo_;
};

std::string g_separatorOverride;

}  // namespace

int64_t TimeToStep(const TSequence& sequence, int from, int to) {
  if (from >= to) return 0;
  return TimeWalk(sequence).Time(from, to);
}

std::vector<int64_t> TimesFromStart(const TSequence& sequence) {
  return TimeWalk(sequence).AllFromStart();
}

std::string FormatTime(int64_t t) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%.2lld час. %.2lld мин. %.2lld,%lld сек.",
                static_cast<long long>(t / 36000), static_cast<long long>((t / 600) % 60),
                static_cast<long long>((t / 10) % 60), static_cast<long long>(t % 10));
  return buffer;
}

std::string DecimalSeparator() {
  if (!g_separatorOverride.empty()) return g_separatorOverride;
  // The C library's numeric locale follows the user's once the program has called
  // setlocale(LC_NUMERIC, ""); the GUI does that at start-up.
  const std::lconv* lc = std::localeconv();
  if (lc && lc->decimal_point && *lc->decimal_point) return lc->decimal_point;
  return ".";
}

void SetDecimalSeparatorOverride(const std::string& separator) { g_separatorOverride = separator; }

std::string FormatDurationTenths(int32_t tenths) {
  // Integer arithmetic gives the same digits as "%.1f" of tenths / 10 without touching the C
  // locale, and cannot round a huge value differently.
  const int64_t v = tenths;
  const int64_t whole = v / 10;
  const int64_t frac = v % 10;
  std::string text = (v < 0 && whole == 0) ? "-0" : std::to_string(whole);
  text += DecimalSeparator();
  text += std::to_string(frac < 0 ? -frac : frac);
  text += "с";
  return text;
}

std::string FormatDuration(const TStep& step) { return FormatDurationTenths(step.Duration); }

std::string TimeFromStartText(const TSequence& sequence, int row) {
  const int64_t t = TimeToStep(sequence, 0, row);
  return t < 0 ? std::string("?") : FormatTime(t);
}

}  // namespace velkon
