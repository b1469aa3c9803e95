// The worker that keeps Control from blocking. Control hands the latest channel state to a slot
// that never waits; a thread of the module takes the newest state from it and drives the link:
// connecting, sending, keeping receivers alive, reconnecting with back-off. States go out in the
// order they came; when the link is slower than the steps, intermediate states are skipped, never
// reordered. Stopping sends the safe state and ends the link within a bounded time.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ChannelState.h"
#include "IdentityLock.h"
#include "Inputs.h"
#include "Scheduling.h"
#include "Wakeup.h"

namespace kit {

using TClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

enum class TLinkStatus { Ready, Pending, Down };

struct TIdentity {
  std::string Key;   // "serial:/dev/ttyUSB0", "mqtt:host:1883:client-id"
  std::string Name;  // for the description: "порт «/dev/ttyUSB0»"
};

// A protocol's side of the worker: one connection to one peer. Only the worker's thread calls it.
// An error it reports is Russian, for the description; the system's or library's own words may
// follow on further lines as a detail (kit::WithDetail in Texts.h).
class TOutputLink {
 public:
  virtual ~TOutputLink() = default;
  // The state the output is wanted to show, told before every Open: a device that takes a state
  // in the same step as it is opened (GPIO lines requested as outputs with their levels) starts
  // with it, and so never shows a state that is in no step.
  virtual void Expect(const TChannelState& state) { (void)state; }
  // Starts a connection. Ready: sending may start; Pending: Service tells when it can; Down: it
  // failed, and error says why.
  virtual TLinkStatus Open(std::string& error) = 0;
  // The link's own work between sends (finishing a connection, reading answers, protocol
  // keep-alive), after every wake-up of the worker. Down: the connection is lost.
  virtual TLinkStatus Service(TClock::time_point now, std::string& error);
  // True while the link still delivers what it was handed last. Newer states wait meanwhile, and
  // only the latest of them is handed over next.
  virtual bool Busy() const { return false; }
  // Hands a state over: the whole of it when previous is null (after every connection, and as
  // keep-alive), otherwise only what changed since previous. False: the link is down.
  virtual bool Send(const TChannelState& state, const TChannelState* previous,
                    std::string& error) = 0;
  // Drops the connection without a goodbye, after a failure; Open may follow.
  virtual void Drop() = 0;
  // Ends the protocol's way (delivering what was handed over, terminated packets, a goodbye),
  // returning by the deadline.
  virtual void Close(TClock::time_point deadline) = 0;
  // The last state is sent again whole after this long without a send; zero: never.
  virtual milliseconds KeepAlive() const { return milliseconds::zero(); }
  // When Service wants to run again at the latest.
  virtual TClock::time_point NextService(TClock::time_point now) const;
  virtual TWatch Watch() const { return {}; }
  // What the link drives, as one identity across the user's processes, asked before every Open
  // and again after one that did not fail, since some links find their device only then (an
  // empty Key before Open). The worker holds its lock
  // while the output lasts, so a second output on the same identity (velkon-cli beside the
  // program) is refused instead of fighting this one. An empty Key: nothing to lock (the system
  // already refuses a second user).
  virtual TIdentity Identity() const { return {}; }
  // The inputs the link reads (GPIO input lines, subscribed topics), or null for none. The one
  // thing of a link that other threads touch: the module's ReadInputs reads it while the worker's
  // thread sets it, so it lives as long as the link.
  virtual const TInputStates* Inputs() const { return nullptr; }
};

// Waits between connection attempts: from First, doubling up to Most; back to First after a
// connection succeeds. No jitter: the same failure gives the same timing every time.
class TBackoff {
 public:
  explicit TBackoff(milliseconds first = milliseconds(250), milliseconds most = milliseconds(8000))
      : first_(first), most_(most), next_(first) {}
  milliseconds Next();
  void Reset() { next_ = first_; }

 private:
  milliseconds first_, most_, next_;
};

struct TWorkerTiming {
  milliseconds BackoffFirst{250};
  milliseconds BackoffMost{8000};
  // A connection that is not ready by then counts as failed.
  milliseconds ConnectTimeout{10000};
  // How long stopping may take to deliver the safe state and end the link.
  milliseconds Stop{2000};
  // While stopping, a link that is down is tried again this often, whatever the back-off, so the
  // safe state gets out if the peer comes back before the stop deadline.
  milliseconds StopRetry{100};
};

enum class THealth { Connecting, Up, Down };

// One pass of the worker at a time, with no thread and no clock of its own, so that tests drive
// it with fake time and a fake link.
class TOutputCore {
 public:
  TOutputCore(TOutputLink& link, const TWorkerTiming& timing);

  // Does what is due at now for the wanted state (null while there is none): opening the link,
  // again after the back-off, sending the wanted state when it differs from the last one sent,
  // the whole state after every connection, keep-alive. Returns when it wants to run again.
  TClock::time_point Step(TClock::time_point now, const TChannelState* wanted);
  // Before the final steps of stopping: a link that is down is tried again by then at the latest.
  void RetryBy(TClock::time_point at) { retryAt_ = std::min(retryAt_, at); }
  // The link is closed, waiting for the back-off to end.
  bool Closed() const { return phase_ == TPhase::Closed; }
  // The link is up and has delivered exactly this state.
  bool Delivered(const TChannelState& state) const;

  THealth Health() const;
  const std::string& LastError() const { return lastError_; }

 private:
  TClock::time_point Fail(TClock::time_point now, const std::string& error);
  bool SendState(TClock::time_point now, const TChannelState& state, bool whole);
  // Takes the lock of the link's identity, when it is known; false with the reason when another
  // process holds it.
  bool HoldIdentity(std::string& error);

  enum class TPhase { Closed, Connecting, Up };
  TOutputLink& link_;
  TWorkerTiming timing_;
  TBackoff backoff_;
  TPhase phase_ = TPhase::Closed;
  int failures_ = 0;
  TClock::time_point retryAt_ = TClock::time_point::min();
  TClock::time_point openedAt_{};
  TClock::time_point lastSendAt_{};
  bool hasSent_ = false;
  bool needWhole_ = true;
  // The back-off goes back to its first wait only once a state was delivered after a connection:
  // a board that opens but fails every switch is tried ever less often, like one that is absent.
  bool sentSinceConnect_ = false;
  TChannelState sent_;
  std::string lastError_;
  std::optional<TIdentityLock> identity_;
};

// The newest of the states put in, handed from the host's thread to the worker without either
// waiting for the other (a triple buffer). Puts are serialised among themselves only.
class TLatestSlot {
 public:
  void Put(const TChannelState& state);
  // The newest state put since the last Take, if any.
  bool Take(TChannelState& state);

 private:
  static constexpr unsigned kFresh = 4, kIndex = 3;
  std::array<TChannelState, 3> buffers_{};
  std::mutex putMutex_;
  unsigned back_ = 0;   // the putter's
  unsigned front_ = 1;  // the taker's
  std::atomic<unsigned> middle_{2};
};

class TOutputWorker {
 public:
  // Starts the thread; the link is opened as soon as the first state is put (at once, as a rule),
  // so that it can open showing that state. safe is what Stop delivers last.
  TOutputWorker(std::unique_ptr<TOutputLink> link, const TChannelState& safe,
                const TWorkerTiming& timing = {});
  ~TOutputWorker();
  TOutputWorker(const TOutputWorker&) = delete;
  TOutputWorker& operator=(const TOutputWorker&) = delete;

  // Never waits for the worker or the link. The worker takes the calling thread's scheduling
  // (during a run, the host's step timer's), so the output keeps the run's timing.
  void Put(const TChannelState& state);
  THealth Health() const { return static_cast<THealth>(health_.load(std::memory_order_relaxed)); }
  std::string LastError() const;
  // The link's inputs (see TOutputLink::Inputs); never waits.
  const TInputStates* Inputs() const { return link_->Inputs(); }
  // How Stop ends the worker's thread.
  enum class TStopEnd {
    Join,  // waits for the thread to end: everywhere but below
    // The module is being unloaded without having been closed (a host that never calls
    // VelkonModuleClose): on Windows the loader lock is held then, and a thread cannot finish
    // exiting without it, so a join would never return. The worker is waited for until it has
    // done its last work, given a moment to reach the system's exit code, and let go; its
    // last instructions may then still run while the library goes. Elsewhere it joins.
    Unloading,
  };
  // Delivers the safe state and ends the link by the stop timing (the link's own bounds on top),
  // then ends the thread. Idempotent.
  void Stop(TStopEnd end = TStopEnd::Join);

 private:
  void Run();
  void Publish();

  std::unique_ptr<TOutputLink> link_;
  TWorkerTiming timing_;
  TChannelState safe_;
  TOutputCore core_;
  TLatestSlot slot_;
  TWakeup wakeup_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> finished_{false};
  std::atomic<int> health_{static_cast<int>(THealth::Connecting)};
  std::atomic<uint32_t> scheduling_{0};  // TScheduling's word: what the worker should run at
  mutable std::mutex errorMutex_;
  std::string error_;
  std::thread thread_;
};

}  // namespace kit
