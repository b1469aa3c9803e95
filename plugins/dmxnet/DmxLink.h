// The module's link: the channel states as whole universes, sACN or Art-Net, to one target,
// resent every second while nothing changes; on stopping, the last universe twice more and, for
// sACN, three packets with the Stream_Terminated option.
#pragma once

#include <string>

#include "DmxPackets.h"
#include "UdpSender.h"
#include "kit/Worker.h"

namespace dmxnet {

enum class TProtocol { Sacn, ArtNet };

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
};

class TDmxLink final : public kit::TOutputLink {
 public:
  explicit TDmxLink(TDmxTarget target) : target_(std::move(target)) {}

  kit::TLinkStatus Open(std::string& error) override;
  bool Send(const kit::TChannelState& state, const kit::TChannelState* previous,
            std::string& error) override;
  void Drop() override { sender_.Close(); }
  void Close(kit::TClock::time_point deadline) override;
  // Receivers let a source go after 2.5 s (sACN) or 4 s (Art-Net) without data.
  kit::milliseconds KeepAlive() const override { return kit::milliseconds(1000); }

 private:
  bool SendSlots(const TSlots& slots, bool terminated, std::string& error);

  TDmxTarget target_;
  TUdpSender sender_;
  TSlots last_{};
  uint8_t sacnSequence_ = 0;
  uint8_t artSequence_ = 0;
};

}  // namespace dmxnet
