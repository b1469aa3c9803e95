/*
 * Turns codes from libmosquitto, the broker's CONNACK and OpenSSL into text for the user, with the
 * technical wording attached as a detail. TMqttLink::Failure chooses between the library and the
 * TLS texts, and Service asks for the refusal text. The functions keep no state, so whatever they
 * need, errno included, has to be saved by the caller and passed in. Codes without a text of their
 * own get a general one, with the number in the detail.
 */
#include "MqttTexts.h"

#include <mosquitto.h>
#include <netdb.h>
#include <openssl/x509_vfy.h>

#include "kit/Texts.h"

namespace mqtt {

namespace {

std::string LibraryDetail(int rc) { return std::string("libmosquitto: ") + mosquitto_strerror(rc); }

}  // namespace

// Works in two steps. The first switch returns at once for codes whose real cause lies in
// systemError; the second only picks a text and ignores systemError. The caller must have saved
// errno right after the failing call.
std::string LibraryFailure(int rc, int systemError) {
  switch (rc) {
    case MOSQ_ERR_ERRNO:
      // For example, ECONNREFUSED gives the system's own text for it, while 0 leaves just a
      // general text with libmosquitto's description.
      return systemError != 0
                 ? kit::WithDetail(kit::SystemText(systemError), kit::SystemDetail(systemError))
                 : kit::WithDetail("ошибка системы", LibraryDetail(rc));
    case MOSQ_ERR_EAI:
      // libmosquitto leaves getaddrinfo's code in errno.
      return kit::WithDetail("имя брокера не найдено",
                             "getaddrinfo: " + std::string(gai_strerror(systemError)));
    case MOSQ_ERR_CONN_LOST:
      // TMqttLink::Failure words the case without an errno itself, naming the broker, so calls
      // made through it get here only with a nonzero one.
      return systemError != 0
                 ? kit::WithDetail("соединение разорвано", kit::SystemDetail(systemError))
                 : kit::WithDetail("соединение закрыто", LibraryDetail(rc));
    default:
      break;
  }
  const char* text = nullptr;
  switch (rc) {
    case MOSQ_ERR_NOMEM:
      text = "не хватает памяти";
      break;
    case MOSQ_ERR_PROTOCOL:
    // To the user these are one problem, a packet that breaks the protocol; the detail still tells
    // them apart.
    case MOSQ_ERR_MALFORMED_PACKET:
    case MOSQ_ERR_DUPLICATE_PROPERTY:
      text = "ошибка протокола MQTT в ответе брокера";
      break;
    case MOSQ_ERR_INVAL:
      text = "недопустимые параметры соединения";
      break;
    case MOSQ_ERR_NO_CONN:
      text = "нет соединения";
      break;
    case MOSQ_ERR_CONN_REFUSED:
      text = "брокер отказал в соединении";
      break;
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_TLS_HANDSHAKE:
      text = "не удалось установить защищённое соединение (TLS)";
      break;
    case MOSQ_ERR_PAYLOAD_SIZE:
    case MOSQ_ERR_OVERSIZE_PACKET:
      text = "сообщение больше, чем принимает брокер";
      break;
    case MOSQ_ERR_NOT_SUPPORTED:
      text = "библиотека MQTT этого не поддерживает";
      break;
    case MOSQ_ERR_AUTH:
      text = "брокер не принял имя пользователя или пароль";
      break;
    case MOSQ_ERR_ACL_DENIED:
      text = "брокер запретил публикацию в этот топик";
      break;
    case MOSQ_ERR_PROXY:
      text = "ошибка прокси-сервера";
      break;
    case MOSQ_ERR_MALFORMED_UTF8:
      text = "в топике недопустимый текст UTF-8";
      break;
    case MOSQ_ERR_KEEPALIVE:
      text = "нет ответа на проверку связи";
      break;
    case MOSQ_ERR_LOOKUP:
      text = "имя брокера не найдено";
      break;
    case MOSQ_ERR_QOS_NOT_SUPPORTED:
      text = "брокер не поддерживает QoS 1";
      break;
    case MOSQ_ERR_OCSP:
      text = "сертификат брокера не прошёл проверку отзыва (OCSP)";
      break;
    case MOSQ_ERR_TIMEOUT:
      text = "время ожидания истекло";
      break;
    case MOSQ_ERR_RETAIN_NOT_SUPPORTED:
      text = "брокер не поддерживает хранимые сообщения";
      break;
    case MOSQ_ERR_ADMINISTRATIVE_ACTION:
      text = "соединение закрыто администратором брокера";
      break;
    default:
      text = "неизвестная ошибка библиотеки MQTT";
      break;
  }
  // The number follows the library's text, so MOSQ_ERR_INVAL ends in "(3)". It identifies codes
  // that fell to the default as well.
  return kit::WithDetail(text, LibraryDetail(rc) + " (" + std::to_string(rc) + ")");
}

// The codes are the CONNACK return codes of MQTT 3.1.1. Zero, meaning accepted, does not get here
// from the link: OnConnect stores only other values in refused_.
std::string RefusalText(int code) {
  const char* text = nullptr;
  switch (code) {
    case 1:
      text = "он не поддерживает версию протокола MQTT 3.1.1";
      break;
    case 2:
      text = "«Имя клиента» не допускается";
      break;
    case 3:
      text = "служба MQTT недоступна";
      break;
    case 4:
      text = "неверное имя пользователя или пароль";
      break;
    // mosquitto answers a wrong password so too.
    case 5:
      text = "нет прав на подключение (проверьте имя пользователя и пароль)";
      break;
    default:
      text = "неизвестная причина";
      break;
  }
  return kit::WithDetail(text,
                         "CONNACK " + std::to_string(code) + ": " + mosquitto_connack_string(code));
}

// verifyError alone chooses the sentence; the log lines go into the detail and do not affect the
// choice.
std::string TlsFailure(long verifyError, const std::vector<std::string>& log,
                       const std::string& host, const std::string& caFile) {
  std::string detail;
  // The line break goes in front of a line only if something precedes it. Two log lines and an
  // expired certificate thus give three lines, the last beginning with "X509 10:".
  for (const std::string& line : log) detail += (detail.empty() ? "" : "\n") + line;
  if (verifyError != X509_V_OK)
    detail += std::string(detail.empty() ? "" : "\n") + "X509 " + std::to_string(verifyError) +
              ": " + X509_verify_cert_error_string(verifyError);
  // The two forms are worded to end different sentences below: one follows "none of", the other
  // names a single authority. Changing one means changing its sentence too.
  const std::string trusted =
      caFile.empty() ? "системных центров сертификации" : "центр из «" + caFile + "»";
  switch (verifyError) {
    case X509_V_OK:
      // The certificate check reported nothing, so the handshake failed for another reason, such
      // as no common protocol version, or before the check ran. What is known is in the log lines.
      return kit::WithDetail("не удалось установить защищённое соединение (TLS)", detail);
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return kit::WithDetail("срок действия сертификата брокера истёк", detail);
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return kit::WithDetail("сертификат брокера ещё не действует (проверьте часы компьютера)",
                             detail);
    // All of these mean that no chain leads to a trusted authority, self-signed certificates
    // included. The remedy is the same, namely the right CA file, so they share one text.
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
      return kit::WithDetail(
          caFile.empty() ? "сертификату брокера нет доверия: его не заверил ни один из " + trusted
                         : "сертификату брокера нет доверия: его не заверил " + trusted,
          detail);
    case X509_V_ERR_CERT_REVOKED:
      return kit::WithDetail("сертификат брокера отозван", detail);
    // Which of the two mismatches occurs follows from PrepareTls: a Host that parses as an address
    // is checked as one, anything else as a name.
    case X509_V_ERR_HOSTNAME_MISMATCH:
      return kit::WithDetail("сертификат брокера выдан не на имя «" + host + "»", detail);
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return kit::WithDetail("сертификат брокера выдан не на адрес «" + host + "»", detail);
    // An unlisted code is still reported as a failed check, and the detail carries its number and
    // OpenSSL's text.
    default:
      return kit::WithDetail("сертификат брокера не прошёл проверку", detail);
  }
}

}  // namespace mqtt
