// Where the program lives and where its files go. Folder paths carry a trailing separator.
#pragma once

#include <string>

namespace velkon {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The folder of the running executable, with a trailing separator.
std::string ProgramDir();

// Where an installed program's modules and data lie, relative to the folder of the installed
// program (fixed when the build is configured; "/" separated).
extern const char* const kInstalledPluginsDir;
extern const char* const kInstalledDataDir;

// The module folder: the program's own "Plugins" folder when it exists (the build tree, a
// portable copy); otherwise the installed one, found from the program's folder through
// installedRelative, so that a whole install moved to another prefix keeps its modules. When
// neither exists, the program's own (which then lists nothing).
std::string PluginsDirOf(const std::string& programDir,
                         const std::string& installedRelative = kInstalledPluginsDir);

// The program's data folder (the manual): installedRelative from the program's folder.
std::string DataDirOf(const std::string& programDir,
                      const std::string& installedRelative = kInstalledDataDir);

// "1.ini" in the program's folder when that file exists or the folder is writable (a portable
// install and the build tree); otherwise the per-user configuration folder
// ($XDG_CONFIG_HOME/velkon/, by default ~/.config/velkon/), created as needed.
std::string SettingsFilePath(const std::string& programDir);

bool IsWritableDir(const std::string& dir);

}  // namespace velkon
