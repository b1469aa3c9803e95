#include "MqttLink.h"

#include <mosquitto.h>
#include <poll.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>

namespace mqtt {

namespace {

void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}

std::string Describe(int rc) {
  if (rc == MOSQ_ERR_ERRNO) return std::strerror(errno);
  return mosquitto_strerror(rc);
}

}  // namespace

TMqttLink::TMqttLink(TBrokerOptions broker, TTopicRules rules)
    : broker_(std::move(broker)), rules_(std::move(rules)) {
  InitLibrary();
}

TMqttLink::~TMqttLink() { Drop(); }

void TMqttLink::OnConnect(struct mosquitto*, void* self, int rc) {
  auto* link = static_cast<TMqttLink*>(self);
  if (rc == 0)
    link->connected_ = true;
  else
    link->refused_ = rc;
}

void TMqttLink::OnDisconnect(struct mosquitto*, void* self, int /*rc*/) {
  auto* link = static_cast<TMqttLink*>(self);
  link->connected_ = false;
  link->lost_ = true;
}

void TMqttLink::OnPublish(struct mosquitto*, void* self, int /*mid*/) {
  auto* link = static_cast<TMqttLink*>(self);
  if (link->unacknowledged_ > 0) --link->unacknowledged_;
}

std::string TMqttLink::BrokerName() const {
  return "брокер " + broker_.Host + ":" + std::to_string(broker_.Port);
}

std::string TMqttLink::BrokerFailure(int rc) const { return BrokerName() + ": " + Describe(rc); }

kit::TLinkStatus TMqttLink::Open(std::string& error) {
  Drop();
  client_ = mosquitto_new(broker_.ClientId.c_str(), true, this);
  if (client_ == nullptr) {
    error = "клиент MQTT не создан: " + std::string(std::strerror(errno));
    return kit::TLinkStatus::Down;
  }
  mosquitto_connect_callback_set(client_, OnConnect);
  mosquitto_disconnect_callback_set(client_, OnDisconnect);
  mosquitto_publish_callback_set(client_, OnPublish);
  if (!broker_.User.empty()) {
    std::string password;
    if (!broker_.PasswordFile.empty()) {
      std::ifstream file(broker_.PasswordFile);
      if (!file) {
        error = "файл пароля «" + broker_.PasswordFile + "» не прочитан";
        return kit::TLinkStatus::Down;
      }
      std::getline(file, password);
      if (!password.empty() && password.back() == '\r') password.pop_back();
    }
    mosquitto_username_pw_set(client_, broker_.User.c_str(),
                              broker_.PasswordFile.empty() ? nullptr : password.c_str());
    std::fill(password.begin(), password.end(), '\0');
  }
  if (broker_.Tls) {
    const int rc = mosquitto_tls_set(
        client_, broker_.CaFile.empty() ? nullptr : broker_.CaFile.c_str(),
        broker_.CaFile.empty() ? "/etc/ssl/certs" : nullptr, nullptr, nullptr, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
      error = "TLS не настроен: " + Describe(rc);
      return kit::TLinkStatus::Down;
    }
  }
  connected_ = lost_ = false;
  refused_ = 0;
  unacknowledged_ = 0;
  const int rc = mosquitto_connect_async(client_, broker_.Host.c_str(), broker_.Port,
                                         broker_.KeepAliveSeconds);
  if (rc != MOSQ_ERR_SUCCESS) {
    error = BrokerFailure(rc);
    return kit::TLinkStatus::Down;
  }
  return kit::TLinkStatus::Pending;
}

bool TMqttLink::Pump(std::string& error) {
  for (int round = 0; round < 64; ++round) {
    const int fd = mosquitto_socket(client_);
    if (fd < 0) break;
    pollfd p{fd, static_cast<short>(POLLIN | (mosquitto_want_write(client_) ? POLLOUT : 0)), 0};
    if (::poll(&p, 1, 0) <= 0) break;
    int rc = MOSQ_ERR_SUCCESS;
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) rc = mosquitto_loop_read(client_, 1);
    if (rc == MOSQ_ERR_SUCCESS && (p.revents & POLLOUT)) rc = mosquitto_loop_write(client_, 1);
    if (rc != MOSQ_ERR_SUCCESS) {
      error = BrokerFailure(rc);
      return false;
    }
  }
  const int rc = mosquitto_loop_misc(client_);
  if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_NO_CONN) {
    error = BrokerFailure(rc);
    return false;
  }
  return true;
}

kit::TLinkStatus TMqttLink::Service(kit::TClock::time_point, std::string& error) {
  if (client_ == nullptr) {
    error = "нет соединения";
    return kit::TLinkStatus::Down;
  }
  const bool pumped = Pump(error);
  // A refusal ends the read with an error of its own; the broker's reason says more.
  if (refused_ != 0) {
    error = "брокер отказал: " + std::string(mosquitto_connack_string(refused_));
    return kit::TLinkStatus::Down;
  }
  if (!pumped) return kit::TLinkStatus::Down;
  if (lost_) {
    error = BrokerName() + " закрыл соединение";
    return kit::TLinkStatus::Down;
  }
  return connected_ ? kit::TLinkStatus::Ready : kit::TLinkStatus::Pending;
}

bool TMqttLink::Busy() const {
  return client_ != nullptr && (unacknowledged_ > 0 || mosquitto_want_write(client_));
}

bool TMqttLink::Send(const kit::TChannelState& state, const kit::TChannelState* previous,
                     std::string& error) {
  for (const int i : kit::SwitchingOrder(state, previous)) {
    const std::string topic = TopicOf(rules_, i + 1);
    const std::string& payload = PayloadOf(rules_, state.Get(i));
    const int rc = mosquitto_publish(client_, nullptr, topic.c_str(),
                                     static_cast<int>(payload.size()), payload.data(), 1, false);
    if (rc != MOSQ_ERR_SUCCESS) {
      error = "«" + topic + "» не отправлен: " + Describe(rc);
      return false;
    }
    ++unacknowledged_;
  }
  return Pump(error);
}

void TMqttLink::Drop() {
  if (client_ != nullptr) mosquitto_destroy(client_);
  client_ = nullptr;
  connected_ = false;
}

void TMqttLink::Close(kit::TClock::time_point deadline) {
  if (client_ == nullptr) return;
  std::string error;
  // Waits for the broker's acknowledgements of what was sent, then says goodbye.
  while (connected_ && Busy() && kit::TClock::now() < deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - kit::TClock::now());
    pollfd p{mosquitto_socket(client_),
             static_cast<short>(POLLIN | (mosquitto_want_write(client_) ? POLLOUT : 0)), 0};
    if (p.fd < 0 || ::poll(&p, 1, static_cast<int>(left.count())) < 0 || !Pump(error)) break;
  }
  if (connected_) {
    mosquitto_disconnect(client_);
    Pump(error);
  }
  Drop();
}

kit::TClock::time_point TMqttLink::NextService(kit::TClock::time_point now) const {
  // libmosquitto's keep-alive pings and retries run in its housekeeping.
  return now + std::chrono::seconds(1);
}

kit::TWatch TMqttLink::Watch() const {
  if (client_ == nullptr) return {};
  return {mosquitto_socket(client_), mosquitto_want_write(client_)};
}

}  // namespace mqtt
