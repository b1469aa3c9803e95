// The MQTT module's link: one libmosquitto client per connection, driven from the kit's worker
// (its socket in the worker's wait, no thread of libmosquitto's own). Commands go out with QoS 1,
// never retained: the whole state after every connection, afterwards only the channels that
// changed, those going off first.
//
// Delivery: states are pipelined. A state is handed to the broker as soon as the socket takes it,
// whether or not the earlier ones are acknowledged yet; one connection with QoS 1 keeps their
// order. At most kInFlightWindow publishes wait for their PUBACK (libmosquitto's send maximum is
// set to the same), and the link takes a new state only while a whole one (one command per
// channel) still fits, so a state never leaves in parts. A state is skipped only when a newer one
// arrives before the socket could take it. Nagle's algorithm is off, and the socket is corked
// while one state's commands are written, so they leave in one segment where the socket allows.
//
// Liveness: a PUBACK missing for kAnswerTime, a CONNACK missing for kConnectAnswerTime, or a
// keep-alive ping left unanswered (MQTT keep-alive kKeepAlive: a ping after that long without
// traffic, the connection given up after as long again) count as a lost connection; the worker
// then reconnects with its back-off.
#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "MqttCredentials.h"
#include "MqttTopics.h"
#include "kit/Worker.h"

struct mosquitto;
struct x509_store_ctx_st;

namespace mqtt {

struct TBrokerOptions {
  std::string Host;
  int Port = 1883;
  std::string ClientId;
  std::string User;
  std::string PasswordFile;  // its first line is the password; never shown anywhere
  bool Tls = false;
  std::string CaFile;  // empty: the system's certificates (OpenSSL's default paths)
};

class TMqttLink final : public kit::TOutputLink {
 public:
  // Publishes waiting for their acknowledgement at most: two whole states of the most channels.
  static constexpr int kInFlightWindow = 2 * kit::kMaxChannels;
  // A broker that has not acknowledged a publish after this long has stopped answering.
  static constexpr std::chrono::seconds kAnswerTime{3};
  // Nor one that has not answered a connection (TLS included) after this long.
  static constexpr std::chrono::seconds kConnectAnswerTime{5};
  // The MQTT keep-alive (libmosquitto's least): an idle connection is checked this often.
  static constexpr std::chrono::seconds kKeepAlive{5};
  // While stopping, a connection lost before the last state was acknowledged is made again this
  // often, for that state once more.
  static constexpr std::chrono::milliseconds kCloseRetry{100};

  TMqttLink(TBrokerOptions broker, TTopicRules rules);
  ~TMqttLink() override;

  // Prepares a client; the connection itself starts with the first Service, once the worker
  // holds the identity, so that a second output on it never reaches the broker.
  kit::TLinkStatus Open(std::string& error) override;
  kit::TLinkStatus Service(kit::TClock::time_point now, std::string& error) override;
  // True while the socket has not taken all of the last state, or a whole state would not fit
  // into the in-flight window.
  bool Busy() const override;
  bool Send(const kit::TChannelState& state, const kit::TChannelState* previous,
            std::string& error) override;
  void Drop() override;
  // Waits for the acknowledgement of everything handed over (making the connection again for the
  // last state if it is lost meanwhile), then says goodbye; returns by the deadline.
  void Close(kit::TClock::time_point deadline) override;
  kit::TClock::time_point NextService(kit::TClock::time_point now) const override;
  kit::TWatch Watch() const override;
  // The broker and the client id: the broker would hand a second connection of the same client
  // id the first one's session, and the two outputs would take turns throwing each other out.
  kit::TIdentity Identity() const override;

 private:
  struct TInFlight {
    int Mid = 0;
    kit::TClock::time_point HandedAt;
  };

  static void OnConnect(struct mosquitto*, void* self, int rc);
  static void OnDisconnect(struct mosquitto*, void* self, int rc);
  static void OnPublish(struct mosquitto*, void* self, int mid);
  static void OnLog(struct mosquitto*, void* self, int level, const char* text);
  static int VerifyCertificate(x509_store_ctx_st* store, void* self);

  bool PrepareTls(std::string& error);
  bool StartConnection(kit::TClock::time_point now, std::string& error);
  // Reads and writes what the socket allows now, and does the protocol's housekeeping.
  bool Pump(std::string& error);
  void Cork(bool on) const;
  // "брокер host:port", as every failure of the connection names it.
  std::string BrokerName() const;
  // A failure of libmosquitto with errno as it was right after it, as the description says it.
  std::string Failure(int rc, int systemError);
  // Also marks the broker silent until it answers a connection again.
  std::string StoppedAnswering(const std::string& detail);

  TBrokerOptions broker_;
  TTopicRules rules_;
  TPassword password_;  // read at the first Open that needs it, kept for the output's life
  struct mosquitto* client_ = nullptr;
  bool started_ = false;  // the connection was started (Open only prepares it)
  kit::TClock::time_point startedAt_{};
  bool connected_ = false;
  int refused_ = 0;  // the broker's CONNACK code when it refused us
  bool lost_ = false;
  bool silent_ = false;             // the last connection ended with the broker no longer answering
  std::deque<TInFlight> inFlight_;  // in the order handed over
  int channels_ = 0;                // of the states handed over
  kit::TChannelState last_;         // the last state handed over
  bool hasLast_ = false;
  // What the TLS setup reported on this connection.
  long verifyError_ = 0;
  std::vector<std::string> tlsLog_;
};

}  // namespace mqtt
