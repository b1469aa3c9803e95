/*
 * Drives one libmosquitto client as a polled state machine: Open builds the client, the first
 * Service starts the connection, and later Service calls move bytes through Pump and turn what the
 * callbacks recorded into Pending, Ready or Down. The callbacks run inside the libmosquitto calls
 * made here, so they just set fields, which are read once the call has returned. Send queues one
 * publish per switched channel and remembers the state, which Close can repeat on a new
 * connection. Drop resets what belongs to a single connection; the password, silent_, channels_
 * and the last state outlive it.
 */
#include "MqttLink.h"

#include <mosquitto.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "MqttTexts.h"
#include "kit/Texts.h"

namespace mqtt {

namespace {

// libmosquitto has to be initialised before a client is made, so the constructor calls this. The
// once_flag keeps it to one initialisation however many links are made, and on whichever threads.
void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}

// The CA file as libmosquitto would take it, checked first: libmosquitto only says "invalid
// arguments" for a file it cannot open, and nothing until the handshake for one without a
// certificate.
bool CheckCaFile(const std::string& path, std::string& error) {
  FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) {
    // Copied at once: building the message allocates and may change errno.
    const int e = errno;
    error = kit::WithDetail("файл сертификата CA «" + path + "» не прочитан: " + kit::SystemText(e),
                            kit::SystemDetail(e));
    return false;
  }
  // Reads the first certificate in the file only, as a proof that there is one. PrepareTls loads
  // the file again by its path, so the object is freed below.
  X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  if (certificate == nullptr) {
    char text[256] = "";
    // Takes the oldest entry of OpenSSL's per-thread error queue, then empties the queue so that
    // leftovers are not taken for the cause of a later failure. With an empty queue the text stays
    // empty, and so does the detail.
    if (const unsigned long e = ERR_get_error(); e != 0) ERR_error_string_n(e, text, sizeof text);
    ERR_clear_error();
    error = kit::WithDetail("в файле «" + path + "» нет сертификата CA (PEM)",
                            *text != '\0' ? std::string("OpenSSL: ") + text : std::string());
    return false;
  }
  X509_free(certificate);
  return true;
}

}  // namespace

TMqttLink::TMqttLink(TBrokerOptions broker, TTopicRules rules)
    : broker_(std::move(broker)), rules_(std::move(rules)) {
  InitLibrary();
}

TMqttLink::~TMqttLink() { Drop(); }

void TMqttLink::OnConnect(struct mosquitto*, void* self, int rc) {
  auto* link = static_cast<TMqttLink*>(self);
  if (rc == 0) {
    link->connected_ = true;
    link->silent_ = false;
  } else {
    link->refused_ = rc;
  }
}

// Only leaves a mark for Service: the client is still running this callback, so destroying it has
// to wait for Drop.
void TMqttLink::OnDisconnect(struct mosquitto*, void* self, int /*rc*/) {
  auto* link = static_cast<TMqttLink*>(self);
  link->connected_ = false;
  link->lost_ = true;
}

// With QoS 1 this is called when the PUBACK arrives, not when the bytes are written. Erasing the
// entry lets the next oldest publish become the front, from which Service measures the waiting
// time. An unknown mid changes nothing.
void TMqttLink::OnPublish(struct mosquitto*, void* self, int mid) {
  auto& inFlight = static_cast<TMqttLink*>(self)->inFlight_;
  // The broker acknowledges in order as a rule; the search is for one that does not.
  const auto it = std::find_if(inFlight.begin(), inFlight.end(),
                               [mid](const TInFlight& m) { return m.Mid == mid; });
  if (it != inFlight.end()) inFlight.erase(it);
}

void TMqttLink::OnLog(struct mosquitto*, void* self, int level, const char* text) {
  // Only while connecting: the TLS handshake's failures are told nowhere else.
  auto* link = static_cast<TMqttLink*>(self);
  // The level is a bit mask, hence the test with &. The first eight lines are kept, as the
  // earliest ones are nearest to the cause; later ones are dropped until Drop clears the list.
  if ((level & MOSQ_LOG_ERR) != 0 && text != nullptr && link->tlsLog_.size() < 8)
    link->tlsLog_.emplace_back(text);
}

int TMqttLink::VerifyCertificate(x509_store_ctx_st* store, void* self) {
  // OpenSSL's own check of the chain and the name; its result is gone by the time the handshake
  // fails, so it is kept here.
  const int ok = X509_verify_cert(store);
  // Only a copy of the code is kept. OpenSSL's verdict is returned unchanged, so the handshake
  // still ends on a failed check.
  static_cast<TMqttLink*>(self)->verifyError_ = X509_STORE_CTX_get_error(store);
  return ok;
}

std::string TMqttLink::BrokerName() const {
  return "брокер " + broker_.Host + ":" + std::to_string(broker_.Port);
}

// Drop leaves silent_ set, so an attempt that then times out is reported in these same words. Only
// an accepted connection (OnConnect with 0) clears it.
std::string TMqttLink::StoppedAnswering(const std::string& detail) {
  silent_ = true;
  return kit::WithDetail(BrokerName() + " перестал отвечать", detail);
}

// The order of the tests matters. Before the connection is up, a failed handshake may surface as a
// plain lost connection, so a kept verification error or log line is enough to word it as a TLS
// failure. Once connected_ is set, the code is judged by itself.
std::string TMqttLink::Failure(int rc, int systemError) {
  if (broker_.Tls && !connected_ &&
      (rc == MOSQ_ERR_TLS || rc == MOSQ_ERR_TLS_HANDSHAKE || verifyError_ != X509_V_OK ||
       !tlsLog_.empty())) {
    return BrokerName() + ": " + TlsFailure(verifyError_, tlsLog_, broker_.Host, broker_.CaFile);
  }
  if (rc == MOSQ_ERR_KEEPALIVE)
    return StoppedAnswering("нет ответа на проверку связи за " +
                            std::to_string(kKeepAlive.count()) + " с (keep-alive)");
  // No errno means that the broker closed the connection in an orderly way. With one, say
  // ECONNRESET, LibraryFailure words it as a broken connection.
  if (rc == MOSQ_ERR_CONN_LOST && systemError == 0)
    return kit::WithDetail(BrokerName() + " закрыл соединение",
                           "libmosquitto: " + std::string(mosquitto_strerror(rc)));
  return BrokerName() + ": " + LibraryFailure(rc, systemError);
}

kit::TIdentity TMqttLink::Identity() const {
  const std::string where = broker_.Host + ":" + std::to_string(broker_.Port);
  return {"mqtt:" + where + ":" + broker_.ClientId,
          "клиент MQTT «" + broker_.ClientId + "» на брокере " + where};
}

bool TMqttLink::PrepareTls(std::string& error) {
  if (!broker_.CaFile.empty() && !CheckCaFile(broker_.CaFile, error)) return false;
  // The TLS context is ours rather than libmosquitto's: OpenSSL then checks the name (or address)
  // the certificate is made out to as part of the chain, and the check's result, which says why
  // a handshake failed, is kept (libmosquitto reports any failure as "a TLS error").
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  if (context == nullptr) {
    error = "TLS не настроен: не хватает памяти";
    return false;
  }
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  // Without SSL_VERIFY_PEER an OpenSSL client carries on with the handshake even when the
  // certificate check fails.
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  if (broker_.CaFile.empty())
    SSL_CTX_set_default_verify_paths(context);
  else
    SSL_CTX_load_verify_locations(context, broker_.CaFile.c_str(), nullptr);
  X509_VERIFY_PARAM* check = SSL_CTX_get0_param(context);
  if (X509_VERIFY_PARAM_set1_ip_asc(check, broker_.Host.c_str()) != 1)
    X509_VERIFY_PARAM_set1_host(check, broker_.Host.c_str(), 0);
  // This replaces OpenSSL's verification step, which is why VerifyCertificate has to call
  // X509_verify_cert itself. The context keeps the pointer to this link, so the link must stay in
  // place as long as the client lives.
  SSL_CTX_set_cert_verify_callback(context, VerifyCertificate, this);
  ERR_clear_error();
  int rc = mosquitto_void_option(client_, MOSQ_OPT_SSL_CTX, context);  // takes a reference
  // Our own reference is given up whether or not the option was accepted; from here on the context
  // lives as long as the client does.
  SSL_CTX_free(context);
  // With the defaults off, libmosquitto leaves the context as set up above instead of applying its
  // own TLS options to it.
  if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_int_option(client_, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
  if (rc != MOSQ_ERR_SUCCESS) {
    const int e = errno;
    error = "TLS не настроен: " + LibraryFailure(rc, e);
    return false;
  }
  return true;
}

// Begins with Drop, so a client left from before is replaced. Success is Pending, never Ready:
// that comes from Service after the broker's CONNACK.
kit::TLinkStatus TMqttLink::Open(std::string& error) {
  Drop();
  // Without a user name the file is not touched. A failed read returns before a client exists, and
  // the next Open tries the file again.
  if (!broker_.User.empty() && !broker_.PasswordFile.empty() && !password_.Held()) {
    int e = 0;
    if (!password_.Read(broker_.PasswordFile, e)) {
      error = kit::WithDetail(
          "файл пароля «" + broker_.PasswordFile + "» не прочитан: " + kit::SystemText(e),
          kit::SystemDetail(e));
      return kit::TLinkStatus::Down;
    }
  }
  // The true asks for a clean session, so the broker carries nothing over from an earlier
  // connection. The last argument comes back as self in the callbacks.
  client_ = mosquitto_new(broker_.ClientId.c_str(), true, this);
  if (client_ == nullptr) {
    const int e = errno;
    error = kit::WithDetail("клиент MQTT не создан: " + kit::SystemText(e), kit::SystemDetail(e));
    return kit::TLinkStatus::Down;
  }
  mosquitto_connect_callback_set(client_, OnConnect);
  mosquitto_disconnect_callback_set(client_, OnDisconnect);
  mosquitto_publish_callback_set(client_, OnPublish);
  mosquitto_log_callback_set(client_, OnLog);
  mosquitto_int_option(client_, MOSQ_OPT_TCP_NODELAY, 1);
  mosquitto_int_option(client_, MOSQ_OPT_SEND_MAXIMUM, kInFlightWindow);
  if (!broker_.User.empty()) {
    // libmosquitto keeps a copy of its own until the client goes (and frees it unwiped).
    mosquitto_username_pw_set(client_, broker_.User.c_str(),
                              password_.Held() ? password_.Text() : nullptr);
  }
  if (broker_.Tls && !PrepareTls(error)) {
    Drop();
    return kit::TLinkStatus::Down;
  }
  return kit::TLinkStatus::Pending;
}

bool TMqttLink::StartConnection(kit::TClock::time_point now, std::string& error) {
  // Set before the call, so that Service does not start the same client twice; Drop clears it. The
  // start time is also taken beforehand, so whatever the call itself takes counts towards
  // kConnectAnswerTime.
  started_ = true;
  startedAt_ = now;
  const int rc = mosquitto_connect_async(client_, broker_.Host.c_str(), broker_.Port,
                                         static_cast<int>(kKeepAlive.count()));
  if (rc != MOSQ_ERR_SUCCESS) {
    const int e = errno;
    error = Failure(rc, e);
    return false;
  }
  return true;
}

// Polls with a zero timeout, so it does not wait for the socket, and stops after 64 rounds so that
// steady traffic cannot hold the caller; the rest is left for the next call. A missing socket is
// no failure here: Service finds out through lost_ or the connect timeout.
bool TMqttLink::Pump(std::string& error) {
  for (int round = 0; round < 64; ++round) {
    const int fd = mosquitto_socket(client_);
    if (fd < 0) break;
    // POLLOUT is asked for only when something waits to be written. An idle socket is nearly
    // always writable, and the loop would otherwise use up all its rounds doing nothing.
    pollfd p{fd, static_cast<short>(POLLIN | (mosquitto_want_write(client_) ? POLLOUT : 0)), 0};
    if (::poll(&p, 1, 0) <= 0) break;
    int rc = MOSQ_ERR_SUCCESS;
    // Failure reads a zero errno as an orderly close, so a value left over from an earlier call
    // must not remain.
    errno = 0;
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) rc = mosquitto_loop_read(client_, 1);
    // Skipped after a failed read, so that rc and errno still describe that read.
    if (rc == MOSQ_ERR_SUCCESS && (p.revents & POLLOUT)) rc = mosquitto_loop_write(client_, 1);
    if (rc != MOSQ_ERR_SUCCESS) {
      const int e = errno;
      error = Failure(rc, e);
      return false;
    }
  }
  const int rc = mosquitto_loop_misc(client_);
  if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_NO_CONN) {
    error = Failure(rc, 0);
    return false;
  }
  return true;
}

// The tests go from the most telling reason to the most general: refusal, transport error, closed
// connection, connect timeout, missing PUBACK. Ready is returned only when none of them applies.
kit::TLinkStatus TMqttLink::Service(kit::TClock::time_point now, std::string& error) {
  if (client_ == nullptr) {
    error = "нет соединения";
    return kit::TLinkStatus::Down;
  }
  if (!started_ && !StartConnection(now, error)) return kit::TLinkStatus::Down;
  const bool pumped = Pump(error);
  // A refusal ends the read with an error of its own; the broker's reason says more.
  if (refused_ != 0) {
    error = "брокер отказал: " + RefusalText(refused_);
    return kit::TLinkStatus::Down;
  }
  if (!pumped) return kit::TLinkStatus::Down;
  if (lost_) {
    error = BrokerName() + " закрыл соединение";
    return kit::TLinkStatus::Down;
  }
  if (!connected_) {
    // The limit itself counts as expired: 4.999 s after the start is still Pending, 5 s is Down.
    // NextService names that same moment, so the wake-up finds the attempt expired.
    if (now - startedAt_ < kConnectAnswerTime) return kit::TLinkStatus::Pending;
    const std::string detail =
        "нет ответа на подключение за " + std::to_string(kConnectAnswerTime.count()) + " с";
    // A broker that went silent on the connection before is still the same silent broker.
    error =
        silent_ ? StoppedAnswering(detail) : kit::WithDetail(BrokerName() + " не отвечает", detail);
    return kit::TLinkStatus::Down;
  }
  // Connected: the log was there for the handshake; formatting every line costs time per publish.
  mosquitto_log_callback_set(client_, nullptr);
  // Looking at the front is enough, as the entries are in the order handed over. A publish handed
  // over at 10 s brings the connection down at 13 s if it is still unacknowledged.
  if (!inFlight_.empty() && now - inFlight_.front().HandedAt >= kAnswerTime) {
    error = StoppedAnswering("нет подтверждения (PUBACK) за " +
                             std::to_string(kAnswerTime.count()) + " с");
    return kit::TLinkStatus::Down;
  }
  return kit::TLinkStatus::Ready;
}

// If kMaxChannels were 16, the window would be 32: with states of 8 channels, 24 publishes in
// flight still leave room (24 + 8 = 32), and 25 make the link busy. Without a connection the
// answer is false.
bool TMqttLink::Busy() const {
  return client_ != nullptr && connected_ &&
         (mosquitto_want_write(client_) ||
          static_cast<int>(inFlight_.size()) + channels_ > kInFlightWindow);
}

void TMqttLink::Cork(bool on) const {
#ifdef TCP_CORK
  const int fd = mosquitto_socket(client_);
  const int value = on ? 1 : 0;
  // The result is ignored because the cork only groups the packets; without it the commands still
  // go out.
  if (fd >= 0) ::setsockopt(fd, IPPROTO_TCP, TCP_CORK, &value, sizeof value);
#else
  (void)on;  // without it, Nagle being off, each command is a segment of its own
#endif
}

bool TMqttLink::Send(const kit::TChannelState& state, const kit::TChannelState* previous,
                     std::string& error) {
  const kit::TClock::time_point now = kit::TClock::now();
  // Never shrinks, so Busy reserves room for the largest state handed over so far.
  channels_ = std::max(channels_, state.Count());
  // libmosquitto writes each publish as it is made; held back here, they leave together when
  // the cork comes out.
  Cork(true);
  for (const int i : kit::SwitchingOrder(state, previous)) {
    // Channels count from 0 in the state and from 1 in the topics: i = 0 is channel 1.
    const std::string topic = TopicOf(rules_, i + 1);
    const std::string& payload = PayloadOf(rules_, state.Get(i));
    int mid = 0;
    errno = 0;
    const int rc = mosquitto_publish(client_, &mid, topic.c_str(), static_cast<int>(payload.size()),
                                     payload.data(), 1, false);
    if (rc != MOSQ_ERR_SUCCESS) {
      const int e = errno;
      // The cork has to come out on this path too, or commands already written could be held back.
      // It comes after errno is saved, since setsockopt may change it.
      Cork(false);
      error = "«" + topic + "» не отправлен: " + Failure(rc, e);
      return false;
    }
    // The mid is known only after the publish. Its PUBACK cannot overtake this entry, because
    // incoming packets are read in Pump.
    inFlight_.push_back({mid, now});
  }
  Cork(false);
  // Remembered before the Pump below, so a state whose transmission fails there can still be
  // repeated by Close.
  last_ = state;
  hasLast_ = true;
  return Pump(error);
}

void TMqttLink::Drop() {
  if (client_ != nullptr) mosquitto_destroy(client_);
  client_ = nullptr;
  started_ = connected_ = lost_ = false;
  refused_ = 0;
  inFlight_.clear();
  verifyError_ = X509_V_OK;
  tlsLog_.clear();
}

// resend means that last_ still has to go out on a new connection, and it keeps the loop going
// while there is no client. If there is no client at the start, nothing is sent; if no state was
// ever handed over, a lost connection ends the loop.
void TMqttLink::Close(kit::TClock::time_point deadline) {
  std::string error;
  bool resend = false;
  kit::TClock::time_point retryAt = kit::TClock::time_point::min();
  while (client_ != nullptr || resend) {
    const kit::TClock::time_point now = kit::TClock::now();
    if (now >= deadline) break;
    if (client_ == nullptr) {
      if (now < retryAt) {
        std::this_thread::sleep_until(std::min(retryAt, deadline));
        continue;
      }
      if (Open(error) == kit::TLinkStatus::Down) {
        retryAt = now + kCloseRetry;
        continue;
      }
    }
    const kit::TLinkStatus status = Service(now, error);
    if (status == kit::TLinkStatus::Down) {
      // Lost before everything was acknowledged: the last state once more on a new connection.
      resend = hasLast_;
      Drop();
      retryAt = now + kCloseRetry;
      continue;
    }
    if (status == kit::TLinkStatus::Ready) {
      if (resend) {
        resend = false;
        // No previous state is given, as it is unknown what the broker got over the lost
        // connection. A failure sets resend again for the next attempt.
        if (!Send(last_, nullptr, error)) {
          resend = true;
          Drop();
          retryAt = now + kCloseRetry;
          continue;
        }
      }
      // Both are needed: acknowledgements for the publishes, and no bytes left waiting in
      // libmosquitto.
      if (inFlight_.empty() && !mosquitto_want_write(client_)) break;
    }
    const auto until = std::min(deadline, NextService(now));
    // Rounded up, so that 0.4 ms left becomes 1 ms; as 0 it would make poll return at once and the
    // loop spin. The max below matters because poll takes a negative timeout as waiting without
    // end.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    pollfd p{mosquitto_socket(client_),
             static_cast<short>(POLLIN | (mosquitto_want_write(client_) ? POLLOUT : 0)), 0};
    if (p.fd >= 0)
      ::poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    else
      std::this_thread::sleep_until(until);
  }
  // Also reached at the deadline with publishes still unacknowledged. Pump gets one chance to
  // write the DISCONNECT; its error no longer matters, as Drop follows.
  if (client_ != nullptr && connected_) {
    mosquitto_disconnect(client_);
    Pump(error);
  }
  Drop();
}

// Gives the earliest moment at which Service has something to do without traffic on the socket.
// The limits must match those tested in Service, or a timeout would be noticed late.
kit::TClock::time_point TMqttLink::NextService(kit::TClock::time_point now) const {
  // libmosquitto's keep-alive pings run in its housekeeping, checked every second.
  kit::TClock::time_point next = now + std::chrono::seconds(1);
  if (client_ != nullptr && started_ && !connected_)
    next = std::min(next, startedAt_ + kConnectAnswerTime);
  if (!inFlight_.empty()) next = std::min(next, inFlight_.front().HandedAt + kAnswerTime);
  return next;
}

kit::TWatch TMqttLink::Watch() const {
  if (client_ == nullptr) return {};
  return {mosquitto_socket(client_), mosquitto_want_write(client_)};
}

}  // namespace mqtt
