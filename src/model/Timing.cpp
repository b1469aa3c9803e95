#include "model/Timing.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "model/Sequence.h"

namespace velkon {

namespace {

// One call's walk. The path a run takes from a given row never depends on where it is heading,
// so for every starting row the walk is followed once and the time of arrival at each row it
// passes is kept; a later question about the same start only extends the walk. A loop step asks
// for the time of its stretch, which is such a question for the loop's target row. This keeps
// the work linear in the rows walked per distinct starting row, where a plain recursive walk
// revisits the same stretches exponentially often.
class TimeWalk {
 public:
  explicit TimeWalk(const TSequence& s) : seq_(s), rows_(s.RowCount()) {}

  int64_t Time(int from, int to) {
    if (from >= to) return 0;
    // Rows that do not exist are never read: a walk that would leave the list cannot be settled.
    if (from < 0 || to > rows_) return -1;
    // Loops nested inside loops' stretches ask for stretches in turn; past this depth the time
    // is given up rather than the stack.
    if (depth_ >= kMaxDepth) return -1;
    ++depth_;
    Path& path = paths_.try_emplace(from, Path{from}).first->second;
    Extend(path, to);
    --depth_;
    const size_t k = static_cast<size_t>(to - from);
    return k < path.arrivals.size() ? path.arrivals[k] : -1;
  }

  // Every row's time from the start: the walk from row 0 to the end.
  std::vector<int64_t> AllFromStart() {
    std::vector<int64_t> times(static_cast<size_t>(rows_), -1);
    if (rows_ == 0) return times;
    Time(0, rows_);
    const auto& arrivals = paths_.at(0).arrivals;
    for (size_t k = 0; k < times.size() && k < arrivals.size(); ++k) times[k] = arrivals[k];
    return times;
  }

 private:
  static constexpr int kMaxDepth = 2000;

  struct Path {
    int row;                           // the row the walk has reached
    int64_t sum = 0;                   // time on arrival there
    bool ended = false;                // stopped, jumped back or cannot be settled
    std::vector<int64_t> arrivals{0};  // by row - start: arrival time, -1 where passed over
  };

  // Moves the walk on until it reaches or passes row `to`, or ends.
  void Extend(Path& p, int to) {
    // Room for the stretch asked for, growing geometrically so that many small extensions
    // (loops asking for ever longer stretches) still copy linearly.
    const size_t needed = p.arrivals.size() + static_cast<size_t>(to - p.row);
    if (needed > p.arrivals.capacity())
      p.arrivals.reserve(std::max(needed, 2 * p.arrivals.capacity()));
    while (!p.ended && p.row < to) {
      const int i = p.row;
      const TStep& step = *seq_.Step(i);
      int64_t sum = p.sum + step.Duration;
      int64_t next = i + 1;
      switch (step.NextKind) {
        case TNextKind::nkStop:
          p.ended = true;
          return;
        case TNextKind::nkGoto:
          next = static_cast<int64_t>(step.NextStep) - 1;
          if (next <= i || next > rows_) {
            p.ended = true;
            return;
          }
          break;
        case TNextKind::nkLoop: {
          const int64_t target = static_cast<int64_t>(step.NextStep) - 1;
          const int64_t f = target < 0 ? -1 : Time(static_cast<int>(target), i);
          if (f < 0) {
            p.ended = true;
            return;
          }
          sum += (f + step.Duration) * (static_cast<int64_t>(step.Loops) - 1);
          break;
        }
        default:  // nkNext, nkIFGoto
          break;
      }
      for (int64_t skipped = i + 1; skipped < next; ++skipped) p.arrivals.push_back(-1);
      p.arrivals.push_back(sum);
      p.row = static_cast<int>(next);
      p.sum = sum;
    }
  }

  const TSequence& seq_;
  const int rows_;
  int depth_ = 0;
  std::unordered_map<int, Path> paths_;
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
