// Sending UDP datagrams to one IPv4 target, unicast, broadcast or multicast: POSIX sockets, or
// Winsock on Windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dmxnet {

// Where a link's datagrams go: the network, or in the tests a record of what left and when.
class TDatagramOut {
 public:
  virtual ~TDatagramOut() = default;
  // host: an IPv4 address or a name. localAddress (may be empty): the IPv4 address of the
  // interface the packets leave from, multicast included. False with the reason in error.
  virtual bool Open(const std::string& host, uint16_t port, const std::string& localAddress,
                    std::string& error) = 0;
  virtual bool Send(const std::vector<uint8_t>& packet, std::string& error) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // The address the datagrams go to, dotted, once open (a name resolved).
  virtual std::string PeerAddress() const = 0;
};

class TUdpSender final : public TDatagramOut {
 public:
  TUdpSender() = default;
  ~TUdpSender() override { Close(); }
  TUdpSender(const TUdpSender&) = delete;
  TUdpSender& operator=(const TUdpSender&) = delete;

  bool Open(const std::string& host, uint16_t port, const std::string& localAddress,
            std::string& error) override;
  bool Send(const std::vector<uint8_t>& packet, std::string& error) override;
  void Close() override;
  bool IsOpen() const override { return open_; }
  std::string PeerAddress() const override;

 private:
  bool open_ = false;
  intptr_t socket_ = -1;
  alignas(8) uint8_t target_[16] = {};  // the sockaddr_in, kept without the system headers
};

// True for a dotted IPv4 address.
bool IsIpv4Address(const std::string& text);

}  // namespace dmxnet
