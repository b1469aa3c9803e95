/*
 * Sends datagrams over one IPv4 socket to a target fixed when it is opened. Open resolves the host
 * once and keeps the result in target_, which Send and PeerAddress then read, so a name that
 * changes its address is noticed only at the next Open. Any failure in Open after the network
 * library is up goes through Close, leaving the object closed and ready for another try.
 */
#include "UdpSender.h"

#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace dmxnet {

namespace {

#ifdef _WIN32
using TSocket = SOCKET;
constexpr TSocket kNoSocket = INVALID_SOCKET;
std::string LastSocketError() { return "ошибка Winsock " + std::to_string(WSAGetLastError()); }
void CloseSocket(TSocket s) { closesocket(s); }
#else
using TSocket = int;
constexpr TSocket kNoSocket = -1;
std::string LastSocketError() { return std::strerror(errno); }
void CloseSocket(TSocket s) { ::close(s); }
#endif

// A dotted address is taken as it is, without asking the resolver. Anything else goes to
// getaddrinfo, which may block while the name is looked up.
bool Resolve(const std::string& host, uint16_t port, sockaddr_in& address, std::string& error) {
  std::memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (rc != 0 || found == nullptr) {
    error = "адрес «" + host + "» не найден";
    return false;
  }
  // Only the first address found is used, and only its host part, so the port set above stays.
  address.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

}  // namespace

bool IsIpv4Address(const std::string& text) {
  in_addr address{};
  return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool TUdpSender::Open(const std::string& host, uint16_t port, const std::string& localAddress,
                      std::string& error) {
  // Opening again drops the earlier socket first, so that neither it nor its Winsock reference
  // leaks.
  Close();
#ifdef _WIN32
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
    error = "Winsock не запущен";
    return false;
  }
#endif
  open_ = true;  // from here Close undoes what was done
  sockaddr_in target{};
  if (!Resolve(host, port, target, error)) return Close(), false;
  const TSocket s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == kNoSocket) {
    // The error text is built before Close, whose own system calls could overwrite the error code.
    error = "сокет не создан: " + LastSocketError();
    return Close(), false;
  }
  socket_ = static_cast<intptr_t>(s);
  static_assert(sizeof target <= sizeof target_);
  std::memcpy(target_, &target, sizeof target);

  const int yes = 1;
  // Without this option the system refuses to send to 255.255.255.255.
  setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&yes), sizeof yes);
  if (!localAddress.empty()) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, localAddress.c_str(), &local.sin_addr);
    // The port in local is left at 0, so the system picks a free source port.
    if (::bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
      error = "адрес " + localAddress + " недоступен: " + LastSocketError();
      return Close(), false;
    }
  }
  if (IN_MULTICAST(ntohl(target.sin_addr.s_addr))) {
    // Local receivers (a visualiser on this machine) hear the packets as well.
    const unsigned char loop = 1;
    setsockopt(s, IPPROTO_IP, IP_MULTICAST_LOOP, reinterpret_cast<const char*>(&loop), sizeof loop);
    if (!localAddress.empty()) {
      in_addr local{};
      inet_pton(AF_INET, localAddress.c_str(), &local);
      // Binding sets the source address; the interface that multicast leaves by is a separate
      // choice and has to be set as well.
      if (setsockopt(s, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&local),
                     sizeof local) != 0) {
        error = "multicast через " + localAddress + " невозможен: " + LastSocketError();
        return Close(), false;
      }
    }
  }
  return true;
}

bool TUdpSender::Send(const std::vector<uint8_t>& packet, std::string& error) {
  if (!open_ || socket_ == -1) {
    error = "сокет закрыт";
    return false;
  }
  const auto sent =
      ::sendto(static_cast<TSocket>(socket_), reinterpret_cast<const char*>(packet.data()),
               static_cast<int>(packet.size()), 0, reinterpret_cast<const sockaddr*>(target_),
               sizeof(sockaddr_in));
  if (sent < 0 || static_cast<size_t>(sent) != packet.size()) {
    error = "пакет не отправлен: " + LastSocketError();
    return false;
  }
  return true;
}

std::string TUdpSender::PeerAddress() const {
  sockaddr_in target{};
  std::memcpy(&target, target_, sizeof target);
  char text[INET_ADDRSTRLEN] = {};
  return inet_ntop(AF_INET, &target.sin_addr, text, sizeof text) != nullptr ? text : "";
}

// Does nothing when already closed, so Open, its failure paths and the destructor can all call it.
// As open_ is set only after WSAStartup succeeds, each WSACleanup here matches one startup.
void TUdpSender::Close() {
  if (!open_) return;
  if (socket_ != -1) CloseSocket(static_cast<TSocket>(socket_));
  socket_ = -1;
  open_ = false;
#ifdef _WIN32
  WSACleanup();
#endif
}

}  // namespace dmxnet
