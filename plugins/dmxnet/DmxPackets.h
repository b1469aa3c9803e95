// The two DMX-over-UDP packet layouts the module sends, built byte for byte: the E1.31 (sACN) data
// packet and Art-Net's ArtDmx. Both always carry a whole universe of 512 slots, start code 0.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/ChannelState.h"

namespace dmxnet {

inline constexpr int kSlotCount = 512;
using TSlots = std::array<uint8_t, kSlotCount>;

inline constexpr uint16_t kSacnPort = 5568;
inline constexpr uint16_t kArtNetPort = 6454;
inline constexpr size_t kSacnPacketSize = 638;
inline constexpr size_t kArtDmxPacketSize = 530;

using TCid = std::array<uint8_t, 16>;

struct TSacnSource {
  TCid Cid{};
  std::string Name;  // UTF-8, at most 63 bytes are sent
  uint8_t Priority = 100;
  uint16_t Universe = 1;
};

// One E1.31 data packet. terminated sets the Stream_Terminated option: the receiver lets the
// source go at once and ignores the slots.
std::vector<uint8_t> SacnDataPacket(const TSacnSource& source, uint8_t sequence, bool terminated,
                                    const TSlots& slots);
// One ArtDmx packet to the 15-bit port-address (net, sub-net, universe). sequence 0 switches the
// receiver's reordering off; the module counts 1 to 255.
std::vector<uint8_t> ArtDmxPacket(uint16_t portAddress, uint8_t sequence, const TSlots& slots);

// The universe for the channel states: channel i at slot startSlot + i (slots from 1), onValue
// for on, offValue for off; every other slot 0.
TSlots SlotsFor(const kit::TChannelState& state, int startSlot, uint8_t onValue, uint8_t offValue);

// sACN's multicast group of a universe: 239.255.<high byte>.<low byte>.
std::string SacnMulticastAddress(uint16_t universe);

// CIDs as UUID text, "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (hex digits in either case).
bool ParseCid(const std::string& text, TCid& cid);
std::string FormatCid(const TCid& cid);
// A random (version 4) UUID.
std::string NewCid();

}  // namespace dmxnet
