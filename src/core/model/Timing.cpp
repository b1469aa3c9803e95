#include "core/model/Timing.h"

#include <clocale>
#include <cstdio>
#include <vector>

#include "core/model/Sequence.h"

namespace velkon {

namespace {

constexpr uint64_t kTooLarge = static_cast<uint64_t>(kTimeTooLarge);

// Times are summed in 64 bits without sign and saturate at kTimeTooLarge: every term is at
// least 0, so a sum that once reaches the limit would stay past it, and "too large" is exact. For
// the same reason a saturated sum does not depend on how its terms are grouped.
uint64_t SatAdd(uint64_t a, uint64_t b) {
  uint64_t r = 0;
  return __builtin_add_overflow(a, b, &r) || r > kTooLarge ? kTooLarge : r;
}

uint64_t SatMul(uint64_t a, uint64_t b) {
  uint64_t r = 0;
  return __builtin_mul_overflow(a, b, &r) || r > kTooLarge ? kTooLarge : r;
}

// The way a run goes on from a row never depends on where it started or where it is heading:
// it is a dead end (a stop, a jump back, to itself or off the list, a loop whose stretch never
// reaches it) or one row further down with a fixed time spent on the way (the row's duration, and
// for a loop its repeated passes). Every row therefore leads to at most one later row, the rows
// form a forest, and the time from row s to row x is the sum of those times along s's branch up
// to x, or -1 when x is not on it.
//
// The sweep settles the rows in increasing order and keeps the forest in a union-find whose links
// carry the time between a row and its parent, summed as the links are shortened. When it reaches
// row x, every earlier row that leads on has been linked, and row x has not: a row s lies on the
// way to x exactly when its root is x, and the links' sum is the time. A loop's stretch is such a
// question asked from its target row at the loop row itself, so each row is settled from rows
// already settled. With the links shortened on every question (path halving), a sweep over n rows
// takes O(n log n) steps at worst, whatever the jumps and however deep the loops nest, and keeps
// two numbers per row.
class Sweep {
 public:
  // Starts at row lo, for questions about rows up to hi. The loops among rows lo..hi - 1 must not
  // reach back before lo (LowestRowNeeded).
  Sweep(const TSequence& s, int lo, int hi)
      : seq_(s),
        rows_(s.RowCount()),
        lo_(lo),
        hi_(hi),
        row_(lo),
        parent_(static_cast<size_t>(hi - lo + 1)),
        time_(parent_.size(), 0) {
    for (size_t k = 0; k < parent_.size(); ++k) parent_[k] = static_cast<int>(k);
  }

  // The row reached.
  int Row() const { return row_; }

  // Time from `row` (lo <= row <= Row()) to the row reached, -1 when the way from there ends
  // before or passes over it.
  int64_t TimeFrom(int row) {
    // Path halving: each link passed on the way to the root is moved up to its grandparent, with
    // the two times added, so later questions find shorter ways.
    int k = row - lo_;
    uint64_t sum = 0;
    while (parent_[k] != k) {
      const int p = parent_[k];
      if (parent_[p] != p) {
        time_[k] = SatAdd(time_[k], time_[p]);
        parent_[k] = parent_[p];
      }
      sum = SatAdd(sum, time_[k]);
      k = parent_[k];
    }
    return k == row_ - lo_ ? static_cast<int64_t>(sum) : -1;
  }

  // Settles the row reached and moves on to the next.
  void Advance() {
    Link(row_);
    ++row_;
  }

 private:
  // Where a run goes on from row i, the row reached, and how long that takes.
  void Link(int i) {
    const TStep& step = *seq_.Step(i);
    // A run waits no time at all for a negative duration.
    const uint64_t duration = step.Duration > 0 ? static_cast<uint64_t>(step.Duration) : 0;
    uint64_t time = duration;
    int64_t next = i + 1;
    switch (step.NextKind) {
      case TNextKind::nkStop:
        return;
      case TNextKind::nkGoto:
        next = static_cast<int64_t>(step.NextStep) - 1;
        if (next <= i || next > rows_) return;
        break;
      case TNextKind::nkLoop: {
        const int64_t target = static_cast<int64_t>(step.NextStep) - 1;
        if (target < 0) return;
        // The stretch from the target up to the loop step; none when the target is the loop
        // step itself or lies after it.
        int64_t stretch = 0;
        if (target < i) {
          stretch = TimeFrom(static_cast<int>(target));
          if (stretch < 0) return;
        }
        // The loop step counts its arrivals down from Loops in 32 bits (TStep::NextIndex):
        // Loops - 1 further passes, and 0 or less wraps round to 2^32 passes in all.
        const uint64_t extra = static_cast<uint32_t>(step.Loops) - 1u;
        time = SatAdd(time, SatMul(SatAdd(static_cast<uint64_t>(stretch), duration), extra));
        break;
      }
      default:  // nkNext, nkIFGoto
        break;
    }
    // A row past the last one asked about is as good as a dead end: no question reaches it.
    if (next > hi_) return;
    parent_[i - lo_] = static_cast<int>(next - lo_);
    time_[i - lo_] = time;
  }

  const TSequence& seq_;
  const int rows_;
  const int lo_;
  const int hi_;
  int row_;
  std::vector<int> parent_;     // by row - lo: the later row linked to, itself for a root
  std::vector<uint64_t> time_;  // by row - lo: time from the row to its parent
};

// The first row whose settling the time from `from` to `to` can depend on: loops among the rows
// walked look back to their targets, and loops there further back still.
int LowestRowNeeded(const TSequence& s, int from, int to) {
  int lo = from;
  for (int i = to - 1; i >= lo; --i) {
    const TStep& step = *s.Step(i);
    if (step.NextKind != TNextKind::nkLoop) continue;
    const int64_t target = static_cast<int64_t>(step.NextStep) - 1;
    if (target >= 0 && target < lo) lo = static_cast<int>(target);
  }
  return lo;
}

std::string g_separatorOverride;

}  // namespace

int64_t TimeToStep(const TSequence& sequence, int from, int to) {
  if (from >= to) return 0;
  // Rows that do not exist are never read: a walk that would leave the list cannot be settled.
  if (from < 0 || to > sequence.RowCount()) return -1;
  Sweep sweep(sequence, LowestRowNeeded(sequence, from, to), to);
  while (sweep.Row() < to) sweep.Advance();
  return sweep.TimeFrom(from);
}

std::vector<int64_t> TimesFromStart(const TSequence& sequence) {
  const int rows = sequence.RowCount();
  std::vector<int64_t> times(static_cast<size_t>(rows), -1);
  if (rows == 0) return times;
  Sweep sweep(sequence, 0, rows - 1);
  for (int row = 0;; ++row) {
    times[static_cast<size_t>(row)] = sweep.TimeFrom(0);
    if (row == rows - 1) break;
    sweep.Advance();
  }
  return times;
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
