// Time from one row to another written straight from the rule as the run engine executes it: a
// plain walk that recurses for every loop's stretch, with 128-bit sums so that nothing it adds
// can overflow. Shared by the unit tests and the fuzz target as the independent answer the
// program's computation is checked against. Stretches already walked are remembered, which keeps
// the plain walk usable on a few hundred rows without changing what it computes.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "core/model/Sequence.h"
#include "core/model/Timing.h"

namespace velkon::testing_support {

class TimingReference {
 public:
  explicit TimingReference(std::vector<const TStep*> rows) : rows_(std::move(rows)) {}

  // What TimeToStep must return: -1, the exact time, or kTimeTooLarge for every time from there on.
  int64_t Time(int from, int to) {
    const Wide t = Walk(from, to);
    if (t < 0) return -1;
    return t >= kTimeTooLarge ? kTimeTooLarge : static_cast<int64_t>(t);
  }

 private:
  using Wide = __int128;
  static constexpr Wide kSaturated = Wide{1} << 100;  // far past 2^63, still far from overflowing

  static Wide Clamp(Wide v) { return v > kSaturated ? kSaturated : v; }
  // Both factors at most kSaturated; the product saturates before it could leave 128 bits.
  static Wide Times(Wide a, Wide b) { return a != 0 && b > kSaturated / a ? kSaturated : a * b; }

  // The walk from row `from` until row `to` is selected, or -1.
  Wide Walk(int from, int to) {
    if (from >= to) return 0;
    if (from < 0 || to > static_cast<int>(rows_.size())) return -1;
    const auto known = walked_.find({from, to});
    if (known != walked_.end()) return known->second;
    Wide sum = 0;
    int i = from;
    while (i < to) {
      const TStep& s = *rows_[static_cast<size_t>(i)];
      const Wide duration = s.Duration > 0 ? s.Duration : 0;
      sum = Clamp(sum + duration);
      if (s.NextKind == TNextKind::nkStop) {
        sum = -1;
        break;
      }
      if (s.NextKind == TNextKind::nkGoto) {
        const int64_t t = int64_t{s.NextStep} - 1;
        if (t <= i || t > to) {
          sum = -1;
          break;
        }
        i = static_cast<int>(t);
        continue;
      }
      if (s.NextKind == TNextKind::nkLoop) {
        const int64_t t = int64_t{s.NextStep} - 1;
        if (t < 0) {
          sum = -1;
          break;
        }
        const Wide f = Walk(static_cast<int>(t), i);  // 0 for a target at or after it
        if (f < 0) {
          sum = -1;
          break;
        }
        // A loop step is executed (uint32)Loops times, counting 0 as 2^32.
        const uint32_t loops = static_cast<uint32_t>(s.Loops);
        const Wide passes = loops == 0 ? (Wide{1} << 32) : Wide{loops};
        sum = Clamp(sum + Times(Clamp(f + duration), passes - 1));
      }
      ++i;  // a finished loop, nkNext, nkIFGoto
    }
    walked_.emplace(std::make_pair(from, to), sum);
    return sum;
  }

  std::vector<const TStep*> rows_;
  std::map<std::pair<int, int>, Wide> walked_;
};

}  // namespace velkon::testing_support
