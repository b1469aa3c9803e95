/*
 * Turns channel states into DMX slot values and sends them as sACN or Art-Net packets, at a capped
 * rate. Open readies the sender, Service records the current time, and Send stamps its packet with
 * that time, so Service has to come first. A changed state is owed extra copies, which later Sends
 * or Close pay off.
 */
#include "DmxLink.h"

#include <algorithm>
#include <thread>

namespace dmxnet {

namespace {

// A rate of 0 or less counts as 1, a one-second interval. At 44 the division rounds up to
// 22,727,273 ns.
kit::TClock::duration IntervalOf(int maxRate) {
  const int64_t rate = std::max(maxRate, 1);
  // Rounded up: never more than maxRate packets in any second.
  return std::chrono::duration_cast<kit::TClock::duration>(
      std::chrono::nanoseconds((1'000'000'000 + rate - 1) / rate));
}

}  // namespace

// The interval is read from target_ because the parameter has already been moved from, so target_
// must stay declared before interval_.
TDmxLink::TDmxLink(TDmxTarget target, std::unique_ptr<TDatagramOut> out)
    : target_(std::move(target)),
      out_(out ? std::move(out) : std::make_unique<TUdpSender>()),
      interval_(IntervalOf(target_.MaxRate)) {}

kit::TLinkStatus TDmxLink::Open(std::string& error) {
  // The peer may have missed anything before: the next state counts as a change.
  hasLast_ = false;
  copiesDue_ = 0;
  return out_->Open(target_.Host, target_.Port, target_.LocalAddress, error)
             ? kit::TLinkStatus::Ready
             : kit::TLinkStatus::Down;
}

kit::TLinkStatus TDmxLink::Service(kit::TClock::time_point now, std::string& /*error*/) {
  now_ = now;
  return kit::TLinkStatus::Ready;
}

// The slot is taken before sending, so a failed packet uses up its interval too. Nothing waits
// here; keeping to nextPacket_ is up to the callers.
bool TDmxLink::SendSlots(const TSlots& slots, bool terminated, std::string& error) {
  nextPacket_ = now_ + interval_;
  started_ = true;
  if (target_.Protocol == TProtocol::Sacn)
    return out_->Send(SacnDataPacket(target_.Source, sacnSequence_++, terminated, slots), error);
  // Art-Net counts 1 to 255; 0 would switch the receiver's reordering off.
  artSequence_ = static_cast<uint8_t>(artSequence_ == 255 ? 1 : artSequence_ + 1);
  return out_->Send(ArtDmxPacket(target_.PortAddress, artSequence_, slots), error);
}

bool TDmxLink::Send(const kit::TChannelState& state, const kit::TChannelState* /*previous*/,
                    std::string& error) {
  const TSlots slots = SlotsFor(state, target_.StartSlot, target_.OnValue, target_.OffValue);
  // Slots are compared, not channel states: states that map to the same slots count as a repeat.
  const bool change = !hasLast_ || slots != last_;
  last_ = slots;
  hasLast_ = true;
  if (change)
    copiesDue_ = kCopies - 1;
  else if (copiesDue_ > 0)
    --copiesDue_;
  return SendSlots(slots, false, error);
}

// Rounded up to whole milliseconds so the wait never undercuts the interval: 22.7 ms becomes 23.
kit::milliseconds TDmxLink::KeepAlive() const {
  const auto copyGap = std::chrono::ceil<kit::milliseconds>(interval_);
  return copiesDue_ > 0 ? copyGap : std::max(kKeepAlive, copyGap);
}

kit::TClock::time_point TDmxLink::NextService(kit::TClock::time_point now) const {
  return nextPacket_ > now ? nextPacket_ : kit::TClock::time_point::max();
}

// An sACN source is identified by CID and universe alone, while Art-Net also needs the peer's
// address and port.
kit::TIdentity TDmxLink::Identity() const {
  const std::string universe = std::to_string(target_.Source.Universe);
  if (target_.Protocol == TProtocol::Sacn) {
    const std::string cid = FormatCid(target_.Source.Cid);
    return {"sacn:" + cid + ":" + universe, "источник sACN " + cid + " во вселенной " + universe};
  }
  const std::string peer = out_->PeerAddress() + ":" + std::to_string(target_.Port);
  const std::string portAddress = std::to_string(target_.PortAddress);
  return {"artnet:" + peer + ":" + portAddress,
          "источник Art-Net порт-адреса " + portAddress + " на " + peer};
}

void TDmxLink::Close(kit::TClock::time_point deadline) {
  if (!out_->IsOpen()) return;
  // The copies still due and the goodbye keep to the rate cap as everything else does, and give
  // way to the deadline.
  std::string error;
  // Returns false when the next permitted moment lies past the deadline or the send fails; either
  // ends the calling loop.
  const auto paced = [&](bool terminated) {
    const kit::TClock::time_point at = std::max(kit::TClock::now(), nextPacket_);
    if (at > deadline) return false;
    std::this_thread::sleep_until(at);
    now_ = kit::TClock::now();
    return SendSlots(last_, terminated, error);
  };
  if (hasLast_)
    for (; copiesDue_ > 0 && paced(false); --copiesDue_) {
    }
  // The goodbye repeats the last slots with the terminated flag, and is skipped if no packet was
  // ever attempted.
  if (target_.Protocol == TProtocol::Sacn && started_)
    for (int i = 0; i < kCopies && paced(true); ++i) {
    }
  out_->Close();
}

}  // namespace dmxnet
