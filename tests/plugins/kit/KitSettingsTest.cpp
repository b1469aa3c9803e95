/*
 * Checks how a module's settings are read from its INI file, validated against a schema, edited
 * and saved. LoadSettings yields a TSettings that is usable even after bad input, since refused
 * values fall back and are listed as problems; it writes to the file only when asked to create it.
 * FromValues applies the same checks to values being edited, and SaveSettings puts the result into
 * the existing file. The fixture supplies a folder of its own and one common schema, while the
 * folder tests change the process's environment or run in a child process. The last tests cover
 * the INI document and the channel list on their own.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "kit/Ini.h"
#include "kit/Settings.h"
#include "plugins/support/ModuleConfigDir.h"
#include "support/ChildProcess.h"

namespace kit {
namespace {

using velkon::testing_support::TModuleConfigDir;
using Strings = std::vector<std::string>;

// Shared by the tests of one process, so the number in a generated id depends on which tests ran
// before. The tests therefore compare the prefix, or an id they read earlier, and never a fixed
// number.
int generated = 0;

// Has one key of each kind, so the tests cover each kind's rules. The checks return an empty text
// for a good value, or the reason that later appears in brackets in the problem.
TSettingsSchema TestSchema() {
  TSettingsSchema s;
  s.Module = "testmod";
  s.Title = "test outputs";
  s.DefaultChannels = 8;
  s.MaxChannels = 16;
  s.Keys = {
      TKey::Text("Host", "127.0.0.1", "Адрес", "Peer address.",
                 [](const std::string& v) { return v.empty() ? "нужен адрес" : ""; }),
      TKey::Integer("Port", 1883, 1, 65535, "Порт", "Peer port."),
      TKey::Boolean("Tls", false, "TLS", "Use TLS."),
      TKey::Choice("Preset", "tasmota", {"tasmota", "esphome"}, "Набор", "Device family."),
      TKey::Generated(
          "Id", "Id", "Installation id.",
          [](const std::string& v) { return v.rfind("id-", 0) == 0 ? "" : "нужно «id-» и номер"; },
          [] { return "id-" + std::to_string(++generated); }),
  };
  s.ChannelKeys = {TKey::Text(
      "Topic", "", "Топик", "Topic<n>: the topic of channel n.", [](const std::string& v) {
        return v.find_first_of("+#") == std::string::npos ? "" : "без знаков + и #";
      })};
  // A rule over two keys, which no single key's check could express. Reject puts Tls back to its
  // default and records the problem. Because 1883 is also the default port, Tls=1 alone in a file
  // is already refused.
  s.CheckAll = [](TSettings& st) {
    if (st.Boolean("Tls") && st.Integer("Port") == 1883)
      st.Reject("Tls", "на порту 1883 TLS не включается");
  };
  return s;
}

struct SettingsFixture : ::testing::Test {
  TModuleConfigDir dir;
  TSettingsSchema schema = TestSchema();
  // A valid Id is written first, so these loads do not depend on the generator. The text continues
  // [Settings] and may open [Channels] itself.
  TSettings LoadWith(const std::string& text) {
    dir.Write("testmod.ini", "[Settings]\nId=id-0\n" + text);
    return LoadSettings(schema);
  }
};

TEST_F(SettingsFixture, ReadingAloneWritesNothingAndGivesTheDefaults) {
  // The second round would find a file if the first had left one behind.
  for (int i = 0; i < 2; ++i) {
    const TSettings s = LoadSettings(schema);
    EXPECT_EQ(s.Problems(), Strings{});
    EXPECT_EQ(s.Integer("Port"), 1883);
    EXPECT_EQ(s.Text("Id").rfind("id-", 0), 0u) << "a generated value to run with";
    // Stored tells whether the generated value is in the file. Here it exists in memory alone, and
    // another load may give a different one.
    EXPECT_FALSE(s.Stored());
  }
  EXPECT_EQ(Strings(dir.Names()), Strings{});
  dir.Write("testmod.ini", "[Settings]\nPort=1884\n");  // lacks the generated key
  // An existing file is not enough for Stored: this one lacks the Id, and a plain read must not
  // add it.
  EXPECT_FALSE(LoadSettings(schema).Stored());
  EXPECT_EQ(dir.Read("testmod.ini"), "[Settings]\nPort=1884\n");
}

TEST_F(SettingsFixture, AMissingFileIsCreatedWithCommentedDefaultsAndAStableGeneratedKey) {
  const TSettings first = LoadSettings(schema, TSettingsFile::Create);
  EXPECT_TRUE(first.Stored());
  EXPECT_EQ(first.Problems(), Strings{});
  const std::string text = dir.Read("testmod.ini");
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix.
  EXPECT_EQ(text.rfind("; Настройки модуля Velkon \"testmod\": test outputs.\n", 0), 0u) << text;
  // Defaults are written commented out, so they show the user what applies without fixing it in
  // the file. The generated Id is the exception and gets a live line, since it could not be worked
  // out again.
  for (const char* line :
       {";Channels=8\n", ";Invert=\n", ";SafeOn=\n", ";Host=127.0.0.1\n", ";Port=1883\n",
        ";Tls=0\n", ";Preset=tasmota\n", "; Порт. Peer port.\n",
        "; Число каналов. Сколько каналов у модуля, от 1 до 16.\n", "[Channels]\n",
        "; Топик. Topic<n>: the topic of channel n.\n;Topic1=\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " missing from\n" << text;
  const std::string id = first.Text("Id");
  EXPECT_EQ(id.rfind("id-", 0), 0u);
  // The line break in front of the key rules out a commented ";Id=" line, which the next load
  // would ignore.
  EXPECT_NE(text.find("\nId=" + id + "\n"), std::string::npos);

  const TSettings second = LoadSettings(schema);
  EXPECT_EQ(second.Text("Id"), id);
  EXPECT_EQ(dir.Read("testmod.ini"), text) << "reading must not rewrite the file";
  EXPECT_EQ(second.Channels(), 8);
  EXPECT_EQ(second.Integer("Port"), 1883);
  EXPECT_FALSE(second.Boolean("Tls"));
  EXPECT_EQ(second.Text("Preset"), "tasmota");
  EXPECT_EQ(Strings(dir.Names()), Strings{"testmod.ini"}) << "no temporary file left";
}

TEST_F(SettingsFixture, ABadValueKeepsTheDefaultAndSaysSo) {
  struct Case {
    std::string line;
    std::string key;
    std::string kept;
    std::string message;
  };
  // Each row has one fault and expects one message. The channel lists are checked against the
  // count in the same file: with one channel the wording changes, and with three the example
  // "1,3-5" is dropped because it names channels that do not exist. The row with the unknown key
  // looks at Port merely to show that the other keys keep their values.
  const Case cases[] = {
      {"Port=abc", "Port", "1883",
       "«Порт» в файле настроек: «abc» не подходит (нужно целое число от 1 до 65535), взято "
       "«1883»."},
      {"Port=70000", "Port", "1883",
       "«Порт» в файле настроек: «70000» не подходит (нужно целое число от 1 до 65535), взято "
       "«1883»."},
      {"Port=", "Port", "1883",
       "«Порт» в файле настроек: пустое значение не подходит (нужно целое число от 1 до 65535), "
       "взято «1883»."},
      {"Port=12 3", "Port", "1883",
       "«Порт» в файле настроек: «12 3» не подходит (нужно целое число от 1 до 65535), взято "
       "«1883»."},
      {"Tls=maybe", "Tls", "0",
       "«TLS» в файле настроек: «maybe» не подходит (нужно 1 или 0), взято «0»."},
      {"Preset=shelly", "Preset", "tasmota",
       "«Набор» в файле настроек: «shelly» не подходит (нужно одно из: tasmota, esphome), взято "
       "«tasmota»."},
      {"Channels=0", "Channels", "8",
       "«Число каналов» в файле настроек: «0» не подходит (нужно целое число от 1 до 16), взято "
       "«8»."},
      {"Channels=17", "Channels", "8",
       "«Число каналов» в файле настроек: «17» не подходит (нужно целое число от 1 до 16), "
       "взято «8»."},
      {"Invert=1,9", "Invert", "",
       "«Инвертированные каналы» в файле настроек: «1,9» не подходит (нужны номера каналов от 1 "
       "до 8 через запятую, например 1,3-5), взято пустое значение."},
      {"SafeOn=3-1", "SafeOn", "",
       "«Включены при остановке» в файле настроек: «3-1» не подходит (нужны номера каналов от 1 "
       "до 8 через запятую, например 1,3-5), взято пустое значение."},
      {"Channels=1\nInvert=2", "Invert", "",
       "«Инвертированные каналы» в файле настроек: «2» не подходит (канал один: 1 или пусто), "
       "взято пустое значение."},
      {"Channels=3\nSafeOn=4", "SafeOn", "",
       "«Включены при остановке» в файле настроек: «4» не подходит (нужны номера каналов от 1 до "
       "3 через запятую), взято пустое значение."},
      {"Host=", "Host", "127.0.0.1",
       "«Адрес» в файле настроек: пустое значение не подходит (нужен адрес), взято «127.0.0.1»."},
      {"Tls=1", "Tls", "0",
       "«TLS» в файле настроек: «1» не подходит (на порту 1883 TLS не включается), взято «0»."},
      {"Colour=red", "Port", "1883", "Неизвестный ключ «Colour» в файле настроек пропущен."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const TSettings s = LoadWith(c.line + "\n");
    EXPECT_EQ(s.Text(c.key), c.kept);
    // Compares the complete list, so a single fault must not lead to a second message about the
    // same line or another key.
    EXPECT_EQ(s.Problems(), Strings{c.message});
  }
}

// Files made before their comments were Russian still load as they are: comments are nobody's
// business but the reader's, and the keys and values are the same.
TEST_F(SettingsFixture, AFileWithTheEarlierEnglishCommentsLoadsAsItIs) {
  const std::string old =
      "; Settings of the Velkon module \"testmod\": test outputs.\n"
      "; \"Key=value\" sets a key; a key commented out with \";\" has the default shown.\n"
      "; Read each time the program binds the module: at start-up and on \"Ok\" in the options "
      "dialog.\n"
      "\n[Settings]\n"
      "; Number of channels the module drives, 1 to 16.\n"
      "Channels=6\n"
      "; Channels whose output is the opposite of their state (a relay wired the other way), e.g. "
      "1,3-5.\n"
      "Invert=2,4-5\n"
      "; Channels left on when the module stops (the program ends, or another module is chosen); "
      "every other channel goes off.\n"
      ";SafeOn=\n"
      "; Peer address.\n"
      "Host=10.0.0.9\n"
      "; Peer port.\n"
      ";Port=1883\n"
      "; Use TLS.\n"
      ";Tls=0\n"
      "; Device family.\n"
      "Preset=esphome\n"
      "; Installation id.\n"
      "Id=id-42\n"
      "\n[Channels]\n"
      "; Topic<n>: the topic of channel n.\n"
      "Topic6=pump\n";
  dir.Write("testmod.ini", old);
  // Create mode may write, but the Id is present and nothing has to be added, so the file stays as
  // it was byte for byte.
  const TSettings s = LoadSettings(schema, TSettingsFile::Create);
  EXPECT_EQ(s.Problems(), Strings{});
  EXPECT_TRUE(s.Stored());
  // Keys on commented lines, such as Port and Tls, come back with the schema's defaults, next to
  // the values the file sets.
  EXPECT_EQ(s.Values(), (std::map<std::string, std::string>{{"Channels", "6"},
                                                            {"Invert", "2,4-5"},
                                                            {"SafeOn", ""},
                                                            {"Host", "10.0.0.9"},
                                                            {"Port", "1883"},
                                                            {"Tls", "0"},
                                                            {"Preset", "esphome"},
                                                            {"Id", "id-42"}}));
  EXPECT_EQ(s.ChannelText("Topic", 6), "pump");
  EXPECT_EQ(dir.Read("testmod.ini"), old) << "a file that has every value is left as it is";
}

TEST_F(SettingsFixture, GoodValuesAreReadWhateverTheirSpelling) {
  // Key names, choices and flags are matched without regard to case, and blanks and carriage
  // returns around them are dropped. TLS is accepted here because the port is 8883. The Host line
  // is a comment, so the default address stays.
  const TSettings s = LoadWith(
      "  port = 8883 \r\nTLS=yes\npreset=ESPHome\nchannels=12\nInvert= 3, 1-2 ,12\n"
      "SafeOn=\n; Host=ignored\n[Channels]\nTopic2=a/b\ntopic12 = c/d\n");
  EXPECT_EQ(s.Problems(), Strings{});
  EXPECT_EQ(s.Integer("Port"), 8883);
  EXPECT_TRUE(s.Boolean("Tls"));
  // Comes back in the schema's spelling, so the module can compare choices exactly.
  EXPECT_EQ(s.Text("Preset"), "esphome");
  EXPECT_EQ(s.Text("Host"), "127.0.0.1");
  EXPECT_EQ(s.Channels(), 12);
  // The list " 3, 1-2 ,12" is put into one standard form: sorted, with neighbours joined into a
  // range, giving "1-3,12".
  EXPECT_EQ(s.Text("Invert"), "1-3,12");
  // Positions in a channel state start at 0, while the file counts from 1: Get(0) is channel 1 and
  // Get(11) is channel 12. Get(3) is channel 4, which the list leaves out.
  const TChannelState invert = s.ChannelSet("Invert");
  EXPECT_EQ(invert.Count(), 12);
  EXPECT_TRUE(invert.Get(0) && invert.Get(2) && invert.Get(11));
  EXPECT_FALSE(invert.Get(3));
  EXPECT_EQ(s.ChannelText("Topic", 2), "a/b");
  EXPECT_EQ(s.ChannelText("Topic", 12), "c/d");
  EXPECT_EQ(s.ChannelText("Topic", 1), "");
}

// A key the module's code asks for that its schema lacks (misspelt, or spelt otherwise than in
// the schema), or one asked for as another type, is the module's own fault: it throws instead of
// answering with an empty value, whatever the file says.
TEST_F(SettingsFixture, AKeyTheSchemaLacksOrOfAnotherTypeThrows) {
  const TSettings s = LoadWith("Port=1884\n[Channels]\nTopic1=a\n");
  struct Case {
    const char* what;
    std::function<void()> read;
    std::string message;
  };
  // Names are matched exactly here, unlike in the file, so "port" fails where "Port" works.
  // Per-channel keys and keys of [Settings] are separate sets, and asking for one through the
  // other's accessor counts as a missing key. Reject changes the settings, so it is tried on a
  // copy of the constant object.
  const Case cases[] = {
      {"Text", [&] { s.Text("Hots"); }, "Ошибка модуля: ключа «Hots» нет в его настройках."},
      {"Text, the file's spelling", [&] { s.Text("port"); },
       "Ошибка модуля: ключа «port» нет в его настройках."},
      {"Integer", [&] { s.Integer("Prot"); }, "Ошибка модуля: ключа «Prot» нет в его настройках."},
      {"Integer of a text", [&] { s.Integer("Host"); },
       "Ошибка модуля: ключ «Host» прочитан как число, а он текст."},
      {"Boolean of a choice", [&] { s.Boolean("Preset"); },
       "Ошибка модуля: ключ «Preset» прочитан как флаг, а он выбор."},
      {"ChannelSet of a number", [&] { s.ChannelSet("Port"); },
       "Ошибка модуля: ключ «Port» прочитан как список каналов, а он число."},
      {"ChannelSet of a per-channel key", [&] { s.ChannelSet("Topic"); },
       "Ошибка модуля: ключа «Topic» нет в его настройках."},
      {"ChannelText of a key of [Settings]", [&] { s.ChannelText("Host", 1); },
       "Ошибка модуля: ключа «Host» нет среди ключей каналов."},
      {"ChannelText", [&] { s.ChannelText("Topc", 1); },
       "Ошибка модуля: ключа «Topc» нет среди ключей каналов."},
      {"Reject", [&] { TSettings(s).Reject("Tsl", "нельзя"); },
       "Ошибка модуля: ключа «Tsl» нет в его настройках."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.read();
      // Reached only when the read returned normally. The failure is recorded and the loop goes on
      // to the remaining cases.
      ADD_FAILURE() << "no exception";
    } catch (const TKeyMisuse& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // Every type read as itself, and any key as its text, still answers.
  EXPECT_EQ(s.Integer("Port"), 1884);
  EXPECT_FALSE(s.Boolean("Tls"));
  EXPECT_EQ(s.Text("Port"), "1884");
  // Invert is not set in this file, yet the state still spans the module's 8 channels, with none
  // of them on.
  EXPECT_EQ(s.ChannelSet(kInvertKey).Count(), 8);
  EXPECT_EQ(s.ChannelText("Topic", 1), "a");
}

TEST_F(SettingsFixture, BadPerChannelEntriesAreReportedAndLeftOut) {
  // There are 8 channels by default, so Topic9 names one that does not exist, while Topic3 exists
  // but has a forbidden sign. One bad entry must not take the good Topic4 with it.
  const TSettings s = LoadWith("[Channels]\nTopic3=a/#\nTopic9=x\nColour1=red\nTopic4=ok\n");
  EXPECT_EQ(s.Problems(),
            (Strings{"«Топик» канала 3 в файле настроек: «a/#» не подходит (без знаков + и #), "
                     "значение пропущено.",
                     "«Топик» канала 9 в файле настроек: канала 9 нет, значение пропущено.",
                     "Неизвестный ключ «Colour1» в разделе [Channels] файла настроек пропущен."}));
  EXPECT_EQ(s.ChannelValues(), (std::map<std::string, std::string>{{"Topic4", "ok"}}));
}

// Values being edited are refused as they stand: the problem names the field as the dialog shows
// it and says nothing of a value taken instead, which would not be true.
TEST_F(SettingsFixture, EditedValuesAreRefusedByTheirLabelsWithNothingTaken) {
  struct Case {
    std::map<std::string, std::string> values, channelValues;
    std::string message;
  };
  // The same checks as for a file, with two differences in the text: the file is not mentioned,
  // and nothing is said to be taken instead. Keys missing from a row get their defaults, which is
  // why Tls=1 still meets port 1883.
  const Case cases[] = {
      {{{"Host", ""}}, {}, "«Адрес»: пустое значение не подходит (нужен адрес)."},
      {{{"Channels", "1"}, {"Invert", "5"}},
       {},
       "«Инвертированные каналы»: «5» не подходит (канал один: 1 или пусто)."},
      {{{"SafeOn", "1,9"}},
       {},
       "«Включены при остановке»: «1,9» не подходит (нужны номера каналов от 1 до 8 через "
       "запятую, например 1,3-5)."},
      {{{"Tls", "1"}}, {}, "«TLS»: «1» не подходит (на порту 1883 TLS не включается)."},
      {{{"Id", "bad"}}, {}, "«Id»: «bad» не подходит (нужно «id-» и номер)."},
      {{}, {{"Topic3", "a/#"}}, "«Топик» канала 3: «a/#» не подходит (без знаков + и #)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A valid Id keeps the generated key out of the result, except in the row that replaces it
    // with a bad one.
    std::map<std::string, std::string> values = {{"Id", "id-1"}};
    for (const auto& [key, value] : c.values) values[key] = value;
    EXPECT_EQ(TSettings::FromValues(schema, values, c.channelValues).Problems(),
              Strings{c.message});
  }
}

TEST_F(SettingsFixture, ABadGeneratedValueIsReplacedAndStored) {
  dir.Write("testmod.ini", "; mine\n[Settings]\nId=bad\nPort=1884\n");
  // Create mode is what allows the new id to be written back, as a plain read leaves the file
  // alone.
  const TSettings s = LoadSettings(schema, TSettingsFile::Create);
  ASSERT_EQ(s.Problems().size(), 1u);
  EXPECT_EQ(
      s.Problems()[0],
      "«Id» в файле настроек: «bad» не подходит (нужно «id-» и номер), взято новое значение.");
  // The new id takes the place of the bad one on its own line, and the user's comment and the
  // other key stay where they were.
  EXPECT_EQ(dir.Read("testmod.ini"), "; mine\n[Settings]\nId=" + s.Text("Id") + "\nPort=1884\n");
  // A second load has to find the same id. If the replacement had not been stored, this load would
  // generate another one.
  EXPECT_EQ(LoadSettings(schema).Text("Id"), s.Text("Id"));
}

TEST_F(SettingsFixture, SavingChangesOnlyTheLinesOfChangedKeysAndReplacesTheFileAtomically) {
  const std::string mine =
      "; my relays\n[Settings]\nId=id-7\n; the broker in the shed\nPort=1884\n;Tls=0\n"
      ";Host=127.0.0.1\n\n[Channels]\nTopic1=pump\n";
  dir.Write("testmod.ini", mine);
  // A second name for the same file data. Writing in place would change the text seen through both
  // names, whereas putting a new file under the old name leaves this one with the old text.
  ASSERT_EQ(::link(dir.File("testmod.ini").c_str(), dir.File("before.ini").c_str()), 0);

  const TSettings loaded = LoadSettings(schema);
  std::map<std::string, std::string> values = loaded.Values();
  // The three changes take three different paths: Port has a live line that is rewritten, Host has
  // a commented line that becomes live, and Invert has no line and is added at the end of its
  // section. Tls keeps its default, so its comment is not touched.
  values["Port"] = "1885";
  values["Host"] = "10.0.0.2";
  values["Invert"] = "2";
  const TSettings edited =
      TSettings::FromValues(schema, values, {{"Topic3", "fan"}});  // Topic1 removed
  ASSERT_EQ(edited.Problems(), Strings{});
  SaveSettings(schema, edited);

  // A removed channel value is written as an empty "Topic1=" and its line is not deleted. Invert
  // goes in before the blank line that separates the sections.
  EXPECT_EQ(dir.Read("testmod.ini"),
            "; my relays\n[Settings]\nId=id-7\n; the broker in the shed\nPort=1885\n;Tls=0\n"
            "Host=10.0.0.2\nInvert=2\n\n[Channels]\nTopic1=\nTopic3=fan\n");
  EXPECT_EQ(dir.Read("before.ini"), mine) << "the old file was written over in place";
  EXPECT_EQ(LoadSettings(schema).Values(), edited.Values());
  Strings names = dir.Names();
  // Sorted so that the comparison does not depend on the order in which the folder is listed.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Strings{"before.ini", "testmod.ini"}));
}

TEST_F(SettingsFixture, AFolderThatCannotBeMadeGivesTheDefaultsAndAMessage) {
  // An ordinary file stands where a folder would be needed, so creating "sub" beneath it fails
  // even for root, whom folder permissions would not stop.
  dir.Write("file", "");
  ::setenv("VELKON_MODULES_CONFIG_DIR", (dir.File("file") + "/sub").c_str(), 1);
  const TSettings s = LoadSettings(schema, TSettingsFile::Create);
  EXPECT_FALSE(s.Stored());
  EXPECT_EQ(s.Integer("Port"), 1883);
  ASSERT_EQ(s.Problems().size(), 1u);
  EXPECT_EQ(s.Problems()[0].rfind("Файл настроек не создан: Cannot create file", 0), 0u)
      << s.Problems()[0];
  // Loading can go on with defaults and report the problem, but a save that did not happen must
  // not pass unnoticed, so it throws.
  EXPECT_THROW(SaveSettings(schema, s), std::runtime_error);
}

TEST(SettingsDefaults, ADefaultThatFailsItsOwnCheckIsReportedNotCheckedForever) {
  TSettingsSchema schema;
  schema.Module = "baddefault";
  // All three defaults here break their own rules: 600 channels against a limit of 512, an empty
  // Peer, and port 0 where 1 is the least.
  schema.DefaultChannels = 600;  // above the most
  schema.MaxChannels = 512;
  schema.Keys = {TKey::Text("Peer", "", "Peer", "Where.",
                            [](const std::string& v) { return v.empty() ? "нужен адрес" : ""; }),
                 TKey::Integer("Port", 0, 1, 65535, "Port", "Port.")};
  // Covers the defaults taken directly, and edited values that fall back to them. Falling back and
  // checking again would never end, because the default fails too.
  for (const TSettings& s : {TSettings::Defaults(schema),
                             TSettings::FromValues(schema, {{"Peer", ""}, {"Port", "x"}}, {})}) {
    // The texts keep the faulty default after it was reported, while the channel count is cut from
    // 600 to the limit of 512.
    EXPECT_EQ(s.Text("Peer"), "");
    EXPECT_EQ(s.Text("Port"), "0");
    EXPECT_EQ(s.Channels(), 512);
    EXPECT_GE(s.Problems().size(), 3u);
  }
}

TEST(SettingsFolder, TheOverrideTheUsersConfigFolderAndHome) {
  struct Case {
    const char* override_;
    const char* xdg;
    const char* home;
    std::string folder;
  };
  // The override is used as it is, with one slash at the end whether or not it had one. After it
  // comes XDG_CONFIG_HOME, which counts only as an absolute path, so "relative" is passed over in
  // favour of the home folder.
  const Case cases[] = {
      {"/tmp/m", "/x", "/h", "/tmp/m/"},
      {"/tmp/m/", nullptr, "/h", "/tmp/m/"},
      {nullptr, "/x", "/h", "/x/velkon/modules/"},
      {nullptr, "relative", "/h", "/h/.config/velkon/modules/"},
      {nullptr, nullptr, "/h", "/h/.config/velkon/modules/"},
  };
  // A null value removes the variable, which is a different case from setting it to an empty text.
  const auto set = [](const char* name, const char* value) {
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  };
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  // The pointer is kept just to tell an unset variable from an empty one when restoring. Its text
  // is copied, because a later setenv may invalidate what getenv returned.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const std::string oldXdg = xdg ? xdg : "";
  for (const Case& c : cases) {
    set("VELKON_MODULES_CONFIG_DIR", c.override_);
    set("XDG_CONFIG_HOME", c.xdg);
    set("HOME", c.home);
    EXPECT_EQ(ConfigFolder(), c.folder);
  }
  ::unsetenv("VELKON_MODULES_CONFIG_DIR");
  set("XDG_CONFIG_HOME", xdg ? oldXdg.c_str() : nullptr);
  ::setenv("HOME", home.c_str(), 1);
}

// A user without a home (no HOME, no entry in the user database) gets no folder shared with
// others, where another user could choose the settings: the defaults, a notice, nothing written.
TEST(SettingsFolder, WithoutAHomeTheDefaultsAndNothingWritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "becoming a user without an entry needs root";
  // A process that gives up root cannot take it back, and the test needs the environment cleared
  // too, so this runs in a child and sends its findings back as one text.
  const std::string report = velkon::testing_support::RunInChild([] {
    ::unsetenv("VELKON_MODULES_CONFIG_DIR");
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    // The group has to change first, because after setuid the process no longer has the right to
    // change it.
    if (::setgid(54321) != 0 || ::setuid(54321) != 0) return std::string("cannot change user");
    const TSettingsSchema schema = TestSchema();
    const TSettings s = LoadSettings(schema, TSettingsFile::Create);
    // Stays "saved" if SaveSettings returns normally, so a save that wrongly succeeds shows in the
    // report.
    std::string saved = "saved";
    try {
      SaveSettings(schema, s);
    } catch (const std::exception& e) {
      saved = e.what();
    }
    // The id is cut to its prefix because its number depends on earlier tests. The other parts are
    // the folder, the port, the last problem and the outcome of the save.
    return ConfigFolder() + "|" + std::to_string(s.Integer("Port")) + "|" + s.Text("Id").substr(0, 3) +
           "|" + (s.Problems().empty() ? std::string() : s.Problems().back()) + "|" + saved;
  });
  const std::string notice = kNoSettingsFolderText;
  // The report begins with the separator because ConfigFolder gives an empty text when there is no
  // folder. Loading and saving fail with the same notice.
  EXPECT_EQ(report, "|1883|id-|" + notice + "|" + notice);
  EXPECT_FALSE(std::filesystem::exists("/tmp/.config/velkon/modules/testmod.ini"));
}

TEST(IniDocument, SettingAKeyTouchesOnlyItsLine) {
  struct Case {
    std::string before, section, key, value, after;
  };
  // An existing line keeps its own spelling of the key, so setting "K" rewrites "k". A commented
  // line becomes live, whether it began with ";" or "#". A new key goes after the section's last
  // filled line, and a new section after a blank line at the end. The byte order mark and carriage
  // returns are not kept, and the same key in another section is left alone.
  const Case cases[] = {
      {"[A]\nk=1\n", "A", "K", "2", "[A]\nk=2\n"},
      {"[A]\n;k=1\n", "A", "k", "2", "[A]\nk=2\n"},
      {"[A]\n# k = 1\n;other=1\n", "A", "k", "2", "[A]\nk=2\n;other=1\n"},
      {"[A]\nx=1\n\n[B]\n", "A", "k", "2", "[A]\nx=1\nk=2\n\n[B]\n"},
      {"[A]\nx=1\n", "B", "k", "2", "[A]\nx=1\n\n[B]\nk=2\n"},
      {"\xEF\xBB\xBF[A]\r\nk=1\r\n", "A", "k", "2", "[A]\nk=2\n"},
      {"[B]\nk=1\n[A]\n", "A", "k", "2", "[B]\nk=1\n[A]\nk=2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    TIniDocument doc = TIniDocument::Parse(c.before);
    doc.Set(c.section, c.key, c.value);
    EXPECT_EQ(doc.Text(), c.after);
    EXPECT_EQ(doc.Get(c.section, c.key), c.value);
  }
}

TEST(ChannelList, ParsesNumbersAndRangesWithinTheCount) {
  struct Case {
    std::string text;
    bool ok;
    std::string formatted;
  };
  // With 8 channels, 0 and 9 lie just outside the range. An empty text is a valid empty list, but
  // an empty item, as in "1,,2", is refused, and so are a reversed or half-open range. Blanks are
  // allowed around numbers, dashes and commas.
  const Case cases[] = {
      {"", true, ""},       {"1", true, "1"}, {"3,1,2", true, "1-3"}, {" 2 - 4 , 8", true, "2-4,8"},
      {"1-8", true, "1-8"}, {"0", false, ""}, {"9", false, ""},       {"2-1", false, ""},
      {"1,,2", false, ""},  {"a", false, ""}, {"1-", false, ""},      {"-3", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TChannelState set;
    EXPECT_EQ(ParseChannelList(c.text, 8, set), c.ok);
    // The set is looked at only after a successful parse; nothing is expected of its contents when
    // the text was refused.
    if (c.ok) {
      EXPECT_EQ(FormatChannelList(set), c.formatted);
    }
  }
}

}  // namespace
}  // namespace kit
