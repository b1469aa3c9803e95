/*
 * Grants one lock per identity text by hashing the text into a system-wide name and claiming that
 * name without waiting. On Windows the claim is the existence of a named mutex; elsewhere it is an
 * flock on a file in the folder LockFolder picks. Take returns nothing when the name is already
 * claimed, and an object with handle -1 when no lock could be set up. The object owns its handle,
 * so a move hands the claim on and destruction gives it up.
 */
#include "IdentityLock.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace kit {

namespace {

// FNV-1a: a short, stable file name for any identity text.
std::string HashName(const std::string& identity) {
  uint64_t hash = 14695981039346656037ull;
  for (const char c : identity) {
    // Without the cast, a negative char would sign-extend and flip the upper bits of the hash as
    // well.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  // 16 hex digits and the terminator.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

#ifndef _WIN32
// A folder of the user's own that nobody else can write into, made when missing.
bool PrivateFolder(const std::string& path, bool make) {
  // A folder that already exists is no failure here; the checks below decide whether it will do.
  if (make && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  // lstat looks at the path itself, so a symbolic link is refused even when it leads to a good
  // folder.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return false;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}
#endif

}  // namespace

#ifdef _WIN32

std::string LockFolder() { return {}; }

std::optional<TIdentityLock> TIdentityLock::Take(const std::string& identity,
                                                 std::string& holder) {
  const std::string name = "Local\\velkon-" + HashName(identity);
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) return TIdentityLock(identity, -1);
  // An existing name still yields a valid handle, which must be closed or this process would keep
  // the name alive after the holder has gone.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    holder = "другой программой Velkon";
    return std::nullopt;
  }
  return TIdentityLock(identity, reinterpret_cast<intptr_t>(mutex));
}

void TIdentityLock::Release() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

#else

std::string LockFolder() {
  std::string base;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      runtime != nullptr && runtime[0] == '/' && PrivateFolder(runtime, false)) {
    base = runtime;
  } else if (const std::string user = "/run/user/" + std::to_string(::geteuid());
             PrivateFolder(user, false)) {
    base = user;
  } else {
    // Used directly, without a velkon subfolder: uid 1000 gets /tmp/velkon-1000/.
    const std::string own = "/tmp/velkon-" + std::to_string(::geteuid());
    return PrivateFolder(own, true) ? own + "/" : std::string();
  }
  const std::string folder = base + "/velkon";
  return PrivateFolder(folder, true) ? folder + "/" : std::string();
}

std::optional<TIdentityLock> TIdentityLock::Take(const std::string& identity,
                                                 std::string& holder) {
  const std::string folder = LockFolder();
  if (folder.empty()) return TIdentityLock(identity, -1);
  const std::string path = folder + HashName(identity) + ".lock";
  // No O_TRUNC, since the file may hold the current holder's note. O_CLOEXEC keeps the descriptor,
  // and the lock with it, out of programs this process starts.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return TIdentityLock(identity, -1);
  // flock belongs to the open file, not the process, so a second Take in the same process is
  // refused too.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    char text[32] = {};
    // One byte is left as terminator; strtol then stops at the line end after the pid. An empty
    // note gives 0, and the message names no process.
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    const long pid = n > 0 ? std::strtol(text, nullptr, 10) : 0;
    ::close(fd);
    if (pid == ::getpid())
      holder = "другим модулем этой же программы";
    else
      holder = "другой программой Velkon" +
               (pid > 0 ? " (процесс " + std::to_string(pid) + ")" : std::string());
    return std::nullopt;
  }
  // Who holds it, for the message of the next one who asks; the identity helps whoever looks.
  const std::string owner = std::to_string(::getpid()) + "\n" + identity + "\n";
  // Written only once the lock is held; emptying the file first leaves no tail of a longer, older
  // note.
  if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, owner.data(), owner.size(), 0) < 0) {
    // The lock holds without the note.
  }
  return TIdentityLock(identity, fd);
}

void TIdentityLock::Release() {
  // The file stays: removing it would race with a process that has just opened it.
  if (handle_ != -1) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

#endif

TIdentityLock::TIdentityLock(TIdentityLock&& other) noexcept
    : identity_(std::move(other.identity_)), handle_(std::exchange(other.handle_, -1)) {}

TIdentityLock& TIdentityLock::operator=(TIdentityLock&& other) noexcept {
  // On self-assignment, Release would drop the very lock that is to be kept.
  if (this != &other) {
    Release();
    identity_ = std::move(other.identity_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

TIdentityLock::~TIdentityLock() { Release(); }

}  // namespace kit
