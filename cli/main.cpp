// velkon-cli: runs sequences without a display, prints sequence files and lists modules, on the
// same core as the program: the file reader, the timing texts, the module host and the run
// engine with its step timer.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "CliArgs.h"
#include "Json.h"
#include "common/Error.h"
#include "common/Paths.h"
#include "common/Text.h"
#include "files/SequenceFile.h"
#include "model/Sequence.h"
#include "model/Timing.h"
#include "modules/ModuleHost.h"
#include "modules/PortAccess.h"
#include "run/RunEngine.h"
#include "run/StepTimer.h"
#include "run/ThreadPriority.h"
#include "run/TickDispatcher.h"
#include "settings/Options.h"

using namespace velkon;

namespace {

constexpr int kExitUsage = 1;
constexpr int kExitUnusable = 2;

std::string ChannelBits(const TStep& step) {
  std::string bits;
  for (int32_t i = 0; i < step.ChannelCount; ++i) bits += step.GetChannel(i) ? '1' : '0';
  return bits;
}

std::string ChannelBits(int32_t count, const uint8_t* data) {
  std::string bits;
  for (int32_t i = 0; i < count; ++i) bits += (data[i / 8] & (0x80u >> (i % 8))) ? '1' : '0';
  return bits;
}

int Dump(const cli::TCommandLine& line) {
  TDecodedSequence file = ReadSequenceFile(line.Positionals[0]);
  TMyOption options;
  options.ChanelsCount = file.ChannelCount;
  TSequence sequence(options);
  sequence.Replace(std::move(file.Steps));
  const std::vector<int64_t> times = TimesFromStart(sequence);

  if (!line.Has("--json")) {
    for (int row = 0; row < sequence.RowCount(); ++row) {
      const TStep& s = *sequence.Step(row);
      std::cout << TSequence::StepNumber(row) << '\t' << FormatDuration(s) << '\t' << s.Describe()
                << '\t' << ChannelBits(s) << '\t'
                << (times[row] < 0 ? std::string("?") : FormatTime(times[row])) << '\n';
    }
    return 0;
  }
  std::string out = "{\"channels\": " + std::to_string(options.ChanelsCount) + ", \"steps\": [";
  for (int row = 0; row < sequence.RowCount(); ++row) {
    const TStep& s = *sequence.Step(row);
    if (row) out += ", ";
    out += "{\"number\": " + std::to_string(TSequence::StepNumber(row)) +
           ", \"duration\": " + std::to_string(s.Duration) +
           ", \"duration_text\": " + cli::JsonString(FormatDuration(s)) +
           ", \"kind\": " + std::to_string(static_cast<int>(s.NextKind)) +
           ", \"action\": " + cli::JsonString(s.Describe()) +
           ", \"next_step\": " + std::to_string(s.NextStep) +
           ", \"loops\": " + std::to_string(s.Loops) +
           ", \"channels\": " + cli::JsonString(ChannelBits(s)) + ", \"time_from_start\": " +
           (times[row] < 0 ? std::string("null") : std::to_string(times[row])) +
           ", \"time_text\": " +
           cli::JsonString(times[row] < 0 ? std::string("?") : FormatTime(times[row])) + "}";
    if (out.size() > (1u << 20)) {
      std::cout << out;
      out.clear();
    }
  }
  out += "]}\n";
  std::cout << out;
  return 0;
}

// Splits a module argument into the folder it is loaded from and its file name.
void ResolveModule(const std::string& argument, std::string& folder, std::string& name) {
  const auto slash = argument.find_last_of(kPathSeparator == '/' ? "/" : "/\\");
  if (slash == std::string::npos) {
    folder = PluginsDirOf(ProgramDir());
    name = argument;
  } else {
    folder = argument.substr(0, slash + 1);
    name = argument.substr(slash + 1);
  }
}

// Waits for SIGINT or SIGTERM on a thread of its own (the signals are blocked everywhere else),
// so the stop request reaches the run through the event loop like any other task.
class TStopSignals {
 public:
  TStopSignals() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
  }
  ~TStopSignals() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }
  void Watch(TEventLoop& loop, std::function<void()> onStop) {
    thread_ = std::thread([this, &loop, onStop = std::move(onStop)] {
      const timespec poll{0, 50'000'000};
      while (!done_) {
        if (sigtimedwait(&set_, nullptr, &poll) > 0) {
          loop.Post(onStop);
          return;
        }
      }
    });
  }

 private:
  sigset_t set_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

int Run(const cli::TCommandLine& line) {
  TStopSignals signals;  // before any thread starts, so every thread inherits the mask

  TMyOption options;
  options.AutoOffBefore = line.Has("--auto-off-before");
  options.AutoOffAfter = line.Has("--auto-off-after");
  const bool quiet = line.Has("--quiet");

  std::string folder, name;
  ResolveModule(*line.Module, folder, name);
  options.DLL = name;
  InitializeWinIo();
  ModuleHost host(folder, options);
  host.BindModule();
  if (!host.IsBound()) throw Error("Cannot load module \"" + folder + name + "\".");

  const std::string& path = line.Positionals[0];
  TDecodedSequence file = ReadSequenceFile(path);
  if (file.ChannelCount != options.ChanelsCount) throw Error(ChannelCountMessage(path));
  TSequence sequence(options);
  sequence.Replace(std::move(file.Steps));
  const TStep offStep(options.ChanelsCount);

  const auto start = std::chrono::steady_clock::now();
  auto print = [&](int32_t count, const uint8_t* data, const std::string& step) {
    // Seconds with a point whatever the locale, so scripts can read them.
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    std::printf("%lld.%03lld\t%s\t%s\n", ms / 1000, ms % 1000, step.c_str(),
                ChannelBits(count, data).c_str());
    std::fflush(stdout);
  };
  auto output = [&](int32_t count, const uint8_t* data, int32_t reserved) {
    const int32_t result = host.CallControl(count, data, reserved);
    if (!quiet) {
      const TStep* current = sequence.CurrentStep();
      std::string step = "off";
      if (current && current != &offStep) {
        const int row = sequence.Step(sequence.Selected()) == current ? sequence.Selected()
                                                                      : sequence.IndexOf(current);
        step = std::to_string(TSequence::StepNumber(row));
      }
      print(count, data, step);
    }
    return result;
  };
  // The step timer's thread sends each step at its deadline: the bits and the row handed to it
  // when it was armed. It never runs at the same time as `output` (see run/StepTimer.h).
  auto send = [&](const TTickOutput& out) {
    host.CallControl(out.Count, out.Bytes(), 0);
    if (!quiet) print(out.Count, out.Bytes(), std::to_string(TSequence::StepNumber(out.Row)));
  };

  TEventLoop loop;
  TSilentRunView view;  // the engine keeps the selection; nothing is drawn
  TRunEngine* enginePtr = nullptr;
  TStepTimer timer(
      loop, [&](bool sent) { enginePtr->TimerTimer(sent); }, send);
  const int32_t priority = line.Priority.value_or(4);
  timer.SetPriority(priority);
  TRunEngine engine(sequence, options, timer, view, output, offStep);
  enginePtr = &engine;

  if (sequence.IsEmpty()) {
    ShutdownWinIo();
    return 0;
  }
  signals.Watch(loop, [&] {
    if (engine.Running()) engine.Stop();
  });
  // This thread only handles the ticks: it gets the timer's priority so that 1 ms steps keep up.
  // Set after the signal thread has started, which keeps the ordinary priority.
  SetCurrentThreadPriority(priority);
  engine.Start();
  while (engine.Running())
    loop.RunUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
  timer.SetEnabled(false);
  ShutdownWinIo();
  return 0;
}

int Modules(const cli::TCommandLine& line) {
  std::string folder = line.Positionals.empty() ? PluginsDirOf(ProgramDir()) : line.Positionals[0];
  if (!folder.empty() && folder.back() != kPathSeparator && folder.back() != '/')
    folder += kPathSeparator;
  TMyOption options;
  ModuleHost host(folder, options);
  for (const std::string& name : host.ListModules()) {
    const TModuleInspection info = host.InspectModule(name);
    host.ReleaseInspectedModule();
    options.DLL = name;
    host.BindModule();
    const auto lines = SplitLines(info.Description);
    std::cout << name << '\t' << options.ChanelsCount << '\t'
              << (lines.empty() ? std::string() : lines.front()) << '\n';
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  std::setlocale(LC_NUMERIC, "");
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  cli::TCommandLine line;
  try {
    line = cli::ParseCommandLine(args);
  } catch (const std::invalid_argument& e) {
    std::cerr << "velkon-cli: " << e.what() << "\n\n"
              << (args.empty() ? cli::GeneralUsage() : cli::CommandUsage(args[0]));
    return kExitUsage;
  }
  if (line.Help) {
    std::cout << (line.Command.empty() ? cli::GeneralUsage() : cli::CommandUsage(line.Command));
    return 0;
  }
  try {
    if (line.Command == "dump") return Dump(line);
    if (line.Command == "run") return Run(line);
    return Modules(line);
  } catch (const Error& e) {
    std::cerr << e.what() << '\n';
    return kExitUnusable;
  }
}
