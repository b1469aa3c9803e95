// velkon-cli's argument parser on arbitrary argument lists (the input split at NUL bytes): it
// either refuses with a usage message or returns a command line that makes sense.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "CliArgs.h"
#include "FuzzCheck.h"

using namespace velkon::cli;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      args.emplace_back();
    else
      args.back() += static_cast<char>(data[i]);
  }
  if (size == 0) args.clear();
  try {
    const TCommandLine line = ParseCommandLine(args);
    FUZZ_CHECK(line.Help || !line.Command.empty());
    FUZZ_CHECK(!line.Module || !line.Module->empty());
    for (size_t i = 0; i < line.Flags.size(); ++i) {
      FUZZ_CHECK(line.Flags[i].rfind("-", 0) == 0);
      for (size_t j = i + 1; j < line.Flags.size(); ++j) FUZZ_CHECK(line.Flags[i] != line.Flags[j]);
    }
    FUZZ_CHECK(!CommandUsage(line.Command).empty());
  } catch (const std::invalid_argument& e) {
    FUZZ_CHECK(e.what()[0] != '\0');
  }
  return 0;
}
