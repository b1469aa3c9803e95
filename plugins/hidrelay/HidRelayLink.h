// The HID relay module's link: one board, found among the connected ones by its serial, driven
// through hidapi's hidraw back end. Every change is read back from the board, and once a second
// the board's state is compared with the one it should have; a board that is gone, answers
// wrongly or lost its state (unplugged and back) is dropped and opened again, and then gets the
// whole state.
#pragma once

#include <string>

#include "HidRelayProtocol.h"
#include "kit/Worker.h"

typedef struct hid_device_ hid_device;

namespace hidrelay {

class THidRelayLink final : public kit::TOutputLink {
 public:
  // serial: the board's, or empty for the only board connected.
  THidRelayLink(std::string serial, int channels);
  ~THidRelayLink() override;

  kit::TLinkStatus Open(std::string& error) override;
  bool Send(const kit::TChannelState& state, const kit::TChannelState* previous,
            std::string& error) override;
  void Drop() override;
  void Close(kit::TClock::time_point deadline) override;
  kit::milliseconds KeepAlive() const override { return kit::milliseconds(1000); }
  // The board by its serial, known once it is open: the same board under another node after
  // re-plugging is still the one that another output may hold.
  kit::TIdentity Identity() const override;

 private:
  std::string BoardName() const;

  std::string serial_;
  int channels_;
  hid_device* device_ = nullptr;
  std::string path_;
  std::string boardSerial_;
  int relays_ = 0;
};

}  // namespace hidrelay
