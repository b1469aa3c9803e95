// The serial relay module's link: the board's serial port, taken for this program alone, in raw
// mode at 9600 baud 8N1. A port that hangs up (the board unplugged) is noticed at once through
// the worker's wait and opened again by its path, which a /dev/serial/by-id/ link keeps across
// re-plugging; the board then gets the whole state.
//
// A port that another process already has open is refused, since its frames would mix with ours:
// the exclusive flag (TIOCEXCL) only turns away the opens that come after it, and not the
// superuser's. So the port is also locked with flock, as careful serial programs lock it, which
// finds them whoever runs them, and /proc is searched for any other process that has it open,
// which finds programs that take no lock. Whatever the link put on the port comes off before it
// is closed, so that the next user finds it free.
#pragma once

#include <string>
#include <vector>

#include "kit/DeviceFile.h"
#include "kit/Worker.h"

namespace serialrelay {

class TSerialRelayLink final : public kit::TOutputLink {
 public:
  explicit TSerialRelayLink(std::string device) : device_(std::move(device)) {}
  ~TSerialRelayLink() override { Release(); }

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
  // The port by its real node, so that a by-id link and the ttyUSB name it points at are one.
  kit::TIdentity Identity() const override;

 private:
  std::string PortName() const { return "порт «" + device_ + "»"; }
  std::string TakenBy(const std::vector<kit::TDeviceUser>& users) const;
  // Takes the exclusive flag and the lock off the port, and closes it.
  void Release();

  std::string device_;
  std::string realPath_;  // the node device_ led to when it was opened
  kit::TDeviceFd port_;
};

}  // namespace serialrelay
