#include "DmxPackets.h"

#include <cstdio>
#include <random>

namespace dmxnet {

namespace {

void Put16(std::vector<uint8_t>& p, uint16_t value) {
  p.push_back(static_cast<uint8_t>(value >> 8));
  p.push_back(static_cast<uint8_t>(value & 0xFF));
}

void Put32(std::vector<uint8_t>& p, uint32_t value) {
  Put16(p, static_cast<uint16_t>(value >> 16));
  Put16(p, static_cast<uint16_t>(value & 0xFFFF));
}

// An ACN PDU's flags (0x7: vector, header and data all present) and its length from here on.
void PutFlagsAndLength(std::vector<uint8_t>& p, size_t packetSize) {
  Put16(p, static_cast<uint16_t>(0x7000 | ((packetSize - p.size()) & 0x0FFF)));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::vector<uint8_t> SacnDataPacket(const TSacnSource& source, uint8_t sequence, bool terminated,
                                    const TSlots& slots) {
  std::vector<uint8_t> p;
  p.reserve(kSacnPacketSize);
  // Root layer
  Put16(p, 0x0010);  // preamble size
  Put16(p, 0x0000);  // post-amble size
  for (char c : std::string("ASC-E1.17", 9)) p.push_back(static_cast<uint8_t>(c));
  p.insert(p.end(), 3, 0x00);
  PutFlagsAndLength(p, kSacnPacketSize);
  Put32(p, 0x00000004);  // VECTOR_ROOT_E131_DATA
  p.insert(p.end(), source.Cid.begin(), source.Cid.end());
  // Framing layer
  PutFlagsAndLength(p, kSacnPacketSize);
  Put32(p, 0x00000002);                                                // VECTOR_E131_DATA_PACKET
  const size_t nameLength = std::min<size_t>(source.Name.size(), 63);  // room for the final 0
  p.insert(p.end(), source.Name.begin(), source.Name.begin() + static_cast<long>(nameLength));
  p.insert(p.end(), 64 - nameLength, 0x00);
  p.push_back(source.Priority);
  Put16(p, 0x0000);  // synchronisation address: none
  p.push_back(sequence);
  p.push_back(terminated ? 0x40 : 0x00);  // options: Stream_Terminated
  Put16(p, source.Universe);
  // DMP layer
  PutFlagsAndLength(p, kSacnPacketSize);
  p.push_back(0x02);         // VECTOR_DMP_SET_PROPERTY
  p.push_back(0xA1);         // address type and data type
  Put16(p, 0x0000);          // first property address
  Put16(p, 0x0001);          // address increment
  Put16(p, 1 + kSlotCount);  // property values: the start code and the slots
  p.push_back(0x00);         // DMX512 start code
  p.insert(p.end(), slots.begin(), slots.end());
  return p;
}

std::vector<uint8_t> ArtDmxPacket(uint16_t portAddress, uint8_t sequence, const TSlots& slots) {
  std::vector<uint8_t> p;
  p.reserve(kArtDmxPacketSize);
  for (char c : std::string("Art-Net", 7)) p.push_back(static_cast<uint8_t>(c));
  p.push_back(0x00);
  p.push_back(0x00);  // OpCode 0x5000 (OpDmx), low byte first
  p.push_back(0x50);
  p.push_back(0x00);  // protocol version 14, high byte first
  p.push_back(14);
  p.push_back(sequence);
  p.push_back(0x00);                                             // physical port
  p.push_back(static_cast<uint8_t>(portAddress & 0xFF));         // SubUni: sub-net and universe
  p.push_back(static_cast<uint8_t>((portAddress >> 8) & 0x7F));  // Net
  Put16(p, kSlotCount);                                          // data length, even
  p.insert(p.end(), slots.begin(), slots.end());
  return p;
}

TSlots SlotsFor(const kit::TChannelState& state, int startSlot, uint8_t onValue, uint8_t offValue) {
  TSlots slots{};
  for (int i = 0; i < state.Count(); ++i) {
    const int slot = startSlot - 1 + i;
    if (slot >= 0 && slot < kSlotCount)
      slots[static_cast<size_t>(slot)] = state.Get(i) ? onValue : offValue;
  }
  return slots;
}

std::string SacnMulticastAddress(uint16_t universe) {
  return "239.255." + std::to_string(universe >> 8) + "." + std::to_string(universe & 0xFF);
}

bool ParseCid(const std::string& text, TCid& cid) {
  if (text.size() != 36) return false;
  size_t byte = 0;
  for (size_t i = 0; i < text.size();) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i++] != '-') return false;
      continue;
    }
    const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    cid[byte++] = static_cast<uint8_t>(high * 16 + low);
    i += 2;
  }
  return byte == cid.size();
}

std::string FormatCid(const TCid& cid) {
  std::string text;
  char hex[3];
  for (size_t i = 0; i < cid.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    std::snprintf(hex, sizeof hex, "%02x", cid[i]);
    text += hex;
  }
  return text;
}

std::string NewCid() {
  std::random_device random;
  TCid cid{};
  for (uint8_t& b : cid) b = static_cast<uint8_t>(random() & 0xFF);
  cid[6] = static_cast<uint8_t>((cid[6] & 0x0F) | 0x40);  // version 4
  cid[8] = static_cast<uint8_t>((cid[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return FormatCid(cid);
}

}  // namespace dmxnet
