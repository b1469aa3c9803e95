// A TCP proxy on the loopback interface that holds everything it forwards for a fixed time in
// each direction, standing in for a peer that is some way off. It records what the client side
// sent, read by read, so a test can tell which bytes left the client together. One thread of its
// own; what it holds is bounded (it stops reading a side whose bytes wait beyond the bound).
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velkon::testing_support {

class TDelayProxy {
 public:
  using TClock = std::chrono::steady_clock;

  // One read from the client side: which connection (from 0, in the order accepted), when, what.
  struct TChunk {
    int Connection = 0;
    TClock::time_point At;
    std::string Bytes;
  };

  // Forwards connections to 127.0.0.1:target, each byte held oneWay in each direction.
  TDelayProxy(uint16_t target, std::chrono::milliseconds oneWay)
      : TDelayProxy(target, oneWay, oneWay) {}
  // ... held up on the way to the target, down on the way back.
  TDelayProxy(uint16_t target, std::chrono::milliseconds up, std::chrono::milliseconds down)
      : target_(target), up_(up), down_(down) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    ::listen(listener_, 16);
    ::pipe2(stop_, O_NONBLOCK | O_CLOEXEC);
    thread_ = std::thread([this] { Run(); });
  }
  ~TDelayProxy() {
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(stop_[1], &byte, 1);
    thread_.join();
    for (auto& pair : pairs_) pair->CloseBoth();
    ::close(listener_);
    ::close(stop_[0]);
    ::close(stop_[1]);
  }
  TDelayProxy(const TDelayProxy&) = delete;
  TDelayProxy& operator=(const TDelayProxy&) = delete;

  uint16_t Port() const { return port_; }
  // Closes every connection at both ends, dropping what it holds, as a link that breaks does.
  // Returns once done.
  void DropConnections() {
    drop_ = true;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(stop_[1], &byte, 1);
    for (int i = 0; i < 1000 && drop_; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::vector<TChunk> ClientChunks() const {
    std::lock_guard lock(mutex_);
    return chunks_;
  }
  int Connections() const { return accepted_.load(); }

 private:
  static constexpr size_t kMostHeld = 4 << 20;  // bytes waiting in one direction

  struct TDirection {
    int From = -1, To = -1;
    std::deque<std::pair<TClock::time_point, std::string>> Held;
    size_t HeldBytes = 0;
    bool Ended = false;  // the source said goodbye; passed on once everything held went out
    bool Passed = false;
  };
  struct TPair {
    int Index = 0;
    int Client = -1, Server = -1;
    TDirection Up, Down;  // client to server, server to client
    bool Dead = false;
    void CloseBoth() {
      if (Client >= 0) ::close(Client);
      if (Server >= 0) ::close(Server);
      Client = Server = -1;
    }
  };

  void Accept() {
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client < 0) return;
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(target_);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(server);
      ::close(client);
      return;
    }
    ::fcntl(server, F_SETFL, ::fcntl(server, F_GETFL) | O_NONBLOCK);
    auto pair = std::make_unique<TPair>();
    pair->Index = accepted_++;
    pair->Client = client;
    pair->Server = server;
    pair->Up.From = pair->Down.To = client;
    pair->Up.To = pair->Down.From = server;
    pairs_.push_back(std::move(pair));
  }

  // Reads what the source has (unless too much is held already).
  void Read(TPair& pair, TDirection& d, std::chrono::milliseconds delay, bool record) {
    if (d.Ended || d.HeldBytes >= kMostHeld) return;
    char buffer[65536];
    const ssize_t n = ::read(d.From, buffer, sizeof buffer);
    if (n == 0) {
      d.Ended = true;
    } else if (n < 0) {
      if (errno != EAGAIN && errno != EINTR) pair.Dead = true;
    } else {
      const auto now = TClock::now();
      d.Held.emplace_back(now + delay, std::string(buffer, static_cast<size_t>(n)));
      d.HeldBytes += static_cast<size_t>(n);
      if (record) {
        std::lock_guard lock(mutex_);
        chunks_.push_back({pair.Index, now, d.Held.back().second});
      }
    }
  }

  // Writes what is due.
  void Write(TPair& pair, TDirection& d) {
    const auto now = TClock::now();
    while (!d.Held.empty() && d.Held.front().first <= now) {
      std::string& bytes = d.Held.front().second;
      const ssize_t n = ::send(d.To, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0) {
        if (errno != EAGAIN && errno != EINTR) pair.Dead = true;
        return;
      }
      d.HeldBytes -= static_cast<size_t>(n);
      if (static_cast<size_t>(n) < bytes.size()) {
        bytes.erase(0, static_cast<size_t>(n));
        return;
      }
      d.Held.pop_front();
    }
    if (d.Ended && d.Held.empty() && !d.Passed) {
      ::shutdown(d.To, SHUT_WR);
      d.Passed = true;
    }
  }

  void Run() {
    for (;;) {
      std::vector<pollfd> fds = {{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
      auto next = TClock::now() + std::chrono::milliseconds(100);
      for (auto& pair : pairs_) {
        for (TDirection* d : {&pair->Up, &pair->Down}) {
          const bool due = !d->Held.empty() && d->Held.front().first <= TClock::now();
          short events = 0;
          if (!d->Ended && d->HeldBytes < kMostHeld) events |= POLLIN;
          fds.push_back({d->From, events, 0});
          fds.push_back({d->To, static_cast<short>(due ? POLLOUT : 0), 0});
          if (!d->Held.empty()) next = std::min(next, d->Held.front().first);
        }
      }
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - TClock::now());
      ::poll(fds.data(), fds.size(), static_cast<int>(std::max<int64_t>(0, wait.count())));
      if (fds[0].revents & POLLIN) {
        char byte = 0;
        if (::read(stop_[0], &byte, 1) == 1 && byte == 0) return;
        if (drop_) {
          for (auto& pair : pairs_) pair->CloseBoth();
          pairs_.clear();
          drop_ = false;
          continue;
        }
      }
      if (fds[1].revents & POLLIN) Accept();
      for (auto& pair : pairs_) {
        Read(*pair, pair->Up, up_, true);
        Read(*pair, pair->Down, down_, false);
        Write(*pair, pair->Up);
        Write(*pair, pair->Down);
        if (pair->Up.Passed && pair->Down.Passed) pair->Dead = true;
      }
      for (auto& pair : pairs_)
        if (pair->Dead) pair->CloseBoth();
      std::erase_if(pairs_, [](const auto& pair) { return pair->Dead; });
    }
  }

  uint16_t target_;
  std::chrono::milliseconds up_, down_;
  int listener_ = -1;
  uint16_t port_ = 0;
  int stop_[2] = {-1, -1};
  std::vector<std::unique_ptr<TPair>> pairs_;  // the proxy's thread only
  std::atomic<int> accepted_{0};
  std::atomic<bool> drop_{false};
  mutable std::mutex mutex_;
  std::vector<TChunk> chunks_;
  std::thread thread_;
};

// The MQTT packets a client sent on one connection, each with the chunks (indexes into the
// proxy's record) its first and last byte came in: type (the high nibble of the first byte) and,
// for PUBLISH, topic and payload.
struct TMqttPacket {
  int Type = 0;
  std::string Topic, Payload;
  size_t FirstChunk = 0, LastChunk = 0;
};

inline std::vector<TMqttPacket> MqttPackets(const std::vector<TDelayProxy::TChunk>& chunks,
                                            int connection) {
  std::string stream;
  std::vector<size_t> chunkOf;  // per byte of stream
  for (size_t i = 0; i < chunks.size(); ++i) {
    if (chunks[i].Connection != connection) continue;
    stream += chunks[i].Bytes;
    chunkOf.insert(chunkOf.end(), chunks[i].Bytes.size(), i);
  }
  std::vector<TMqttPacket> packets;
  size_t at = 0;
  while (at < stream.size()) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(stream[i]); };
    size_t length = 0, p = at + 1;
    for (int shift = 0; p < stream.size(); shift += 7) {
      length |= static_cast<size_t>(byte(p) & 0x7F) << shift;
      if ((byte(p++) & 0x80) == 0) break;
    }
    if (p + length > stream.size()) break;  // cut off by the end of the connection
    TMqttPacket packet;
    packet.Type = byte(at) >> 4;
    packet.FirstChunk = chunkOf[at];
    packet.LastChunk = chunkOf[p + length - 1];
    if (packet.Type == 3 && length >= 2) {
      const size_t topicLength = (size_t{byte(p)} << 8) | byte(p + 1);
      packet.Topic = stream.substr(p + 2, topicLength);
      const size_t id = ((byte(at) >> 1) & 3) ? 2 : 0;  // QoS 1 and 2 carry a packet id
      const size_t payload = p + 2 + topicLength + id;
      packet.Payload = stream.substr(payload, p + length - payload);
    }
    packets.push_back(std::move(packet));
    at = p + length;
  }
  return packets;
}

}  // namespace velkon::testing_support
