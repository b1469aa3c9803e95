// A USB-serial relay board ("LCUS") on the far end of a pseudo-terminal, for the serial relay
// module's tests. It reads every byte the module writes, checks each four-byte frame (A0, relay,
// state, checksum) and switches its relays by the good ones. It is reached through a symbolic
// link that it points at its terminal, as /dev/serial/by-id/ points at a ttyUSB node: unplugging
// closes the far end (the module's port hangs up) and removes the link; plugging in again opens a
// new terminal and points the link there. The board keeps no handle on the terminal itself, so
// only the programs under test have the port open, as with a real board.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velkon::testing_support {

class TLcusBoard {
 public:
  TLcusBoard(std::string link, int relays) : link_(std::move(link)), relays_(relays, '0') {
    Plug();
    reader_ = std::thread([this] { Read(); });
  }
  ~TLcusBoard() {
    stop_ = true;
    reader_.join();
    Unplug();
  }
  TLcusBoard(const TLcusBoard&) = delete;
  TLcusBoard& operator=(const TLcusBoard&) = delete;

  void Unplug() {
    std::lock_guard lock(mutex_);
    std::error_code ec;
    std::filesystem::remove(link_, ec);
    if (master_ >= 0) ::close(master_);
    master_ = -1;
    pending_.clear();
  }
  // A new terminal behind the link; the board starts with every relay off.
  void Plug() {
    std::lock_guard lock(mutex_);
    int master = -1, slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    ::close(slave);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    // A program the test starts must not keep the board plugged in after the test unplugs it.
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    master_ = master;
    terminal_ = name;
    const std::string fresh = link_ + ".new";
    std::error_code ec;
    std::filesystem::remove(fresh, ec);
    std::filesystem::create_symlink(name, fresh, ec);
    std::filesystem::rename(fresh, link_, ec);
    std::fill(relays_.begin(), relays_.end(), '0');
  }

  // "1010": relay 1 first.
  std::string Relays() const {
    std::lock_guard lock(mutex_);
    return relays_;
  }
  // Every good frame, as "A0 01 01 A2".
  std::vector<std::string> Frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
  }
  // What was wrong with the bytes that came: a bad header, relay or state, a wrong checksum.
  std::vector<std::string> Faults() const {
    std::lock_guard lock(mutex_);
    return faults_;
  }
  const std::string& Terminal() const { return terminal_; }

 private:
  void Read() {
    while (!stop_) {
      int fd;
      {
        std::lock_guard lock(mutex_);
        fd = master_;
      }
      if (fd < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      pollfd in{fd, POLLIN, 0};
      if (::poll(&in, 1, 20) <= 0) continue;
      if ((in.revents & POLLIN) == 0) {
        // Nobody has the port open: the master end reports a hang-up until somebody does.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      std::lock_guard lock(mutex_);
      if (master_ != fd) continue;  // unplugged meanwhile
      uint8_t buffer[256];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      for (ssize_t i = 0; i < n; ++i) Take(buffer[i]);
    }
  }

  void Take(uint8_t byte) {
    pending_.push_back(byte);
    if (pending_.front() != 0xA0) {
      faults_.push_back("stray byte " + Hex(byte));
      pending_.clear();
      return;
    }
    if (pending_.size() < 4) return;
    const uint8_t relay = pending_[1], state = pending_[2], sum = pending_[3];
    const std::string frame =
        Hex(pending_[0]) + " " + Hex(relay) + " " + Hex(state) + " " + Hex(sum);
    pending_.clear();
    if (static_cast<uint8_t>(0xA0 + relay + state) != sum)
      faults_.push_back("checksum " + frame);
    else if (relay < 1 || relay > relays_.size() || state > 1)
      faults_.push_back("relay or state " + frame);
    else {
      relays_[relay - 1] = state == 1 ? '1' : '0';
      frames_.push_back(frame);
    }
  }

  static std::string Hex(uint8_t b) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", b);
    return text;
  }

  std::string link_;
  mutable std::mutex mutex_;
  int master_ = -1;
  std::string terminal_;
  std::string relays_;
  std::vector<uint8_t> pending_;
  std::vector<std::string> frames_;
  std::vector<std::string> faults_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

}  // namespace velkon::testing_support
