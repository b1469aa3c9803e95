// Time from start over decoded sequence files. Every row's one-walk time agrees with the
// per-row question; on short sequences every question (from, to) agrees with a plain recursive
// reference, written from the rule as the run engine executes it, with 128-bit sums.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "common/Error.h"
#include "files/SequenceFile.h"
#include "model/Sequence.h"
#include "model/Timing.h"
#include "settings/Options.h"

using namespace velkon;

namespace {

using Wide = __int128;
constexpr Wide kSaturated = Wide{1} << 100;  // far past 2^63, still far from overflowing

Wide Clamp(Wide v) { return v > kSaturated ? kSaturated : v; }
// Both factors at most kSaturated; the product saturates before it could leave 128 bits.
Wide Times(Wide a, Wide b) { return a != 0 && b > kSaturated / a ? kSaturated : a * b; }

// The walk from row `from` until row `to` is selected, or -1.
Wide Reference(const std::vector<const TStep*>& rows, int from, int to) {
  if (from >= to) return 0;
  if (from < 0 || to > static_cast<int>(rows.size())) return -1;
  Wide sum = 0;
  int i = from;
  while (i < to) {
    const TStep& s = *rows[i];
    const Wide duration = s.Duration > 0 ? s.Duration : 0;
    sum = Clamp(sum + duration);
    switch (s.NextKind) {
      case TNextKind::nkStop:
        return -1;
      case TNextKind::nkGoto: {
        const int64_t t = int64_t{s.NextStep} - 1;
        if (t <= i || t > to) return -1;
        i = static_cast<int>(t);
        break;
      }
      case TNextKind::nkLoop: {
        const int64_t t = int64_t{s.NextStep} - 1;
        if (t < 0) return -1;
        const Wide f = Reference(rows, static_cast<int>(t), i);  // 0 for a target after it
        if (f < 0) return -1;
        // A loop step is executed (uint32)Loops times, counting 0 as 2^32.
        const uint32_t loops = static_cast<uint32_t>(s.Loops);
        const Wide passes = loops == 0 ? (Wide{1} << 32) : Wide{loops};
        sum = Clamp(sum + Times(Clamp(f + duration), passes - 1));
        ++i;
        break;
      }
      default:
        ++i;
    }
  }
  return sum;
}

int64_t Expected(Wide reference) {
  if (reference < 0) return -1;
  return reference >= kTimeTooLarge ? kTimeTooLarge : static_cast<int64_t>(reference);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TDecodedSequence decoded;
  try {
    decoded = DecodeSequence(std::string_view(reinterpret_cast<const char*>(data), size), -1, "f");
  } catch (const Error&) {
    return 0;
  }
  TMyOption options;
  TSequence sequence(options);
  std::vector<const TStep*> rows;
  for (const auto& step : decoded.Steps) rows.push_back(step.get());
  sequence.Replace(std::move(decoded.Steps));
  const int n = sequence.RowCount();

  const std::vector<int64_t> all = TimesFromStart(sequence);
  FUZZ_CHECK(static_cast<int>(all.size()) == n);
  for (int row = 0; row < n; ++row) {
    FUZZ_CHECK(all[row] == TimeToStep(sequence, 0, row));
    const std::string text = TimeFromStartText(sequence, row);
    FUZZ_CHECK(all[row] >= 0 ? text == FormatTime(all[row]) : text == "?");
  }
  if (n <= 12) {
    for (int from = -1; from <= n + 1; ++from)
      for (int to = from + 1; to <= n + 1; ++to)
        FUZZ_CHECK(TimeToStep(sequence, from, to) == Expected(Reference(rows, from, to)));
  }
  return 0;
}
