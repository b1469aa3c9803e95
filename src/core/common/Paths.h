// Where the program lives and where its files go. Folder paths carry a trailing separator.
#pragma once

#include <string>

namespace velkon {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The folder of the running executable, with a trailing separator. Without /proc (some
// containers and chroots) the name the program was started by, when it is a full one, else the
// folder it was installed to when the program is there; "" when none of them tells: then there is
// no program folder, never the current one.
std::string ProgramDir();

// Where an installed program's modules and data lie, relative to the folder of the installed
// program (fixed when the build is configured; "/" separated).
extern const char* const kInstalledPluginsDir;
extern const char* const kInstalledDataDir;

// The module folder: the program's own "Plugins" folder when it exists (the build tree, a
// portable copy); otherwise the installed one, found from the program's folder through
// installedRelative, so that a whole install moved to another prefix keeps its modules. When
// neither exists, the program's own (which then lists nothing). "" without a program folder.
std::string PluginsDirOf(const std::string& programDir,
                         const std::string& installedRelative = kInstalledPluginsDir);

// A portable copy (or the build tree): the program has a "Plugins" folder of its own beside it.
bool IsPortableProgram(const std::string& programDir);

// The program's data folder (the manual): installedRelative from the program's folder.
std::string DataDirOf(const std::string& programDir,
                      const std::string& installedRelative = kInstalledDataDir);

// "1.ini" in the program's folder for a portable copy (and the build tree) whose user may write
// it there; otherwise, and always for an installed program (root's included, so that no user's
// settings ever come from a file beside a shared program), the per-user configuration folder
// ($XDG_CONFIG_HOME/velkon/, by default ~/.config/velkon/), created as needed.
std::string SettingsFilePath(const std::string& programDir);

// The user's configuration folder ($XDG_CONFIG_HOME, else ~/.config; %APPDATA% on Windows), with
// a trailing separator; "" when the user has none (no home).
std::string UserConfigDir();

bool IsWritableDir(const std::string& dir);

}  // namespace velkon
