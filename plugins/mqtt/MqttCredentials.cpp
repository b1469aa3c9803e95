/*
 * Loads a broker password from the first line of a file into a buffer that is overwritten before
 * it is freed, and words warnings about how that password is sent and stored. Read fills a
 * temporary buffer, copies the line out of it and wipes it, while Wipe does the same for the kept
 * copy. CredentialNotices works from the options and the file's mode alone and never opens the
 * file.
 */
#include "MqttCredentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "MqttLink.h"

namespace mqtt {

namespace {

// A first line longer than this is cut; MQTT allows 65535 bytes.
constexpr size_t kMostPassword = 65535;

}  // namespace

void WipeBytes(void* data, size_t size) {
  if (data != nullptr && size > 0) ::explicit_bzero(data, size);
}

void TPassword::Wipe() {
  // The size must still be known here, so the wipe comes before the reset; the extra byte is the
  // terminator.
  if (data_) WipeBytes(data_.get(), size_ + 1);
  data_.reset();
  size_ = 0;
}

// The old password goes first, so after a failed read nothing is held. error is written only on
// failure.
bool TPassword::Read(const std::string& path, int& error) {
  Wipe();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  // One buffer, filled by plain reads (no stream with buffers of its own) and wiped at the end.
  auto buffer = std::make_unique<char[]>(kMostPassword + 1);
  size_t length = 0;
  bool failed = false;
  // A read may return part of a line, so reading goes on until a newline, the end of the file or a
  // full buffer.
  while (length < kMostPassword && std::memchr(buffer.get(), '\n', length) == nullptr) {
    const ssize_t n = ::read(fd, buffer.get() + length, kMostPassword - length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      failed = true;
    }
    if (n <= 0) break;
    length += static_cast<size_t>(n);
  }
  ::close(fd);
  if (!failed) {
    const auto* end = static_cast<const char*>(std::memchr(buffer.get(), '\n', length));
    size_t line = end != nullptr ? static_cast<size_t>(end - buffer.get()) : length;
    // For "abc\r\n" the newline is at 4 and the length drops to 3. An empty file gives length 0
    // and a buffer with just the terminator, which still counts as held.
    if (line > 0 && buffer[line - 1] == '\r') --line;
    data_ = std::make_unique<char[]>(line + 1);
    std::memcpy(data_.get(), buffer.get(), line);
    data_[line] = '\0';
    size_ = line;
  }
  // Reached after a failed read too, and covers the whole buffer because a read may have brought
  // in bytes beyond the first line.
  WipeBytes(buffer.get(), kMostPassword + 1);
  return !failed;
}

std::vector<std::string> CredentialNotices(const TBrokerOptions& broker) {
  std::vector<std::string> notices;
  if (broker.User.empty() || broker.PasswordFile.empty()) return notices;
  if (!broker.Tls)
    notices.push_back(
        "Пароль уходит брокеру открытым текстом: TLS выключен, и его может прочитать "
        "любой, кто видит сеть между программой и брокером.");
  struct stat file {};
  // Read permission for group or others is enough: 0640 gives a notice, 0600 none. If stat fails
  // there is no notice.
  if (::stat(broker.PasswordFile.c_str(), &file) == 0 && (file.st_mode & (S_IRGRP | S_IROTH))) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(file.st_mode & 07777));
    notices.push_back("Файл пароля «" + broker.PasswordFile +
                      "» могут читать другие пользователи (права " + mode +
                      "); достаточно 0600: chmod 600 «" + broker.PasswordFile + "».");
  }
  return notices;
}

}  // namespace mqtt
