// The password for the broker: read once per output from the first line of its file, held in a
// buffer of its own that is wiped when it goes, and the notices about how it travels and where it
// lies (sent without TLS; a file that others may read, which ssh would refuse for a key).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace mqtt {

struct TBrokerOptions;

class TPassword {
 public:
  TPassword() = default;
  ~TPassword() { Wipe(); }
  TPassword(const TPassword&) = delete;
  TPassword& operator=(const TPassword&) = delete;

  // Reads the first line of the file (without its line end); false with errno's value in error.
  // Nothing of it stays anywhere but here: the file is read with plain reads into a buffer that
  // is wiped afterwards.
  bool Read(const std::string& path, int& error);
  // Read and not wiped since (the password may be empty).
  bool Held() const { return data_ != nullptr; }
  // Zero-terminated.
  const char* Text() const { return data_ ? data_.get() : ""; }
  void Wipe();

 private:
  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
};

// Overwrites size bytes at data in a way the compiler keeps.
void WipeBytes(void* data, size_t size);

// The notices for these options, one sentence each; none without a password.
std::vector<std::string> CredentialNotices(const TBrokerOptions& broker);

}  // namespace mqtt
