// What the MQTT module says when it cannot reach its broker (in Russian, the library's or the
// system's own words kept as the detail) and what it says about how the password travels and
// where it lies. The module's logic in this process, against a broker of the test's own.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdlib>
#include <regex>

#include "MqttSettings.h"
#include "kit/Module.h"
#include "plugins/support/Broker.h"
#include "plugins/support/Eventually.h"
#include "plugins/support/ModuleConfigDir.h"
#include "velkon/module.h"

namespace mqtt {
namespace {

using velkon::testing_support::Eventually;
using velkon::testing_support::FreeLoopbackPort;
using velkon::testing_support::TBroker;
using velkon::testing_support::TModuleConfigDir;
using velkon::testing_support::TSubscriber;

// An English word: two or more Latin small letters in a row, outside «quotes» (paths, names).
bool HasEnglish(const std::string& line) {
  // Quoted parts are emptied first, so a path such as «/tmp/ca.pem» can't count as English. TLS
  // and CA pass too, as only runs of small letters are searched for.
  const std::string unquoted = std::regex_replace(line, std::regex("«[^»]*»"), "«»");
  return std::regex_search(unquoted, std::regex("[a-z]{2,}"));
}

// Two CAs; certificates of the first for 127.0.0.1 and for another name.
bool MakeCertificates(const velkon::testing_support::TempDir& dir) {
  dir.Write("ip.cnf", "subjectAltName=IP:127.0.0.1\n");
  dir.Write("name.cnf", "subjectAltName=DNS:elsewhere.invalid\n");
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  // One server key and one signing request serve both certificates, so the broker's listeners can
  // share a key file. The && chain stops at the first failed step, and the exit in the loop keeps
  // a failed first certificate from being hidden by a good second one.
  const std::string script =
      "cd '" + dir.Dir() + "' && openssl req -x509" + ec +
      " -keyout ca.key -out ca.pem -days 2 -subj /CN=velkon-test-ca && openssl req -x509" + ec +
      " -keyout other-ca.key -out other-ca.pem -days 2 -subj /CN=velkon-other-ca && openssl req" +
      ec +
      " -keyout server.key -out server.csr -subj /CN=velkon-test-broker && for n in ip name; do "
      "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out $n.pem "
      "-days 2 -extfile $n.cnf || exit 1; done";
  return std::system((script + " >/dev/null 2>&1").c_str()) == 0;
}

struct MqttFailureTexts : ::testing::Test {
  TModuleConfigDir dir;

  // The first failure an output with these settings reports: the status line and its detail.
  std::pair<std::string, std::string> FirstFailure(const std::string& settings) {
    // The case's settings go last, still inside [Settings], so each case adds only what sets it
    // apart. The file is written before the module is made.
    dir.Write("mqtt.ini",
              "[Settings]\nClientId=velkon-texts\nHost=127.0.0.1\nChannels=1\n" + settings);
    kit::TKitModule module(Definition());
    int32_t count = 0, reserved = 0;
    module.GetChanelCount(&count, &reserved);
    // Channel 1 is the top bit of the state byte, so 0x80 switches it on.
    const uint8_t on = 0x80;
    std::string text, detail;
    // The connection is attempted in the background, so the state is handed over and the status
    // read again until the output is down. Text and detail come from the same Status call and so
    // describe the same failure. If the output never goes down, the pair holds what the last call
    // left, and the caller's text check has to catch that.
    Eventually([&] {
      module.Control(1, &on);
      return module.Status(text, &detail) == kit::TOutputStatus::Down;
    });
    return {text, detail};
  }
};

TEST_F(MqttFailureTexts, EachFailureSaysWhatIsWrongInRussianWithTheOriginalAsDetail) {
  ASSERT_TRUE(MakeCertificates(dir));
  ASSERT_EQ(std::system(("mosquitto_passwd -b -c '" + dir.File("broker.pw") +
                         "' velkon 's3cret' >/dev/null 2>&1")
                            .c_str()),
            0);
  const uint16_t wrongName = FreeLoopbackPort(), plain = FreeLoopbackPort();
  // Starts with a line break because it is appended straight after a certfile path, and so
  // completes the TLS options of whichever listener it follows.
  const std::string tls = "\ncafile " + dir.File("ca.pem") + "\nkeyfile " + dir.File("server.key");
  ::mkdir(dir.File("broker").c_str(), 0700);
  // One broker with three listeners: its own port with the fitting certificate, wrongName with the
  // certificate for another name, and plain without TLS. In mosquitto's configuration the
  // certificate options belong to the listener last named, so the order of these pieces matters.
  TBroker broker(dir.File("broker"), "certfile " + dir.File("ip.pem") + tls + "\nlistener " +
                                         std::to_string(wrongName) + " 127.0.0.1\ncertfile " +
                                         dir.File("name.pem") + tls + "\nlistener " +
                                         std::to_string(plain) +
                                         " 127.0.0.1\nallow_anonymous false\npassword_file " +
                                         dir.File("broker.pw") + "\n");
  ASSERT_TRUE(broker.Running()) << broker.Log();
  // The wrong password contains the right one's text, so a single search for s3cret finds either
  // of them in a message.
  dir.Write("wrong.txt", "not-the-s3cret\n");
  dir.Write("not-a-certificate.pem", "hello\n");
  const std::string port = "Port=" + std::to_string(broker.Port()) + "\n";
  const std::string name = "127.0.0.1:" + std::to_string(broker.Port());

  struct TCase {
    std::string Settings;
    std::string Text;    // the status line
    std::string Detail;  // a part of the detail
  };
  // Each case breaks one thing. The first uses a port with no listener, and other-ca.pem is a
  // valid CA that did not sign the broker's certificate. The last case talks without TLS to a TLS
  // listener, yet the missing password file is the failure it expects to see named.
  const TCase cases[] = {
      {"Port=" + std::to_string(FreeLoopbackPort()) + "\n", "соединение отвергнуто",
       "Connection refused"},
      {port + "Tls=1\nCaFile=" + dir.File("missing.pem") + "\n",
       "Нет связи: файл сертификата CA «" + dir.File("missing.pem") +
           "» не прочитан: нет такого файла или устройства.",
       "No such file or directory"},
      {port + "Tls=1\nCaFile=" + dir.File("not-a-certificate.pem") + "\n",
       "Нет связи: в файле «" + dir.File("not-a-certificate.pem") + "» нет сертификата CA (PEM).",
       ""},
      {port + "Tls=1\nCaFile=" + dir.File("other-ca.pem") + "\n",
       "Нет связи: брокер " + name +
           ": сертификату брокера нет доверия: его не заверил центр из «" +
           dir.File("other-ca.pem") + "».",
       "certificate verify failed"},
      {"Port=" + std::to_string(wrongName) + "\nTls=1\nCaFile=" + dir.File("ca.pem") + "\n",
       "Нет связи: брокер 127.0.0.1:" + std::to_string(wrongName) +
           ": сертификат брокера выдан не на адрес «127.0.0.1».",
       "IP address mismatch"},
      {"Port=" + std::to_string(plain) + "\nTls=1\nCaFile=" + dir.File("ca.pem") + "\n",
       "не удалось установить защищённое соединение (TLS)", ""},
      {port + "Tls=1\nCaFile=" + dir.File("ca.pem") +
           "\nUser=velkon\nPasswordFile=" + dir.File("wrong.txt") + "\n",
       "Нет связи: брокер отказал: нет прав на подключение (проверьте имя пользователя и пароль).",
       "not authorised"},
      {port + "User=velkon\nPasswordFile=" + dir.File("missing.txt") + "\n",
       "Нет связи: файл пароля «" + dir.File("missing.txt") +
           "» не прочитан: нет такого файла или устройства.",
       "No such file or directory"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Settings);
    const auto [text, detail] = FirstFailure(c.Settings);
    EXPECT_NE(text.find(c.Text), std::string::npos) << text << "\n" << detail;
    // Only the status line has to be free of English; the detail keeps the library's or the
    // system's own words.
    EXPECT_FALSE(HasEnglish(text)) << text;
    EXPECT_NE(detail.find(c.Detail), std::string::npos) << text << "\n" << detail;
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    EXPECT_EQ(detail.find("s3cret"), std::string::npos);
  }
}

// The password is read once for an output: a password file changed (or gone) afterwards does
// not matter to the reconnections of that output.
TEST_F(MqttFailureTexts, ThePasswordIsReadOnceAnOutputNotAtEachReconnection) {
  ASSERT_EQ(std::system(("mosquitto_passwd -b -c '" + dir.File("broker.pw") +
                         "' velkon 's3cret' >/dev/null 2>&1")
                            .c_str()),
            0);
  ::mkdir(dir.File("broker").c_str(), 0700);
  TBroker broker(dir.File("broker"),
                 "allow_anonymous false\npassword_file " + dir.File("broker.pw") + "\n");
  ASSERT_TRUE(broker.Running()) << broker.Log();
  dir.Write("password.txt", "s3cret\n");
  ::chmod(dir.File("password.txt").c_str(), 0600);
  dir.Write("mqtt.ini", "[Settings]\nClientId=velkon-once\nHost=127.0.0.1\nChannels=1\nPort=" +
                            std::to_string(broker.Port()) + "\nDevice=dev\nUser=velkon\n" +
                            "PasswordFile=" + dir.File("password.txt") + "\n");
  // The broker takes no anonymous clients, so the watcher logs in too, with its own copy of the
  // password that the later change of the file does not touch.
  TSubscriber subscriber(broker.Port(), "cmnd/dev/#", {"watcher", true, "velkon", "s3cret", ""});
  ASSERT_TRUE(subscriber.WaitSubscribed());
  kit::TKitModule module(Definition());
  int32_t count = 0, reserved = 0;
  module.GetChanelCount(&count, &reserved);
  const uint8_t on = 0x80, off = 0;
  module.Control(1, &on);
  // The command's arrival proves that the module has logged in, and so has already read the
  // password file. Changing the file before this point could let the new content be read first.
  ASSERT_EQ(subscriber.WaitFor(1).size(), 1u);

  dir.Write("password.txt", "changed-since\n");
  broker.Stop();
  // Waits until the module has noticed the loss. Otherwise a crOk further down could still belong
  // to the old connection.
  EXPECT_TRUE(Eventually([&] { return module.Control(1, &off) == crIoError; }));
  ASSERT_TRUE(broker.Start()) << broker.Log();
  // The file now holds a password the broker would refuse, so crOk here means the module logged in
  // with the one it read at the start.
  EXPECT_TRUE(Eventually([&] { return module.Control(1, &off) == crOk; }));
  // Looks at the last message rather than a count, since the earlier ON may be delivered again
  // after the restart.
  const auto all =
      subscriber.WaitUntil([](const auto& m) { return !m.empty() && m.back().Payload == "OFF"; });
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back().Payload, "OFF");
  std::string text;
  EXPECT_EQ(module.Status(text), kit::TOutputStatus::Up) << text;
}

// A password that goes over plain TCP, or lies in a file others may read, is named in the
// description (no fault: the output runs as set).
TEST_F(MqttFailureTexts, TheDescriptionWarnsOfAPasswordInTheClearOrInAFileOthersMayRead) {
  dir.Write("password.txt", "s3cret\n");
  const std::string plainNotice =
      "Пароль уходит брокеру открытым текстом: TLS выключен, и его может прочитать "
      "любой, кто видит сеть между программой и брокером.";
  // The mode is written out as 0644 because that is the only mode in the table below that expects
  // this notice.
  const std::string fileNotice = "Файл пароля «" + dir.File("password.txt") +
                                 "» могут читать другие пользователи (права 0644); "
                                 "достаточно 0600: chmod 600 «" +
                                 dir.File("password.txt") + "».";
  struct TCase {
    std::string Settings;
    mode_t Mode;
    std::vector<std::string> Notices;
  };
  const std::string withPassword = "User=velkon\nPasswordFile=" + dir.File("password.txt") + "\n";
  // The two notices are independent: the first depends on TLS being off, the second on the file's
  // mode, and the first four cases cover each combination. No broker runs here, as the description
  // is checked from the settings alone.
  const TCase cases[] = {
      {withPassword, 0644, {plainNotice, fileNotice}},
      {withPassword, 0600, {plainNotice}},
      {withPassword + "Tls=1\nPort=8883\n", 0644, {fileNotice}},
      {withPassword + "Tls=1\nPort=8883\n", 0600, {}},
      {"User=velkon\n", 0644, {}},  // a user name alone is no secret
  };
  for (const TCase& c : cases) {
    // The mode shows in decimal in the trace: 0644 appears as 420 and 0600 as 384.
    SCOPED_TRACE(c.Settings + std::to_string(c.Mode));
    ::chmod(dir.File("password.txt").c_str(), c.Mode);
    dir.Write("mqtt.ini", "[Settings]\nClientId=velkon-notices\n" + c.Settings);
    kit::TKitModule module(Definition());
    const std::string info = module.GetInfo();
    // The line breaks on both sides require each notice to stand as a whole line of its own.
    for (const std::string& notice : c.Notices)
      EXPECT_NE(info.find("\r\n" + notice + "\r\n"), std::string::npos) << info;
    // Compares presence with expectation in both directions, so a notice that appears where the
    // case lists none fails as well. The loop above would miss that.
    EXPECT_EQ(info.find("Пароль уходит") != std::string::npos,
              std::find(c.Notices.begin(), c.Notices.end(), plainNotice) != c.Notices.end())
        << info;
    EXPECT_EQ(info.find("могут читать другие") != std::string::npos,
              std::find(c.Notices.begin(), c.Notices.end(), fileNotice) != c.Notices.end())
        << info;
    EXPECT_EQ(info.find("s3cret"), std::string::npos);
  }
}

}  // namespace
}  // namespace mqtt
