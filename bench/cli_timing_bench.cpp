// Output timing of a whole run through `velkon-cli run --quiet` with the recording module: the
// error of every output against its ideal time (median, 99th percentile, maximum) and the drift
// at the last step, on a quiet machine and with two busy threads competing for the processors,
// at the default priority (4: real-time where allowed) and at --priority 3 (ordinary). Beside it,
// in the same run, a baseline that shows what this machine can do at best: a thread sleeping to
// the same absolute deadlines with clock_nanosleep.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BusyThreads.h"
#include "core/files/SequenceFile.h"
#include "core/model/progstep.h"
#include "Percentile.h"

namespace {

using velkon::bench::Percentile;

struct TScenario {
  int steps;
  int duration;  // tenths
};

int64_t IntervalNs(int duration) {
  return duration == 0 ? 1'000'000 : int64_t{duration} * 100'000'000;
}

// Output k is due at the sum of the intervals before it: the first at the start, each later one
// when the previous step's time has run out.
std::vector<double> ErrorsMs(const std::vector<int64_t>& stamps, const TScenario& s) {
  std::vector<double> errors;
  int64_t due = stamps.front();
  for (size_t k = 0; k < stamps.size(); ++k) {
    errors.push_back(static_cast<double>(stamps[k] - due) / 1e6);
    due += IntervalNs(s.duration);
  }
  return errors;
}

std::vector<int64_t> RunCli(const TScenario& s, const std::string& folder, const char* priority) {
  std::vector<std::unique_ptr<velkon::TStep>> steps;
  for (int i = 0; i < s.steps; ++i) {
    auto step = std::make_unique<velkon::TStep>(12);
    step->Duration = s.duration;
    step->SetChannel(i % 12, true);
    steps.push_back(std::move(step));
  }
  const std::string file = folder + "/bench.sqb";
  const std::string record = folder + "/record.txt";
  std::ofstream(file, std::ios::binary) << velkon::EncodeSequence(steps, 12);
  std::remove(record.c_str());

  const pid_t pid = fork();
  if (pid == 0) {
    setenv("VELKON_RECORD_FILE", record.c_str(), 1);
    execl(VELKON_CLI, VELKON_CLI, "run", file.c_str(), "--module", VELKON_RECORDING_MODULE,
          "--quiet", "--priority", priority, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  std::vector<int64_t> stamps;
  std::ifstream in(record);
  for (std::string line; std::getline(in, line);) stamps.push_back(std::stoll(line));
  return stamps;
}

std::vector<int64_t> RunBaseline(const TScenario& s) {
  std::vector<int64_t> stamps;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  int64_t due = int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
  for (int k = 0; k <= s.steps; ++k) {
    const timespec at{static_cast<time_t>(due / 1'000'000'000),
                      static_cast<long>(due % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
    }
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The timeline starts at the first deadline, however late that wake-up was.
    stamps.push_back(k == 0 ? due : int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec);
    due += IntervalNs(s.duration);
  }
  return stamps;
}

void Report(const char* what, const TScenario& s, const std::vector<int64_t>& stamps) {
  if (stamps.size() != static_cast<size_t>(s.steps) + 1) {
    std::printf("%5d x %2d tenths | %-30s | %zu outputs recorded, expected %d\n", s.steps,
                s.duration, what, stamps.size(), s.steps + 1);
    return;
  }
  const auto e = ErrorsMs(stamps, s);
  std::printf(
      "%5d x %2d tenths | %-30s | median %7.3f  p99 %7.3f  max %7.3f | drift last %7.3f ms\n",
      s.steps, s.duration, what, Percentile(e, 0.5), Percentile(e, 0.99),
      *std::max_element(e.begin(), e.end()), e.back());
}

}  // namespace

int main() {
  char folder[] = "/tmp/velkon-bench-cli-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  std::printf("Error of each output against its ideal time (ms; positive = late)\n");
  for (const TScenario s : {TScenario{1000, 0}, TScenario{200, 1}})
    for (const bool busy : {false, true}) {
      std::unique_ptr<velkon::bench::TBusyThreads> load;
      if (busy) load = std::make_unique<velkon::bench::TBusyThreads>(2);
      const std::string where = busy ? ", busy" : ", quiet";
      Report(("velkon-cli (default 4)" + where).c_str(), s, RunCli(s, folder, "4"));
      Report(("velkon-cli --priority 3" + where).c_str(), s, RunCli(s, folder, "3"));
      Report(("nanosleep, ordinary" + where).c_str(), s, RunBaseline(s));
    }
  std::string cleanup = std::string("rm -rf ") + folder;
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
