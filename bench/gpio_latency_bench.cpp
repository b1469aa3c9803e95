// GPIO output latency: how long after each step's deadline its state reaches the lines, through
// the Gpio module as `velkon-cli run --priority 4` drives it (the module host, the run engine and
// the step timer, the timer and the handling thread real-time where granted; the module's worker
// takes the scheduling of the thread that calls Control), on GPIO chips faked at the kernel's
// interface (tests/plugins/gpio/FakeGpioChips.h), whose events carry the moment the lines took
// their levels.
//
// 2000 steps of 1 ms, each a new state of 10 lines, on a quiet machine and with two busy
// processes at ordinary priority keeping both processors loaded. For every state that reached
// the lines: its lateness against its deadline (the first output plus one interval per step) and
// the module's own part of it (from its Control call to the lines), as median, p99 and maximum;
// and how many states reached the lines at all (the worker skips a state that a newer one
// replaced before it could be set, and never reorders them).
//
// The baseline, in the same run under the same load and priority: a bare thread that sleeps to
// the same deadlines with clock_nanosleep, the best this machine can do.
//
//   velkon-bench-gpio [LABEL=PATH/Gpio.so ...]
// compares other builds of the module (another commit's) with this build's, which comes first.
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FakeGpioChips.h"
#include "core/model/Sequence.h"
#include "core/model/progstep.h"
#include "core/modules/ModuleHost.h"
#include "core/run/RunEngine.h"
#include "core/run/StepTimer.h"
#include "core/run/ThreadPriority.h"
#include "core/run/TickDispatcher.h"
#include "core/settings/Options.h"
#include "support/TempDir.h"
#include "Percentile.h"

namespace velkon {
namespace {

using velkon::bench::Percentile;

using Clock = std::chrono::steady_clock;
constexpr int32_t kPriority = 4;  // velkon-cli's default, asked for explicitly here
constexpr int kLines = 10;
constexpr int kSteps = 2000;
constexpr auto kInterval = std::chrono::milliseconds(1);

struct TModule {
  std::string Label;
  std::string Path;
};

// What one output carried: when the host called Control, and the state as line bits.
struct TOutput {
  Clock::time_point At;
  uint32_t Bits = 0;
};

struct TFigures {
  double Median = 0, P99 = 0, Max = 0;
};

struct TRun {
  std::vector<TOutput> Outputs;
  std::vector<fake_gpio::TTimedEvent> Events;
  bool Realtime = false;
};

// Never 0, the state the lines start from, and never the same twice in a row.
uint32_t StateOf(int step) { return static_cast<uint32_t>(step % 1023 + 1); }

uint32_t BitsOf(const uint8_t* data) {
  uint32_t bits = 0;
  for (int c = 0; c < kLines; ++c)
    if ((data[c / 8] & (0x80u >> (c % 8))) != 0) bits |= 1u << c;
  return bits;
}

TFigures FiguresOf(const std::vector<double>& v) {
  if (v.empty()) return {};
  return {Percentile(v, 0.5), Percentile(v, 0.99), *std::max_element(v.begin(), v.end())};
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Processes that keep the processors busy at ordinary priority for as long as the object lives.
class TBusyProcesses {
 public:
  explicit TBusyProcesses(int count) {
    for (int i = 0; i < count; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        volatile uint64_t sink = 0;
        while (true) sink = sink + 1;
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~TBusyProcesses() {
    for (const pid_t pid : pids_) ::kill(pid, SIGKILL);
    for (const pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
  }
  TBusyProcesses(const TBusyProcesses&) = delete;
  TBusyProcesses& operator=(const TBusyProcesses&) = delete;

 private:
  std::vector<pid_t> pids_;
};

class TQuitOnStopView final : public TSilentRunView {
 public:
  explicit TQuitOnStopView(TEventLoop& loop) : loop_(loop) {}
  void Status() override {
    if (engine && !engine->Running()) loop_.Quit();
  }
  const TRunEngine* engine = nullptr;

 private:
  TEventLoop& loop_;
};

// One run of the module, bound by the host as velkon-cli binds it, on a handling thread of its
// own (the timer's thread is started from it).
TRun RunModule(const TModule& module) {
  fake_gpio::Reset("gpiochip0=32");
  TRun run;
  run.Outputs.reserve(kSteps + 1);
  const std::filesystem::path path(module.Path);
  std::thread handler([&] {
    run.Realtime = SetCurrentThreadPriority(kPriority) == TPriorityResult::kRealtime;
    TMyOption options;
    options.DLL = path.filename().string();
    ModuleHost host(path.parent_path().string() + "/");
    options.ChanelsCount = host.BindModule(options.DLL);
    if (!host.IsBound() || options.ChanelsCount != kLines) {
      std::fprintf(stderr, "cannot bind %s with %d channels\n", module.Path.c_str(), kLines);
      std::exit(1);
    }
    // The chip is opened and the lines requested before the run, as a run that follows another
    // finds them.
    const TStep first(kLines);
    host.CallControl(kLines, first.Data(), 0);
    const auto requestBy = Clock::now() + std::chrono::seconds(5);
    while (fake_gpio::TimedEvents().size() < 4 && Clock::now() < requestBy)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));

    TSequence sequence(DefaultStepRuleOf(options));
    for (int k = 0; k < kSteps; ++k) {
      auto step = std::make_unique<TStep>(kLines);
      step->Duration = 0;  // the shortest step: 1 ms
      for (int c = 0; c < kLines; ++c) step->SetChannel(c, ((StateOf(k) >> c) & 1) != 0);
      sequence.Append(std::move(step));
    }
    const TStep off(kLines);
    std::mutex sinkMutex;
    auto output = [&](int32_t count, const uint8_t* data) {
      std::lock_guard lock(sinkMutex);
      const Clock::time_point at = Clock::now();
      host.CallControl(count, data, 0);
      run.Outputs.push_back({at, BitsOf(data)});
    };
    TEventLoop loop;
    TQuitOnStopView view(loop);
    std::unique_ptr<TRunEngine> engine;
    TStepTimer timer(loop, [&](const TTickOutput& out) { output(out.Count, out.Bytes()); });
    timer.SetPriority(kPriority);
    engine = std::make_unique<TRunEngine>(
        sequence, SwitchOffRuleOf(options), timer, view,
        [&](int32_t count, const uint8_t* data, int32_t) {
          output(count, data);
          return 0;
        },
        off);
    view.engine = engine.get();
    engine->Start();
    loop.Run();
    // The last state has time to reach the lines before the module is released.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    run.Events = fake_gpio::TimedEvents();
  });
  handler.join();
  return run;
}

struct TResult {
  TFigures Late;    // deadline to lines
  TFigures Module;  // Control call to lines
  size_t Reached = 0;
  size_t States = 0;  // outputs that changed the state (the run's end repeats the last one)
};

// Each set of the lines belongs to the first output after the last one matched that carried its
// levels: states reach the lines in their order, some skipped.
TResult Measure(const TRun& run) {
  TResult r;
  if (run.Outputs.empty()) return r;
  for (size_t j = 0; j < run.Outputs.size(); ++j)
    r.States += j == 0 || run.Outputs[j].Bits != run.Outputs[j - 1].Bits ? 1 : 0;
  std::vector<double> late, module;
  size_t next = 0;
  for (const fake_gpio::TTimedEvent& event : run.Events) {
    // The warm-up's set came before the run.
    if (event.Text.rfind("set ", 0) != 0 || event.At < run.Outputs[0].At) continue;
    const std::string levels = event.Text.substr(event.Text.find("levels=") + 7);
    uint32_t bits = 0;
    for (size_t c = 0; c < levels.size(); ++c)
      if (levels[c] == 'H') bits |= 1u << c;
    size_t j = next;
    while (j < run.Outputs.size() && run.Outputs[j].Bits != bits) ++j;
    if (j == run.Outputs.size()) continue;
    const Clock::time_point deadline = run.Outputs[0].At + kInterval * static_cast<int64_t>(j);
    late.push_back(Ms(event.At - deadline));
    module.push_back(Ms(event.At - run.Outputs[j].At));
    ++r.Reached;
    next = j + 1;
  }
  r.Late = FiguresOf(late);
  r.Module = FiguresOf(module);
  return r;
}

// The same deadlines slept to by a bare thread at the same priority.
TFigures RunBaseline() {
  std::vector<double> late;
  std::thread sleeper([&] {
    SetCurrentThreadPriority(kPriority);
    timespec at{};
    clock_gettime(CLOCK_MONOTONIC, &at);
    int64_t due = int64_t{at.tv_sec} * 1'000'000'000 + at.tv_nsec;
    const int64_t interval = std::chrono::nanoseconds(kInterval).count();
    for (int k = 0; k <= kSteps; ++k, due += interval) {
      at = {static_cast<time_t>(due / 1'000'000'000), static_cast<long>(due % 1'000'000'000)};
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
      }
      // The steady clock is CLOCK_MONOTONIC.
      late.push_back(Ms(Clock::now() - Clock::time_point(std::chrono::nanoseconds(due))));
    }
  });
  sleeper.join();
  return FiguresOf(late);
}

void PrintRow(const std::string& what, const char* load, const TFigures& late,
              const std::string& rest) {
  std::printf("%-26s %-5s | %8.3f %8.3f %8.3f | %s\n", what.c_str(), load, late.Median, late.P99,
              late.Max, rest.c_str());
}

}  // namespace
}  // namespace velkon

int main(int argc, char** argv) {
  using namespace velkon;
  std::vector<TModule> modules{{"this build", GPIO_MODULE}};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t equals = arg.find('=');
    if (equals == std::string::npos || !std::filesystem::is_regular_file(arg.substr(equals + 1))) {
      std::fprintf(stderr, "usage: velkon-bench-gpio [LABEL=PATH/Gpio.so ...]\n");
      return 1;
    }
    modules.push_back({arg.substr(0, equals), arg.substr(equals + 1)});
  }

  testing_support::TempDir dir;
  ::setenv("VELKON_MODULES_CONFIG_DIR", dir.Dir().c_str(), 1);
  std::string lines;
  for (int c = 0; c < kLines; ++c)
    lines += "Line" + std::to_string(c + 1) + "=" + std::to_string(c) + "\n";
  dir.Write("gpio.ini", "[Settings]\nChannels=" + std::to_string(kLines) +
                            "\nChip=gpiochip0\nActiveLow=0\n[Channels]\n" + lines);

  const auto started = Clock::now();
  std::printf(
      "%d steps of 1 ms, %d lines, priority level %d. Lateness against each step's "
      "deadline, ms\n\n",
      kSteps, kLines, kPriority);
  std::printf("%-26s %-5s | %8s %8s %8s | %s\n", "module", "load", "median", "p99", "max",
              "Control to lines: median / p99 / max; states that reached the lines");
  bool refused = false;
  for (const bool busy : {false, true}) {
    const char* load = busy ? "busy" : "quiet";
    for (const TModule& module : modules) {
      TRun run;
      {
        std::unique_ptr<TBusyProcesses> processes;
        if (busy) processes = std::make_unique<TBusyProcesses>(2);
        run = RunModule(module);
      }
      refused |= !run.Realtime;
      const TResult r = Measure(run);
      char rest[160];
      std::snprintf(rest, sizeof rest, "%.3f / %.3f / %.3f; %zu of %zu", r.Module.Median,
                    r.Module.P99, r.Module.Max, r.Reached, r.States);
      PrintRow(module.Label, load, r.Late, rest);
    }
    TFigures baseline;
    {
      std::unique_ptr<TBusyProcesses> processes;
      if (busy) processes = std::make_unique<TBusyProcesses>(2);
      baseline = RunBaseline();
    }
    PrintRow("baseline: nanosleep", load, baseline, "");
  }

  std::printf("\n");
  if (refused)
    std::printf(
        "Real-time priority was refused (no CAP_SYS_NICE, RLIMIT_RTPRIO 0): the runs went at the "
        "ordinary policy.\n");
  std::printf("Total %.1f s\n", std::chrono::duration<double>(Clock::now() - started).count());
  std::ifstream loadavg("/proc/loadavg");
  std::string one, five;
  if (loadavg >> one >> five)
    std::printf("Load average %s (1 min), %s (5 min), %u processors\n", one.c_str(), five.c_str(),
                std::thread::hardware_concurrency());
  return 0;
}
