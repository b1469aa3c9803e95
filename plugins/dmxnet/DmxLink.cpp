#include "DmxLink.h"

namespace dmxnet {

kit::TLinkStatus TDmxLink::Open(std::string& error) {
  return sender_.Open(target_.Host, target_.Port, target_.LocalAddress, error)
             ? kit::TLinkStatus::Ready
             : kit::TLinkStatus::Down;
}

bool TDmxLink::SendSlots(const TSlots& slots, bool terminated, std::string& error) {
  if (target_.Protocol == TProtocol::Sacn)
    return sender_.Send(SacnDataPacket(target_.Source, sacnSequence_++, terminated, slots), error);
  // Art-Net counts 1 to 255; 0 would switch the receiver's reordering off.
  artSequence_ = static_cast<uint8_t>(artSequence_ == 255 ? 1 : artSequence_ + 1);
  return sender_.Send(ArtDmxPacket(target_.PortAddress, artSequence_, slots), error);
}

bool TDmxLink::Send(const kit::TChannelState& state, const kit::TChannelState* /*previous*/,
                    std::string& error) {
  last_ = SlotsFor(state, target_.StartSlot, target_.OnValue, target_.OffValue);
  return SendSlots(last_, false, error);
}

void TDmxLink::Close(kit::TClock::time_point /*deadline*/) {
  if (!sender_.IsOpen()) return;
  // UDP may lose a packet: the final universe goes out three times in all.
  std::string error;
  for (int i = 0; i < 2; ++i) SendSlots(last_, false, error);
  if (target_.Protocol == TProtocol::Sacn)
    for (int i = 0; i < 3; ++i) SendSlots(last_, true, error);
  sender_.Close();
}

}  // namespace dmxnet
