// Time-from-start computation: the program's walk against a straightforward recursive walk (the
// baseline, kept here) on a plain long sequence and on chains of loops that all jump back to
// step 1, where the recursive walk revisits the same stretches exponentially often; then rows
// that each loop back halfway up the list (row i to row i / 2), the shape that makes a walk
// remembering each start's way quadratic, against plain rows of the same count.
//   velkon-bench-timing [largest row count of the halfway cases, default 100000]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/model/Sequence.h"
#include "core/model/Timing.h"
#include "core/settings/Options.h"

using namespace velkon;

namespace {

// The walk as written without remembering stretches.
int64_t NaiveTimeToStep(const TSequence& seq, int from, int to) {
  int64_t sum = 0;
  int i = from;
  while (i < to) {
    const TStep& s = *seq.Step(i);
    sum += s.Duration;
    switch (s.NextKind) {
      case TNextKind::nkStop:
        return -1;
      case TNextKind::nkGoto: {
        const int t = s.NextStep - 1;
        if (t <= i || t > to) return -1;
        i = t;
        break;
      }
      case TNextKind::nkLoop: {
        if (s.NextStep < 1) return -1;
        const int64_t f = NaiveTimeToStep(seq, s.NextStep - 1, i);
        if (f == -1) return -1;
        sum += (f + s.Duration) * (s.Loops - 1);
        ++i;
        break;
      }
      default:
        ++i;
    }
  }
  return sum;
}

void Fill(TSequence& seq, int plainRows, int loopSteps) {
  std::vector<std::unique_ptr<TStep>> rows;
  for (int i = 0; i < plainRows; ++i) {
    auto s = std::make_unique<TStep>(12);
    s->Duration = 1 + i % 50;
    rows.push_back(std::move(s));
  }
  for (int i = 0; i < loopSteps; ++i) {
    auto s = std::make_unique<TStep>(12);
    s->Duration = 1;
    s->NextKind = TNextKind::nkLoop;
    s->NextStep = 1;
    s->Loops = 2;
    rows.push_back(std::move(s));
  }
  rows.push_back(std::make_unique<TStep>(12));
  seq.Replace(std::move(rows));
}

// Row i loops back to row i / 2 with two passes, the last row is plain.
void FillHalfway(TSequence& seq, int loopSteps) {
  std::vector<std::unique_ptr<TStep>> rows;
  for (int i = 0; i < loopSteps; ++i) {
    auto s = std::make_unique<TStep>(12);
    s->Duration = 1 + i % 50;
    s->NextKind = TNextKind::nkLoop;
    s->NextStep = i / 2 + 1;
    s->Loops = 2;
    rows.push_back(std::move(s));
  }
  rows.push_back(std::make_unique<TStep>(12));
  seq.Replace(std::move(rows));
}

template <typename F, typename R>
double SecondsPerCall(F&& f, R& result) {
  using Clock = std::chrono::steady_clock;
  int calls = 0;
  const auto start = Clock::now();
  auto now = start;
  do {
    result = f();
    ++calls;
    now = Clock::now();
  } while (now - start < std::chrono::milliseconds(200));
  return std::chrono::duration<double>(now - start).count() / calls;
}

}  // namespace

int main(int argc, char** argv) {
  const int largest = argc > 1 ? std::atoi(argv[1]) : 100000;
  TMyOption options;
  TSequence seq(DefaultStepRuleOf(options));

  std::printf("%-34s %14s %14s %10s\n", "case", "program (us)", "baseline (us)", "ratio");
  Fill(seq, 100000, 0);
  int64_t a = 0, b = 0;
  const double plain = SecondsPerCall([&] { return TimeToStep(seq, 0, seq.RowCount() - 1); }, a);
  const double plainBase =
      SecondsPerCall([&] { return NaiveTimeToStep(seq, 0, seq.RowCount() - 1); }, b);
  std::printf("%-34s %14.1f %14.1f %10.2f%s\n", "plain 100000 rows", plain * 1e6, plainBase * 1e6,
              plainBase / plain, a == b ? "" : "  MISMATCH");

  for (int chain : {10, 14, 18, 22}) {
    Fill(seq, 1, chain);
    const double prog = SecondsPerCall([&] { return TimeToStep(seq, 0, seq.RowCount() - 1); }, a);
    const double base =
        SecondsPerCall([&] { return NaiveTimeToStep(seq, 0, seq.RowCount() - 1); }, b);
    char name[64];
    std::snprintf(name, sizeof name, "chain of %d loops to step 1", chain);
    std::printf("%-34s %14.1f %14.1f %10.1f%s\n", name, prog * 1e6, base * 1e6, base / prog,
                a == b ? "" : "  MISMATCH");
  }
  // Far longer chains stay linear for the program (Loops 1 keeps the total in range).
  {
    Fill(seq, 1, 100000);
    for (int row = 1; row < seq.RowCount() - 1; ++row) seq.Step(row)->Loops = 1;
    const double longChain =
        SecondsPerCall([&] { return TimeToStep(seq, 0, seq.RowCount() - 1); }, a);
    std::printf("%-34s %14.1f %14s %10s\n", "chain of 100000 loops to step 1", longChain * 1e6, "-",
                "-");
  }
  Fill(seq, 1, 40);
  const double forty = SecondsPerCall([&] { return TimeToStep(seq, 0, seq.RowCount() - 1); }, a);
  std::printf("%-34s %14.1f %14s %10s  (baseline grows x2 per loop step: ~2^40 walks)\n",
              "chain of 40 loops to step 1", forty * 1e6, "-", "-");

  // Every row's time (velkon-cli dump) and the last row's (the step editor), against the same
  // questions on plain rows of the same count. Both sequences are made before either is timed,
  // so that both calls find the memory allocator in the same state.
  std::printf("\n%-46s %14s %14s %10s\n", "case", "halfway (us)", "plain (us)", "halfway/plain");
  for (int rows : {10000, 100000}) {
    if (rows > largest) continue;
    TSequence plain(DefaultStepRuleOf(options)), halfway(DefaultStepRuleOf(options));
    Fill(plain, rows, 0);
    FillHalfway(halfway, rows);
    std::vector<int64_t> plainAll, halfwayAll;
    int64_t plainLast = 0, halfwayLast = 0;
    const double plainDump = SecondsPerCall([&] { return TimesFromStart(plain); }, plainAll);
    const double halfwayDump = SecondsPerCall([&] { return TimesFromStart(halfway); }, halfwayAll);
    const double plainEditor =
        SecondsPerCall([&] { return TimeToStep(plain, 0, rows); }, plainLast);
    const double halfwayEditor =
        SecondsPerCall([&] { return TimeToStep(halfway, 0, rows); }, halfwayLast);
    const bool agree = plainAll.back() == plainLast && halfwayAll.back() == halfwayLast;
    char name[80];
    std::snprintf(name, sizeof name, "loops back halfway, %d rows: every row", rows);
    std::printf("%-46s %14.1f %14.1f %10.2f%s\n", name, halfwayDump * 1e6, plainDump * 1e6,
                halfwayDump / plainDump, agree ? "" : "  MISMATCH");
    std::snprintf(name, sizeof name, "loops back halfway, %d rows: last row", rows);
    std::printf("%-46s %14.1f %14.1f %10.2f\n", name, halfwayEditor * 1e6, plainEditor * 1e6,
                halfwayEditor / plainEditor);
  }
  return 0;
}
