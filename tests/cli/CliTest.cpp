#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "files/SequenceFile.h"
#include "model/progstep.h"
#include "support/TempDir.h"

namespace velkon {
namespace {

using testing_support::TempDir;

struct TResult {
  int Exit = -1;
  std::string Out;
  std::string Err;
};

// Runs velkon-cli with the C locale (so texts do not depend on the machine). When
// `interruptAfterLines` is positive, SIGINT is sent once that many lines have been printed.
TResult RunCli(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
               int interruptAfterLines = 0) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    setenv("LC_ALL", "C", 1);
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv{const_cast<char*>(VELKON_CLI)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  TResult r;
  bool interrupted = false;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, 20000) <= 0) break;  // a hung child fails the test below, not the suite
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
        continue;
      }
      (i == 0 ? r.Out : r.Err).append(buffer, static_cast<size_t>(n));
    }
    if (interruptAfterLines > 0 && !interrupted &&
        std::count(r.Out.begin(), r.Out.end(), '\n') >= interruptAfterLines) {
      kill(pid, SIGINT);
      interrupted = true;
    }
  }
  int status = 0;
  if (open > 0) kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  r.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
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

struct TStepSpec {
  int32_t Duration;
  TNextKind Kind;
  int32_t NextStep;
  int32_t Loops;
  std::string Channels;  // "1" / "0" per channel, channel 1 first
};

void WriteSequence(const std::string& path, int32_t channels, const std::vector<TStepSpec>& specs) {
  std::vector<std::unique_ptr<TStep>> steps;
  for (const auto& s : specs) {
    auto step = std::make_unique<TStep>(channels);
    step->Duration = s.Duration;
    step->NextKind = s.Kind;
    step->NextStep = s.NextStep;
    step->Loops = s.Loops;
    for (int32_t i = 0; i < channels; ++i) step->SetChannel(i, s.Channels[i] == '1');
    steps.push_back(std::move(step));
  }
  std::ofstream(path, std::ios::binary) << EncodeSequence(steps, channels);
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
  for (const auto& args : std::vector<std::vector<std::string>>{{},
                                                                {"frobnicate"},
                                                                {"dump"},
                                                                {"dump", "a", "b"},
                                                                {"dump", "a", "--bogus"},
                                                                {"run", "a.sqb"},
                                                                {"run", "a.sqb", "--module"},
                                                                {"modules", "a", "b"}}) {
    const TResult r = RunCli(args);
    EXPECT_EQ(r.Exit, 1) << testing::PrintToString(args);
    EXPECT_NE(r.Err.find("Usage: velkon-cli"), std::string::npos);
  }
  for (const char* command : {"dump", "run", "modules"}) {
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

TEST_F(CliTest, RunStoppedBySigintSwitchesOffAndExitsZero) {
  WriteSequence(dir.File("long.sqb"), 12,
                {{600, TNextKind::nkNext, 0, 1, "111100000000"},
                 {600, TNextKind::nkNext, 0, 1, "000011110000"}});
  const std::string record = dir.File("record.txt");
  // The first printed line is step 1 at the start; interrupt right after it.
  const TResult r =
      RunCli({"run", dir.File("long.sqb"), "--module",
              std::string(VELKON_FIXTURE_MODULES) + "Recording.so", "--auto-off-after"},
             {"VELKON_RECORD_FILE=" + record}, 1);
  EXPECT_EQ(r.Exit, 0) << r.Err;
  std::vector<std::string> bytes;
  for (const auto& line : Lines(dir.Read("record.txt"))) bytes.push_back(Fields(line, ' ')[2]);
  EXPECT_EQ(bytes, (std::vector<std::string>{"F000", "0000"}));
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
  EXPECT_EQ(names, (std::vector<std::string>{"Capital.SO", "Cp1251.so", "CrLf.so", "Good.so",
                                             "NoControl.so", "NoCount.so", "Recording.so",
                                             "WithConfig.so"}));
}

}  // namespace
}  // namespace velkon
