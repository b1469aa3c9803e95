// A UDP socket on the loopback interface that collects what a module sends, with the time each
// datagram arrived, for the network modules' tests. Every wait is bounded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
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
    // The system stamps each datagram as it arrives, so the gaps between them are true however
    // late the test gets round to reading them.
    ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &yes, sizeof yes);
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
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
      iovec part{buffer, sizeof buffer};
      msghdr message{};
      message.msg_iov = &part;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      const ssize_t n = ::recvmsg(fd_, &message, 0);
      if (n < 0) continue;
      packets_.emplace_back(buffer, buffer + n);
      std::chrono::nanoseconds at = std::chrono::system_clock::now().time_since_epoch();
      for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
          timespec stamp{};
          std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
          at = std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec);
        }
      arrivals_.push_back(at);
    }
    return packets_;
  }
  // Waits until at least count datagrams have arrived in all.
  std::vector<std::vector<uint8_t>> ReceiveCount(
      size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return ReceiveUntil([count](const auto& all) { return all.size() >= count; }, limit);
  }
  const std::vector<std::vector<uint8_t>>& Packets() const { return packets_; }
  // When each of Packets() arrived, on the system clock: only the gaps between them mean much.
  const std::vector<std::chrono::nanoseconds>& Arrivals() const { return arrivals_; }

 private:
  int fd_ = -1;
  bool bound_ = false;
  uint16_t port_ = 0;
  std::vector<std::vector<uint8_t>> packets_;
  std::vector<std::chrono::nanoseconds> arrivals_;
};

}  // namespace velkon::testing_support
