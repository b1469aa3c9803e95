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

// The module folder: the program's folder followed by "Plugins" and a separator.
std::string PluginsDirOf(const std::string& programDir);

// "1.ini" in the program's folder when that file exists or the folder is writable (a portable
// install and the build tree); otherwise the per-user configuration folder
// ($XDG_CONFIG_HOME/velkon/, by default ~/.config/velkon/), created as needed.
std::string SettingsFilePath(const std::string& programDir);

bool IsWritableDir(const std::string& dir);

}  // namespace velkon
