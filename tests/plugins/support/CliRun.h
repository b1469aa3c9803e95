// velkon-cli run as a user would start it, for the modules' end-to-end tests: a sequence file
// written from "1"/"0" steps, and the program started with the modules' settings in a folder of
// the test's own. Every wait is bounded.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/files/SequenceFile.h"
#include "core/model/progstep.h"

extern char** environ;

namespace velkon::testing_support {

// Steps of 0.3 s each, "1" / "0" per channel; the last one stops. A module may skip a state the
// host replaces before it could be sent (the newest wins), so each step lasts long enough for a
// peer or a stand-in device to see every one.
inline void WriteSequence(const std::string& path, const std::vector<std::string>& steps) {
  std::vector<std::unique_ptr<TStep>> records;
  const auto channels = static_cast<int32_t>(steps.front().size());
  for (size_t i = 0; i < steps.size(); ++i) {
    auto step = std::make_unique<TStep>(channels);
    step->Duration = 3;
    step->NextKind = i + 1 < steps.size() ? TNextKind::nkNext : TNextKind::nkStop;
    for (int32_t c = 0; c < channels; ++c) step->SetChannel(c, steps[i][c] == '1');
    records.push_back(std::move(step));
  }
  std::ofstream(path, std::ios::binary) << EncodeSequence(records, channels);
}

// Starts velkon-cli with the modules' settings in configDir and the extra environment entries
// ("NAME=value", replacing the test's own); its process id, or -1 when it could not start.
inline pid_t StartCli(const std::string& cli, const std::vector<std::string>& args,
                      const std::string& configDir, const std::vector<std::string>& extraEnv = {}) {
  std::vector<std::string> env = {"VELKON_MODULES_CONFIG_DIR=" + configDir, "LC_ALL=C"};
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  const size_t own = env.size();
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    for (size_t i = 0; i < own; ++i) replaced = replaced || nameOf(env[i]) == nameOf(*e);
    if (!replaced) env.emplace_back(*e);
  }
  std::vector<char*> argv{const_cast<char*>(cli.c_str())}, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, cli.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

// Waits for a velkon-cli that StartCli started: its exit code, or -1 when it had to be killed
// after a generous wait (-2 for no process).
inline int WaitCli(pid_t pid) {
  if (pid <= 0) return -2;
  for (int i = 0; i < 3000; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// Runs velkon-cli to its end (see StartCli and WaitCli).
inline int RunCli(const std::string& cli, const std::vector<std::string>& args,
                  const std::string& configDir, const std::vector<std::string>& extraEnv = {}) {
  return WaitCli(StartCli(cli, args, configDir, extraEnv));
}

}  // namespace velkon::testing_support
