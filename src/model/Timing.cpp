#include "model/Timing.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "model/Sequence.h"

namespace velkon {

namespace {

constexpr uint64_t kTooLarge = static_cast<uint64_t>(kTimeTooLarge);

// Times are summed in 64 bits without sign and saturate at kTimeTooLarge: every term is at
// least 0, so a sum that once reaches the limit would stay past it, and "too large" is exact.
uint64_t SatAdd(uint64_t a, uint64_t b) {
  uint64_t r = 0;
  return __builtin_add_overflow(a, b, &r) || r > kTooLarge ? kTooLarge : r;
}

uint64_t SatMul(uint64_t a, uint64_t b) {
  uint64_t r = 0;
  return __builtin_mul_overflow(a, b, &r) || r > kTooLarge ? kTooLarge : r;
}

// One call's walk. The path a run takes from a given row never depends on where it is heading,
// so for every starting row the walk is followed once and the time of arrival at each row it
// passes is kept; a later question about the same start only extends the walk. A loop step asks
// for the time of its stretch, which is such a question for the loop's target row. This keeps
// the work linear in the rows walked per distinct starting row, where a plain recursive walk
// revisits the same stretches exponentially often.
//
// The questions a loop asks nest as deep as loops sit inside loops' stretches (one per row in
// the worst case), so they wait on an explicit stack rather than the call stack: every sequence
// a file can hold gets its answer.
class TimeWalk {
 public:
  explicit TimeWalk(const TSequence& s) : seq_(s), rows_(s.RowCount()) {}

  int64_t Time(int from, int to) {
    if (from >= to) return 0;
    // Rows that do not exist are never read: a walk that would leave the list cannot be settled.
    if (from < 0 || to > rows_) return -1;
    Path& path = PathFrom(from);
    Walk(path, to);
    return Arrival(path, to);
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
  struct Path {
    int start;                         // the row the walk starts from
    int row;                           // the row the walk has reached
    uint64_t sum = 0;                  // time on arrival there
    bool ended = false;                // stopped, jumped back or cannot be settled
    std::vector<int64_t> arrivals{0};  // by row - start: arrival time, -1 where passed over
  };
  struct Question {
    Path* path;  // stays put: the map's nodes never move
    int goal;
  };

  Path& PathFrom(int row) { return paths_.try_emplace(row, Path{row, row}).first->second; }

  // The time of arrival at `row`, -1 when the walk passed over it or has not got there.
  static int64_t Arrival(const Path& p, int row) {
    const size_t k = static_cast<size_t>(row - p.start);
    return k < p.arrivals.size() ? p.arrivals[k] : -1;
  }

  // Room for the stretch asked for, growing geometrically so that many small extensions
  // (loops asking for ever longer stretches) still copy linearly.
  static void Reserve(Path& p, int goal) {
    const size_t needed = p.arrivals.size() + static_cast<size_t>(goal - p.row);
    if (needed > p.arrivals.capacity())
      p.arrivals.reserve(std::max(needed, 2 * p.arrivals.capacity()));
  }

  // Moves the walk on until it reaches or passes row `goal`, or ends.
  void Walk(Path& start, int goal) {
    if (start.ended || start.row >= goal) return;
    Reserve(start, goal);
    stack_.push_back({&start, goal});
    while (!stack_.empty()) {
      const Question q = stack_.back();
      Path& p = *q.path;
      if (p.ended || p.row >= q.goal) {
        stack_.pop_back();
        continue;
      }
      const int i = p.row;
      const TStep& step = *seq_.Step(i);
      // A run waits no time at all for a negative duration.
      const uint64_t duration = step.Duration > 0 ? static_cast<uint64_t>(step.Duration) : 0;
      uint64_t sum = SatAdd(p.sum, duration);
      int64_t next = i + 1;
      switch (step.NextKind) {
        case TNextKind::nkStop:
          p.ended = true;
          continue;
        case TNextKind::nkGoto:
          next = static_cast<int64_t>(step.NextStep) - 1;
          if (next <= i || next > rows_) {
            p.ended = true;
            continue;
          }
          break;
        case TNextKind::nkLoop: {
          const int64_t target = static_cast<int64_t>(step.NextStep) - 1;
          if (target < 0) {
            p.ended = true;
            continue;
          }
          // The stretch from the target up to the loop step; none when the target is the loop
          // step itself or lies after it.
          int64_t stretch = 0;
          if (target < i) {
            Path& inner = PathFrom(static_cast<int>(target));
            if (!inner.ended && inner.row < i) {
              // Answer the stretch first, then come back to this very step.
              Reserve(inner, i);
              stack_.push_back({&inner, i});
              continue;
            }
            stretch = Arrival(inner, i);
            if (stretch < 0) {
              p.ended = true;
              continue;
            }
          }
          // The loop step counts its arrivals down from Loops in 32 bits (TStep::NextIndex):
          // Loops - 1 further passes, and 0 or less wraps round to 2^32 passes in all.
          const uint64_t extra = static_cast<uint32_t>(step.Loops) - 1u;
          sum = SatAdd(sum, SatMul(SatAdd(static_cast<uint64_t>(stretch), duration), extra));
          break;
        }
        default:  // nkNext, nkIFGoto
          break;
      }
      for (int64_t skipped = i + 1; skipped < next; ++skipped) p.arrivals.push_back(-1);
      p.arrivals.push_back(static_cast<int64_t>(sum));
      p.row = static_cast<int>(next);
      p.sum = sum;
    }
  }

  const TSequence& seq_;
  const int rows_;
  std::unordered_map<int, Path> paths_;
  std::vector<Question> stack_;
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
  // kTimeTooLarge / 36000 whole hours have passed by then; no number shown could be right.
  if (t >= kTimeTooLarge) return kTimeTooLargeText;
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
