// A mosquitto broker of the test's own on 127.0.0.1 and a free port, with a subscriber that
// records what arrives. The broker is stopped when the object goes (and killed with the test
// process should that die first). Every wait is bounded.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velkon::testing_support {

inline uint16_t FreeLoopbackPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t length = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
  ::close(s);
  return ntohs(a.sin_port);
}

inline bool Accepts(uint16_t port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

class TBroker {
 public:
  // folder: where its configuration, log and database go. extra: more configuration lines
  // for the listener (TLS, passwords).
  TBroker(std::string folder, std::string extra = {})
      : folder_(std::move(folder)), extra_(std::move(extra)) {
    for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
      port_ = FreeLoopbackPort();
      WriteConfig();
      Start();
    }
  }
  ~TBroker() { Stop(); }
  TBroker(const TBroker&) = delete;
  TBroker& operator=(const TBroker&) = delete;

  uint16_t Port() const { return port_; }
  bool Running() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  // Starts the broker on its port again; false when it does not come up within seconds.
  bool Start() {
    if (pid_ > 0) return true;
    const std::string config = folder_ + "/mosquitto.conf";
    const std::string log = folder_ + "/mosquitto.log";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::execl(VELKON_MOSQUITTO, VELKON_MOSQUITTO, "-c", config.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int i = 0; i < 1000; ++i) {
      if (Accepts(port_)) return true;
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) break;  // it gave up (the port is taken)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Kill();
    return false;
  }

  // Stops it the ordinary way (it saves its sessions), or kills it after seconds.
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 500; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Kill();
  }

  std::string Log() const {
    std::ifstream in(folder_ + "/mosquitto.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  void WriteConfig() {
    std::ofstream(folder_ + "/mosquitto.conf")
        << "listener " << port_ << " 127.0.0.1\n"
        << (extra_.find("allow_anonymous") == std::string::npos ? "allow_anonymous true\n" : "")
        << extra_ << "persistence true\npersistence_location " << folder_ << "/\n"
        << (::geteuid() == 0 ? "user root\n" : "") << "log_dest stderr\nlog_type all\n";
  }
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  std::string folder_, extra_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
};

struct TMqttMessage {
  std::string Topic;
  std::string Payload;
  int Qos = -1;
  bool Retain = false;
  bool operator==(const TMqttMessage&) const = default;
};

// A client on the test's broker with its own network thread. A persistent one keeps its session
// across a broker restart, so nothing published meanwhile is lost to it.
class TSubscriber {
 public:
  struct TOptions {
    std::string ClientId;  // empty: a fresh one
    bool Persistent = false;
    std::string User, Password, CaFile;
  };

  TSubscriber(uint16_t port, std::string filter, TOptions options)
      : filter_(std::move(filter)), options_(std::move(options)) {
    mosquitto_lib_init();
    client_ = mosquitto_new(options_.ClientId.empty() ? nullptr : options_.ClientId.c_str(),
                            !options_.Persistent, this);
    if (!options_.User.empty())
      mosquitto_username_pw_set(client_, options_.User.c_str(), options_.Password.c_str());
    if (!options_.CaFile.empty())
      mosquitto_tls_set(client_, options_.CaFile.c_str(), nullptr, nullptr, nullptr, nullptr);
    mosquitto_connect_callback_set(client_, [](mosquitto* m, void* self, int rc) {
      auto* s = static_cast<TSubscriber*>(self);
      if (rc == 0) mosquitto_subscribe(m, nullptr, s->filter_.c_str(), 1);
    });
    mosquitto_subscribe_callback_set(client_, [](mosquitto*, void* self, int, int, const int*) {
      auto* s = static_cast<TSubscriber*>(self);
      std::lock_guard lock(s->mutex_);
      ++s->subscriptions_;
      s->changed_.notify_all();
    });
    mosquitto_message_callback_set(client_, [](mosquitto*, void* self, const mosquitto_message* m) {
      auto* s = static_cast<TSubscriber*>(self);
      std::lock_guard lock(s->mutex_);
      s->messages_.push_back(
          {m->topic,
           std::string(static_cast<const char*>(m->payload), static_cast<size_t>(m->payloadlen)),
           m->qos, m->retain});
      s->changed_.notify_all();
    });
    mosquitto_reconnect_delay_set(client_, 1, 1, false);
    mosquitto_connect_async(client_, "127.0.0.1", port, 30);
    mosquitto_loop_start(client_);
  }
  ~TSubscriber() {
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, true);
    mosquitto_destroy(client_);
    mosquitto_lib_cleanup();
  }
  TSubscriber(const TSubscriber&) = delete;
  TSubscriber& operator=(const TSubscriber&) = delete;

  bool WaitSubscribed(int count = 1) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10),
                             [&] { return subscriptions_ >= count; });
  }
  // Waits until count messages have arrived in all; returns them all.
  std::vector<TMqttMessage> WaitFor(size_t count,
                                    std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return messages_.size() >= count; });
    return messages_;
  }
  // Waits until the messages so far satisfy done; returns them all.
  std::vector<TMqttMessage> WaitUntil(
      const std::function<bool(const std::vector<TMqttMessage>&)>& done,
      std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return done(messages_); });
    return messages_;
  }
  std::vector<TMqttMessage> Messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  void Publish(const std::string& topic, const std::string& payload) {
    mosquitto_publish(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                      payload.data(), 1, false);
  }

 private:
  std::string filter_;
  TOptions options_;
  mosquitto* client_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  int subscriptions_ = 0;
  std::vector<TMqttMessage> messages_;
};

}  // namespace velkon::testing_support
