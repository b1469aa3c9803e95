// Saves one file through the program's own writers, for the crash-consistency check
// (scripts/crash-check), which runs it under strace and fails or kills each system call of the
// save in turn. The save sits between two getppid() calls, which nothing else here makes, so
// the check can tell the save's system calls from the start-up's.
//
//   velkon-save-driver <sequence|settings|names> <folder> <variant>
//
// Writes the variant's content ("old", "new", "next") to plan.sqb, 1.ini or chnames12.txt in
// the folder. Exit status 0 when the save reported success, 1 with the message otherwise.
//
// The Windows build serves the wine checks (tests/windows/wine-check): there it saves through the
// writer's Windows branch, with Windows paths.
#ifdef _WIN32
#include <direct.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/common/Error.h"
#include "core/common/Paths.h"
#include "core/files/SequenceFile.h"
#include "core/model/Sequence.h"
#include "core/names/CnNames.h"
#include "core/settings/IniStorage.h"
#include "core/settings/Options.h"

namespace {

using namespace velkon;

// Marks the start and the end of a save for strace; nothing to mark elsewhere.
void MarkSave() {
#ifndef _WIN32
  ::getppid();
#endif
}

int ChangeFolder(const std::string& folder) {
#ifdef _WIN32
  return ::_chdir(folder.c_str());
#else
  return ::chdir(folder.c_str());
#endif
}

// The variants differ in size as well as in bytes, so a mix of two would show.
int StepsOf(const std::string& variant) {
  return variant == "old" ? 3 : variant == "new" ? 400 : 7;
}

void SaveSequence(const std::string& folder, const std::string& variant) {
  TMyOption options;
  TSequence sequence(DefaultStepRuleOf(options));
  std::vector<std::unique_ptr<TStep>> steps;
  for (int i = 0; i < StepsOf(variant); ++i) {
    auto step = std::make_unique<TStep>(12);
    step->Duration = 10 + i;
    step->SetChannel(i % 12, true);
    steps.push_back(std::move(step));
  }
  sequence.Replace(std::move(steps));
  MarkSave();
  SaveBinary(folder + kPathSeparator + "plan.sqb", sequence, 12);
  MarkSave();
}

void SaveSettings(const std::string& folder, const std::string& variant) {
  IniStorage storage(folder + kPathSeparator + "1.ini");
  const std::string value = variant + std::string(static_cast<size_t>(StepsOf(variant)), 'x');
  // More than the one value written, so a save that lost the rest of the file would show.
  if (variant == "old") storage.WriteString("MainForm\\SBV", "TRUE");
  MarkSave();
  storage.WriteString("Options\\DLL", value);
  MarkSave();
}

void SaveNames(const std::string& folder, const std::string& variant) {
  if (ChangeFolder(folder) != 0) throw Error("cannot enter " + folder);
  TChannelNames names;
  for (int i = 1; i <= StepsOf(variant); ++i)
    names.Lines.push_back(std::to_string(i) + "=Канал " + variant + " " + std::to_string(i));
  MarkSave();
  WriteChannelNames(names, 12);
  MarkSave();
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <sequence|settings|names> <folder> <variant>\n", argv[0]);
    return 2;
  }
  const std::string kind = argv[1];
  try {
    if (kind == "sequence")
      SaveSequence(argv[2], argv[3]);
    else if (kind == "settings")
      SaveSettings(argv[2], argv[3]);
    else if (kind == "names")
      SaveNames(argv[2], argv[3]);
    else
      return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
