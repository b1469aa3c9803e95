/*
 * Turns a list of words, the command first, into a TCommandLine, guided by a table that tells for
 * each command how many positionals, which flags and which options with a value it accepts.
 * ParseCommandLine finds the command's row, walks the remaining words once from left to right, and
 * checks counts and the required module only after that walk. Bad input leaves as
 * std::invalid_argument carrying the message. The usage functions return fixed text that is not
 * built from the table, so a change to one has to be repeated in the other.
 */
#include "CliArgs.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <stdexcept>

namespace velkon::cli {

namespace {

// Filled by position in the table, so the order of the fields matters; a row may leave out the
// last two. Both positional limits are inclusive.
struct TCommandRules {
  size_t MinPositionals;
  size_t MaxPositionals;
  std::vector<std::string> Flags;
  // Accepted and also required, unlike the two options below, which may be missing.
  bool TakesModule;
  bool TakesPriority = false;
  bool TakesStartOn = false;
};

// The map is built on the first call and is the same object afterwards, which is what lets an
// iterator from one call be compared with end() from another.
const std::map<std::string, TCommandRules>& CommandRules() {
  static const std::map<std::string, TCommandRules> rules = {
      {"dump", {1, 1, {"--json"}, false}},
      {"run", {1, 1, {"--auto-off-before", "--auto-off-after", "--quiet"}, true, true, true}},
      {"modules", {0, 1, {}, false}},
      {"convert", {2, 2, {}, false}},
  };
  return rules;
}

// A priority level from the settings' scale, written as a plain decimal digit.
int ParsePriority(const std::string& text) {
  // The length test comes first, so text[0] is a real character when it is read; it also refuses
  // "04" and "+4".
  if (text.size() != 1 || text[0] < '0' || text[0] > '6')
    throw std::invalid_argument("--priority needs a level from 0 to 6");
  return text[0] - '0';
}

constexpr const char* kStartOnReason =
    "--start-on needs an input number: K (from 1) to start when input K is on, -K when it is off";

// An input number with its sign, written as a plain decimal: 1.. on, -1.. off.
int32_t ParseStartOn(const std::string& text) {
  // The count of leading characters to skip: 1 for "-3", 0 for "3".
  const size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
  // The first test catches "" and a lone "-". INT32_MAX has ten digits, so the limit of ten lets
  // the whole range through while the largest text, 9999999999, still fits a long long and
  // std::stoll cannot overflow. Leading zeros count towards the ten.
  if (sign == text.size() || text.size() - sign > 10 ||
      text.find_first_not_of("0123456789", sign) != std::string::npos)
    throw std::invalid_argument(kStartOnReason);
  const long long value = std::stoll(text);
  // Zero has no sign to tell on from off, so "0" and "-0" are refused. INT32_MIN is left out too,
  // which keeps the result negatable without overflow.
  if (value == 0 || value > INT32_MAX || value < -INT32_MAX)
    throw std::invalid_argument(kStartOnReason);
  return static_cast<int32_t>(value);
}

}  // namespace

// Flags are stored as typed, so the dashes belong to the name asked for: "--json", not "json".
bool TCommandLine::Has(const std::string& flag) const {
  return std::find(Flags.begin(), Flags.end(), flag) != Flags.end();
}

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  TCommandLine line;
  if (args.empty()) throw std::invalid_argument("no command given");
  // The bare word "help" counts only here; in "dump help" it is a file name.
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    line.Help = true;
    return line;
  }
  const auto rules = CommandRules().find(args[0]);
  if (rules == CommandRules().end()) throw std::invalid_argument("unknown command '" + args[0] + "'");
  line.Command = args[0];
  bool positionalOnly = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!positionalOnly && (a == "--help" || a == "-h")) {
      // The walk goes on, so an unknown option after --help is still an error.
      line.Help = true;
    } else if (!positionalOnly && a == "--") {
      // Every later word is a positional, even "--json" or a second "--", so a file name may begin
      // with a dash.
      positionalOnly = true;
    } else if (!positionalOnly && rules->second.TakesModule &&
               (a == "--module" || a.rfind("--module=", 0) == 0)) {
      if (a == "--module") {
        if (++i >= args.size()) throw std::invalid_argument("--module needs a name or a path");
        line.Module = args[i];
      } else {
        // "--module=" is nine characters; with nothing after it the rest is empty and fails the
        // check below. A repeated option replaces the earlier value.
        line.Module = a.substr(9);
      }
      if (line.Module->empty()) throw std::invalid_argument("--module needs a name or a path");
    } else if (!positionalOnly && rules->second.TakesPriority &&
               (a == "--priority" || a.rfind("--priority=", 0) == 0)) {
      // The index moves only for the two-word form, because && stops early for "--priority=4"; the
      // next line then reads the value at the new index.
      if (a == "--priority" && ++i >= args.size())
        throw std::invalid_argument("--priority needs a level from 0 to 6");
      line.Priority = ParsePriority(a == "--priority" ? args[i] : a.substr(11));
    } else if (!positionalOnly && rules->second.TakesStartOn &&
               (a == "--start-on" || a.rfind("--start-on=", 0) == 0)) {
      if (a == "--start-on" && ++i >= args.size()) throw std::invalid_argument(kStartOnReason);
      // The following word is taken whatever it looks like, so "--start-on -3" gives -3 instead of
      // an unknown option "-3".
      line.StartOn = ParseStartOn(a == "--start-on" ? args[i] : a.substr(11));
    } else if (!positionalOnly && a.size() > 1 && a[0] == '-') {
      // An option the command's row does not take also ends up here: "dump --priority 3" is
      // reported as unknown. A lone "-" is a positional.
      const auto& flags = rules->second.Flags;
      if (std::find(flags.begin(), flags.end(), a) == flags.end())
        throw std::invalid_argument("unknown option '" + a + "' for " + line.Command);
      if (!line.Has(a)) line.Flags.push_back(a);
    } else {
      line.Positionals.push_back(a);
    }
  }
  // Returns before the checks below, so "run --help" needs neither file nor module.
  if (line.Help) return line;
  if (line.Positionals.size() < rules->second.MinPositionals)
    throw std::invalid_argument(
        line.Command + (rules->second.MinPositionals > 1 ? " needs two files" : " needs a file"));
  if (line.Positionals.size() > rules->second.MaxPositionals)
    throw std::invalid_argument("too many arguments for " + line.Command);
  // Checked last: a bare "run" is told about the missing file first.
  if (rules->second.TakesModule && !line.Module)
    throw std::invalid_argument(line.Command + " needs --module NAME|PATH");
  return line;
}

std::string GeneralUsage() {
  return "Usage: velkon-cli COMMAND [ARGS]\n"
         "\n"
         "Commands:\n"
         "  dump FILE [--json]      print the steps of a sequence file\n"
         "  run FILE --module M     run a sequence file against a hardware module\n"
         "  modules [DIR]           list the hardware modules of a folder\n"
         "  convert IN OUT          convert a sequence between .sqb, .sqt and .json\n"
         "\n"
         "'velkon-cli COMMAND --help' tells more. Exit status: 0 success, 1 usage error,\n"
         "2 a file, folder or module that cannot be used (or any other failure), 3 the output\n"
         "could not be written (run stops), 4 run ended at once before its stop had finished.\n";
}

// A name not compared below, the empty one included, gets the general text instead of an error.
std::string CommandUsage(const std::string& command) {
  if (command == "dump")
    return "Usage: velkon-cli dump FILE [--json]\n"
           "\n"
           "Reads FILE with its own channel count and prints one line per step:\n"
           "step number, duration, action, channel states (channel 1 first) and the time\n"
           "from the start of a run to the step (\"?\" when it cannot be told), separated by\n"
           "tabs. --json prints one JSON document instead.\n";
  // The level range and the sign rule told here are enforced by ParsePriority and ParseStartOn.
  if (command == "run")
    return "Usage: velkon-cli run FILE --module NAME|PATH [--auto-off-before]\n"
           "                          [--auto-off-after] [--quiet] [--priority N]\n"
           "                          [--start-on K]\n"
           "\n"
           "Binds the module (a bare NAME is looked up in the program's module folder, a\n"
           "PATH with a folder separator is taken as it is), reads FILE (its channel count\n"
           "must be the module's) and runs it. Each output is printed as: elapsed seconds,\n"
           "step number (\"off\" for the switch-off), channel states; --quiet prints nothing.\n"
           "--auto-off-before / --auto-off-after switch every channel off before / after\n"
           "the run.\n"
           "\n"
           "SIGINT, SIGTERM or SIGHUP stops the run like the Stop command (switch-off\n"
           "included) and exits 0; a signal while FILE is read or the module loaded ends at\n"
           "once, nothing having been sent. An output that can no longer be written (a pipe\n"
           "whose reader is gone) stops the run the same way and exits 3. Nothing but the\n"
           "switch-off is sent once a stop was asked for. A second signal, or a stop not\n"
           "finished within 5 s because the module does not return, ends the process at once\n"
           "with status 4; the last output may then stay on the hardware.\n"
           "--priority N (0 idle .. 6 time-critical, default 4) is the priority of the\n"
           "threads that time the run: from 4 up a real-time policy where the system\n"
           "allows it, a raised nice value where it does not; a refusal never stops a run.\n"
           "--start-on K waits, every channel switched off, until the module's input K is\n"
           "on (-K: off), then runs; a module without inputs is refused (exit 2). Inputs\n"
           "are numbered from 1; while the module cannot read input K the run waits on.\n"
           "A signal during the wait ends it like a stop.\n";
  if (command == "modules")
    return "Usage: velkon-cli modules [DIR]\n"
           "\n"
           "Lists the hardware modules in DIR (default: the program's module folder), one\n"
           "per line: file name, channel count, first line of the description. Only regular\n"
           "files (links followed) are loaded. A DIR that is missing or not a folder exits 2.\n";
  if (command == "convert")
    return "Usage: velkon-cli convert IN OUT\n"
           "\n"
           "Writes the sequence of IN to OUT in the layout OUT's extension names: .sqb the\n"
           "binary layout, .sqt the text layout, .json the document of 'dump --json' (any\n"
           "letter case; another extension is a usage error). IN is read with its own channel\n"
           "count: a .json name as that document (only \"channels\" and each step's\n"
           "\"duration\", \"kind\", \"next_step\", \"loops\" and \"channels\" count; the\n"
           "rest is derived and ignored), any other name as the program opens it (the text\n"
           "layout when the file begins with its first line, else the binary one). OUT is\n"
           "replaced whole or, on an error, left as it was.\n";
  return GeneralUsage();
}

}  // namespace velkon::cli
