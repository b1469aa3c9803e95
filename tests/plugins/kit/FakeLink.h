// A link that records what the worker hands it, for the kit's tests. Its behaviour is set through
// a shared script; every link made from one script writes to the script's log, so a test sees the
// order of events across replaced outputs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/Worker.h"
#include "plugins/support/ChannelBits.h"

namespace kit::testing {

struct TLinkScript {
  std::mutex Mutex;
  std::condition_variable Changed;
  std::vector<std::string> Log;  // "open", "send whole 1010", "send 1010", "drop", "close"
  TLinkStatus OpenResult = TLinkStatus::Ready;
  TLinkStatus ServiceResult = TLinkStatus::Ready;
  bool SendOk = true;
  bool Busy = false;
  std::chrono::milliseconds KeepAlive{0};
  std::chrono::milliseconds SendTime{0};  // a slow peer
  bool Gate = false;                      // while set, Send waits (a peer that hangs)
  bool InSend = false;                    // a Send is waiting at the gate
  int Links = 0;

  void Add(std::string event) {
    {
      std::lock_guard lock(Mutex);
      Log.push_back(std::move(event));
    }
    Changed.notify_all();
  }
  std::vector<std::string> Events() {
    std::lock_guard lock(Mutex);
    return Log;
  }
  // Waits (generously) until the log satisfies the condition; false when it never did.
  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& condition) {
    std::unique_lock lock(Mutex);
    return Changed.wait_for(lock, std::chrono::seconds(10), [&] { return condition(Log); });
  }
  void SetGate(bool closed) {
    {
      std::lock_guard lock(Mutex);
      Gate = closed;
    }
    Changed.notify_all();
  }
  bool WaitUntilInSend() {
    std::unique_lock lock(Mutex);
    return Changed.wait_for(lock, std::chrono::seconds(10), [&] { return InSend; });
  }
  bool WaitForEvent(const std::string& event) {
    return WaitFor([&](const std::vector<std::string>& log) {
      for (const std::string& e : log)
        if (e == event) return true;
      return false;
    });
  }
};

class TFakeLink final : public TOutputLink {
 public:
  explicit TFakeLink(std::shared_ptr<TLinkScript> script) : script_(std::move(script)) {
    std::lock_guard lock(script_->Mutex);
    id_ = ++script_->Links;
  }

  TLinkStatus Open(std::string& error) override {
    script_->Add(Tag() + "open");
    error = "refused";
    std::lock_guard lock(script_->Mutex);
    return script_->OpenResult;
  }
  TLinkStatus Service(TClock::time_point, std::string& error) override {
    error = "lost";
    std::lock_guard lock(script_->Mutex);
    return script_->ServiceResult;
  }
  bool Busy() const override {
    std::lock_guard lock(script_->Mutex);
    return script_->Busy;
  }
  bool Send(const TChannelState& state, const TChannelState* previous,
            std::string& error) override {
    std::chrono::milliseconds pause;
    bool ok;
    {
      std::lock_guard lock(script_->Mutex);
      pause = script_->SendTime;
      ok = script_->SendOk;
    }
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
    {
      std::unique_lock lock(script_->Mutex);
      script_->InSend = true;
      script_->Changed.notify_all();
      script_->Changed.wait(lock, [&] { return !script_->Gate; });
      script_->InSend = false;
    }
    error = "send failed";
    if (ok) script_->Add(Tag() + (previous ? "send " : "send whole ") + Bits(state));
    return ok;
  }
  void Drop() override { script_->Add(Tag() + "drop"); }
  void Close(TClock::time_point) override { script_->Add(Tag() + "close"); }
  std::chrono::milliseconds KeepAlive() const override {
    std::lock_guard lock(script_->Mutex);
    return script_->KeepAlive;
  }

 private:
  // Only links after the first carry their number, so single-link logs read plainly.
  std::string Tag() const { return id_ == 1 ? std::string() : "#" + std::to_string(id_) + " "; }

  std::shared_ptr<TLinkScript> script_;
  int id_ = 0;
};

}  // namespace kit::testing
