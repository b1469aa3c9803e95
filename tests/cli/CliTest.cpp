#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/files/SequenceFile.h"
#include "core/files/SequenceText.h"
#include "core/model/progstep.h"
#include "support/ProgramChild.h"
#include "support/StepRows.h"
#include "support/TempDir.h"
#include "velkon/module.h"

#if defined(__SANITIZE_ADDRESS__)
#define VELKON_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELKON_TEST_ASAN 1
#endif
#endif

namespace velkon {
namespace {

using testing_support::Steps;
using testing_support::TempDir;
using testing_support::TStepRow;
using testing_support::SignalInSet;
using testing_support::TChild;
using testing_support::WaitUntil;

using namespace std::chrono_literals;

std::vector<std::string> CliArgv(const std::vector<std::string>& args) {
  std::vector<std::string> argv{VELKON_CLI};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

struct TResult {
  int Exit = -1;
  std::string Out;
  std::string Err;
};

// Runs velkon-cli to its end (at most 20 s; a hung child fails the test, not the suite).
TResult RunCli(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
               rlim_t memoryLimit = 0) {
  TChild child(CliArgv(args), env, memoryLimit);
  const std::optional<int> exit = child.Wait(20s);
  return {exit.value_or(-1), child.Out, child.Err};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Fields(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string f; std::getline(in, f, separator);) fields.push_back(f);
  return fields;
}

void WriteSequence(const std::string& path, int32_t channels, const std::vector<TStepRow>& rows) {
  std::ofstream(path, std::ios::binary) << EncodeSequence(Steps(channels, rows), channels);
}

class CliTest : public testing::Test {
 protected:
  TempDir dir;
};

TEST_F(CliTest, DumpPrintsEveryStepAsTextAndJson) {
  WriteSequence(dir.File("a.sqb"), 4,
                {{10, TNextKind::nkNext, 0, 1, "1000"},
                 {25, TNextKind::nkLoop, 1, 3, "0110"},
                 {5, TNextKind::nkStop, 0, 1, "1111"},
                 {7, TNextKind::nkNext, 0, 1, "0000"}});
  const TResult text = RunCli({"dump", dir.File("a.sqb")});
  ASSERT_EQ(text.Exit, 0) << text.Err;
  const auto lines = Lines(text.Out);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(Fields(lines[0], '\t'),
            (std::vector<std::string>{"1", "1.0с", "Next", "1000", "00 час. 00 мин. 00,0 сек."}));
  EXPECT_EQ(Fields(lines[1], '\t'), (std::vector<std::string>{"2", "2.5с", "Loop(1,3)", "0110",
                                                              "00 час. 00 мин. 01,0 сек."}));
  // (10 + 25) x 3 = 105 tenths before step 3; step 3 stops, so step 4 is never reached.
  EXPECT_EQ(Fields(lines[2], '\t')[4], "00 час. 00 мин. 10,5 сек.");
  EXPECT_EQ(Fields(lines[3], '\t')[4], "?");

  const TResult json = RunCli({"dump", dir.File("a.sqb"), "--json"});
  ASSERT_EQ(json.Exit, 0) << json.Err;
  const auto doc = nlohmann::json::parse(json.Out);
  EXPECT_EQ(doc["channels"], 4);
  ASSERT_EQ(doc["steps"].size(), 4u);
  const auto& loop = doc["steps"][1];
  EXPECT_EQ(loop["number"], 2);
  EXPECT_EQ(loop["duration"], 25);
  EXPECT_EQ(loop["duration_text"], "2.5с");
  EXPECT_EQ(loop["kind"], 3);
  EXPECT_EQ(loop["action"], "Loop(1,3)");
  EXPECT_EQ(loop["next_step"], 1);
  EXPECT_EQ(loop["loops"], 3);
  EXPECT_EQ(loop["channels"], "0110");
  EXPECT_EQ(loop["time_from_start"], 10);
  EXPECT_EQ(loop["time_text"], "00 час. 00 мин. 01,0 сек.");
  EXPECT_EQ(doc["steps"][2]["time_from_start"], 105);
  EXPECT_TRUE(doc["steps"][3]["time_from_start"].is_null());
  EXPECT_EQ(doc["steps"][3]["time_text"], "?");
}

TEST_F(CliTest, DumpOfDamagedFileGivesTheReadersMessage) {
  WriteSequence(dir.File("cut.sqb"), 12, {{10, TNextKind::nkNext, 0, 1, "000000000000"}});
  truncate(dir.File("cut.sqb").c_str(), 20);
  const TResult r = RunCli({"dump", dir.File("cut.sqb")});
  EXPECT_EQ(r.Exit, 2);
  EXPECT_EQ(r.Err, DamagedFileMessage(dir.File("cut.sqb")) + "\n");
  EXPECT_TRUE(r.Out.empty());

  const TResult missing = RunCli({"dump", dir.File("none.sqb")});
  EXPECT_EQ(missing.Exit, 2);
  EXPECT_FALSE(missing.Err.empty());
}

TEST_F(CliTest, UsageErrorsExitOneAndHelpExitsZero) {
  for (const auto& args :
       std::vector<std::vector<std::string>>{{},
                                             {"frobnicate"},
                                             {"dump"},
                                             {"dump", "a", "b"},
                                             {"dump", "a", "--bogus"},
                                             {"run", "a.sqb"},
                                             {"run", "a.sqb", "--module"},
                                             {"run", "a.sqb", "--module", "m", "--priority", "7"},
                                             {"run", "a.sqb", "--module", "m", "--priority=-1"},
                                             {"run", "a.sqb", "--module", "m", "--priority"},
                                             {"dump", "a.sqb", "--priority", "4"},
                                             {"modules", "a", "b"}}) {
    const TResult r = RunCli(args);
    EXPECT_EQ(r.Exit, 1) << testing::PrintToString(args);
    EXPECT_NE(r.Err.find("Usage: velkon-cli"), std::string::npos);
  }
  for (const char* command : {"dump", "run", "modules", "convert"}) {
    const TResult r = RunCli({command, "--help"});
    EXPECT_EQ(r.Exit, 0);
    EXPECT_NE(r.Out.find(std::string("velkon-cli ") + command), std::string::npos);
  }
}

TEST_F(CliTest, RunSendsEveryStepToTheModuleWithSwitchOffBeforeAndAfter) {
  WriteSequence(dir.File("three.sqb"), 12,
                {{1, TNextKind::nkNext, 0, 1, "100000000001"},
                 {1, TNextKind::nkNext, 0, 1, "010000000010"},
                 {0, TNextKind::nkNext, 0, 1, "111111111111"}});
  const std::string record = dir.File("record.txt");
  const TResult r = RunCli({"run", dir.File("three.sqb"), "--module",
                            std::string(VELKON_FIXTURE_MODULES) + "Recording.so",
                            "--auto-off-before", "--auto-off-after"},
                           {"VELKON_RECORD_FILE=" + record});
  ASSERT_EQ(r.Exit, 0) << r.Err;

  std::vector<std::string> bytes;
  long long previous = 0;
  for (const auto& line : Lines(dir.Read("record.txt"))) {
    const auto f = Fields(line, ' ');
    ASSERT_EQ(f.size(), 3u) << line;
    EXPECT_EQ(f[1], "12");
    EXPECT_GE(std::stoll(f[0]), previous);
    previous = std::stoll(f[0]);
    bytes.push_back(f[2]);
  }
  // Off, step 1 at the start, step 1 again when its time runs out, step 2, step 3, off.
  EXPECT_EQ(bytes, (std::vector<std::string>{"0000", "8010", "8010", "4020", "FFF0", "0000"}));

  const auto printed = Lines(r.Out);
  ASSERT_EQ(printed.size(), 6u);
  for (const auto& line : printed) {
    // Elapsed seconds with three decimals and a point, then the step, then the channels.
    const std::string elapsed = Fields(line, '\t')[0];
    ASSERT_GE(elapsed.size(), 5u) << line;
    EXPECT_EQ(elapsed[elapsed.size() - 4], '.') << line;
  }
  EXPECT_EQ(Fields(printed[0], '\t')[1], "off");
  EXPECT_EQ(Fields(printed[1], '\t')[1], "1");
  EXPECT_EQ(Fields(printed[1], '\t')[2], "100000000001");
  EXPECT_EQ(Fields(printed[4], '\t')[1], "3");
  EXPECT_EQ(Fields(printed[5], '\t')[1], "off");
}

// Every output but the first and the switch-off leaves from the step timer's thread; at every
// priority the module sees, and the console prints, the same outputs in the same order.
TEST_F(CliTest, RunKeepsTheOrderOfOutputsAtEveryPriority) {
  WriteSequence(dir.File("loop.sqb"), 12,
                {{0, TNextKind::nkNext, 0, 1, "100000000000"},
                 {0, TNextKind::nkNext, 0, 1, "010000000000"},
                 {0, TNextKind::nkLoop, 2, 3, "001000000000"},
                 {1, TNextKind::nkNext, 0, 1, "000100000000"}});
  const std::vector<std::string> steps = {"1", "1", "2", "3", "2", "3", "2", "3", "4", "off"};
  const std::map<std::string, std::string> bytesOf = {
      {"1", "8000"}, {"2", "4000"}, {"3", "2000"}, {"4", "1000"}, {"off", "0000"}};
  for (const std::string priority : {"", "0", "1", "2", "3", "4", "5", "6"}) {
    SCOPED_TRACE("priority " + priority);
    const std::string record = dir.File("record" + priority + ".txt");
    std::vector<std::string> args = {"run", dir.File("loop.sqb"), "--module",
                                     std::string(VELKON_FIXTURE_MODULES) + "Recording.so",
                                     "--auto-off-after"};
    if (!priority.empty()) args.insert(args.end(), {"--priority", priority});
    const TResult r = RunCli(args, {"VELKON_RECORD_FILE=" + record});
    ASSERT_EQ(r.Exit, 0) << r.Err;
    std::vector<std::string> printed, recorded, expected;
    for (const auto& line : Lines(r.Out)) printed.push_back(Fields(line, '\t')[1]);
    for (const auto& line : Lines(dir.Read("record" + priority + ".txt")))
      recorded.push_back(Fields(line, ' ')[2]);
    for (const auto& step : steps) expected.push_back(bytesOf.at(step));
    EXPECT_EQ(printed, steps);
    EXPECT_EQ(recorded, expected);
  }
}

// Runs of the recording module, started as children so that the tests can stop them the way
// a terminal, a service manager or a pipeline would.
class CliRunTest : public CliTest {
 protected:
  const std::string record = dir.File("record.txt");
  const std::string module = std::string(VELKON_FIXTURE_MODULES) + "Recording.so";

  // Two steps of a minute each: nothing but a stop ends the run early.
  std::string LongSequence() {
    WriteSequence(dir.File("long.sqb"), 12,
                  {{600, TNextKind::nkNext, 0, 1, "111100000000"},
                   {600, TNextKind::nkNext, 0, 1, "000011110000"}});
    return dir.File("long.sqb");
  }
  // Two steps of a tenth that jump to each other: outputs go on until the run is stopped.
  std::string EndlessSequence() {
    WriteSequence(dir.File("endless.sqb"), 12,
                  {{1, TNextKind::nkGoto, 2, 1, "100000000000"},
                   {1, TNextKind::nkGoto, 1, 1, "010000000000"}});
    return dir.File("endless.sqb");
  }
  std::vector<std::string> RunArgv(const std::string& file) {
    return CliArgv({"run", file, "--module", module, "--auto-off-after"});
  }
  std::vector<std::string> Env(const std::string& sleepMs = "0") {
    return {"VELKON_RECORD_FILE=" + record, "VELKON_RECORD_SLEEP_MS=" + sleepMs};
  }
  // The channel bytes of every Control call, in order.
  std::vector<std::string> Recorded() {
    std::vector<std::string> bytes;
    for (const auto& line : Lines(dir.Read("record.txt"))) bytes.push_back(Fields(line, ' ')[2]);
    return bytes;
  }
  // The run, stopped, exits 0 with one step and the switch-off sent to the module and printed.
  void ExpectOneStepThenTheSwitchOff(TChild& run, const std::string& stepBytes) {
    EXPECT_EQ(run.Wait(20s), 0) << run.Err;
    EXPECT_EQ(Recorded(), (std::vector<std::string>{stepBytes, "0000"}));
    const auto printed = Lines(run.Out);
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(Fields(printed[1], '\t')[1], "off");
  }
};

TEST_F(CliRunTest, EachStopSignalEndsTheRunWithTheSwitchOffAndExitsZero) {
  const std::string file = LongSequence();
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    std::filesystem::remove(record);
    TChild run(RunArgv(file), Env());
    // The first line is step 1 at the start; the run would now wait a minute.
    ASSERT_TRUE(run.WaitForLines(1, 20s)) << run.Err;
    run.Signal(signal);
    ExpectOneStepThenTheSwitchOff(run, "F000");
  }
}

// `velkon-cli run ... | head -1`: the reader leaves after one line. The run must not die of the
// closed pipe with the last step on the hardware, but stop and switch off.
TEST_F(CliRunTest, AReaderThatGoesAwayStopsTheRunWithTheSwitchOff) {
  const std::string file = EndlessSequence();
  TChild pipeline({"/bin/bash", "-c",
                   "\"$0\" run \"$1\" --module \"$2\" --auto-off-after | "
                   "head -1; exit \"${PIPESTATUS[0]}\"",
                   VELKON_CLI, file, module},
                  Env());
  EXPECT_EQ(pipeline.Wait(20s), 3) << pipeline.Err;
  EXPECT_EQ(Lines(pipeline.Out).size(), 1u);
  EXPECT_NE(pipeline.Err.find("cannot write the output"), std::string::npos) << pipeline.Err;
  const auto bytes = Recorded();
  ASSERT_GE(bytes.size(), 3u);  // a step, at least the one whose line found no reader, the off
  EXPECT_EQ(bytes.back(), "0000");
  for (size_t i = 0; i + 1 < bytes.size(); ++i) EXPECT_NE(bytes[i], "0000") << i;
}

// A sequence file that is a named pipe waits for a writer; SIGINT must still end the process,
// before anything reaches the module.
TEST_F(CliRunTest, ASignalWhileTheFileIsOpenedEndsAtOnceWithNothingSent) {
  ASSERT_EQ(mkfifo(dir.File("pipe.sqb").c_str(), 0600), 0);
  TChild run(RunArgv(dir.File("pipe.sqb")), Env());
  ASSERT_TRUE(WaitUntil([&] { return SignalInSet(run.Pid(), "SigBlk:", SIGINT); }, 20s));
  run.Signal(SIGINT);
  EXPECT_EQ(run.Wait(20s), 0) << run.Err;
  EXPECT_FALSE(std::filesystem::exists(record));
  EXPECT_EQ(run.Out, "");
}

// The module's Control does not return (it sleeps a minute). A second signal ends the process
// at once; a single one once the grace period for the stop is over. Either way with status 4
// and a word on stderr, long before the module call would have returned.
TEST_F(CliRunTest, AStopThatCannotFinishEndsAtOnceWithStatusFour) {
  const std::string file = LongSequence();
  struct TCase {
    int Signals;
    const char* Message;
  };
  for (const TCase& c : {TCase{2, "second signal"}, TCase{1, "did not stop within 5 s"}}) {
    SCOPED_TRACE(c.Message);
    std::filesystem::remove(record);
    TChild run(RunArgv(file), Env("60000"));
    // The module writes its line before it starts to hang.
    ASSERT_TRUE(WaitUntil([&] { return Recorded().size() == 1; }, 20s));
    run.Signal(SIGINT);
    if (c.Signals == 2) {
      // Taken by the program first, so the two do not merge into one pending signal.
      ASSERT_TRUE(WaitUntil([&] { return !SignalInSet(run.Pid(), "ShdPnd:", SIGINT); }, 20s));
      run.Signal(SIGINT);
    }
    EXPECT_EQ(run.Wait(30s), 4) << run.Err;
    EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    EXPECT_EQ(Recorded(), std::vector<std::string>{"F000"});  // no switch-off got through
  }
}

// Every Control call takes a second and the step lasts no time, so a tick is waiting when the
// stop comes. Nothing but the switch-off may reach the module after the stop request.
TEST_F(CliRunTest, NothingButTheSwitchOffIsSentAfterTheStopRequest) {
  WriteSequence(dir.File("zero.sqb"), 12, {{0, TNextKind::nkGoto, 1, 1, "001000000000"}});
  TChild run(RunArgv(dir.File("zero.sqb")), Env("1000"));
  ASSERT_TRUE(WaitUntil([&] { return Recorded().size() == 1; }, 20s));
  std::this_thread::sleep_for(200ms);  // the step timer's tick is posted meanwhile
  run.Signal(SIGINT);
  ExpectOneStepThenTheSwitchOff(run, "2000");
}

// A signal just as the run ends meets the tool taking itself down: the loop and the engine are
// gone while the module's clean-up takes half a second. Nothing may reach them any more; the
// sanitizer build shows a thread that does.
TEST_F(CliRunTest, ASignalWhileTheToolTakesItselfDownIsHarmless) {
  WriteSequence(dir.File("short.sqb"), 12, {{0, TNextKind::nkStop, 0, 1, "000100000000"}});
  std::vector<std::string> env = Env();
  env.push_back("VELKON_RECORD_UNLOAD_MS=500");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    TChild run(RunArgv(dir.File("short.sqb")), env);
    // Step 1 at the start, again when its time is up, then the switch-off: the run is over.
    ASSERT_TRUE(run.WaitForLines(3, 20s)) << run.Err;
    std::this_thread::sleep_for(150ms);
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(20s), 0) << run.Err;
  }
}

TEST_F(CliRunTest, AModuleWithTooManyChannelsIsRefused) {
  const std::string file = LongSequence();
  const TResult r = RunCli({"run", file, "--module", module},
                           {"VELKON_RECORD_FILE=" + record, "VELKON_RECORD_CHANNELS=2147483647"});
  EXPECT_EQ(r.Exit, 2);
  EXPECT_NE(r.Err.find("reports 2147483647 channels; at most 1024"), std::string::npos) << r.Err;
  EXPECT_FALSE(std::filesystem::exists(record));
}

// ---- inputs ----

// Runs of the inputs module, whose inputs the test switches through a file, recorded like the
// recording module's.
class CliInputsTest : public CliRunTest {
 protected:
  const std::string inputs = dir.File("inputs");
  const std::string inputsModule = std::string(VELKON_FIXTURE_MODULES) + "Inputs.so";

  std::vector<std::string> InputsEnv() {
    return {"VELKON_RECORD_FILE=" + record, "VELKON_INPUTS_FILE=" + inputs};
  }
  // Whole, so that the module never reads half of it.
  void SetInputs(const std::string& states) {
    dir.Write("inputs.new", states);
    std::filesystem::rename(dir.File("inputs.new"), inputs);
  }
  // The steps printed, in order ("off" for a switch-off).
  static std::vector<std::string> PrintedSteps(const std::string& out) {
    std::vector<std::string> steps;
    for (const auto& line : Lines(out)) steps.push_back(Fields(line, '\t').at(1));
    return steps;
  }
};

// Step 2 waits for input 1 (a jump to itself while it is off); then step 3 jumps over step 4
// when input 2 is on. The test switches both on once the module has seen step 2 a few times.
TEST_F(CliInputsTest, RunWaitsForAnInputAndBranchesOnAnother) {
  WriteSequence(dir.File("inputs.sqb"), 12,
                {{0, TNextKind::nkNext, 0, 1, "100000000000"},
                 {0, TNextKind::nkIFGoto, 2, -1, "010000000000"},
                 {0, TNextKind::nkIFGoto, 5, 2, "001000000000"},
                 {0, TNextKind::nkNext, 0, 1, "000100000000"},
                 {0, TNextKind::nkStop, 0, 1, "000010000000"}});
  SetInputs("00");
  TChild run(CliArgv({"run", dir.File("inputs.sqb"), "--module", inputsModule,
                      "--auto-off-after"}),
             InputsEnv());
  const bool waited = WaitUntil(
      [&] {
        const auto bytes = Recorded();
        return std::count(bytes.begin(), bytes.end(), "4000") >= 5;
      },
      20s);
  SetInputs("11");
  ASSERT_EQ(run.Wait(20s), 0) << run.Err;
  EXPECT_TRUE(waited) << "step 2 did not go out five times";
  const auto steps = PrintedSteps(run.Out);
  ASSERT_GE(steps.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + 3),
            (std::vector<std::string>{"1", "1", "2"}));
  EXPECT_EQ(std::vector<std::string>(steps.end() - 3, steps.end()),
            (std::vector<std::string>{"3", "5", "off"}));
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "4"), 0);
  const auto bytes = Recorded();
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), "1000"), 0) << "step 4 reached the module";
}

// --start-on K waits, every channel off, until input K is on (-K: off), and then runs.
TEST_F(CliInputsTest, StartOnWaitsForTheInputThenRuns) {
  WriteSequence(dir.File("two.sqb"), 12,
                {{0, TNextKind::nkNext, 0, 1, "100000000000"},
                 {0, TNextKind::nkNext, 0, 1, "010000000000"}});
  const struct {
    const char* startOn;
    const char* before;
    const char* after;
  } cases[] = {{"2", "10", "01"}, {"-1", "1", "0"}, {"--start-on=3", "110", "111"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.startOn);
    std::filesystem::remove(record);
    SetInputs(c.before);
    std::vector<std::string> args = {"run", dir.File("two.sqb"), "--module", inputsModule,
                                     "--auto-off-after"};
    if (std::string(c.startOn).starts_with("--"))
      args.push_back(c.startOn);
    else
      args.insert(args.end(), {"--start-on", c.startOn});
    TChild run(CliArgv(args), InputsEnv());
    // The switch-off that begins the wait; then nothing while the input is not as asked.
    ASSERT_TRUE(run.WaitForLines(1, 20s)) << run.Err;
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Recorded(), std::vector<std::string>{"0000"});
    SetInputs(c.after);
    ASSERT_EQ(run.Wait(20s), 0) << run.Err;
    EXPECT_EQ(PrintedSteps(run.Out), (std::vector<std::string>{"off", "1", "1", "2", "off"}));
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"0000", "8000", "8000", "4000", "0000"}));
  }
}

// A stop during the wait ends it as a stop ends a run: status 0, nothing but the switch-off
// sent. A module whose input cannot be read (no inputs file) is waited for all the same.
TEST_F(CliInputsTest, AStopSignalEndsTheWaitForTheStartInput) {
  const std::string file = LongSequence();
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    std::filesystem::remove(record);
    std::filesystem::remove(inputs);
    TChild run(CliArgv({"run", file, "--module", inputsModule, "--start-on", "1"}), InputsEnv());
    ASSERT_TRUE(run.WaitForLines(1, 20s)) << run.Err;
    run.Signal(signal);
    EXPECT_EQ(run.Wait(20s), 0) << run.Err;
    EXPECT_EQ(PrintedSteps(run.Out), std::vector<std::string>{"off"});
    EXPECT_EQ(Recorded(), std::vector<std::string>{"0000"});
  }
}

// --start-on needs a module with inputs and a whole input number other than 0.
TEST_F(CliInputsTest, StartOnIsRefusedWithoutInputsOrANumber) {
  const std::string file = LongSequence();
  const TResult none =
      RunCli({"run", file, "--module", module, "--start-on", "1"}, {"VELKON_RECORD_FILE=" + record});
  EXPECT_EQ(none.Exit, 2);
  EXPECT_NE(none.Err.find("reads no inputs"), std::string::npos) << none.Err;
  EXPECT_FALSE(std::filesystem::exists(record));
  const std::vector<std::vector<std::string>> wrongs = {
      {"--start-on", "0"}, {"--start-on", "x"},          {"--start-on", "1.5"},
      {"--start-on", "-"}, {"--start-on", "2147483648"}, {"--start-on=", "--quiet"},
      {"--start-on"}};
  for (const auto& wrong : wrongs) {
    SCOPED_TRACE(testing::PrintToString(wrong));
    std::vector<std::string> args = {"run", file, "--module", inputsModule};
    args.insert(args.end(), wrong.begin(), wrong.end());
    const TResult r = RunCli(args, InputsEnv());
    EXPECT_EQ(r.Exit, 1);
    EXPECT_NE(r.Err.find("--start-on needs an input number"), std::string::npos) << r.Err;
  }
  EXPECT_FALSE(std::filesystem::exists(record));
  const TResult help = RunCli({"run", "--help"});
  EXPECT_NE(help.Out.find("--start-on K"), std::string::npos);
}

// A sequence with IFGoto steps from before there were inputs runs against a module without
// inputs exactly as the same sequence with Next in their place.
TEST_F(CliTest, IFGotoStepsRunAsNextStepsWithAModuleWithoutInputs) {
  const auto rows = [](TNextKind kind) {
    return std::vector<TStepRow>{{0, kind, 3, 1, "100000000000"},
                                 {0, TNextKind::nkLoop, 1, 2, "010000000000"},
                                 {0, kind, 1, -2, "001000000000"},
                                 {0, TNextKind::nkNext, 0, 1, "000100000000"}};
  };
  WriteSequence(dir.File("ifgoto.sqb"), 12, rows(TNextKind::nkIFGoto));
  WriteSequence(dir.File("next.sqb"), 12, rows(TNextKind::nkNext));
  std::vector<std::vector<std::string>> printed, recorded;
  for (const char* name : {"ifgoto", "next"}) {
    const std::string record = dir.File(std::string(name) + ".txt");
    const TResult r = RunCli({"run", dir.File(std::string(name) + ".sqb"), "--module",
                              std::string(VELKON_FIXTURE_MODULES) + "Recording.so",
                              "--auto-off-after"},
                             {"VELKON_RECORD_FILE=" + record});
    ASSERT_EQ(r.Exit, 0) << r.Err;
    printed.emplace_back();
    for (const auto& line : Lines(r.Out)) printed.back().push_back(Fields(line, '\t').at(1));
    recorded.emplace_back();
    for (const auto& line : Lines(dir.Read(std::string(name) + ".txt")))
      recorded.back().push_back(Fields(line, ' ').at(2));
  }
  EXPECT_EQ(printed[0], (std::vector<std::string>{"1", "1", "2", "1", "2", "3", "4", "off"}));
  EXPECT_EQ(printed[0], printed[1]);
  EXPECT_EQ(recorded[0], recorded[1]);
}

TEST_F(CliTest, RunRefusesAMismatchedChannelCountAndAMissingModule) {
  WriteSequence(dir.File("eight.sqb"), 8, {{1, TNextKind::nkNext, 0, 1, "10000000"}});
  const TResult mismatch = RunCli({"run", dir.File("eight.sqb"), "--module",
                                   std::string(VELKON_FIXTURE_MODULES) + "Recording.so"});
  EXPECT_EQ(mismatch.Exit, 2);
  EXPECT_EQ(mismatch.Err, ChannelCountMessage(dir.File("eight.sqb")) + "\n");

  const TResult missing = RunCli({"run", dir.File("eight.sqb"), "--module",
                                  std::string(VELKON_FIXTURE_MODULES) + "Nowhere.so"});
  EXPECT_EQ(missing.Exit, 2);
  EXPECT_NE(missing.Err.find("Nowhere.so"), std::string::npos);
}

TEST_F(CliTest, ModulesListsTheFixtureFolder) {
  const TResult r = RunCli({"modules", VELKON_FIXTURE_MODULES});
  ASSERT_EQ(r.Exit, 0) << r.Err;
  std::vector<std::string> names;
  for (const auto& line : Lines(r.Out)) {
    const auto f = Fields(line, '\t');
    ASSERT_GE(f.size(), 2u) << line;
    names.push_back(f[0]);
    if (f[0] == "CrLf.so") {
      ASSERT_EQ(f.size(), 3u);
      EXPECT_EQ(f[2], "First line");
    }
    if (f[0] == "Recording.so") {
      EXPECT_EQ(f[1], "12");
    }
  }
  // Sorted without regard to case; the wrong tag and the missing tag are not listed.
  EXPECT_EQ(names, (std::vector<std::string>{"ApiZero.so", "Capital.SO", "Cp1251.so", "CrLf.so",
                                             "Echo.so", "Future.so", "Good.so", "Inputs.so",
                                             "NoControl.so", "NoCount.so", "Opening.so",
                                             "Overlap.so", "Recording.so", "WithConfig.so"}));
}

// A module built for a contract this tool does not know is listed with the reason it is not
// used, and a run with it is refused before anything is sent; the README's example, of the
// first contract, lists and runs as the README says.
TEST_F(CliTest, ModulesOfAnUnknownContractAreRefusedAndTheReadmeExampleRuns) {
  const std::string fixtures = VELKON_FIXTURE_MODULES;
  std::filesystem::copy_file(fixtures + "Future.so", dir.File("Future.so"));
  std::filesystem::copy_file(fixtures + "Echo.so", dir.File("Echo.so"));
  const std::string future = std::to_string(VelkonModuleApiVersion + 1);
  const std::string known = std::to_string(VelkonModuleApiVersion);

  const TResult list = RunCli({"modules", dir.Dir()});
  ASSERT_EQ(list.Exit, 0) << list.Err;
  EXPECT_EQ(list.Out,
            "Echo.so\t4\tPrints the states of 4 channels.\n"
            "Future.so\t0\tnot used: built for version " +
                future + " of the module contract; this velkon-cli knows versions 1 to " + known +
                ".\n");

  WriteSequence(dir.File("eight.sqb"), 8, {{1, TNextKind::nkNext, 0, 1, "10000000"}});
  const std::string events = dir.File("events.txt");
  const TResult run = RunCli({"run", dir.File("eight.sqb"), "--module", dir.File("Future.so")},
                             {"VELKON_FIXTURE_EVENTS=" + events});
  EXPECT_EQ(run.Exit, 2);
  EXPECT_EQ(run.Err, "Module \"" + dir.File("Future.so") +
                         "\" is not used: it was built for version " + future +
                         " of the module contract; this velkon-cli knows versions 1 to " + known +
                         ".\n");
  for (const auto& line : Lines(dir.Read("events.txt")))
    EXPECT_TRUE(line.starts_with("load ") || line.starts_with("api ") ||
                line.starts_with("unload "))
        << line;

  WriteSequence(dir.File("four.sqb"), 4,
                {{1, TNextKind::nkNext, 0, 1, "1010"}, {0, TNextKind::nkNext, 0, 1, "0110"}});
  const TResult echo =
      RunCli({"run", dir.File("four.sqb"), "--module", dir.File("Echo.so"), "--quiet"});
  EXPECT_EQ(echo.Exit, 0) << echo.Err;
  EXPECT_EQ(echo.Err, "1010\n1010\n0110\n");
}

// velkon-cli closes a module that asks for it when its run ends, before it lets the module go.
TEST_F(CliTest, RunClosesAnOpenedModuleBeforeItsEnd) {
  WriteSequence(dir.File("eight.sqb"), 8, {{0, TNextKind::nkNext, 0, 1, "10000000"}});
  const std::string events = dir.File("events.txt");
  const TResult r = RunCli({"run", dir.File("eight.sqb"), "--module",
                            std::string(VELKON_FIXTURE_MODULES) + "Opening.so", "--quiet"},
                           {"VELKON_FIXTURE_EVENTS=" + events});
  EXPECT_EQ(r.Exit, 0) << r.Err;
  EXPECT_EQ(Lines(dir.Read("events.txt")),
            (std::vector<std::string>{"load Opening", "api Opening", "open Opening",
                                      "control Opening 8 0 80", "control Opening 8 0 80",
                                      "close Opening", "unload Opening"}));
}

// Named pipes, devices and sockets in the module folder are passed over without being opened
// (opening a pipe would wait for a writer forever); links are followed to what they name.
TEST_F(CliTest, ModulesSkipsWhatIsNotARegularFileAndFollowsLinks) {
  namespace fs = std::filesystem;
  ASSERT_EQ(mkfifo(dir.File("Pipe.so").c_str(), 0600), 0);
  fs::create_symlink(dir.File("Pipe.so"), dir / "LinkToPipe.so");
  fs::create_symlink("/dev/zero", dir / "Zero.so");
  fs::create_symlink(std::string(VELKON_FIXTURE_MODULES) + "Recording.so", dir / "Linked.so");
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = dir.File("Socket.so");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  const TResult r = RunCli({"modules", dir.Dir()});
  close(sock);
  ASSERT_EQ(r.Exit, 0) << r.Err;
  const auto lines = Lines(r.Out);
  ASSERT_EQ(lines.size(), 1u) << r.Out;
  EXPECT_EQ(Fields(lines[0], '\t')[0], "Linked.so");
  EXPECT_EQ(Fields(lines[0], '\t')[1], "12");
}

TEST_F(CliTest, ModulesOfAMissingFolderOrOfAFileExitsTwo) {
  dir.Write("file.txt", "not a folder");
  for (const std::string& folder : {dir.File("missing"), dir.File("file.txt")}) {
    SCOPED_TRACE(folder);
    const TResult r = RunCli({"modules", folder});
    EXPECT_EQ(r.Exit, 2);
    EXPECT_NE(r.Err.find(folder), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out, "");
  }
}

// ---- convert ----

// Every direction between the three layouts, through chains that end in the binary layout
// again with the original's very bytes; the JSON written is what dump --json prints, and dump
// reads the text layout as it reads the binary one.
TEST_F(CliTest, ConvertGoesEveryWayAndBackToTheSameBytes) {
  WriteSequence(dir.File("a.sqb"), 4,
                {{10, TNextKind::nkNext, 0, 1, "1000"},
                 {-25, TNextKind::nkLoop, 1, 0, "0110"},
                 {5, TNextKind::nkGoto, 9, -3, "1111"},
                 {65536, TNextKind::nkIFGoto, -1, 1, "0001"},
                 // Conditions on an input, off and on: Loops of either sign.
                 {3, TNextKind::nkIFGoto, 2, -3, "0100"},
                 {4, TNextKind::nkIFGoto, 1, 2147483647, "0010"},
                 {7, TNextKind::nkStop, 2, 1, "0000"}});
  const std::string original = dir.Read("a.sqb");
  const std::vector<std::vector<std::string>> chains = {
      {"a.sqb", "b.sqt", "c.json", "d.sqb"},  // binary -> text -> JSON -> binary
      {"a.sqb", "e.json", "f.sqt", "g.sqb"},  // binary -> JSON -> text -> binary
      {"a.sqb", "h.SQT", "i.Sqb"},            // the extension in any letter case
      {"a.sqb", "j.JSON", "k.sqb"},
  };
  for (const auto& chain : chains) {
    SCOPED_TRACE(testing::PrintToString(chain));
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
      const TResult r = RunCli({"convert", dir.File(chain[i]), dir.File(chain[i + 1])});
      ASSERT_EQ(r.Exit, 0) << r.Err;
      EXPECT_EQ(r.Out, "");
    }
    EXPECT_EQ(dir.Read(chain.back()), original);
  }
  EXPECT_EQ(dir.Read("b.sqt"), EncodeSequenceText(ReadSequenceFile(dir.File("a.sqb")).Steps, 4));
  EXPECT_TRUE(IsSequenceText(dir.Read("f.sqt")));
  EXPECT_EQ(dir.Read("e.json"), RunCli({"dump", dir.File("a.sqb"), "--json"}).Out);
  EXPECT_EQ(RunCli({"dump", dir.File("b.sqt")}).Out, RunCli({"dump", dir.File("a.sqb")}).Out);
  const auto json = nlohmann::json::parse(dir.Read("c.json"));
  EXPECT_EQ(json["steps"][4]["loops"], -3);
  EXPECT_EQ(json["steps"][4]["action"], "IFGoto(2) вх.3 выкл");
  EXPECT_EQ(json["steps"][5]["action"], "IFGoto(1) вх.2147483647");
}

// JSON from a script: only the fields a sequence file holds are needed; the derived ones, and
// keys of no meaning, may be missing or say anything.
TEST_F(CliTest, ConvertTakesJsonWithTheHeldFieldsOnly) {
  dir.Write("s.json", R"({"channels": 2, "comment": "by hand", "steps": [
      {"duration": 5, "kind": 2, "next_step": 2, "loops": 1, "channels": "10"},
      {"number": 99, "action": "Stop", "duration": 0, "kind": 3, "next_step": 1,
       "loops": 4, "channels": "01", "time_text": "soon"}]})");
  const TResult r = RunCli({"convert", dir.File("s.json"), dir.File("s.sqb")});
  ASSERT_EQ(r.Exit, 0) << r.Err;
  WriteSequence(dir.File("expected.sqb"), 2,
                {{5, TNextKind::nkGoto, 2, 1, "10"}, {0, TNextKind::nkLoop, 1, 4, "01"}});
  EXPECT_EQ(dir.Read("s.sqb"), dir.Read("expected.sqb"));
}

// What cannot be converted exits as the other commands do (1 usage, 2 a file that cannot be
// used) with a message, and leaves an existing output as it was.
TEST_F(CliTest, ConvertRefusalsLeaveTheOutputAlone) {
  WriteSequence(dir.File("a.sqb"), 4, {{10, TNextKind::nkNext, 0, 1, "1000"}});
  const std::string step = R"({"duration": 1, "kind": 1, "next_step": 0, "loops": 1, )";
  const struct {
    const char* what;
    std::string input;  // a file name in dir, written with `content` unless it is a.sqb
    std::string content;
    std::string output;
    int exit;
    std::string message;  // found in the error output
  } cases[] = {
      {"an unknown output type", "a.sqb", "", "out.txt", 1,
       "the output name must end in .sqb, .sqt or .json"},
      {"no output extension", "a.sqb", "", "out", 1, "Usage: velkon-cli convert IN OUT"},
      {"a missing input", "none.sqb", "", "out.sqt", 2, "Cannot open file"},
      {"a damaged binary file", "cut.sqb", std::string("\x04\0\0\0\x02\0\0\0", 8), "out.sqt", 2,
       "последовательность повреждена"},
      {"a wrong text line", "bad.sqt", "velkon-sequence-text 1\nchannels 4\n1 Next 0 1 10\n",
       "out.json", 2, "строка 3: состояний каналов 2, а должно быть 4"},
      {"JSON that does not parse", "bad.json", "{\"channels\": 4,\n \"steps\": [}", "out.sqb", 2,
       "line 2, column"},
      {"JSON without a channel count", "bad.json", R"({"steps": []})", "out.sqb", 2,
       "\"channels\" must be a whole number from 0"},
      {"a step without loops", "bad.json",
       R"({"channels": 1, "steps": [)" + step + R"("channels": "1"}, {"duration": 1, "kind": 1,
          "next_step": 0, "channels": "1"}]})",
       "out.sqb", 2, "step 2: \"loops\" must be"},
      {"kind 5", "bad.json",
       R"({"channels": 1, "steps": [{"duration": 1, "kind": 5, "next_step": 0, "loops": 1,
          "channels": "1"}]})",
       "out.sqb", 2, "step 1: \"kind\" must be a whole number from 0 to 4"},
      {"a duration past 32 bits", "bad.json",
       R"({"channels": 1, "steps": [{"duration": 2147483648, "kind": 1, "next_step": 0,
          "loops": 1, "channels": "1"}]})",
       "out.sqb", 2, "step 1: \"duration\" must be"},
      {"a channel short", "bad.json",
       R"({"channels": 2, "steps": [)" + step + R"("channels": "1"}]})", "out.sqb", 2,
       "step 1: \"channels\" must be 2 characters 0 or 1"},
      {"an output folder that is missing", "a.sqb", "", "missing/out.sqb", 2, "Cannot create file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.content.empty()) dir.Write(c.input, c.content);
    const bool outputThere = c.output.find('/') == std::string::npos;
    if (outputThere) dir.Write(c.output, "kept");
    const TResult r = RunCli({"convert", dir.File(c.input), dir.File(c.output)});
    EXPECT_EQ(r.Exit, c.exit);
    EXPECT_NE(r.Err.find(c.message), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out, "");
    if (outputThere) {
      EXPECT_EQ(dir.Read(c.output), "kept");
    }
  }
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"convert"}, {"convert", "a.sqb"}, {"convert", "a", "b", "c"}}) {
    const TResult r = RunCli(args);
    EXPECT_EQ(r.Exit, 1) << testing::PrintToString(args);
    EXPECT_NE(r.Err.find("Usage: velkon-cli convert"), std::string::npos);
  }
}

// Output that does not reach its reader is no success: into a full disk, or a closed output,
// every printing command fails with status 3 and says why.
TEST_F(CliTest, OutputThatCannotBeWrittenIsAFailure) {
  WriteSequence(dir.File("a.sqb"), 4, {{10, TNextKind::nkNext, 0, 1, "1000"}});
  const std::vector<std::vector<std::string>> commands = {
      {"dump", dir.File("a.sqb")},
      {"dump", dir.File("a.sqb"), "--json"},
      {"modules", VELKON_FIXTURE_MODULES},
      {"--help"},
      {"dump", "--help"},
  };
  for (const auto& [redirect, reason] :
       {std::pair<std::string, std::string>{"> /dev/full", "No space left on device"},
        {">&-", "Bad file descriptor"}}) {
    for (const auto& args : commands) {
      SCOPED_TRACE(redirect + " " + testing::PrintToString(args));
      std::vector<std::string> argv = {"/bin/sh", "-c", "\"$0\" \"$@\" " + redirect, VELKON_CLI};
      argv.insert(argv.end(), args.begin(), args.end());
      TChild child(argv);
      EXPECT_EQ(child.Wait(20s), 3) << child.Err;
      EXPECT_EQ(child.Err, "velkon-cli: cannot write the output (" + reason + ").\n");
    }
  }
}

// A time from the start past 64 bits has no number a script could take for a time.
TEST_F(CliTest, DumpJsonGivesNoNumberForATimeTooLargeToCount) {
  // Two nested loops of 2^32 passes each (a loop count of 0 wraps) over the longest step.
  WriteSequence(dir.File("long.sqb"), 1,
                {{2147483647, TNextKind::nkNext, 0, 1, "1"},
                 {0, TNextKind::nkLoop, 1, 0, "0"},
                 {0, TNextKind::nkLoop, 1, 0, "1"},
                 {1, TNextKind::nkStop, 0, 1, "0"}});
  const TResult r = RunCli({"dump", dir.File("long.sqb"), "--json"});
  ASSERT_EQ(r.Exit, 0) << r.Err;
  const auto doc = nlohmann::json::parse(r.Out);
  const auto& last = doc["steps"][3];
  EXPECT_TRUE(last["time_from_start"].is_null()) << last;
  EXPECT_EQ(last["time_too_large"], true);
  EXPECT_EQ(last["time_text"].get<std::string>().rfind("более ", 0), 0u) << last;
  EXPECT_EQ(doc["steps"][0]["time_from_start"], 0);
  EXPECT_EQ(doc["steps"][0]["time_too_large"], false);
}

// Reading a folder is refused as the system refuses it, whatever its name promises.
TEST_F(CliTest, AFolderAsTheInputIsAFolder) {
  for (const char* name : {"x.json", "x.sqb", "x.sqt"}) {
    SCOPED_TRACE(name);
    std::filesystem::create_directory(dir.File(name));
    const TResult r = RunCli({"convert", dir.File(name), dir.File("out.sqt")});
    EXPECT_EQ(r.Exit, 2);
    EXPECT_NE(r.Err.find("Is a directory"), std::string::npos) << r.Err;
  }
}

// The copy an interrupted save left is told of when the file is read, and when a save is to
// remove it.
TEST_F(CliTest, AKeptCopyOfAnInterruptedSaveIsToldOf) {
  WriteSequence(dir.File("a.sqb"), 4, {{10, TNextKind::nkNext, 0, 1, "1000"}});
  dir.Write(".velkon-kept-a.sqb", dir.Read("a.sqb"));
  const TResult dump = RunCli({"dump", dir.File("a.sqb")});
  EXPECT_EQ(dump.Exit, 0);
  EXPECT_EQ(dump.Err, "velkon-cli: an interrupted save left the earlier content of \"" +
                          dir.File("a.sqb") + "\" in \"" + dir.File(".velkon-kept-a.sqb") +
                          "\".\n");
  const TResult convert = RunCli({"convert", dir.File("a.sqt"), dir.File("a.sqb")});
  EXPECT_EQ(convert.Exit, 2);  // no a.sqt: nothing is saved, nothing removed
  EXPECT_TRUE(std::filesystem::exists(dir.File(".velkon-kept-a.sqb")));
  EXPECT_EQ(RunCli({"convert", dir.File("a.sqb"), dir.File("b.sqt")}).Exit, 0);
  const TResult back = RunCli({"convert", dir.File("b.sqt"), dir.File("a.sqb")});
  EXPECT_EQ(back.Exit, 0);
  EXPECT_NE(back.Err.find("; this save removes it."), std::string::npos) << back.Err;
  EXPECT_FALSE(std::filesystem::exists(dir.File(".velkon-kept-a.sqb")));
}

// Without /proc (some containers and chroots) the program's folder is the one its full name
// names, or none: never the current folder, where anybody may put a module to be run. Run in a
// mount namespace with an empty /proc (needs root).
TEST_F(CliTest, WithoutProcNoModuleComesFromTheCurrentFolder) {
#if defined(VELKON_TEST_ASAN)
  GTEST_SKIP() << "the sanitizer runtime needs /proc itself";
#else
  if (::geteuid() != 0) GTEST_SKIP() << "a mount namespace needs root";
  const std::string fixtures = VELKON_FIXTURE_MODULES;
  for (const char* folder : {"app/Plugins", "work/Plugins"})
    std::filesystem::create_directories(dir.File(folder));
  std::filesystem::copy_file(VELKON_CLI, dir.File("app/velkon-cli"));
  std::filesystem::permissions(dir.File("app/velkon-cli"), std::filesystem::perms::owner_all);
  std::filesystem::copy_file(fixtures + "Good.so", dir.File("app/Plugins/Good.so"));
  // What the current folder offers: loading it would be running code of whoever put it there.
  std::filesystem::copy_file(fixtures + "NoControl.so", dir.File("work/Plugins/NoControl.so"));
  WriteSequence(dir.File("work/six.sqb"), 6, {{1, TNextKind::nkNext, 0, 1, "100000"}});
  const std::string events = dir.File("events");
  const auto withoutProc = [&](const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/unshare", "-m", "--propagation", "private",
                                     "/bin/sh", "-c",
                                     "mount -t tmpfs none /proc && cd \"$1\" && shift && "
                                     "exec \"$@\"",
                                     "sh", dir.File("work"), program};
    argv.insert(argv.end(), args.begin(), args.end());
    TChild child(argv, {"VELKON_FIXTURE_EVENTS=" + events});
    const auto exit = child.Wait(20s);
    return TResult{exit.value_or(-1), child.Out, child.Err};
  };
  // Started by its full name: its own folder, as with /proc.
  const TResult full = withoutProc(dir.File("app/velkon-cli"), {"modules"});
  EXPECT_EQ(full.Exit, 0) << full.Err;
  EXPECT_EQ(full.Out.rfind("Good.so\t8\t", 0), 0u) << full.Out;
  // Started by a relative name: no program folder at all, and it says so.
  const TResult relative = withoutProc("../app/velkon-cli", {"modules"});
  EXPECT_EQ(relative.Exit, 2);
  EXPECT_NE(relative.Err.find("the program's own folder is unknown"), std::string::npos)
      << relative.Err;
  const TResult run = withoutProc("../app/velkon-cli", {"run", "six.sqb", "--module", "NoControl.so"});
  EXPECT_EQ(run.Exit, 2);
  EXPECT_NE(run.Err.find("the program's own folder is unknown"), std::string::npos) << run.Err;
  const std::string loaded = std::filesystem::exists(events) ? dir.Read("events") : "";
  EXPECT_EQ(loaded.find("NoControl"), std::string::npos) << loaded;
#endif
}

// The process takes no port range for itself: a module that writes ports asks for its own
// registers (seen at the system call, under strace).
TEST_F(CliTest, ARunAsksForNoPortRange) {
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no strace";
  WriteSequence(dir.File("a.sqb"), 12, {{1, TNextKind::nkNext, 0, 1, "100000000000"}});
  const std::string log = dir.File("trace");
  // A sanitizer build's leak check does not run under ptrace.
  TChild child({"/usr/bin/strace", "-f", "-qq", "-e", "trace=ioperm,iopl", "-o", log, VELKON_CLI,
                "run", dir.File("a.sqb"), "--module",
                std::string(VELKON_FIXTURE_MODULES) + "Recording.so", "--quiet"},
               {"ASAN_OPTIONS=detect_leaks=0"});
  ASSERT_EQ(child.Wait(20s), 0) << child.Err;
  EXPECT_EQ(dir.Read("trace"), "");
}

// A field with a NUL byte is quoted whole: the message goes on to its end.
TEST_F(CliTest, AMessageQuotingANulByteIsPrintedWhole) {
  dir.Write("nul.sqt", std::string("velkon-sequence-text 1\nchannels 1\n10 Ne\0xt 0 1 1\n", 49));
  const TResult r = RunCli({"dump", dir.File("nul.sqt")});
  EXPECT_EQ(r.Exit, 2);
  EXPECT_NE(r.Err.find("«Ne␀xt»: допустимы"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("Загрузка невозможна."), std::string::npos) << r.Err;
}

// A file whose header promises far more than memory holds: the reader's allocation fails under
// a memory limit, and the tool reports it instead of aborting. (The sanitizer runtime reserves
// more address space than the limit leaves, so this runs in the plain build only.)
TEST_F(CliTest, DumpRunningOutOfMemoryGivesAMessageAndExitsTwo) {
#if defined(VELKON_TEST_ASAN)
  GTEST_SKIP() << "address space limits do not combine with AddressSanitizer";
#else
  const std::string path = dir.File("huge.sqb");
  // 0 channels and 2^31 - 1 steps of 13 bytes, in a sparse file of 1 GiB.
  dir.Write("huge.sqb", std::string("\x00\x00\x00\x00\xFF\xFF\xFF\x7F", 8));
  ASSERT_EQ(truncate(path.c_str(), 1 << 30), 0);
  const TResult r = RunCli({"dump", path}, {}, 256u << 20);
  EXPECT_EQ(r.Exit, 2) << r.Err;
  EXPECT_EQ(r.Err, "velkon-cli: not enough memory to finish the command.\n");
  EXPECT_EQ(r.Out, "");
#endif
}

}  // namespace
}  // namespace velkon
