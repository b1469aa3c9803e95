// Sending UDP datagrams to one IPv4 target, unicast, broadcast or multicast: POSIX sockets, or
// Winsock on Windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dmxnet {

class TUdpSender {
 public:
  TUdpSender() = default;
  ~TUdpSender() { Close(); }
  TUdpSender(const TUdpSender&) = delete;
  TUdpSender& operator=(const TUdpSender&) = delete;

  // host: an IPv4 address or a name. localAddress (may be empty): the IPv4 address of the
  // interface the packets leave from, multicast included. False with the reason in error.
  bool Open(const std::string& host, uint16_t port, const std::string& localAddress,
            std::string& error);
  bool Send(const std::vector<uint8_t>& packet, std::string& error);
  void Close();
  bool IsOpen() const { return open_; }

 private:
  bool open_ = false;
  intptr_t socket_ = -1;
  alignas(8) uint8_t target_[16] = {};  // the sockaddr_in, kept without the system headers
};

// True for a dotted IPv4 address.
bool IsIpv4Address(const std::string& text);

}  // namespace dmxnet
