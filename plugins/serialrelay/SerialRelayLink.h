// The serial relay module's link: the board's serial port, taken for this program alone, in raw
// mode at 9600 baud 8N1. A port that hangs up (the board unplugged) is noticed at once through
// the worker's wait and opened again by its path, which a /dev/serial/by-id/ link keeps across
// re-plugging; the board then gets the whole state.
#pragma once

#include <string>

#include "kit/DeviceFile.h"
#include "kit/Worker.h"

namespace serialrelay {

class TSerialRelayLink final : public kit::TOutputLink {
 public:
  explicit TSerialRelayLink(std::string device) : device_(std::move(device)) {}

  kit::TLinkStatus Open(std::string& error) override;
  // Reads and drops what the board sends; the port closing is the board going away.
  kit::TLinkStatus Service(kit::TClock::time_point now, std::string& error) override;
  // While the port still has bytes to send, newer states wait, so the newest goes next.
  bool Busy() const override;
  bool Send(const kit::TChannelState& state, const kit::TChannelState* previous,
            std::string& error) override;
  void Drop() override;
  void Close(kit::TClock::time_point deadline) override;
  kit::TClock::time_point NextService(kit::TClock::time_point now) const override;
  kit::TWatch Watch() const override { return {port_.Get(), false}; }

 private:
  std::string device_;
  kit::TDeviceFd port_;
};

}  // namespace serialrelay
