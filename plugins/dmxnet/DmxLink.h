// The module's link: the channel states as whole universes, sACN or Art-Net, to one target. A
// change goes out three times, so that one lost datagram costs a packet time rather than a
// keep-alive interval; then the universe is kept alive. No more than MaxRate packets a second
// leave, copies and keep-alives included, and the newest state goes first when the cap allows.
// On stopping: the copies still due and, for sACN, three packets with the Stream_Terminated option.
#pragma once

#include <memory>
#include <string>

#include "DmxPackets.h"
#include "UdpSender.h"
#include "kit/Worker.h"

namespace dmxnet {

enum class TProtocol { Sacn, ArtNet };

// Packets a second by default: what a DMX line carries of a full universe (E1.11's fastest
// refresh of 512 slots), which E1.31 and Art-Net both ask senders to keep to.
inline constexpr int kDefaultMaxRate = 44;
// Each state goes out this many times before it is only kept alive; E1.31 asks for three.
inline constexpr int kCopies = 3;
// Between keep-alives. E1.31 wants one every 800 to 1000 ms; Art-Net receivers let a source go
// after about 4 s, and Art-Net 4 advises the same 800 to 1000 ms as sACN. The middle of the
// lower half leaves room for a late wake-up of the worker.
inline constexpr kit::milliseconds kKeepAlive{850};

struct TDmxTarget {
  TProtocol Protocol = TProtocol::Sacn;
  std::string Host;  // an address or a name
  uint16_t Port = kSacnPort;
  std::string LocalAddress;  // may be empty
  TSacnSource Source;        // sACN: universe, priority, name, CID
  uint16_t PortAddress = 1;  // Art-Net
  int StartSlot = 1;
  uint8_t OnValue = 255;
  uint8_t OffValue = 0;
  int MaxRate = kDefaultMaxRate;  // packets a second, at least 1
};

// The link keeps its own time from the worker's: Service is called at every wake-up before any
// send, so the rate cap (Busy, NextService) and the copies (KeepAlive) follow the clock the
// worker runs on, a test's fake one included.
class TDmxLink final : public kit::TOutputLink {
 public:
  // out: where the datagrams go; a UDP socket when null.
  explicit TDmxLink(TDmxTarget target, std::unique_ptr<TDatagramOut> out = nullptr);

  kit::TLinkStatus Open(std::string& error) override;
  kit::TLinkStatus Service(kit::TClock::time_point now, std::string& error) override;
  // While the rate cap holds the next packet back: the worker keeps newer states meanwhile and
  // hands over only the newest.
  bool Busy() const override { return now_ < nextPacket_; }
  bool Send(const kit::TChannelState& state, const kit::TChannelState* previous,
            std::string& error) override;
  void Drop() override { out_->Close(); }
  void Close(kit::TClock::time_point deadline) override;
  // The copies of a change are resends of the last state, as keep-alives are, only sooner: a
  // newer state replaces them as it replaces a keep-alive.
  kit::milliseconds KeepAlive() const override;
  kit::TClock::time_point NextService(kit::TClock::time_point now) const override;
  // sACN: the CID in its universe, wherever the packets go; Art-Net: the port-address at the
  // address the packets go to.
  kit::TIdentity Identity() const override;

 private:
  bool SendSlots(const TSlots& slots, bool terminated, std::string& error);

  TDmxTarget target_;
  std::unique_ptr<TDatagramOut> out_;
  kit::TClock::duration interval_;  // between two packets, at the most packets a second
  kit::TClock::time_point now_{};
  kit::TClock::time_point nextPacket_ = kit::TClock::time_point::min();
  TSlots last_{};
  bool hasLast_ = false;  // last_ went out on this connection
  bool started_ = false;  // a stream was started, so it is to be terminated
  int copiesDue_ = 0;     // copies of last_ still to send
  uint8_t sacnSequence_ = 0;
  uint8_t artSequence_ = 0;
};

}  // namespace dmxnet
