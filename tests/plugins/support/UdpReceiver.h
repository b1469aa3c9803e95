// A UDP socket on the loopback interface that collects what a module sends, for the network
// modules' tests. Every wait is bounded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velkon::testing_support {

class TUdpReceiver {
 public:
  // Bound to address:0 (a free port) unless a port is given.
  explicit TUdpReceiver(const std::string& address = "127.0.0.1", uint16_t port = 0) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int yes = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    socklen_t length = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
  }
  ~TUdpReceiver() { ::close(fd_); }
  TUdpReceiver(const TUdpReceiver&) = delete;
  TUdpReceiver& operator=(const TUdpReceiver&) = delete;

  bool Bound() const { return bound_; }
  uint16_t Port() const { return port_; }

  // Joins a multicast group on the interface with the given address; false when the system
  // does not allow it.
  bool Join(const std::string& group, const std::string& interfaceAddress) {
    ip_mreq m{};
    ::inet_pton(AF_INET, group.c_str(), &m.imr_multiaddr);
    ::inet_pton(AF_INET, interfaceAddress.c_str(), &m.imr_interface);
    return ::setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0;
  }

  // Collects datagrams until done(all so far) holds or the time is up; returns them all.
  std::vector<std::vector<uint8_t>> ReceiveUntil(
      const std::function<bool(const std::vector<std::vector<uint8_t>>&)>& done,
      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done(packets_)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      uint8_t buffer[2048];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n >= 0) packets_.emplace_back(buffer, buffer + n);
    }
    return packets_;
  }
  // Waits until at least count datagrams have arrived in all.
  std::vector<std::vector<uint8_t>> ReceiveCount(
      size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return ReceiveUntil([count](const auto& all) { return all.size() >= count; }, limit);
  }
  const std::vector<std::vector<uint8_t>>& Packets() const { return packets_; }

 private:
  int fd_ = -1;
  bool bound_ = false;
  uint16_t port_ = 0;
  std::vector<std::vector<uint8_t>> packets_;
};

}  // namespace velkon::testing_support
