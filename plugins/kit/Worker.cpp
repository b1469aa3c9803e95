#include "Worker.h"

#include <algorithm>

#ifndef _WIN32
#include <pthread.h>
#include <csignal>
#endif

namespace kit {

TLinkStatus TOutputLink::Service(TClock::time_point /*now*/, std::string& /*error*/) {
  return TLinkStatus::Ready;
}

TClock::time_point TOutputLink::NextService(TClock::time_point /*now*/) const {
  return TClock::time_point::max();
}

milliseconds TBackoff::Next() {
  const milliseconds wait = next_;
  next_ = std::min(next_ * 2, most_);
  return wait;
}

TOutputCore::TOutputCore(TOutputLink& link, const TWorkerTiming& timing)
    : link_(link), timing_(timing), backoff_(timing.BackoffFirst, timing.BackoffMost) {}

THealth TOutputCore::Health() const {
  if (phase_ == TPhase::Up) return THealth::Up;
  // Until a connection succeeds, a failure on the way keeps the output down, even while the
  // next attempt is under way.
  return failures_ > 0 ? THealth::Down : THealth::Connecting;
}

bool TOutputCore::Delivered(const TChannelState& state) const {
  return phase_ == TPhase::Up && hasSent_ && !needWhole_ && sent_ == state && !link_.Busy();
}

TClock::time_point TOutputCore::Fail(TClock::time_point now, const std::string& error) {
  link_.Drop();
  phase_ = TPhase::Closed;
  ++failures_;
  lastError_ = error;
  retryAt_ = now + backoff_.Next();
  return retryAt_;
}

bool TOutputCore::SendState(TClock::time_point now, const TChannelState& state, bool whole) {
  std::string error;
  if (!link_.Send(state, whole ? nullptr : &sent_, error)) {
    Fail(now, error);
    return false;
  }
  if (!sentSinceConnect_) backoff_.Reset();
  sentSinceConnect_ = true;
  sent_ = state;
  hasSent_ = true;
  needWhole_ = false;
  lastSendAt_ = now;
  return true;
}

TClock::time_point TOutputCore::Step(TClock::time_point now, const TChannelState* wanted) {
  std::string error;
  if (phase_ == TPhase::Closed) {
    if (now < retryAt_) return retryAt_;
    if (wanted != nullptr) link_.Expect(*wanted);
    // Before Open when the identity is known from the settings: opening may already touch the
    // device (GPIO lines requested with their levels). Again after, for a link that learns it
    // only then (a board found by its serial).
    if (!HoldIdentity(error)) return Fail(now, error);
    const TLinkStatus status = link_.Open(error);
    if (status == TLinkStatus::Down) return Fail(now, error);
    if (!HoldIdentity(error)) return Fail(now, error);
    openedAt_ = now;
    phase_ = TPhase::Connecting;
  }

  const TLinkStatus status = link_.Service(now, error);
  if (status == TLinkStatus::Down) return Fail(now, error);
  if (phase_ == TPhase::Connecting) {
    if (status == TLinkStatus::Ready) {
      phase_ = TPhase::Up;
      failures_ = 0;
      sentSinceConnect_ = false;
      needWhole_ = true;  // the peer may have missed anything before
    } else if (now - openedAt_ >= timing_.ConnectTimeout) {
      return Fail(now,
                  "нет ответа за " + std::to_string(timing_.ConnectTimeout.count() / 1000) + " с");
    }
  }

  if (phase_ == TPhase::Up && !link_.Busy()) {
    const bool whole = needWhole_ || !hasSent_;
    if (wanted != nullptr && (whole || !(sent_ == *wanted))) {
      if (!SendState(now, *wanted, whole)) return retryAt_;
    } else if (hasSent_ && link_.KeepAlive() > milliseconds::zero() &&
               now - lastSendAt_ >= link_.KeepAlive()) {
      if (!SendState(now, sent_, true)) return retryAt_;
    }
  }

  TClock::time_point next = link_.NextService(now);
  if (phase_ == TPhase::Connecting) next = std::min(next, openedAt_ + timing_.ConnectTimeout);
  if (phase_ == TPhase::Up && hasSent_ && link_.KeepAlive() > milliseconds::zero())
    next = std::min(next, lastSendAt_ + link_.KeepAlive());
  return next;
}

bool TOutputCore::HoldIdentity(std::string& error) {
  const TIdentity identity = link_.Identity();
  if (identity.Key.empty()) return true;  // not known yet, or nothing to lock
  if (identity_ && identity_->Identity() == identity.Key) return true;
  identity_.reset();
  std::string holder;
  identity_ = TIdentityLock::Take(identity.Key, holder);
  if (identity_) return true;
  error = identity.Name + " уже используется " + holder;
  return false;
}

void TLatestSlot::Put(const TChannelState& state) {
  std::lock_guard lock(putMutex_);
  buffers_[back_] = state;
  back_ = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel) & kIndex;
}

bool TLatestSlot::Take(TChannelState& state) {
  if ((middle_.load(std::memory_order_acquire) & kFresh) == 0) return false;
  front_ = middle_.exchange(front_, std::memory_order_acq_rel) & kIndex;
  state = buffers_[front_];
  return true;
}

TOutputWorker::TOutputWorker(std::unique_ptr<TOutputLink> link, const TChannelState& safe,
                             const TWorkerTiming& timing)
    : link_(std::move(link)), timing_(timing), safe_(safe), core_(*link_, timing_), thread_([this] {
        Run();
      }) {}

TOutputWorker::~TOutputWorker() { Stop(); }

void TOutputWorker::Put(const TChannelState& state) {
  scheduling_.store(TScheduling::OfCallingThread().Word(), std::memory_order_relaxed);
  slot_.Put(state);
  wakeup_.Signal();
}

std::string TOutputWorker::LastError() const {
  std::lock_guard lock(errorMutex_);
  return error_;
}

void TOutputWorker::Publish() {
  health_.store(static_cast<int>(core_.Health()), std::memory_order_relaxed);
  if (core_.Health() == THealth::Down) {
    std::lock_guard lock(errorMutex_);
    error_ = core_.LastError();
  }
}

void TOutputWorker::Run() {
#ifndef _WIN32
  // A peer that closes its end makes writes raise SIGPIPE, which would end the host: here the
  // write fails with EPIPE instead, and the link reconnects.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
#endif
  TChannelState wanted;
  bool hasWanted = false;
  uint32_t scheduling = 0;
  // Nothing is opened before the first state: the link can then open showing it.
  while (!stopping_.load(std::memory_order_acquire) && !slot_.Take(wanted))
    wakeup_.Wait(TClock::time_point::max());
  hasWanted = !stopping_.load(std::memory_order_acquire);
  while (!stopping_.load(std::memory_order_acquire)) {
    if (const uint32_t wantedScheduling = scheduling_.load(std::memory_order_relaxed);
        wantedScheduling != scheduling) {
      // A refusal leaves the thread as it was; it is not asked again until the caller's changes.
      scheduling = wantedScheduling;
      TScheduling::FromWord(scheduling).ApplyToCallingThread();
    }
    if (slot_.Take(wanted)) hasWanted = true;
    const TClock::time_point next = core_.Step(TClock::now(), hasWanted ? &wanted : nullptr);
    Publish();
    if (stopping_.load(std::memory_order_acquire)) break;
    wakeup_.Wait(next, link_->Watch());
  }

  // An output that was never given a state has not touched its device.
  if (!hasWanted) {
    finished_.store(true, std::memory_order_release);
    return;
  }
  // The last state put before stopping may not have gone out; the safe state replaces it.
  const TClock::time_point deadline = TClock::now() + timing_.Stop;
  core_.RetryBy(TClock::time_point::min());
  for (;;) {
    const TClock::time_point now = TClock::now();
    TClock::time_point next = core_.Step(now, &safe_);
    Publish();
    if (core_.Delivered(safe_) || now >= deadline) break;
    if (core_.Closed()) {
      // Down: tried again soon, not after the back-off, as long as there is time for it.
      const TClock::time_point retry = now + timing_.StopRetry;
      if (retry >= deadline) break;
      core_.RetryBy(retry);
      next = std::min(next, retry);
    }
    wakeup_.Wait(std::min(next, deadline), link_->Watch());
  }
  link_->Close(deadline);
  finished_.store(true, std::memory_order_release);
}

void TOutputWorker::Stop(TStopEnd end) {
  if (!thread_.joinable()) return;
  stopping_.store(true, std::memory_order_release);
  wakeup_.Signal();
#ifdef _WIN32
  if (end == TStopEnd::Unloading) {
    // Under the loader lock (see TStopEnd): its link keeps to the stop deadline.
    const auto limit = TClock::now() + timing_.Stop + std::chrono::seconds(3);
    while (!finished_.load(std::memory_order_acquire) && TClock::now() < limit)
      std::this_thread::sleep_for(milliseconds(5));
    std::this_thread::sleep_for(milliseconds(20));
    thread_.detach();
    return;
  }
#else
  (void)end;
#endif
  thread_.join();
}

}  // namespace kit
