// The MQTT module's link: one libmosquitto client per connection, driven from the kit's worker
// (its socket in the worker's wait, no thread of libmosquitto's own). Commands go out with QoS 1,
// never retained: the whole state after every connection, afterwards only the channels that
// changed, in channel order. A batch is delivered (acknowledged) before the next is handed over,
// so a slow broker gets only the newest state next.
#pragma once

#include <string>

#include "MqttTopics.h"
#include "kit/Worker.h"

struct mosquitto;

namespace mqtt {

struct TBrokerOptions {
  std::string Host;
  int Port = 1883;
  std::string ClientId;
  std::string User;
  std::string PasswordFile;  // its first line is the password; never shown anywhere
  bool Tls = false;
  std::string CaFile;  // empty: the system's certificate folder
  int KeepAliveSeconds = 30;
};

class TMqttLink final : public kit::TOutputLink {
 public:
  TMqttLink(TBrokerOptions broker, TTopicRules rules);
  ~TMqttLink() override;

  kit::TLinkStatus Open(std::string& error) override;
  kit::TLinkStatus Service(kit::TClock::time_point now, std::string& error) override;
  bool Busy() const override;
  bool Send(const kit::TChannelState& state, const kit::TChannelState* previous,
            std::string& error) override;
  void Drop() override;
  void Close(kit::TClock::time_point deadline) override;
  kit::TClock::time_point NextService(kit::TClock::time_point now) const override;
  kit::TWatch Watch() const override;

 private:
  static void OnConnect(struct mosquitto*, void* self, int rc);
  static void OnDisconnect(struct mosquitto*, void* self, int rc);
  static void OnPublish(struct mosquitto*, void* self, int mid);
  // Reads and writes what the socket allows now, and does the protocol's housekeeping.
  bool Pump(std::string& error);
  // "брокер host:port", as every failure of the connection names it.
  std::string BrokerName() const;
  std::string BrokerFailure(int rc) const;

  TBrokerOptions broker_;
  TTopicRules rules_;
  struct mosquitto* client_ = nullptr;
  bool connected_ = false;
  int refused_ = 0;  // the broker's CONNACK code when it refused us
  bool lost_ = false;
  int unacknowledged_ = 0;
};

}  // namespace mqtt
