#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/common/AtomicFile.h"
#include "core/common/Paths.h"
#include "support/TempDir.h"

namespace velkon {
namespace {

using testing_support::TempDir;

TEST(PathsTest, ProgramDirIsTheTestsOwnFolder) {
  const std::string dir = ProgramDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_TRUE(std::filesystem::exists(dir + "settings_tests"));
  EXPECT_EQ(PluginsDirOf(dir), dir + "Plugins/");
}

// The program's own Plugins folder wins (build tree, portable copy); without it the installed
// folder is found from the program's folder, wherever the whole install was moved to.
TEST(PathsTest, ModuleFolderOwnElseInstalled) {
  struct Case {
    const char* name;
    bool own;
    bool installed;
    const char* expected;  // below the prefix
  };
  const Case cases[] = {
      {"own only", true, false, "bin/Plugins/"},
      {"own and installed", true, true, "bin/Plugins/"},
      {"installed only", false, true, "lib/x86_64-linux-gnu/velkon/Plugins/"},
      {"neither", false, false, "bin/Plugins/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir prefix;
    std::filesystem::create_directories(prefix / "bin");
    if (c.own) std::filesystem::create_directories(prefix / "bin/Plugins");
    if (c.installed)
      std::filesystem::create_directories(prefix / "lib/x86_64-linux-gnu/velkon/Plugins");
    EXPECT_EQ(PluginsDirOf(prefix.Dir() + "bin/", "../lib/x86_64-linux-gnu/velkon/Plugins"),
              prefix.Dir() + c.expected);
  }
}

TEST(PathsTest, InstalledFoldersAreRelativeToTheProgram) {
  // As the build configured them: beside bin/ in the same prefix.
  const std::string plugins = kInstalledPluginsDir;
  const std::string data = kInstalledDataDir;
  EXPECT_EQ(plugins.rfind("../", 0), 0u) << plugins;
  EXPECT_TRUE(plugins.ends_with("/velkon/Plugins")) << plugins;
  EXPECT_EQ(data.rfind("../", 0), 0u) << data;
  EXPECT_TRUE(data.ends_with("/velkon")) << data;
  EXPECT_EQ(DataDirOf("/opt/velkon/bin/", "../share/velkon"), "/opt/velkon/share/velkon/");
  EXPECT_EQ(DataDirOf("/opt/velkon/bin/", "../share/velkon/"), "/opt/velkon/share/velkon/");
}

// The user's configuration folder for one test, whatever way the test ends.
struct TUserConfig {
  TUserConfig() : saved(std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "") {
    ::setenv("XDG_CONFIG_HOME", home.Path().c_str(), 1);
  }
  ~TUserConfig() {
    if (saved.empty())
      ::unsetenv("XDG_CONFIG_HOME");
    else
      ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  }
  TempDir home;
  std::string saved;
};

TEST(PathsTest, SettingsBesideAPortableCopyItsUserMayWrite) {
  TUserConfig user;
  TempDir program;
  std::filesystem::create_directory(program.File("Plugins"));
  EXPECT_EQ(SettingsFilePath(program.Dir()), program.Dir() + "1.ini");
  // A settings file there that its user may not write: the user's own instead.
  program.Write("1.ini", "[Options]\n");
  std::filesystem::permissions(program.File("1.ini"), std::filesystem::perms::owner_read);
  EXPECT_EQ(SettingsFilePath(program.Dir()), user.home.File("velkon/1.ini"));
}

// An installed program (no module folder of its own beside it) never keeps settings beside
// itself, even where its user, root say, could write them: every user's settings are their own.
TEST(PathsTest, AnInstalledProgramKeepsSettingsInTheUsersFolderAlways) {
  TUserConfig user;
  TempDir program;
  ASSERT_TRUE(IsWritableDir(program.Dir()));
  program.Write("1.ini", "[Options]\nDLL=Portwing.so\n");
  EXPECT_EQ(SettingsFilePath(program.Dir()), user.home.File("velkon/1.ini"));
}

TEST(PathsTest, NoProgramFolderMeansNoModuleFolderAndNoDataFolder) {
  EXPECT_EQ(PluginsDirOf(""), "");
  EXPECT_EQ(DataDirOf(""), "");
  EXPECT_FALSE(IsPortableProgram(""));
}

TEST(PathsTest, SettingsGoToTheUserFolderWhenProgramFolderIsNotWritable) {
  TempDir home;
  // Not a folder at all, so nothing can be written there, not even by the superuser.
  const std::string programDir = "/dev/null/";
  ASSERT_FALSE(IsWritableDir(programDir));
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", home.Path().c_str(), 1);
  const std::string path = SettingsFilePath(programDir);
  if (old)
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(path, home.File("velkon/1.ini"));
  EXPECT_TRUE(std::filesystem::is_directory(home.File("velkon")));
}

TEST(AtomicFileTest, ReplacesContentAndKeepsPermissions) {
  TempDir dir;
  dir.Write("f", "old");
  std::filesystem::permissions(
      dir.File("f"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  WriteFileAtomically(dir.File("f"), "new content");
  EXPECT_EQ(dir.Read("f"), "new content");
  EXPECT_EQ(std::filesystem::status(dir.File("f")).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // No temporary file is left behind.
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++files;
  EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace velkon
