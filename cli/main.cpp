// velkon-cli: runs sequences without a display, prints and converts sequence files and lists
// modules, on the same core as the program: the file readers and writers, the timing texts, the
// module host and the run engine with its step timer.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "CliArgs.h"
#include "SequenceJson.h"
#include "core/common/AtomicFile.h"
#include "core/common/Error.h"
#include "core/common/Paths.h"
#include "core/common/Text.h"
#include "core/common/Utf8Path.h"
#include "core/files/SequenceFile.h"
#include "core/files/SequenceText.h"
#include "core/model/Sequence.h"
#include "core/model/Timing.h"
#include "core/modules/ModuleHost.h"
#include "core/modules/PortAccess.h"
#include "core/run/RunEngine.h"
#include "core/run/StepTimer.h"
#include "core/run/ThreadPriority.h"
#include "core/run/TickDispatcher.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

using namespace velkon;

namespace {

// An interrupted save of the file (rewritten in place in a shared folder) left its earlier
// content beside it: said on stderr, the command goes on.
void NoteKeptCopy(const std::string& path, const char* consequence) {
  const std::string kept = KeptCopyOf(path);
  if (!kept.empty())
    std::cerr << "velkon-cli: an interrupted save left the earlier content of \"" << path
              << "\" in \"" << kept << "\"" << consequence << ".\n";
}

int Dump(const cli::TCommandLine& line) {
  NoteKeptCopy(line.Positionals[0], "");
  TDecodedSequence file = ReadSequenceFile(line.Positionals[0]);
  const int32_t channels = file.ChannelCount;
  TSequence sequence;
  sequence.Replace(std::move(file.Steps));

  if (!line.Has("--json")) {
    const std::vector<int64_t> times = TimesFromStart(sequence);
    for (int row = 0; row < sequence.RowCount(); ++row) {
      const TStep& s = *sequence.Step(row);
      std::cout << TSequence::StepNumber(row) << '\t' << FormatDuration(s) << '\t' << s.Describe()
                << '\t' << cli::ChannelStates(s) << '\t'
                << (times[row] < 0 ? std::string("?") : FormatTime(times[row])) << '\n';
    }
    return cli::kExitOk;
  }
  cli::WriteSequenceJson(sequence, channels, [](std::string_view piece) { std::cout << piece; });
  return cli::kExitOk;
}

// The layouts `convert` knows by the extension of a name (any letter case).
enum class TLayout { Binary, Text, Json, Unknown };

TLayout LayoutOf(const std::string& path) {
  const std::string_view extension = FileExtension(path);
  if (EqualsNoCase(extension, ".sqb")) return TLayout::Binary;
  if (EqualsNoCase(extension, ".sqt")) return TLayout::Text;
  if (EqualsNoCase(extension, ".json")) return TLayout::Json;
  return TLayout::Unknown;
}

int Convert(const cli::TCommandLine& line) {
  const std::string& in = line.Positionals[0];
  const std::string& out = line.Positionals[1];
  const TLayout target = LayoutOf(out);
  if (target == TLayout::Unknown) {
    std::cerr << "velkon-cli: the output name must end in .sqb, .sqt or .json: " << out << "\n\n"
              << cli::CommandUsage("convert");
    return cli::kExitUsage;
  }
  // A JSON document by its name; any other file as the program's Open reads it: text when it
  // begins with the text layout's first line, binary otherwise.
  TDecodedSequence file;
  if (LayoutOf(in) == TLayout::Json) {
    std::string text;
    if (!ReadWholeFile(in, text))
      throw Error("Cannot open file \"" + in + "\". " + SystemErrorText(errno));
    file = cli::ReadSequenceJson(text, in);
  } else {
    file = ReadSequenceFile(in);
  }

  std::string image;
  if (target == TLayout::Binary) {
    image = EncodeSequence(file.Steps, file.ChannelCount);
  } else if (target == TLayout::Text) {
    image = EncodeSequenceText(file.Steps, file.ChannelCount);
  } else {
    TSequence sequence;
    sequence.Replace(std::move(file.Steps));
    cli::WriteSequenceJson(sequence, file.ChannelCount,
                           [&image](std::string_view piece) { image += piece; });
  }
  NoteKeptCopy(in, "");
  NoteKeptCopy(out, "; this save removes it");
  WriteFileAtomically(out, image);
  return cli::kExitOk;
}

// Without /proc, when the program was started by a relative name (see ProgramDir).
constexpr const char* kNoProgramFolder =
    "the program's own folder is unknown (no /proc/self/exe, and not started by its full name)";

// Splits a module argument into the folder it is loaded from and its file name.
void ResolveModule(const std::string& argument, std::string& folder, std::string& name) {
  const auto slash = argument.find_last_of(kPathSeparator == '/' ? "/" : "/\\");
  if (slash == std::string::npos) {
    folder = PluginsDirOf(ProgramDir());
    name = argument;
    if (folder.empty())
      throw Error("Cannot load module \"" + name + "\": " + kNoProgramFolder +
                  "; name the module with its folder.");
  } else {
    folder = argument.substr(0, slash + 1);
    name = argument.substr(slash + 1);
  }
}

// Why a module of a contract version this tool does not know is not used.
std::string UnknownApiText(const TModuleInspection& inspection) {
  return "built for version " + std::to_string(inspection.ApiVersion) +
         " of the module contract; this velkon-cli knows versions 1 to " +
         std::to_string(VelkonModuleApiVersion);
}

// The message for a module that did not bind: its contract version or the channel count it
// claims when that was the reason, or that it could not be loaded.
std::string CannotBindMessage(ModuleHost& host, const std::string& folder,
                              const std::string& name) {
  const TModuleInspection inspection = host.InspectModule(name);
  host.ReleaseInspectedModule();
  if (inspection.UnknownApi)
    return "Module \"" + folder + name + "\" is not used: it was " + UnknownApiText(inspection) +
           ".";
  if (inspection.TooManyChannels)
    return "Module \"" + folder + name + "\" reports " +
           std::to_string(inspection.ReportedChannels) + " channels; at most " +
           std::to_string(kMaxChannelCount) + " can be used.";
  return "Cannot load module \"" + folder + name + "\".";
}

// The run's printed lines. An output that can no longer be written (its reader gone above all)
// stops the run, once, instead of ending the process.
class TRunPrinter {
 public:
  TRunPrinter(bool quiet, TStopControl& stop) : quiet_(quiet), stop_(stop) {}

  void Print(long long elapsedMs, const std::string& step, const std::string& bits) {
    if (quiet_ || failed_) return;
    // Seconds with a point whatever the locale, so scripts can read them.
    if (std::printf("%lld.%03lld\t%s\t%s\n", elapsedMs / 1000, elapsedMs % 1000, step.c_str(),
                    bits.c_str()) >= 0 &&
        std::fflush(stdout) == 0)
      return;
    const int error = errno;
    if (failed_.exchange(true)) return;
    std::fprintf(stderr, "velkon-cli: cannot write the output (%s); the run is stopped.\n",
                 std::strerror(error));
    stop_.RequestStop(TStopReason::OutputClosed);
  }

 private:
  const bool quiet_;
  TStopControl& stop_;
  std::atomic<bool> failed_{false};
};

int Run(const cli::TCommandLine& line) {
  // First of all: every thread started from here on, a module's included, inherits the blocked
  // signals, and a signal while the file is read or the module loaded ends the process.
  TStopControl stop("velkon-cli");

  const TSwitchOff switchOff{line.Has("--auto-off-before"), line.Has("--auto-off-after")};
  TRunPrinter printer(line.Has("--quiet"), stop);

  // The file before the module: a named pipe waits for its writer with no module loaded.
  const std::string& path = line.Positionals[0];
  TDecodedSequence file = ReadSequenceFile(path);

  std::string folder, name;
  ResolveModule(*line.Module, folder, name);
  InitializeWinIo();
  ModuleHost host(folder);
  const int32_t channels = host.BindModule(name);
  if (!host.IsBound()) throw Error(CannotBindMessage(host, folder, name));
  if (file.ChannelCount != channels) throw Error(ChannelCountMessage(path));
  if (line.StartOn && !host.HasInputs())
    throw Error("Module \"" + folder + name + "\" reads no inputs: --start-on " +
                std::to_string(*line.StartOn) + " cannot be waited for.");
  TSequence sequence;
  sequence.Replace(std::move(file.Steps));
  const TStep offStep(channels);

  const auto start = std::chrono::steady_clock::now();
  auto print = [&](int32_t count, const uint8_t* data, const std::string& step) {
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    std::string bits;
    AppendChannelStates(bits, count, data);
    printer.Print(ms, step, bits);
  };
  auto output = [&](int32_t count, const uint8_t* data, int32_t reserved) -> int32_t {
    // Once a stop was asked for, only the switch-off reaches the module, whichever thread
    // outputs: the stop request may come between a tick and its output.
    if (stop.StopRequested() && data != offStep.Data()) return crNoModule;
    const int32_t result = host.CallControl(count, data, reserved);
    print(count, data,
          data == offStep.Data() ? std::string("off")
                                 : std::to_string(TSequence::StepNumber(sequence.CurrentRow())));
    return result;
  };
  // The step timer's thread runs the run: each step's bits at its deadline, the next step
  // chosen there, and the switch-off at the end. It never sends at the same time as `output`
  // (see run/StepTimer.h).
  auto send = [&](const TTickOutput& out) {
    if (stop.StopRequested() && !out.SwitchOff) return;
    host.CallControl(out.Count, out.Bytes(), 0);
    print(out.Count, out.Bytes(),
          out.SwitchOff ? std::string("off") : std::to_string(TSequence::StepNumber(out.Row)));
  };

  if (sequence.IsEmpty()) {
    ShutdownWinIo();
    return cli::kExitOk;
  }
  TEventLoop loop;
  TSilentRunView view;  // the engine keeps the selection; nothing is drawn
  TStepTimer timer(loop, send);
  const int32_t priority = line.Priority.value_or(4);
  timer.SetPriority(priority);
  TRunEngine engine(sequence, [switchOff] { return switchOff; }, timer, view, output, offStep);
  // IFGoto steps read the module's inputs on the step timer's thread, through the host's lock.
  engine.SetInputs([&host](int32_t input) { return host.ReadInput(input); });
  // --start-on: every channel off, then input K is asked for every 10 ms until it is as wanted
  // (true) or a stop is asked for (false), which is therefore seen within 10 ms.
  auto awaitStart = [&](int32_t startOn) {
    output(offStep.ChannelCount, offStep.Data(), 0);
    const int32_t input = ConditionInput(startOn);
    const bool wantOn = ConditionWhenOn(startOn);
    while (!stop.StopRequested()) {
      const std::optional<bool> state = host.ReadInput(input);
      if (state && *state == wantOn) return true;
      loop.RunUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
    }
    return false;
  };
  {
    // Ends before the engine and the loop do: no stop request reaches them afterwards.
    TStopControl::TRunScope running(stop, [&loop, &engine] {
      loop.Post([&engine] {
        if (engine.Running()) engine.Stop();
      });
    });
    // This thread only catches up with the run and stops it: it gets the timer's priority so
    // that a stop request is not kept waiting. The signal watcher started earlier and keeps the
    // ordinary priority.
    SetCurrentThreadPriority(priority);
    try {
      if (!line.StartOn || awaitStart(*line.StartOn)) {
        engine.Start();
        while (engine.Running())
          loop.RunUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
      }
    } catch (...) {
      // Whatever failed, the switch-off that was asked for still goes out before the error is
      // reported.
      try {
        if (engine.Running()) engine.Stop();
      } catch (...) {
      }
      throw;
    }
    timer.SetEnabled(false);
  }
  ShutdownWinIo();
  return stop.Reason() == TStopReason::OutputClosed ? cli::kExitOutputClosed : cli::kExitOk;
}

// The folder must be there and readable: a script must tell a wrong name from an empty folder.
void CheckModuleFolder(const std::string& folder) {
  std::error_code error;
  std::filesystem::directory_iterator probe(PathOf(folder), error);
  if (error) throw Error("Cannot list the modules in \"" + folder + "\". " + error.message());
}

int Modules(const cli::TCommandLine& line) {
  std::string folder = line.Positionals.empty() ? PluginsDirOf(ProgramDir()) : line.Positionals[0];
  if (folder.empty())
    throw Error(std::string("velkon-cli: ") + kNoProgramFolder + "; name the module folder.");
  CheckModuleFolder(folder);
  if (!folder.empty() && folder.back() != kPathSeparator && folder.back() != '/')
    folder += kPathSeparator;
  ModuleHost host(folder);
  for (const std::string& name : host.ListModules()) {
    const TModuleInspection info = host.InspectModule(name);
    host.ReleaseInspectedModule();
    const int32_t channels = host.BindModule(name);
    const auto lines = SplitLines(info.Description);
    std::cout << name << '\t' << channels << '\t'
              << (info.UnknownApi ? "not used: " + UnknownApiText(info) + "."
                  : lines.empty() ? std::string()
                                  : lines.front())
              << '\n';
  }
  return cli::kExitOk;
}

// The core's messages break their lines with CR LF, as the program's message boxes want them.
// Windows' console streams write every LF as CR LF themselves, so there the CR goes first;
// elsewhere the message is printed as it is.
std::string ConsoleText(std::string text) {
#ifdef _WIN32
  std::string::size_type at = 0;
  while ((at = text.find("\r\n", at)) != std::string::npos) text.erase(at, 1);
#endif
  return text;
}

#ifdef _WIN32
// The texts are UTF-8, which a Windows console shows right only in its UTF-8 code page. The
// console's own code page is put back at the end: it belongs to the shell that started us.
class TConsoleUtf8 {
 public:
  TConsoleUtf8() : previous_(GetConsoleOutputCP()) {
    if (previous_ != 0) SetConsoleOutputCP(CP_UTF8);
  }
  ~TConsoleUtf8() {
    if (previous_ != 0) SetConsoleOutputCP(previous_);
  }
  TConsoleUtf8(const TConsoleUtf8&) = delete;
  TConsoleUtf8& operator=(const TConsoleUtf8&) = delete;

 private:
  const UINT previous_;
};
#endif

// What a command printed must have reached its reader in full: a full disk or a closed output
// turns success into kExitOutputClosed, so that `velkon-cli dump --json f > f.json && ...` stops.
int FinishOutput(int status) {
  if (status != cli::kExitOk) return status;  // a run that could not print has said so already
  errno = 0;
  std::cout.flush();
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (flushed && std::cout && std::ferror(stdout) == 0) return status;
  std::fprintf(stderr, "velkon-cli: cannot write the output (%s).\n",
               error != 0 ? std::strerror(error) : "write error");
  return cli::kExitOutputClosed;
}

// Every command ends here, whatever it throws: a message and kExitUnusable, never an abort.
int Execute(const std::vector<std::string>& args) {
  cli::TCommandLine line;
  try {
    line = cli::ParseCommandLine(args);
  } catch (const std::invalid_argument& e) {
    std::cerr << "velkon-cli: " << e.what() << "\n\n"
              << (args.empty() ? cli::GeneralUsage() : cli::CommandUsage(args[0]));
    return cli::kExitUsage;
  }
  if (line.Help) {
    std::cout << (line.Command.empty() ? cli::GeneralUsage() : cli::CommandUsage(line.Command));
    return FinishOutput(cli::kExitOk);
  }
  if (line.Command == "dump") return FinishOutput(Dump(line));
  if (line.Command == "run") return FinishOutput(Run(line));
  if (line.Command == "convert") return FinishOutput(Convert(line));
  return FinishOutput(Modules(line));
}

}  // namespace

int main(int argc, char* argv[]) {
#ifdef _WIN32
  const TConsoleUtf8 console;
#endif
  std::setlocale(LC_NUMERIC, "");
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  try {
    return Execute(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const Error& e) {
    std::cerr << ConsoleText(e.what()) << '\n';
  } catch (const std::bad_alloc&) {
    std::cerr << "velkon-cli: not enough memory to finish the command.\n";
  } catch (const std::exception& e) {
    std::cerr << "velkon-cli: " << e.what() << '\n';
  } catch (...) {
    std::cerr << "velkon-cli: the command failed.\n";
  }
  return cli::kExitUnusable;
}
