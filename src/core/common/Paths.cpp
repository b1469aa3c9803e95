#include "core/common/Paths.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/common/AtomicFile.h"
#include "core/common/Utf8Path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#endif

// The build passes the real relative paths; these are what a default GNU layout gives.
#ifndef VELKON_INSTALLED_PLUGINS_DIR
#define VELKON_INSTALLED_PLUGINS_DIR "../lib/velkon/Plugins"
#endif
#ifndef VELKON_INSTALLED_DATA_DIR
#define VELKON_INSTALLED_DATA_DIR "../share/velkon"
#endif
#ifndef VELKON_INSTALLED_BIN_DIR
#define VELKON_INSTALLED_BIN_DIR "/usr/local/bin"
#endif

namespace velkon {

const char* const kInstalledPluginsDir = VELKON_INSTALLED_PLUGINS_DIR;
const char* const kInstalledDataDir = VELKON_INSTALLED_DATA_DIR;

namespace {

// programDir joined with a relative folder, without "." and ".." steps, with a trailing
// separator.
std::string BelowProgramDir(const std::string& programDir, const std::string& relative) {
  std::string joined =
      Utf8Of((PathOf(programDir) / PathOf(relative)).lexically_normal().make_preferred());
  if (joined.empty() || joined.back() != kPathSeparator) joined += kPathSeparator;
  return joined;
}

}  // namespace

std::string ProgramDir() {
#ifdef _WIN32
  // The wide name, whatever its length, as UTF-8 like every path the core keeps.
  std::wstring wide(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
    if (n < wide.size()) {  // 0 when it failed: no folder, as for a name without one
      wide.resize(n);
      break;
    }
    if (wide.size() >= 32768) {  // longer than any Windows path: cut short, so no folder either
      wide.clear();
      break;
    }
    wide.resize(wide.size() * 2);
  }
  std::string exe = Utf8Of(std::filesystem::path(wide));
#else
  std::error_code ec;
  std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec) {
    // No /proc. The name the program was started by tells when it is a full one (resolved, as
    // /proc/self/exe would be); a relative one would name the current folder, which anybody may
    // fill with modules. Then the folder the program was installed to, if it is there.
    exe.clear();
    const auto* started = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    if (started != nullptr && started[0] == '/') {
      char resolved[PATH_MAX];
      if (::realpath(started, resolved) != nullptr) exe = resolved;
    } else if (started != nullptr) {
      const char* slash = std::strrchr(started, '/');
      const std::string installed =
          std::string(VELKON_INSTALLED_BIN_DIR) + "/" + (slash ? slash + 1 : started);
      if (::access(installed.c_str(), X_OK) == 0) exe = installed;
    }
  }
#endif
  const auto slash = exe.find_last_of(kPathSeparator);
  return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

bool IsPortableProgram(const std::string& programDir) {
  std::error_code ec;
  return !programDir.empty() &&
         std::filesystem::is_directory(PathOf(programDir + "Plugins" + kPathSeparator), ec);
}

std::string PluginsDirOf(const std::string& programDir, const std::string& installedRelative) {
  if (programDir.empty()) return {};
  const std::string own = programDir + "Plugins" + kPathSeparator;
  std::error_code ec;
  if (std::filesystem::is_directory(PathOf(own), ec) || installedRelative.empty()) return own;
  const std::string installed = BelowProgramDir(programDir, installedRelative);
  return std::filesystem::is_directory(PathOf(installed), ec) ? installed : own;
}

std::string DataDirOf(const std::string& programDir, const std::string& installedRelative) {
  if (programDir.empty()) return {};
  return BelowProgramDir(programDir, installedRelative);
}

bool IsWritableDir(const std::string& dir) {
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesA(dir.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
#else
  return ::access(dir.empty() ? "." : dir.c_str(), W_OK | X_OK) == 0;
#endif
}

std::string UserConfigDir() {
  std::filesystem::path base;
#ifdef _WIN32
  if (const char* appData = std::getenv("APPDATA"); appData && *appData) base = PathOf(appData);
#else
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
    base = PathOf(xdg);
  } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    base = PathOf(home) / ".config";
  } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
    base = PathOf(pw->pw_dir) / ".config";
  }
#endif
  if (base.empty()) return {};
  std::string folder = Utf8Of(base);
  if (folder.back() != kPathSeparator && folder.back() != '/') folder += kPathSeparator;
  return folder;
}

std::string SettingsFilePath(const std::string& programDir) {
  if (IsPortableProgram(programDir)) {
    // A portable copy keeps its settings with it, as long as its user may write them there.
    const std::string beside = programDir + "1.ini";
    if (FileExists(beside) ? !IsReadOnlyFile(beside) : IsWritableDir(programDir)) return beside;
  }
  const std::string base = UserConfigDir();
  if (base.empty()) return {};  // no home: nothing to read, and a failed save says so
  const auto folder = PathOf(base) / "velkon";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return Utf8Of(folder / "1.ini");
}

}  // namespace velkon
