// Time from start over decoded sequence files. Every row's one-sweep time agrees with the
// per-row question and, on sequences of up to a few hundred rows, with the plain recursive
// reference (tests/support); on sequences of up to 40 rows every question (from, to) does too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "core/common/Error.h"
#include "core/files/SequenceFile.h"
#include "core/model/Sequence.h"
#include "core/model/Timing.h"
#include "core/settings/Options.h"
#include "support/TimingReference.h"

using namespace velkon;
using velkon::testing_support::TimingReference;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TDecodedSequence decoded;
  try {
    decoded = DecodeSequence(std::string_view(reinterpret_cast<const char*>(data), size), -1, "f");
  } catch (const Error&) {
    return 0;
  }
  TMyOption options;
  TSequence sequence(DefaultStepRuleOf(options));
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
  if (n > 256) return 0;
  TimingReference reference(rows);
  for (int row = 0; row < n; ++row) FUZZ_CHECK(all[row] == reference.Time(0, row));
  if (n <= 40) {
    for (int from = -1; from <= n + 1; ++from)
      for (int to = from + 1; to <= n + 1; ++to)
        FUZZ_CHECK(TimeToStep(sequence, from, to) == reference.Time(from, to));
  }
  return 0;
}
