// A module's own settings: the keys it knows (type, default, range, help), the values read from its
// INI file with every bad value replaced by its default and a message saying so, and where the file
// lives. The file is created with commented defaults when missing and always written atomically.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChannelState.h"

namespace kit {

class TIniDocument;
class TSettings;

enum class TKeyType { Integer, Boolean, Text, Choice, Channels };

struct TKey {
  std::string Name;
  TKeyType Type = TKeyType::Text;
  std::string Default;  // as written in the file
  std::string Label;    // the settings dialog's label
  std::string Help;     // the comment above the key in the file; the dialog's tool tip
  int64_t Min = 0;      // Integer
  int64_t Max = 0;
  std::vector<std::string> Choices;  // Choice: the values, as written in the file
  // Text: what is wrong with a value ("" when it is fine), said so that it completes
  // "the value does not fit (...)".
  std::function<std::string(const std::string&)> Check;
  // A value that identifies this installation (a source id, a client id): made once, when the
  // key is missing or bad, and written into the file so that it stays.
  std::function<std::string()> Generate;
  // The settings dialog's names of Choices, one each ("Tasmota: cmnd/…"); empty: the values
  // themselves. The file keeps the values.
  std::vector<std::string> ChoiceLabels;
  // For the values being edited in the settings dialog: what an empty value (an Integer's Min)
  // stands for, shown in the empty field ("по умолчанию: 5568"); unset or "": nothing.
  std::function<std::string(const TSettings&)> Hint;
  // For the values being edited: whether they use this key at all; a key they ignore is shown
  // disabled. Unset: always used.
  std::function<bool(const TSettings&)> Used;

  static TKey Integer(std::string name, int64_t value, int64_t min, int64_t max, std::string label,
                      std::string help);
  static TKey Boolean(std::string name, bool value, std::string label, std::string help);
  static TKey Text(std::string name, std::string value, std::string label, std::string help,
                   std::function<std::string(const std::string&)> check = {});
  static TKey Choice(std::string name, std::string value, std::vector<std::string> choices,
                     std::string label, std::string help);
  // A list of channel numbers such as "1,3-5"; empty by default.
  static TKey Channels(std::string name, std::string label, std::string help);
  // A text that identifies this installation, made by generate the first time (see Generate).
  static TKey Generated(std::string name, std::string label, std::string help,
                        std::function<std::string(const std::string&)> check,
                        std::function<std::string()> generate);

  // The key with ChoiceLabels, Hint or Used set.
  TKey WithChoiceLabels(std::vector<std::string> labels) &&;
  TKey WithHint(std::function<std::string(const TSettings&)> hint) &&;
  TKey UsedWhen(std::function<bool(const TSettings&)> used) &&;
};

struct TSettingsSchema {
  std::string Module;  // names the file: <Module>.ini
  std::string Title;   // what the module drives, for the file's heading
  int DefaultChannels = 8;
  int MaxChannels = kMaxChannels;
  // The module's own keys, after the common keys (Channels, Invert, SafeOn).
  std::vector<TKey> Keys;
  // Text keys given per channel, "<Name><n>=..." in the [Channels] section; empty means none.
  std::vector<TKey> ChannelKeys;
  // Checks between keys, after each key was checked on its own (see TSettings::Reject).
  std::function<void(TSettings&)> CheckAll;

  // The common keys followed by the module's own, in file order.
  std::vector<TKey> AllKeys() const;
};

// Names of the common keys.
inline constexpr const char* kChannelsKey = "Channels";
inline constexpr const char* kInvertKey = "Invert";
inline constexpr const char* kSafeOnKey = "SafeOn";
inline constexpr const char* kSettingsSection = "Settings";
inline constexpr const char* kChannelsSection = "Channels";

// A module asked its settings for a key its schema does not have, or for a key as a type it is
// not (Integer of a text key, say): a fault of the module's code, never of the file. It is thrown
// rather than answered with an empty value, so that the fault shows at once (the entries turn it
// into the description's text or a failed Control) instead of driving an output with nothing.
class TKeyMisuse : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class TSettings {
 public:
  // Every key at its default; no problems.
  static TSettings Defaults(const TSettingsSchema& schema);
  // The document's values, each checked; a bad or unknown entry is reported and a bad value
  // replaced by its default. A generated key that is missing or bad is left empty and listed
  // in MissingGenerated().
  static TSettings FromDocument(const TSettingsSchema& schema, const TIniDocument& doc);
  // Values as a settings dialog holds them, checked the same way.
  static TSettings FromValues(const TSettingsSchema& schema,
                              const std::map<std::string, std::string>& values,
                              const std::map<std::string, std::string>& channelValues);

  // The values by key, spelt as in the schema. A key the schema lacks, or one asked for as a type
  // it is not, throws TKeyMisuse.
  int Channels() const { return channels_; }
  int64_t Integer(const std::string& key) const;
  bool Boolean(const std::string& key) const;
  // Any key's value as written in the file (a choice as spelled in the key's list).
  const std::string& Text(const std::string& key) const;
  // A Channels key as a state sized to Channels(): the listed channels on.
  TChannelState ChannelSet(const std::string& key) const;
  // A per-channel key of channel (from 1); empty when not given.
  std::string ChannelText(const std::string& key, int channel) const;

  // Every value by key name (schema spelling), and the per-channel values by "<Name><n>".
  const std::map<std::string, std::string>& Values() const { return values_; }
  const std::map<std::string, std::string>& ChannelValues() const { return channelValues_; }
  // Settings with the same values drive the same outputs in the same way.
  bool SameValues(const TSettings& other) const {
    return values_ == other.values_ && channelValues_ == other.channelValues_;
  }

  // What was wrong, one full sentence each, in the order found. A sentence names a key by its
  // label, as the settings dialog shows it; of a file's values it also says what was taken.
  const std::vector<std::string>& Problems() const { return problems_; }
  void AddProblem(std::string text) { problems_.push_back(std::move(text)); }
  // For checks between keys: puts the key back to its default and reports why, as for a bad
  // value read from the file. A key the schema lacks throws TKeyMisuse.
  void Reject(const std::string& key, const std::string& why);
  const std::vector<std::string>& MissingGenerated() const { return missingGenerated_; }
  void SetGenerated(const std::string& key, const std::string& value);
  // Read from a settings file that holds every generated value: what an output started with
  // these settings identifies itself by stays the same next time.
  bool Stored() const { return stored_; }
  void SetStored(bool stored) { stored_ = stored; }

 private:
  // fromFile: the values were read from the settings file (a bad one is replaced, and the
  // problem says so), not edited in the dialog (a bad one is refused as it stands).
  static TSettings Build(const TSettingsSchema& schema,
                         const std::map<std::string, std::string>& values,
                         const std::vector<std::pair<std::string, std::string>>& channelEntries,
                         std::vector<std::string> problems, bool fromFile);
  void Accept(const TKey& key, const std::string& value, bool given);
  // What a problem names: the key's label as the dialog shows it, never the key's name.
  std::string Subject(const std::string& key) const;
  std::string ChannelSubject(const TKey& key, int channel) const;
  void Report(const std::string& key, const std::string& value, const std::string& why,
              const std::string& used);
  // The key's value, checked to be of the schema and, unless any is given, of that type.
  const std::string& Value(const std::string& key, const TKeyType* type) const;

  int channels_ = 0;
  std::map<std::string, std::string> values_;
  std::map<std::string, std::string> defaults_;
  std::map<std::string, TKeyType> types_;
  std::vector<std::string> channelKeys_;  // the per-channel keys' names
  std::map<std::string, std::string> channelValues_;
  std::vector<std::string> problems_;
  std::vector<std::string> missingGenerated_;
  std::map<std::string, std::string> labels_;  // the keys' labels by name
  bool fromFile_ = false;
  bool stored_ = false;
};

// Parses "1,3-5" against count channels; false when an entry is not a channel number or range.
bool ParseChannelList(const std::string& text, int count, TChannelState& channels);
std::string FormatChannelList(const TChannelState& channels);

// The folder of the modules' settings files, with a trailing separator: the one named by the
// environment variable VELKON_MODULES_CONFIG_DIR when set, else %APPDATA%\velkon\modules on
// Windows and $XDG_CONFIG_HOME/velkon/modules (~/.config by default) elsewhere; "" for a user
// without a home folder, who then runs on the defaults and has nothing written.
std::string ConfigFolder();
// The module's settings file; "" without a folder for it.
std::string SettingsPath(const TSettingsSchema& schema);
inline constexpr const char* kNoSettingsFolderText =
    "Папка для настроек модулей не определена (нет домашней папки): действуют значения по "
    "умолчанию, ничего не записывается.";

// The file a module starts with: a heading, then every key commented out with its default and
// its help above it; generated keys appear live with their values.
std::string DefaultFileText(const TSettingsSchema& schema,
                            const std::map<std::string, std::string>& generated);

enum class TSettingsFile {
  Read,    // only read: a missing file gives the defaults, and generated values live in memory
  Create,  // the file is created when missing, and generated values are stored in it
};

// Reads the module's settings file, and with Create makes it and stores generated values; turns
// every file failure into a problem of the result (the defaults then apply). Never throws.
// Listing and describing a module only read, so that nothing is written for a module that is
// never used; the file is made when an output starts or the settings are saved.
TSettings LoadSettings(const TSettingsSchema& schema, TSettingsFile mode = TSettingsFile::Read);
// Writes values into the module's file, changing only the lines of keys that are set or differ
// from their defaults. Throws std::runtime_error with the reason when the file cannot be written.
void SaveSettings(const TSettingsSchema& schema, const TSettings& settings);

}  // namespace kit
