// A thread's scheduling (policy, real-time priority, nice value; the thread priority on Windows)
// taken from one thread and given to another: the worker of a module runs at the scheduling of
// the thread that hands it the states, which during a run is the host's step timer.
#pragma once

#include <cstdint>

namespace kit {

class TScheduling {
 public:
  // The calling thread's scheduling; an empty one where the system does not tell it.
  static TScheduling OfCallingThread();
  // Packed into one word, so it can cross threads through an atomic; 0 is empty.
  static TScheduling FromWord(uint32_t word) { return TScheduling(word); }
  uint32_t Word() const { return word_; }
  bool Empty() const { return word_ == 0; }

  // Gives the calling thread this scheduling, as far as the system allows it; false when it
  // refused (the thread keeps what it had).
  bool ApplyToCallingThread() const;

  int Policy() const;    // SCHED_OTHER, SCHED_FIFO, ... (with SCHED_RESET_ON_FORK); -1 on Windows
  int Priority() const;  // the real-time priority, or the Windows thread priority
  int Nice() const;      // -20..19 (POSIX)

 private:
  explicit TScheduling(uint32_t word) : word_(word) {}
  uint32_t word_ = 0;
};

}  // namespace kit
