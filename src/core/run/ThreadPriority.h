// Scheduling priority of the calling thread from the settings' 0..6 scale (idle, lowest, below
// normal, normal, above normal, highest, time-critical), and the precision of timed waits. The
// one place in run/ that knows which OS it is on.
//
// On Linux the levels from 4 up ask for the real-time FIFO policy, at a low real-time priority
// (10, 15 and 20: under the kernel's interrupt threads and the audio servers' own threads), when
// the process may have it: with CAP_SYS_NICE, or with a positive RLIMIT_RTPRIO (desktop users
// in an audio group), which then also caps the priority. Otherwise they take a raised nice value
// (-5, -10, -15), as far as RLIMIT_NICE lets them. 0 is the idle policy, 1 to 3 nice 10, 5 and 0.
// Real-time policies are not passed on to processes the thread starts.
#pragma once

#include <cstdint>

namespace velkon {

enum class TPriorityResult {
  kRealtime,  // a real-time policy
  kOrdinary,  // the ordinary (or idle) policy with the level's nice value, or the nearest allowed
  kRefused,   // nothing could be changed: the thread keeps the priority it had
};

// Applies the level to the calling thread; a level out of range counts as the nearest one.
// Never fails otherwise: a refusal is a result, not an error.
TPriorityResult SetCurrentThreadPriority(int32_t prioritet);

// While held, the process's timed waits end within about a millisecond of their deadline. Windows
// otherwise ends them on its timer tick, 15.6 ms by default, so every step would end up to that
// much late; holding asks for 1 ms ticks (timeBeginPeriod), releasing gives them back. Linux
// waits are that precise already: there it does nothing.
class TFineTimerResolution {
 public:
  TFineTimerResolution() = default;
  ~TFineTimerResolution() { Hold(false); }
  TFineTimerResolution(const TFineTimerResolution&) = delete;
  TFineTimerResolution& operator=(const TFineTimerResolution&) = delete;

  void Hold(bool hold);

 private:
  bool held_ = false;
};

}  // namespace velkon
