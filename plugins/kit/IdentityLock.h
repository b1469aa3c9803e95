// One output per device or identity across the user's processes: the program and velkon-cli, or
// two copies of either, must never drive the same board, port, MQTT client id or sACN source at
// once. A lock is a file in the user's runtime folder locked with flock (a named mutex of the
// session on Windows): the system drops it when the process ends, however it ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kit {

class TIdentityLock {
 public:
  // Takes the lock of the identity (any text: "serial:/dev/ttyUSB0"). Empty when another process
  // holds it; then holder says who, as a description completes "занято ...". Where the system
  // offers no private folder for locks, the lock is granted without one (nothing to fight over
  // is safer than no output at all).
  static std::optional<TIdentityLock> Take(const std::string& identity, std::string& holder);

  TIdentityLock(TIdentityLock&& other) noexcept;
  TIdentityLock& operator=(TIdentityLock&& other) noexcept;
  TIdentityLock(const TIdentityLock&) = delete;
  TIdentityLock& operator=(const TIdentityLock&) = delete;
  ~TIdentityLock();

  const std::string& Identity() const { return identity_; }

 private:
  TIdentityLock(std::string identity, intptr_t handle)
      : identity_(std::move(identity)), handle_(handle) {}
  void Release();

  std::string identity_;
  intptr_t handle_ = -1;  // the locked file's descriptor, or the mutex's handle; -1: none
};

// The folder the locks live in, with a trailing separator; empty when there is no private one.
// $XDG_RUNTIME_DIR/velkon/ when that is the user's own folder, else /run/user/<uid>/velkon/, else
// a folder velkon-<uid> in /tmp made by and for the user alone (as ssh-agent makes its own).
std::string LockFolder();

}  // namespace kit
