// The command line of velkon-cli: a subcommand, its positional arguments and its flags.
// Four subcommands with a handful of flags do not justify a parser library; this one knows
// exactly which flags each subcommand takes and rejects everything else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/run/StopControl.h"

namespace velkon::cli {

// Exit statuses of velkon-cli (the usage text tells them too).
inline constexpr int kExitOk = velkon::kExitOk;  // also a run stopped by a signal
inline constexpr int kExitUsage = 1;
inline constexpr int kExitUnusable = 2;      // a file or module that cannot be used, any failure
inline constexpr int kExitOutputClosed = 3;  // the output could not be written (run: stopped)
inline constexpr int kExitForced = velkon::kExitForced;  // run: ended at once, stop unfinished

struct TCommandLine {
  std::string Command;  // "dump", "run", "modules", "convert"; empty for the general help
  std::vector<std::string> Positionals;
  std::vector<std::string> Flags;  // "--json", "--quiet", ...
  std::optional<std::string> Module;
  std::optional<int> Priority;  // run: --priority N, 0..6
  // run: --start-on K, the module's input the run waits for: K (from 1) on, -K off.
  std::optional<int32_t> StartOn;
  bool Help = false;

  bool Has(const std::string& flag) const;
};

// Parses argv (without the program name). Throws std::invalid_argument with the message for a
// usage error.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string GeneralUsage();
std::string CommandUsage(const std::string& command);

}  // namespace velkon::cli
