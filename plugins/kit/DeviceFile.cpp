#include "DeviceFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "Texts.h"

namespace kit {

void TDeviceFd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

std::string DeviceFailure(const std::string& device, int error, const std::string& accessHint) {
  const std::string name = "«" + device + "»";
  const std::string reason = " (" + SystemText(error) + ")";
  std::string text;
  switch (error) {
    case ENOENT:
      text = name + " нет: устройство не подключено?";
      break;
    case EACCES:
    case EPERM:
      text = "нет доступа к " + name + reason + (accessHint.empty() ? "" : ": " + accessHint);
      break;
    case EBUSY:
      text = name + " занято другой программой";
      break;
    case ENODEV:
    case ENXIO:
    case EIO:
    case EPIPE:
      text = name + " не отвечает: устройство отключено?";
      break;
    case ETIMEDOUT:
      text = name + " не отвечает";
      break;
    default:
      text = name + ": " + SystemText(error);
      break;
  }
  return WithDetail(text, SystemDetail(error));
}

namespace {

std::string ProcessName(long pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// The process ids in /proc, this one left out.
std::vector<long> OtherProcesses() {
  std::vector<long> pids;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return pids;
  const long self = ::getpid();
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid > 0 && *end == '\0' && pid != self) pids.push_back(pid);
  }
  ::closedir(proc);
  return pids;
}

// Whether one of the process's descriptors is the character device rdev.
bool HasOpen(long pid, dev_t rdev) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* fds = ::opendir(folder.c_str());
  if (fds == nullptr) return false;  // gone meanwhile, or another user's
  bool found = false;
  while (const dirent* entry = ::readdir(fds)) {
    if (entry->d_name[0] == '.') continue;
    // Only what names a device node is looked at: a stat of a descriptor on a network file
    // system could wait for its server.
    char target[64];
    const ssize_t length = ::readlinkat(::dirfd(fds), entry->d_name, target, sizeof target - 1);
    if (length < 5 || std::strncmp(target, "/dev/", 5) != 0) continue;
    struct stat st {};
    if (::fstatat(::dirfd(fds), entry->d_name, &st, 0) == 0 && S_ISCHR(st.st_mode) &&
        st.st_rdev == rdev) {
      found = true;
      break;
    }
  }
  ::closedir(fds);
  return found;
}

}  // namespace

std::vector<TDeviceUser> OtherOpeners(const std::string& path) {
  std::vector<TDeviceUser> users;
  struct stat own {};
  if (::stat(path.c_str(), &own) != 0 || !S_ISCHR(own.st_mode)) return users;
  for (const long pid : OtherProcesses())
    if (HasOpen(pid, own.st_rdev)) users.push_back({pid, ProcessName(pid)});
  return users;
}

TDeviceUser FlockHolder(const std::string& path) {
  struct stat own {};
  if (::stat(path.c_str(), &own) != 0) return {};
  // "1: FLOCK  ADVISORY  WRITE 3571 00:05:1040 0 EOF": the holder's pid, then the locked file
  // as the major and minor number (hex) of its file system and its inode. Lines with "->" are
  // processes waiting for a lock.
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, file;
    long pid = 0;
    if (!(fields >> number >> kind >> mode >> access >> pid >> file) || kind != "FLOCK") continue;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(file.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
    if (major == ::major(own.st_dev) && minor == ::minor(own.st_dev) && inode == own.st_ino &&
        pid > 0)
      return {pid, ProcessName(pid)};
  }
  return {};
}

std::string UsersText(const std::vector<TDeviceUser>& users) {
  std::string text;
  for (const TDeviceUser& user : users) {
    if (!text.empty()) text += ", ";
    const std::string process = "процесс " + std::to_string(user.Pid);
    text += user.Name.empty() ? process : "«" + user.Name + "» (" + process + ")";
  }
  return text;
}

}  // namespace kit
