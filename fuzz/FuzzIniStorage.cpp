// The settings reader on an arbitrary settings file: the whole record and the tool-bar layout
// keys are read without fault, a restored layout names only buttons that exist, and what the
// program writes into any such file reads back as written.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "core/common/Error.h"
#include "core/settings/IniStorage.h"
#include "core/settings/Options.h"
#include "core/settings/ToolBarLayout.h"

using namespace velkon;

namespace {

std::string g_folder;

void RemoveFolder() {
  std::error_code ec;
  std::filesystem::remove_all(g_folder, ec);
}

const std::vector<std::string> kButtons = {"BtnNew", "BtnOpen", "BtnSave", "BtnStart"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every write of the storage is an atomic save with fsync: on a memory file system that
  // costs nothing, elsewhere it would make each input take milliseconds.
  const std::filesystem::path base =
      std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
  std::string pattern = (base / "velkon-fuzz-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  g_folder = pattern;
  std::atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = g_folder + "/1.ini";
  {
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  IniStorage storage(file);
  TMyOption options;
  storage.ReadOptions(options, "Options");
  storage.ReadBool(kSpeedBarVisibleKey, true);

  const TToolBarRestore restore = RestoreToolBarLayout(storage, beTop, 96, 96, kButtons);
  FUZZ_CHECK(restore.Position >= beTop && restore.Position <= beRight);
  for (const TToolButtonRestore& b : restore.Show) {
    FUZZ_CHECK(b.Index >= 0 && b.Index < static_cast<int>(kButtons.size()));
    FUZZ_CHECK(!b.Left || *b.Left >= kToolButtonOffset);
    FUZZ_CHECK(!b.Top || *b.Top >= kToolButtonOffset);
  }

  // Whatever the file held, the program's own writes read back as written.
  TMyOption written;
  written.DLL = "Portwing.so";
  written.DefDuration = -7;
  written.ShowNamesHint = true;
  try {
    // A few values rather than the whole record: every write is a whole save of the file.
    storage.WriteString("Options\\DLL", written.DLL);
    storage.WriteInteger("Options\\DefDuration", written.DefDuration);
    storage.WriteBool("Options\\ShowNamesHint", written.ShowNamesHint);
    TToolBarLayout layout;
    layout.Position = beLeft;
    layout.Buttons = {{"BtnSave", 3, 40}, {"BtnNew", 3, 9}};
    SaveToolBarLayout(storage, layout);
  } catch (const Error&) {
    std::abort();  // a plain file in a private folder can always be written
  }
  TMyOption read;
  storage.ReadOptions(read, "Options");
  FUZZ_CHECK(read.DLL == written.DLL && read.DefDuration == written.DefDuration &&
             read.ShowNamesHint == written.ShowNamesHint);
  const TToolBarRestore again = RestoreToolBarLayout(storage, beTop, 96, 96, kButtons);
  FUZZ_CHECK(again.Position == beLeft && again.ReplaceButtons && again.Show.size() == 2);
  FUZZ_CHECK(again.Show[0].Index == 2 && again.Show[0].Top == 40);
  FUZZ_CHECK(again.Show[1].Index == 0 && again.Show[1].Top == 9);
  return 0;
}
