#include "core/common/AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/common/Error.h"

#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velkon {

std::string SystemErrorText(int error) {
#ifdef _WIN32
  return std::strerror(error);
#else
  char buffer[256] = {};
  // GNU strerror_r may return a static string instead of filling the buffer.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
  return strerror_r(error, buffer, sizeof buffer);
#else
  strerror_r(error, buffer, sizeof buffer);
  return buffer;
#endif
#endif
}

bool ReadWholeFile(const std::string& path, std::string& content) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  // Read straight into the result, growing it only when the file is longer than it said. Only
  // a regular file says its length: a folder's "size" is no length, and one opened for reading
  // is refused as the system refuses reading it.
  std::string data;
  size_t used = 0;
  struct stat st {};
  if (::fstat(fileno(f), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      std::fclose(f);
      errno = EISDIR;
      return false;
    }
    if (S_ISREG(st.st_mode) && st.st_size > 0) data.resize(static_cast<size_t>(st.st_size));
  }
  for (;;) {
    if (used == data.size()) data.resize(data.size() < 4096 ? 4096 : data.size() * 2);
    const size_t n = std::fread(data.data() + used, 1, data.size() - used, f);
    used += n;
    if (n == 0) break;
  }
  const int error = std::ferror(f) != 0 ? errno : 0;
  std::fclose(f);
  if (error != 0) {
    errno = error;
    return false;
  }
  data.resize(used);
  content = std::move(data);
  return true;
}

#ifdef _WIN32

namespace {

std::string WindowsErrorText(DWORD error) {
  char* text = nullptr;
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string result = n > 0 && text ? std::string(text, n) : "Error " + std::to_string(error);
  if (text) LocalFree(text);
  while (!result.empty() &&
         (result.back() == '\n' || result.back() == '\r' || result.back() == ' '))
    result.pop_back();
  return result;
}

[[noreturn]] void ThrowCreate(const std::string& path, const std::string& reason) {
  throw Error("Cannot create file \"" + path + "\". " + reason);
}

[[noreturn]] void ThrowWrite(const std::string& path, const std::string& reason) {
  throw Error("Cannot write file \"" + path + "\". " + reason);
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash + 1);
}

bool WriteAll(HANDLE file, std::string_view content) {
  while (!content.empty()) {
    const DWORD part = static_cast<DWORD>(std::min<size_t>(content.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, content.data(), part, &written, nullptr)) return false;
    content.remove_prefix(written);
  }
  return true;
}

}  // namespace

bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsReadOnlyFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

std::string KeptCopyPath(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? kKeptCopyPrefix + path
                                    : path.substr(0, slash + 1) + kKeptCopyPrefix +
                                          path.substr(slash + 1);
}

std::string KeptCopyOf(const std::string& path) {
  const std::string kept = KeptCopyPath(path);
  const DWORD attributes = GetFileAttributesA(kept.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)
             ? kept
             : std::string();
}

void WriteFileAtomically(const std::string& path, std::string_view content) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) ThrowCreate(path, std::strerror(EISDIR));
  // The read-only attribute refuses the save, as it would refuse opening the file for writing.
  if (exists && (attributes & FILE_ATTRIBUTE_READONLY)) ThrowCreate(path, std::strerror(EACCES));

  // GetTempFileName makes a short unique name ("vk" + hex digits + ".tmp") in the target's
  // folder, so the length of the target's own name never matters.
  char temp[MAX_PATH + 16] = {};
  if (GetTempFileNameA(FolderOf(path).c_str(), "vk", 0, temp) == 0) {
    const DWORD error = GetLastError();
    if (exists && error == ERROR_ACCESS_DENIED) {
      // The folder takes no new file, but the file itself may be writable: rewrite it in place.
      // Not atomic, but the only way to save there at all.
      HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file == INVALID_HANDLE_VALUE) ThrowCreate(path, WindowsErrorText(GetLastError()));
      const bool ok = WriteAll(file, content) && FlushFileBuffers(file);
      const DWORD writeError = GetLastError();
      CloseHandle(file);
      if (!ok) ThrowWrite(path, WindowsErrorText(writeError));
      return;
    }
    ThrowCreate(path, WindowsErrorText(error));
  }
  HANDLE file = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                            FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    DeleteFileA(temp);
    ThrowCreate(path, WindowsErrorText(error));
  }
  const bool written = WriteAll(file, content) && FlushFileBuffers(file);
  DWORD error = GetLastError();
  CloseHandle(file);
  if (written) {
    // The new file takes the old one's attributes (hidden, system, archive...).
    SetFileAttributesA(temp, exists ? attributes : FILE_ATTRIBUTE_NORMAL);
    if (MoveFileExA(temp, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return;
    error = GetLastError();
  }
  SetFileAttributesA(temp, FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(temp);
  ThrowWrite(path, WindowsErrorText(error));
}

#else

namespace {

[[noreturn]] void ThrowCreate(const std::string& path, int error) {
  throw Error("Cannot create file \"" + path + "\". " + SystemErrorText(error));
}

[[noreturn]] void ThrowWrite(const std::string& path, int error) {
  throw Error("Cannot write file \"" + path + "\". " + SystemErrorText(error));
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

class TFd {
 public:
  explicit TFd(int fd = -1) : fd_(fd) {}
  ~TFd() { Close(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return fd_; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  int Close() {
    const int result = fd_ >= 0 ? ::close(fd_) : 0;
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// A link the kernel's own rule for open() (fs.protected_symlinks) would not follow: one in a
// world-writable folder with the sticky bit (/tmp, a shared project folder) whose owner is
// neither the user nor the folder's owner. Another user could otherwise plant it to make a save
// replace, or create, a file of that user's choosing.
bool IsForeignLinkInSharedFolder(const std::string& link, const struct stat& linkStat) {
  if (linkStat.st_uid == ::geteuid()) return false;
  struct stat folder {};
  if (::stat(FolderOf(link).c_str(), &folder) != 0) return true;  // cannot tell: refused
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return shared && linkStat.st_uid != folder.st_uid;
}

// Follows a chain of symbolic links to the name it ends at (which need not exist yet). Relative
// link texts count from the link's own folder. False with `error` set when the chain cannot be
// read or is too long (a loop), or when a link of it is another user's in a shared folder
// (EACCES, as the kernel answers open() there).
bool ResolveLinks(const std::string& path, std::string& real, int& error,
                  std::string* foreignLink = nullptr) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      real = p;
      return true;
    }
    if (IsForeignLinkInSharedFolder(p, st)) {
      error = EACCES;
      if (foreignLink != nullptr) *foreignLink = p;
      return false;
    }
    std::string text(PATH_MAX, '\0');
    const ssize_t n = ::readlink(p.c_str(), text.data(), text.size());
    if (n < 0 || static_cast<size_t>(n) >= text.size()) {
      error = n < 0 ? errno : ENAMETOOLONG;
      return false;
    }
    text.resize(static_cast<size_t>(n));
    p = text.front() == '/' ? text : FolderOf(p) + "/" + text;
  }
  error = ELOOP;
  return false;
}

int WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

bool IsTempName(std::string_view name) {
  const std::string_view prefix = kTempFilePrefix;
  if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) return false;
  for (char c : name.substr(prefix.size()))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// A new temporary file in `folder` (created with mode 0666, so the umask and the folder's
// default ACL apply as to any new file), locked for as long as this save holds it: a save's
// clean-up takes only files whose lock is free, that is, whose writer is gone.
int CreateTemp(const std::string& folder, std::string& tempPath) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::atomic<uint64_t> counter{0};
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  uint64_t seed = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 20) ^
                  (static_cast<uint64_t>(::getpid()) << 40);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // splitmix64: a fresh, well-spread value per attempt.
    uint64_t z = (seed += 0x9E3779B97F4A7C15ull + counter.fetch_add(1));
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    std::string name = folder + "/" + kTempFilePrefix;
    for (int i = 0; i < 6; ++i, z /= 62) name += kChars[z % 62];
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    // A clean-up running between the creation and the lock may have taken the file already.
    struct stat st {};
    if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink == 0) {
      ::close(fd);
      continue;
    }
    tempPath = std::move(name);
    return fd;
  }
  errno = EEXIST;
  return -1;
}

// Removes temporary files that earlier saves of this user left in the folder when they were
// killed. Only files with exactly our name pattern, of this user and unlocked are taken.
void RemoveLeftoverTemps(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const uid_t me = ::geteuid();
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsTempName(entry->d_name)) continue;
    const std::string path = folder + "/" + entry->d_name;
    const TFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat held {
    }, named{};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &held) != 0 || !S_ISREG(held.st_mode) ||
        held.st_uid != me || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
      continue;
    if (::lstat(path.c_str(), &named) == 0 && named.st_ino == held.st_ino &&
        named.st_dev == held.st_dev)
      ::unlink(path.c_str());
  }
  ::closedir(dir);
}

// The name the kept copy of `real` (a resolved path) has: the file's own name after the prefix
// while that fits a name's 255 bytes, else a hash of it.
std::string KeptCopyName(const std::string& real) {
  const std::string folder = FolderOf(real);
  const auto slash = real.find_last_of('/');
  const std::string name = slash == std::string::npos ? real : real.substr(slash + 1);
  const std::string prefix = kKeptCopyPrefix;
  if (prefix.size() + name.size() <= 255) return folder + "/" + prefix + name;
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return folder + "/" + prefix + text;
}

int SyncFolder(const std::string& folder) {
  const TFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() >= 0 && ::fsync(dir.Get()) != 0 && errno != EINVAL) return errno;
  return 0;
}

bool ReadAllFrom(int fd, std::string& content) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.append(buffer, static_cast<size_t>(n));
  }
}

// A kept copy of the user's own, left by an earlier save.
bool IsOwnKeptCopy(const std::string& kept) {
  struct stat st {};
  return ::lstat(kept.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

// Writes through an already open descriptor of the target itself (at offset 0). For a regular
// file the room for the new content is claimed first, so a full disk is found before the old
// content is touched; the new content then overwrites the old and the rest is cut off.
void RewriteInPlace(int fd, const std::string& path, std::string_view content, bool regular) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (regular && !content.empty()) {
    const int error = ::posix_fallocate(fd, 0, static_cast<off_t>(content.size()));
    if (error != 0 && error != EOPNOTSUPP && error != EINVAL) ThrowWrite(path, error);
  }
  if (const int error = WriteAll(fd, content)) ThrowWrite(path, error);
  if (regular && ::ftruncate(fd, static_cast<off_t>(content.size())) != 0) ThrowWrite(path, errno);
  if (::fsync(fd) != 0 && errno != EINVAL) ThrowWrite(path, errno);
}

// The new file may not take the old one's name, though the user may write the old one (a
// shared folder with the sticky bit, the file another user's): the file is rewritten in place.
// Its previous content goes first into a copy beside it, synced, and the copy is removed only
// once the new content is synced; a crash in between leaves the old content there, and the next
// Open or Save finds it. A copy an earlier interrupted save left is older still: it is kept.
void RewriteKeepingCopy(int target, const std::string& real, const std::string& path,
                        std::string_view content) {
  const std::string kept = KeptCopyName(real);
  const std::string folder = FolderOf(real);
  TFd copy(::open(kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (copy.Get() >= 0) {
    const auto fail = [&](int cause) {
      copy.Close();
      ::unlink(kept.c_str());
      ThrowWrite(path, cause);
    };
    std::string old;
    const TFd source(::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (source.Get() < 0 || !ReadAllFrom(source.Get(), old)) fail(errno);
    if (const int cause = WriteAll(copy.Get(), old)) fail(cause);
    if (::fsync(copy.Get()) != 0) fail(errno);
    if (copy.Close() != 0) fail(errno);
    if (const int cause = SyncFolder(folder)) fail(cause);
  } else if (errno != EEXIST) {
    ThrowWrite(path, errno);
  } else if (!IsOwnKeptCopy(kept)) {
    // Someone else's file where the copy goes (a shared folder): nothing is risked.
    throw Error("Cannot write file \"" + path + "\". \"" + kept + "\" is in the way (" +
                SystemErrorText(EEXIST) + ").");
  }
  RewriteInPlace(target, path, content, true);
  ::unlink(kept.c_str());
  SyncFolder(folder);  // the copy's going needs no guarantee: it is harmless if it comes back
}

}  // namespace

std::string KeptCopyPath(const std::string& path) {
  std::string real;
  int error = 0;
  return KeptCopyName(ResolveLinks(path, real, error) ? real : path);
}

std::string KeptCopyOf(const std::string& path) {
  const std::string kept = KeptCopyPath(path);
  return IsOwnKeptCopy(kept) ? kept : std::string();
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool IsReadOnlyFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  // No write bit at all is the read-only attribute; it holds even for the superuser, whom
  // access() would let write anything.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  // Only a refusal makes the file read-only; any other failure of the question (an I/O error)
  // says nothing about it, and the write that follows reports what is wrong.
  if (::access(path.c_str(), W_OK) == 0) return false;
  return errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY;
}

void WriteFileAtomically(const std::string& path, std::string_view content) {
  // The file a link points to is the one the user opened and means to save.
  std::string real;
  int error = 0;
  std::string foreign;
  if (!ResolveLinks(path, real, error, &foreign)) {
    if (!foreign.empty())
      throw Error("Cannot create file \"" + path + "\". " + SystemErrorText(error) +
                  ": the symbolic link \"" + foreign +
                  "\" belongs to another user of a shared folder and is not followed.");
    ThrowCreate(path, error);
  }

  struct stat old {};
  const bool exists = ::stat(real.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) ThrowCreate(path, errno);
  TFd target;
  if (exists) {
    if (S_ISDIR(old.st_mode)) ThrowCreate(path, EISDIR);
    // Opening the file for writing asks the system itself, which knows permission bits, ACLs,
    // read-only mounts and immutable files alike. Nothing is truncated yet. The name is resolved
    // already: a link put in its place meanwhile is not followed.
    target.Reset(::open(real.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
    if (target.Get() < 0) ThrowCreate(path, errno);
    // The superuser may open anything; a file without any write bit still stays unwritten, as
    // the read-only attribute does on Windows.
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) ThrowCreate(path, EACCES);
    // A device or a pipe is written to, never replaced by a regular file.
    if (!S_ISREG(old.st_mode)) return RewriteInPlace(target.Get(), path, content, false);
  }

  const std::string folder = FolderOf(real);
  std::string temp;
  TFd fd(CreateTemp(folder, temp));
  if (fd.Get() < 0) {
    error = errno;
    // The folder takes no new file (a shared folder the user may only write files in), but
    // the file itself is writable: rewrite it in place. That is not atomic, a crash in the
    // middle leaves it cut short, but refusing would make the file impossible to save at all.
    if (exists && (error == EACCES || error == EPERM))
      return RewriteInPlace(target.Get(), path, content, true);
    ThrowCreate(path, error);
  }
  auto fail = [&](int cause) {
    fd.Close();
    ::unlink(temp.c_str());
    ThrowWrite(path, cause);
  };

  if (exists) {
    // Keep owner and group where the user may; an ordinary user can usually give the file
    // only a group of its own, and the file then becomes the user's.
    if (::fchown(fd.Get(), old.st_uid, old.st_gid) != 0 &&
        ::fchown(fd.Get(), static_cast<uid_t>(-1), old.st_gid) != 0) {
      // Neither could be kept: the file simply becomes the user's, as any new file would.
    }
    // After the owner: a change of owner clears the set-id bits.
    if (::fchmod(fd.Get(), old.st_mode & 07777) != 0) fail(errno);
  }
  if (const int cause = WriteAll(fd.Get(), content)) fail(cause);
  if (::fsync(fd.Get()) != 0) fail(errno);
  if (::rename(temp.c_str(), real.c_str()) != 0) {
    const int cause = errno;
    // The sticky bit keeps another user's file in place though the user may write it.
    if (!exists || (cause != EPERM && cause != EACCES)) fail(cause);
    fd.Close();
    ::unlink(temp.c_str());
    RewriteKeepingCopy(target.Get(), real, path, content);
    RemoveLeftoverTemps(folder);
    return;
  }
  // The lock goes with the descriptor; the file now has the target's name.
  if (fd.Close() != 0) ThrowWrite(path, errno);

  // Make the rename itself durable. A folder that cannot be flushed (EINVAL: the file system
  // does not offer it) is no failure; any other error means the new name may not survive a
  // crash, and the user is told.
  if (const int cause = SyncFolder(folder)) ThrowWrite(path, cause);
  // A copy an interrupted save kept of the file is older than what it now holds.
  if (const std::string kept = KeptCopyName(real); IsOwnKeptCopy(kept)) ::unlink(kept.c_str());
  RemoveLeftoverTemps(folder);
}

#endif

}  // namespace velkon
