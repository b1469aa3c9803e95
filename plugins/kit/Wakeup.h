// Wakes a worker that waits for a time, a signal, or (POSIX) a socket of its link. Signal never
// waits for anything, so the host's thread can call it from Control.
#pragma once

#include <chrono>

namespace kit {

// A descriptor the worker also waits for (POSIX only): readable, and writable when Write is set.
struct TWatch {
  int Fd = -1;
  bool Write = false;
};

class TWakeup {
 public:
  TWakeup();  // throws std::system_error when the system gives no handle
  ~TWakeup();
  TWakeup(const TWakeup&) = delete;
  TWakeup& operator=(const TWakeup&) = delete;

  void Signal();
  // Returns at the deadline, when signalled (clearing the signal), or when the watch is ready.
  void Wait(std::chrono::steady_clock::time_point deadline, TWatch watch = {});

 private:
#ifdef _WIN32
  void* event_ = nullptr;
#else
  int fd_ = -1;
#endif
};

}  // namespace kit
