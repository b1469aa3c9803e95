/*
 * Reads whole files into memory and replaces files through a temporary one, with separate Windows
 * and POSIX versions of the queries and the write. New content goes to a file beside the target,
 * is flushed and closed, and only then takes the target's name, so a failure before that leaves
 * the old content alone. A failed write throws Error with the system's text, while reading answers
 * with a bool.
 */
#include "common/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/Error.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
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
  // Read straight into the result, growing it only when the file is longer than it said.
  std::string data;
  size_t used = 0;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    if (size > 0) data.resize(static_cast<size_t>(size));
    std::fseek(f, 0, SEEK_SET);
  }
  for (;;) {
    // Only a read of zero bytes ends the loop, so the buffer grows even at the expected end: a
    // 10000-byte file fills it, grows it to 20000, reads nothing and is cut back to 10000.
    if (used == data.size()) data.resize(data.size() < 4096 ? 4096 : data.size() * 2);
    const size_t n = std::fread(data.data() + used, 1, data.size() - used, f);
    used += n;
    if (n == 0) break;
  }
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return false;
  data.resize(used);
  content = std::move(data);
  return true;
}

#ifdef _WIN32

bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsReadOnlyFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

void WriteFileAtomically(const std::string& path, std::string_view content) {
  const std::string temp = path + ".tmp~";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) throw Error("Cannot create file \"" + path + "\". " + SystemErrorText(errno));
  const bool written = std::fwrite(content.data(), 1, content.size(), f) == content.size() &&
                       std::fflush(f) == 0 && _commit(_fileno(f)) == 0;
  // Saved before fclose, which may change errno.
  const int error = errno;
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed ||
      !MoveFileExA(temp.c_str(), path.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    std::remove(temp.c_str());
    // MoveFileExA does not report through errno, so a failure after a good write is given as EIO.
    throw Error("Cannot write file \"" + path + "\". " + SystemErrorText(written ? EIO : error));
  }
}

#else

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
  return ::access(path.c_str(), W_OK) != 0;
}

namespace {

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

void WriteFileAtomically(const std::string& path, std::string_view content) {
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) throw Error("Cannot create file \"" + path + "\". " + SystemErrorText(errno));

  // The cause is passed by value, so the close and unlink here cannot alter what is reported.
  auto fail = [&](int error) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw Error("Cannot write file \"" + path + "\". " + SystemErrorText(error));
  };

  struct stat old {};
  mode_t mode = 0666;
  // mkstemp creates the file with mode 0600, so the mode is set explicitly: the old file's bits,
  // or 0666 less the umask for a new file, for example 0644 with 022.
  if (::stat(path.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    // The umask can be read only by setting it, so it is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  if (::fchmod(fd, mode) != 0) fail(errno);

  const char* data = content.data();
  size_t left = content.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    // A write may take only part of the data; the next one continues from there.
    data += n;
    left -= static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) fail(errno);
  // The fail helper is not used from here on, since it would close the descriptor a second time.
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    throw Error("Cannot write file \"" + path + "\". " + SystemErrorText(error));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    throw Error("Cannot write file \"" + path + "\". " + SystemErrorText(error));
  }
  // Make the rename itself durable.
  const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

#endif

}  // namespace velkon
