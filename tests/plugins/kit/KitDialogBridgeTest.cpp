// The module's side of the settings dialog's C table: the schema and the file as plain data, and
// the callbacks into the module, as any dialog library reads and calls them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "FakeLink.h"
#include "kit/DialogBridge.h"
#include "kit/Module.h"
#include "plugins/support/Eventually.h"
#include "plugins/support/ModuleConfigDir.h"
#include "velkon/module.h"

namespace kit::testing {
namespace {

using velkon::testing_support::TModuleConfigDir;
using Strings = std::vector<std::string>;

// Matches the text callback the table takes. The opaque pointer has to be a Strings, and each call
// appends a std::string of its own, so the texts stay usable after the callback returns. It never
// clears the list, so a caller who reuses one has to.
void Collect(void* lines, const char* text) { static_cast<Strings*>(lines)->push_back(text); }

struct BridgeFixture : ::testing::Test {
  TModuleConfigDir dir;
  std::shared_ptr<TLinkScript> script = std::make_shared<TLinkScript>();

  // Builds a fresh definition at each call, so a test can alter its copy. The keys stand here in
  // the order in which the table is expected to list them, after the three that the kit puts
  // first.
  TModuleDefinition Definition() {
    TModuleDefinition d;
    d.Schema.Module = "bridge";
    d.Schema.Title = "проверочные выходы";
    d.Schema.DefaultChannels = 4;
    d.Schema.MaxChannels = 16;
    d.Schema.Keys = {
        TKey::Text("Peer", "here", "Получатель", "Where the outputs go.",
                   [](const std::string& v) { return v.empty() ? "нужен получатель" : ""; }),
        TKey::Integer("Port", 1883, 1, 65535, "Порт", "Peer port."),
        TKey::Boolean("Tls", false, "TLS", "Use TLS."),
        TKey::Choice("Preset", "a", {"a", "b", "c"}, "Набор", "Family."),
    };
    d.Schema.ChannelKeys = {TKey::Text("Topic", "", "Топик", "Topic<n>: channel n's topic.")};
    // A local copy of the shared pointer lets the factory capture the script itself instead of the
    // fixture, so the script stays alive as long as the definition or a link holds it.
    auto script = this->script;
    d.MakeLink = [script](const TSettings&) { return std::make_unique<TFakeLink>(script); };
    d.Summary = [](const TSettings&) { return std::string("bridge"); };
    return d;
  }
};

TEST_F(BridgeFixture, TheSchemaAndTheFileArePlainData) {
  // Port=99999 is above the limit of 65535 and is the one bad value here. It should show as the
  // default 1883 with a single problem, while the other lines come through as written.
  dir.Write("bridge.ini",
            "[Settings]\nChannels=3\nPort=99999\nTls=1\nPreset=c\nSafeOn=2\n"
            "[Channels]\nTopic2=pump\n");
  TKitModule module(Definition());
  // Declared after the module it refers to, so it is destroyed first.
  TDialogBridge bridge(module);
  const TKitDialogTable& t = bridge.Table();
  EXPECT_EQ(t.Size, sizeof(TKitDialogTable));
  EXPECT_EQ(t.Version, KitDialogTableVersion);
  EXPECT_EQ(t.KeySize, sizeof(TKitDialogKey));
  EXPECT_STREQ(t.Title, "проверочные выходы");
  EXPECT_EQ(std::string(t.SettingsFile), dir.File("bridge.ini"));
  EXPECT_STREQ(t.CountKey, "Channels");

  struct TExpected {
    const char* Name;
    int32_t Type;
    const char* Label;
    const char* Default;
    const char* Value;
    int64_t Min, Max;
    Strings Choices;
  };
  // Channels, Invert and SafeOn come from the kit and precede the schema's own keys. Default and
  // Value are separate columns: Channels defaults to 4 but the file says 3, and Peer is missing
  // from the file, so both columns read "here".
  const TExpected keys[] = {
      {"Channels", kkInteger, "Число каналов", "4", "3", 1, 16, {}},
      {"Invert", kkChannels, "Инвертированные каналы", "", "", 0, 0, {}},
      {"SafeOn", kkChannels, "Включены при остановке", "", "2", 0, 0, {}},
      {"Peer", kkText, "Получатель", "here", "here", 0, 0, {}},
      {"Port", kkInteger, "Порт", "1883", "1883", 1, 65535, {}},
      {"Tls", kkBoolean, "TLS", "0", "1", 0, 0, {}},
      {"Preset", kkChoice, "Набор", "a", "c", 0, 0, {"a", "b", "c"}},
  };
  ASSERT_EQ(t.KeyCount, static_cast<int32_t>(std::size(keys)));
  for (int32_t i = 0; i < t.KeyCount; ++i) {
    const TKitDialogKey& key = t.Keys[i];
    const TExpected& want = keys[i];
    SCOPED_TRACE(want.Name);
    EXPECT_STREQ(key.Name, want.Name);
    EXPECT_EQ(key.Type, want.Type);
    EXPECT_STREQ(key.Label, want.Label);
    EXPECT_STRNE(key.Help, "");
    EXPECT_STREQ(key.Default, want.Default);
    EXPECT_STREQ(key.Value, want.Value);
    // The limits are compared for integers alone; the zeros in the other rows are fillers and
    // promise nothing about those keys.
    if (want.Type == kkInteger) {
      EXPECT_EQ(key.Min, want.Min);
      EXPECT_EQ(key.Max, want.Max);
    }
    // A ChoiceCount of zero makes an empty range, which equals the empty list expected of keys
    // without choices.
    EXPECT_EQ(Strings(key.Choices, key.Choices + key.ChoiceCount), want.Choices);
  }
  ASSERT_EQ(t.ChannelKeyCount, 1);
  EXPECT_STREQ(t.ChannelKeys[0].Name, "Topic");
  EXPECT_EQ(t.ChannelKeys[0].Type, kkText);
  EXPECT_STREQ(t.ChannelKeys[0].Label, "Топик");
  // A per-channel value carries its channel number in its name, and channels without a line in the
  // file get no entry: of three channels, just Topic2 is listed.
  ASSERT_EQ(t.ChannelValueCount, 1);
  EXPECT_STREQ(t.ChannelValues[0].Name, "Topic2");
  EXPECT_STREQ(t.ChannelValues[0].Value, "pump");
  ASSERT_EQ(t.ProblemCount, 1);
  EXPECT_EQ(std::string(t.Problems[0]),
            "«Порт» в файле настроек: «99999» не подходит (нужно целое число от 1 до 65535), взято "
            "«1883».");
  EXPECT_EQ(t.Notices, nullptr) << "the module has no notices";
  // The replacement of 99999 by 1883 exists in the table alone. Opening the dialog must not alter
  // the user's file.
  EXPECT_EQ(dir.Read("bridge.ini").find("Port=1883"), std::string::npos) << "nothing written";
}

// Save, Test, Status and EndTest as a dialog calls them: the values' problems refuse, good
// values are written, and the channel test drives the module's one output.
TEST_F(BridgeFixture, TheCallbacksSaveTestAndTellTheStatus) {
  TKitModule module(Definition());
  TDialogBridge bridge(module);
  const TKitDialogTable& t = bridge.Table();
  std::vector<TKitValue> values;
  // The edit starts from what the table shows. With no file these are the defaults, so the
  // callbacks get a complete set of keys and each refusal below comes from the one value changed.
  for (int32_t i = 0; i < t.KeyCount; ++i) values.push_back({t.Keys[i].Name, t.Keys[i].Value});
  // Replaces the value of a key already in the list; a name that is not there changes nothing and
  // raises no failure.
  const auto set = [&](const char* name, const char* value) {
    for (TKitValue& v : values)
      if (std::string(v.Name) == name) v.Value = value;
  };
  const TKitValue topics[] = {{"Topic3", "fan"}};
  Strings texts;

  set("Peer", "");
  EXPECT_EQ(t.Save(t.Context, values.data(), static_cast<int32_t>(values.size()), topics, 1,
                   Collect, &texts),
            kdRefused);
  EXPECT_EQ(texts, Strings{"«Получатель»: пустое значение не подходит (нужен получатель)."});
  // A refused save must not leave even an empty settings file behind.
  EXPECT_EQ(dir.Names(), Strings{});
  texts.clear();
  // The last two numbers before the callback are the channel and its state, here channel 1 on. The
  // values are checked before an output is started, so the link's log stays empty.
  EXPECT_EQ(t.Test(t.Context, values.data(), static_cast<int32_t>(values.size()), topics, 1, 1, 1,
                   Collect, &texts),
            kdRefused);
  EXPECT_EQ(texts.size(), 1u);
  EXPECT_EQ(script->Events(), Strings{});

  set("Peer", "there");
  set("Port", "8883");
  // The refused test left its message in the list, and an accepted save is expected to add none.
  texts.clear();
  EXPECT_EQ(t.Save(t.Context, values.data(), static_cast<int32_t>(values.size()), topics, 1,
                   Collect, &texts),
            kdDone);
  EXPECT_EQ(texts, Strings{});
  // Reads the file back through the ordinary loader with a newly built schema, so the check covers
  // what was written and not what the bridge remembers.
  const TSettings saved = LoadSettings(Definition().Schema);
  EXPECT_EQ(saved.Text("Peer"), "there");
  EXPECT_EQ(saved.Integer("Port"), 8883);
  EXPECT_EQ(saved.ChannelText("Topic", 3), "fan");

  Strings text, detail;
  // Status passes one context pointer to both of its callbacks, so that pointer has to lead to
  // both lists.
  struct TBoth {
    Strings* Text;
    Strings* Detail;
  } both{&text, &detail};
  // Without captures these lambdas convert to the plain function pointers a C table needs; what
  // they work on arrives through the context.
  const auto toText = [](void* b, const char* s) { static_cast<TBoth*>(b)->Text->push_back(s); };
  const auto toDetail = [](void* b, const char* s) {
    static_cast<TBoth*>(b)->Detail->push_back(s);
  };
  EXPECT_EQ(t.Status(t.Context, toText, toDetail, &both), -1) << "no output yet";
  EXPECT_EQ(text, Strings{});

  // Channel 3 on, then channel 1 as well: the test keeps its states between the calls.
  const std::pair<int32_t, const char*> switches[] = {{3, "send whole 0010"}, {1, "send 1010"}};
  for (const auto& [channel, event] : switches) {
    EXPECT_EQ(t.Test(t.Context, values.data(), static_cast<int32_t>(values.size()), topics, 1,
                     channel, 1, Collect, &texts),
              kdDone);
    // Waiting here gets each state to the link before the next switch. Otherwise the worker might
    // see both changes at once, and the exact log compared at the end would depend on timing.
    ASSERT_TRUE(script->WaitForEvent(event));
  }
  // The condition may run several times before the link is up, and each run appends to both lists.
  // That is why the last entries are checked, and the equal sizes show that neither callback was
  // skipped.
  EXPECT_TRUE(velkon::testing_support::Eventually(
      [&] { return t.Status(t.Context, toText, toDetail, &both) == msUp; }));
  EXPECT_EQ(text.back(), "Связь есть.");
  EXPECT_EQ(detail.back(), "");
  EXPECT_EQ(text.size(), detail.size()) << "each exactly once a call";
  t.EndTest(t.Context);
  // The log is read without waiting, so EndTest has to switch the channels off and close the link
  // before it returns.
  EXPECT_EQ(script->Events(),
            (Strings{"open", "send whole 0010", "send 1010", "send 0000", "close"}));
}

// Notices come from the module for the values being edited; a fault of the module's own code
// shows there instead of going unseen.
TEST_F(BridgeFixture, NoticesFollowTheValuesAndShowAMisreadKey) {
  TModuleDefinition d = Definition();
  d.Notices = [](const TSettings& s) {
    // The misspelt key is read just for preset "c", where the exception leaves the function before
    // the return. The third case therefore expects the fault's message alone.
    if (s.Text("Preset") == "c") s.Text("Presett");
    return s.Boolean("Tls") ? Strings{} : Strings{"Без шифрования."};
  };
  TKitModule module(d);
  TDialogBridge bridge(module);
  const TKitDialogTable& t = bridge.Table();
  ASSERT_NE(t.Notices, nullptr);
  struct TCase {
    const char* Tls;
    const char* Preset;
    Strings Notices;
  };
  const TCase cases[] = {
      {"0", "a", {"Без шифрования."}},
      {"1", "a", {}},
      {"1", "c", {"Ошибка модуля: ключа «Presett» нет в его настройках."}},
  };
  for (const TCase& c : cases) {
    // Just the two keys that the notices depend on are passed, and a null channel list goes with a
    // count of 0.
    const TKitValue values[] = {{"Tls", c.Tls}, {"Preset", c.Preset}};
    Strings notices;
    t.Notices(t.Context, values, 2, nullptr, 0, Collect, &notices);
    EXPECT_EQ(notices, c.Notices) << c.Tls << c.Preset;
  }
}

}  // namespace
}  // namespace kit::testing
