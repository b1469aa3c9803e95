/*
 * Turns a schema and raw text, from an INI document or from a dialog's fields, into checked
 * TSettings, and writes them back to the module's file. FromDocument, FromValues and Defaults all
 * go through Build, which passes each key to Accept; Accept stores a canonical spelling, or
 * records a problem and falls back to the default. The typed getters parse those stored strings
 * again, so they rely on what Accept has let through. The channel count has to be settled before
 * any channel list or per-channel entry is checked. LoadSettings and SaveSettings add the file
 * handling around this, including values that are generated once and have to be kept.
 */
#include "Settings.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <system_error>

#include "Ini.h"
#include "core/common/AtomicFile.h"
#include "core/common/Paths.h"
#include "core/common/Utf8Path.h"

namespace kit {

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// An empty folder stays empty, so "no folder" does not turn into the root. A trailing '/' is
// accepted on Windows too.
std::string WithSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != kSeparator && folder.back() != '/') folder += kSeparator;
  return folder;
}

// The whole text has to be the number: "12x", " 12", "+12", an empty text and a value that
// overflows int64_t all give false. On false, value may still have been written ("12x" leaves 12),
// so callers must look at the result first.
bool ParseInteger(const std::string& text, int64_t& value) {
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  return !text.empty() && ec == std::errc() && ptr == end;
}

// An unrecognised word gives false and leaves value untouched.
bool ParseBoolean(const std::string& text, bool& value) {
  for (const char* yes : {"1", "true", "yes", "on"})
    if (SameName(text, yes)) return value = true, true;
  for (const char* no : {"0", "false", "no", "off"})
    if (SameName(text, no)) return value = false, true;
  return false;
}

// What a list of channels must be, for count channels.
std::string ChannelListRule(int count) {
  if (count == 1) return "канал один: 1 или пусто";
  // The sample list names channel 5, so it is shown only where that many channels exist.
  return "нужны номера каналов от 1 до " + std::to_string(count) + " через запятую" +
         (count >= 5 ? ", например 1,3-5" : "");
}

std::string JoinChoices(const std::vector<std::string>& choices) {
  std::string text;
  for (const std::string& c : choices) text += (text.empty() ? "" : ", ") + c;
  return text;
}

// "Topic12" with the per-channel key "Topic" gives 12; 0 when the name is not of that key.
int ChannelOfKey(const std::string& name, const std::string& key) {
  // The name must be longer than the key, which also guarantees that digits below is not empty
  // when its front is read.
  if (name.size() <= key.size() || !SameName(name.substr(0, key.size()), key)) return 0;
  int64_t n = 0;
  const std::string digits = name.substr(key.size());
  // Capped at kMaxChannels rather than at the configured count: a number between the two is still
  // a known key, and Build then reports that the channel does not exist.
  if (digits.front() < '0' || digits.front() > '9' || !ParseInteger(digits, n) || n < 1 ||
      n > kMaxChannels)
    return 0;
  return static_cast<int>(n);
}

// Channels has to stay first. Accept sets channels_ from it, and the Invert and SafeOn lists after
// it are checked against that count.
std::vector<TKey> CommonKeys(const TSettingsSchema& schema) {
  const std::string most = std::to_string(schema.MaxChannels);
  return {
      TKey::Integer(kChannelsKey, schema.DefaultChannels, 1, schema.MaxChannels, "Число каналов",
                    "Сколько каналов у модуля, от 1 до " + most + "."),
      TKey::Channels(kInvertKey, "Инвертированные каналы",
                     "Каналы, выход которых противоположен их состоянию (реле подключено "
                     "наоборот), например 1,3-5."),
      TKey::Channels(kSafeOnKey, "Включены при остановке",
                     "Каналы, которые остаются включёнными, когда модуль останавливается "
                     "(программа завершается или выбран другой модуль); остальные выключаются."),
  };
}

}  // namespace

namespace {

TKey MakeKey(std::string name, TKeyType type, std::string value, std::string label,
             std::string help) {
  TKey key;
  key.Name = std::move(name);
  key.Type = type;
  key.Default = std::move(value);
  key.Label = std::move(label);
  key.Help = std::move(help);
  return key;
}

}  // namespace

TKey TKey::Integer(std::string name, int64_t value, int64_t min, int64_t max, std::string label,
                   std::string help) {
  TKey key = MakeKey(std::move(name), TKeyType::Integer, std::to_string(value), std::move(label),
                     std::move(help));
  key.Min = min;
  key.Max = max;
  return key;
}

// The default is written as "1" or "0", the same canonical form Accept stores, so comparing a
// value with the default works as plain text.
TKey TKey::Boolean(std::string name, bool value, std::string label, std::string help) {
  return MakeKey(std::move(name), TKeyType::Boolean, value ? "1" : "0", std::move(label),
                 std::move(help));
}

TKey TKey::Text(std::string name, std::string value, std::string label, std::string help,
                std::function<std::string(const std::string&)> check) {
  TKey key =
      MakeKey(std::move(name), TKeyType::Text, std::move(value), std::move(label), std::move(help));
  key.Check = std::move(check);
  return key;
}

TKey TKey::Choice(std::string name, std::string value, std::vector<std::string> choices,
                  std::string label, std::string help) {
  TKey key = MakeKey(std::move(name), TKeyType::Choice, std::move(value), std::move(label),
                     std::move(help));
  key.Choices = std::move(choices);
  return key;
}

TKey TKey::Channels(std::string name, std::string label, std::string help) {
  return MakeKey(std::move(name), TKeyType::Channels, "", std::move(label), std::move(help));
}

// The default is empty on purpose: Accept never falls back to it but lists the key as missing, and
// LoadSettings then calls generate.
TKey TKey::Generated(std::string name, std::string label, std::string help,
                     std::function<std::string(const std::string&)> check,
                     std::function<std::string()> generate) {
  TKey key = Text(std::move(name), "", std::move(label), std::move(help), std::move(check));
  key.Generate = std::move(generate);
  return key;
}

// This and the two setters below work on a temporary and move it out, so they chain after a
// factory call inside a schema's key list.
TKey TKey::WithChoiceLabels(std::vector<std::string> labels) && {
  ChoiceLabels = std::move(labels);
  return std::move(*this);
}

TKey TKey::WithHint(std::function<std::string(const TSettings&)> hint) && {
  Hint = std::move(hint);
  return std::move(*this);
}

TKey TKey::UsedWhen(std::function<bool(const TSettings&)> used) && {
  Used = std::move(used);
  return std::move(*this);
}

// Build checks the keys in this order and DefaultFileText writes them in it, so the common keys,
// led by the channel count, go before the module's own.
std::vector<TKey> TSettingsSchema::AllKeys() const {
  std::vector<TKey> keys = CommonKeys(*this);
  keys.insert(keys.end(), Keys.begin(), Keys.end());
  return keys;
}

// Channels are numbered from 1 in the text and from 0 in the state. With count 8, "1,3-5" sets
// indexes 0, 2, 3 and 4. Repeated or overlapping entries are harmless. On false, channels may hold
// the entries read before the bad one.
bool ParseChannelList(const std::string& text, int count, TChannelState& channels) {
  channels = TChannelState(count);
  size_t start = 0;
  const std::string all = Trim(text);
  if (all.empty()) return true;
  // The bound is <= so that an empty item after a trailing comma is still looked at: for "1," the
  // second pass starts at 2, the size, finds an empty item and fails. After a proper last item
  // start is size + 1, which ends the loop.
  while (start <= all.size()) {
    size_t comma = all.find(',', start);
    if (comma == std::string::npos) comma = all.size();
    const std::string item = Trim(all.substr(start, comma - start));
    const auto dash = item.find('-');
    int64_t first = 0, last = 0;
    // A negative number cannot slip through: "-3" is taken as a range whose first bound is empty,
    // and that fails to parse.
    if (dash == std::string::npos) {
      if (!ParseInteger(item, first)) return false;
      last = first;
    } else if (!ParseInteger(Trim(item.substr(0, dash)), first) ||
               !ParseInteger(Trim(item.substr(dash + 1)), last)) {
      return false;
    }
    // Checking the range before the loop keeps Set within count and stops a huge bound from being
    // walked through.
    if (first < 1 || last > count || first > last) return false;
    for (int64_t c = first; c <= last; ++c) channels.Set(static_cast<int>(c - 1), true);
    start = comma + 1;
  }
  return true;
}

// The inverse of ParseChannelList in its shortest form: neighbours are joined and duplicates are
// gone, so "5,3,4,1" comes back as "1,3-5". Two neighbours also become a range, "1-2".
std::string FormatChannelList(const TChannelState& channels) {
  std::string text;
  for (int c = 0; c < channels.Count(); ++c) {
    if (!channels.Get(c)) continue;
    int last = c;
    while (last + 1 < channels.Count() && channels.Get(last + 1)) ++last;
    text += (text.empty() ? "" : ",") + std::to_string(c + 1);
    if (last > c) text += "-" + std::to_string(last + 1);
    // Continues after the run; the loop's own increment moves to last + 1, which is either off or
    // past the end.
    c = last;
  }
  return text;
}

namespace {

// A value as a problem quotes it.
std::string Quoted(const std::string& value) {
  return value.empty() ? std::string("пустое значение") : "«" + value + "»";
}

std::string LabelOf(const TKey& key) { return key.Label.empty() ? key.Name : key.Label; }

}  // namespace

// Falls back to the key's own name when no label is recorded; Build fills labels_ for a key just
// before it is checked.
std::string TSettings::Subject(const std::string& key) const {
  const auto label = labels_.find(key);
  return "«" + (label == labels_.end() ? key : label->second) + "»" +
         (fromFile_ ? " в файле настроек" : "");
}

std::string TSettings::ChannelSubject(const TKey& key, int channel) const {
  return "«" + LabelOf(key) + "» канала " + std::to_string(channel) +
         (fromFile_ ? " в файле настроек" : "");
}

void TSettings::Report(const std::string& key, const std::string& value, const std::string& why,
                       const std::string& used) {
  // Values being edited are refused as they stand; only a file's are replaced.
  std::string text = Subject(key) + ": " + Quoted(value) + " не подходит (" + why + ")";
  // The replacement is mentioned only for values from a file, though Accept and Reject put the
  // default into values_ in both cases.
  if (fromFile_) text += used.empty() ? ", взято пустое значение" : ", взято «" + used + "»";
  problems_.push_back(text + ".");
}

// Checks one value and stores it under the key. An empty why means accepted, in which case
// canonical is stored: " 007"-like spacing is refused, but "007" becomes "7", "yes" becomes "1"
// and "3,4,5" becomes "3-5". This lets SameValues compare plain strings. The argument given tells
// a supplied value from a default standing in for a missing one.
void TSettings::Accept(const TKey& key, const std::string& value, bool given) {
  std::string canonical = value;
  std::string why;
  switch (key.Type) {
    case TKeyType::Integer: {
      int64_t n = 0;
      if (!ParseInteger(value, n) || n < key.Min || n > key.Max)
        why = "нужно целое число от " + std::to_string(key.Min) + " до " + std::to_string(key.Max);
      else
        canonical = std::to_string(n);
      break;
    }
    case TKeyType::Boolean: {
      bool b = false;
      if (!ParseBoolean(value, b))
        why = "нужно 1 или 0";
      else
        canonical = b ? "1" : "0";
      break;
    }
    case TKeyType::Choice: {
      // Starts out as refused; a match clears the reason and takes the spelling from the key's
      // list, whatever case the value was written in.
      why = "нужно одно из: " + JoinChoices(key.Choices);
      for (const std::string& choice : key.Choices)
        if (SameName(choice, value)) canonical = choice, why.clear();
      break;
    }
    case TKeyType::Channels: {
      TChannelState set;
      // Uses channels_ as it stands now, so the Channels key must have been accepted before this
      // one.
      if (!ParseChannelList(value, channels_, set))
        why = ChannelListRule(channels_);
      else
        canonical = FormatChannelList(set);
      break;
    }
    case TKeyType::Text:
      if (key.Check) why = key.Check(value);
      break;
  }
  // Handled before the common fallback, because a generated key has no usable default. A key that
  // is merely absent is not a problem and is listed without a message, even if its empty default
  // fails the check.
  if (key.Generate && (!why.empty() || !given)) {
    // A new value is made and stored by the loader; a bad one is reported here.
    if (given)
      problems_.push_back(Subject(key.Name) + ": " + Quoted(value) + " не подходит (" + why + ")" +
                          (fromFile_ ? ", взято новое значение." : "."));
    missingGenerated_.push_back(key.Name);
    values_[key.Name] = "";
    return;
  }
  if (!why.empty()) {
    Report(key.Name, value, why, key.Default);
    // The default goes through the same check, so it is stored in canonical form and updates
    // channels_. The recursion is one level deep at most, since the second call has value equal to
    // the default. For example, with a maximum of 8 and a default of 4, Channels=12 is reported,
    // then "4" is accepted and channels_ becomes 4.
    if (value != key.Default) {
      Accept(key, key.Default, false);
    } else {
      // A default that fails its own check is the module's fault, reported above; it is taken
      // as it is rather than checked again and again.
      values_[key.Name] = key.Default;
      int64_t n = 0;
      if (key.Name == kChannelsKey && ParseInteger(key.Default, n))
        channels_ = static_cast<int>(std::clamp<int64_t>(n, 0, kMaxChannels));
    }
    return;
  }
  values_[key.Name] = canonical;
  // stoll cannot throw here: canonical was produced by to_string from a number already checked
  // against the key's range.
  if (key.Name == kChannelsKey) channels_ = static_cast<int>(std::stoll(canonical));
}

TSettings TSettings::Defaults(const TSettingsSchema& schema) {
  return Build(schema, {}, {}, {}, true);
}

// Maps the document's names, in any letter case, to the schema's spelling, which is what Build
// looks up. If two entries differ only in case, the first one listed wins. Unknown names are
// reported here, since Build looks only for keys it knows.
TSettings TSettings::FromDocument(const TSettingsSchema& schema, const TIniDocument& doc) {
  std::map<std::string, std::string> values;
  std::vector<std::string> problems;
  const std::vector<TKey> keys = schema.AllKeys();
  for (const std::string& name : doc.Keys(kSettingsSection)) {
    const TKey* key = nullptr;
    for (const TKey& k : keys)
      if (SameName(k.Name, name)) key = &k;
    if (key == nullptr) {
      problems.push_back("Неизвестный ключ «" + name + "» в файле настроек пропущен.");
      continue;
    }
    if (values.count(key->Name) == 0)
      values[key->Name] = doc.Get(kSettingsSection, name).value_or("");
  }
  std::vector<std::pair<std::string, std::string>> channelEntries;
  for (const std::string& name : doc.Keys(kChannelsSection))
    channelEntries.emplace_back(name, doc.Get(kChannelsSection, name).value_or(""));
  return Build(schema, values, channelEntries, std::move(problems), true);
}

// With fromFile false the messages mention neither the file nor a replacement. The bad values are
// still replaced in the result, so a caller has to look at Problems() to learn that something was
// refused.
TSettings TSettings::FromValues(const TSettingsSchema& schema,
                                const std::map<std::string, std::string>& values,
                                const std::map<std::string, std::string>& channelValues) {
  return Build(schema, values, {channelValues.begin(), channelValues.end()}, {}, false);
}

TSettings TSettings::Build(const TSettingsSchema& schema,
                           const std::map<std::string, std::string>& values,
                           const std::vector<std::pair<std::string, std::string>>& channelEntries,
                           std::vector<std::string> problems, bool fromFile) {
  TSettings s;
  s.problems_ = std::move(problems);
  s.fromFile_ = fromFile;
  for (const TKey& key : schema.ChannelKeys) s.channelKeys_.push_back(key.Name);
  // Label, default and type are recorded before Accept runs, because its messages need the label,
  // and Reject and Value need the other two later.
  for (const TKey& key : schema.AllKeys()) {
    s.labels_[key.Name] = LabelOf(key);
    s.defaults_[key.Name] = key.Default;
    s.types_[key.Name] = key.Type;
    const auto given = values.find(key.Name);
    s.Accept(key, given == values.end() ? key.Default : given->second, given != values.end());
  }
  for (const auto& [name, value] : channelEntries) {
    const TKey* key = nullptr;
    int channel = 0;
    for (const TKey& k : schema.ChannelKeys) {
      // The first key in schema order that fits wins. With the keys "Topic" and "Topic1", the name
      // "Topic12" could mean channel 12 of one or channel 2 of the other.
      if ((channel = ChannelOfKey(name, k.Name)) > 0) {
        key = &k;
        break;
      }
    }
    if (key == nullptr) {
      s.problems_.push_back("Неизвестный ключ «" + name + "» в разделе [" + kChannelsSection +
                            "] файла настроек пропущен.");
    } else if (channel > s.channels_) {
      // Compared with the configured count, which is final as far as the single-key checks go,
      // because the loop over AllKeys has finished.
      s.problems_.push_back(s.ChannelSubject(*key, channel) + ": канала " +
                            std::to_string(channel) + " нет, значение пропущено.");
    } else if (!value.empty()) {
      // A per-channel value has no default to fall back to: a bad one is dropped, and ChannelText
      // then answers as if it had not been given. An empty value is skipped silently as "no
      // override".
      const std::string why = key->Check ? key->Check(value) : std::string();
      if (why.empty())
        s.channelValues_[key->Name + std::to_string(channel)] = value;
      else
        s.problems_.push_back(s.ChannelSubject(*key, channel) + ": " + Quoted(value) +
                              " не подходит (" + why + ")" +
                              (s.fromFile_ ? ", значение пропущено." : "."));
    }
  }
  // Runs last, so the check sees every key and per-channel value already accepted and may call
  // Reject on them.
  if (schema.CheckAll) schema.CheckAll(s);
  return s;
}

void TSettings::Reject(const std::string& key, const std::string& why) {
  // Called only for its exception on an unknown key; after it both lookups below are sure to
  // succeed, as Build fills values_ and defaults_ for the same keys.
  Value(key, nullptr);
  const auto value = values_.find(key);
  const auto fallback = defaults_.find(key);
  // Reported before the value is overwritten, so that the message quotes the refused value.
  Report(key, value->second, why, fallback->second);
  value->second = fallback->second;
  if (key == kChannelsKey) channels_ = static_cast<int>(std::stoll(fallback->second));
}

// The value is stored without a check, and the key leaves MissingGenerated().
void TSettings::SetGenerated(const std::string& key, const std::string& value) {
  values_[key] = value;
  std::erase(missingGenerated_, key);
}

namespace {

const char* TypeText(TKeyType type) {
  switch (type) {
    case TKeyType::Integer:
      return "число";
    case TKeyType::Boolean:
      return "флаг";
    case TKeyType::Text:
      return "текст";
    case TKeyType::Choice:
      return "выбор";
    case TKeyType::Channels:
      return "список каналов";
  }
  return "?";
}

}  // namespace

// A null type accepts any type, which is how Text reads every key as a string. The lookup is
// case-sensitive, unlike names read from the file. The returned reference points into values_, so
// it lives no longer than these settings.
const std::string& TSettings::Value(const std::string& key, const TKeyType* type) const {
  const auto known = types_.find(key);
  const auto value = values_.find(key);
  if (known == types_.end() || value == values_.end())
    throw TKeyMisuse("Ошибка модуля: ключа «" + key + "» нет в его настройках.");
  if (type != nullptr && known->second != *type)
    throw TKeyMisuse("Ошибка модуля: ключ «" + key + "» прочитан как " + TypeText(*type) +
                     ", а он " + TypeText(known->second) + ".");
  return value->second;
}

int64_t TSettings::Integer(const std::string& key) const {
  static constexpr TKeyType kType = TKeyType::Integer;
  int64_t n = 0;
  ParseInteger(Value(key, &kType), n);
  return n;
}

bool TSettings::Boolean(const std::string& key) const {
  static constexpr TKeyType kType = TKeyType::Boolean;
  // Enough because Accept stores each accepted flag as "1" or "0".
  return Value(key, &kType) == "1";
}

const std::string& TSettings::Text(const std::string& key) const { return Value(key, nullptr); }

TChannelState TSettings::ChannelSet(const std::string& key) const {
  static constexpr TKeyType kType = TKeyType::Channels;
  TChannelState set;
  ParseChannelList(Value(key, &kType), channels_, set);
  return set;
}

std::string TSettings::ChannelText(const std::string& key, int channel) const {
  // Misspelt keys throw, while a channel without a value gives an empty string, so the two cases
  // stay apart.
  if (std::ranges::find(channelKeys_, key) == channelKeys_.end())
    throw TKeyMisuse("Ошибка модуля: ключа «" + key + "» нет среди ключей каналов.");
  const auto it = channelValues_.find(key + std::to_string(channel));
  return it == channelValues_.end() ? std::string() : it->second;
}

std::string ConfigFolder() {
  if (const char* dir = std::getenv("VELKON_MODULES_CONFIG_DIR"); dir && *dir)
    return WithSeparator(dir);
  // No home of the user's own gives "": a folder shared with others (/tmp) would let them choose
  // this user's settings. The module runs on its defaults instead.
  const std::string base = velkon::UserConfigDir();
  // Without this return the path below would become relative to the current directory. The join
  // adds no separator after base, so UserConfigDir has to end with one.
  if (base.empty()) return {};
  return base + "velkon" + kSeparator + "modules" + kSeparator;
}

std::string SettingsPath(const TSettingsSchema& schema) {
  const std::string folder = ConfigFolder();
  return folder.empty() ? std::string() : folder + schema.Module + ".ini";
}

std::string DefaultFileText(const TSettingsSchema& schema,
                            const std::map<std::string, std::string>& generated) {
  // Each key's comment starts with its label, so that the dialog's field and the messages, which
  // name the label, lead to the key.
  std::string text =
      "; Настройки модуля Velkon \"" + schema.Module + "\": " + schema.Title +
      ".\n"
      "; Строка «ключ=значение» задаёт значение; у ключа, закомментированного «;», действует\n"
      "; значение по умолчанию, показанное в строке.\n"
      "; Файл читается при каждой привязке модуля: при запуске программы и по «Ok» в окне\n"
      "; «Параметры». Кодировка UTF-8.\n"
      "\n[" +
      std::string(kSettingsSection) + "]\n";
  const auto comment = [](const TKey& key) { return "; " + LabelOf(key) + ". " + key.Help + "\n"; };
  for (const TKey& key : schema.AllKeys()) {
    text += comment(key);
    // A generated value is written as a live line, because a commented one would count as missing
    // at the next load. The other keys stay commented, as in ";Channels=8", and follow the
    // schema's default until someone sets them.
    const auto made = generated.find(key.Name);
    if (made != generated.end())
      text += key.Name + "=" + made->second + "\n";
    else
      text += ";" + key.Name + "=" + key.Default + "\n";
  }
  if (!schema.ChannelKeys.empty()) {
    text += "\n[" + std::string(kChannelsSection) + "]\n";
    for (const TKey& key : schema.ChannelKeys) text += comment(key) + ";" + key.Name + "1=\n";
  }
  return text;
}

namespace {

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// An error is dropped here because both callers write the file next, and a failure of that write
// is what gets reported.
void MakeFolder(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(velkon::PathOf(FolderOf(path)), ec);
}

}  // namespace

TSettings LoadSettings(const TSettingsSchema& schema, TSettingsFile mode) {
  const std::string path = SettingsPath(schema);
  if (path.empty()) {
    // The defaults, with the values that identify an output made for this run only.
    std::map<std::string, std::string> generated;
    // Filling these in beforehand makes them live entries in the parsed text, so FromDocument
    // finds them as given.
    for (const TKey& key : schema.AllKeys())
      if (key.Generate) generated[key.Name] = key.Generate();
    TSettings settings =
        TSettings::FromDocument(schema, TIniDocument::Parse(DefaultFileText(schema, generated)));
    settings.AddProblem(kNoSettingsFolderText);
    return settings;
  }
  TIniDocument doc;
  std::vector<std::string> fileProblems;
  const bool create = mode == TSettingsFile::Create;
  bool stored = false;    // the file holds what doc holds
  bool writable = false;  // and may take what it lacks
  std::string text;
  if (!velkon::FileExists(path)) {
    std::map<std::string, std::string> generated;
    for (const TKey& key : schema.AllKeys())
      if (key.Generate) generated[key.Name] = key.Generate();
    text = DefaultFileText(schema, generated);
    if (create) {
      try {
        MakeFolder(path);
        velkon::WriteFileAtomically(path, text);
        stored = writable = true;
      } catch (const std::exception& e) {
        fileProblems.push_back("Файл настроек не создан: " + std::string(e.what()));
      }
    }
    // Parsed even when nothing was written, so that the generated values in the text take effect
    // in memory; stored stays false in that case.
    doc = TIniDocument::Parse(text);
  } else if (velkon::ReadWholeFile(path, text)) {
    doc = TIniDocument::Parse(text);
    stored = true;
    writable = create;
  } else {
    // doc stays empty, so each key takes its default, and writable stays false, so the file that
    // could not be read is not overwritten below.
    fileProblems.push_back("Файл настроек «" + path + "» не прочитан (" +
                           velkon::SystemErrorText(errno) + "), взяты значения по умолчанию.");
  }

  TSettings settings = TSettings::FromDocument(schema, doc);
  for (std::string& p : fileProblems) settings.AddProblem(std::move(p));
  if (!settings.MissingGenerated().empty()) {
    // Walks the schema rather than MissingGenerated(), because SetGenerated removes entries from
    // that list during the loop. The value goes into both doc and settings to keep the two alike.
    for (const TKey& key : schema.AllKeys()) {
      if (std::ranges::find(settings.MissingGenerated(), key.Name) ==
          settings.MissingGenerated().end())
        continue;
      const std::string value = key.Generate();
      doc.Set(kSettingsSection, key.Name, value);
      settings.SetGenerated(key.Name, value);
    }
    // The new values exist only in memory until the write succeeds; in Read mode, or after a
    // failed write, Stored() therefore tells that they will differ next time.
    stored = false;
    if (writable) {
      try {
        velkon::WriteFileAtomically(path, doc.Text());
        stored = true;
      } catch (const std::exception& e) {
        settings.AddProblem("Файл настроек не записан: " + std::string(e.what()));
      }
    }
  }
  settings.SetStored(stored);
  return settings;
}

void SaveSettings(const TSettingsSchema& schema, const TSettings& settings) {
  const std::string path = SettingsPath(schema);
  if (path.empty()) throw std::runtime_error(kNoSettingsFolderText);
  std::string text;
  if (!velkon::ReadWholeFile(path, text)) {
    std::map<std::string, std::string> generated;
    // The new file text needs the current generated values as live lines, taken from settings
    // rather than made anew, so that the installation keeps its identity.
    for (const TKey& key : schema.AllKeys())
      if (key.Generate) generated[key.Name] = settings.Text(key.Name);
    text = DefaultFileText(schema, generated);
  }
  TIniDocument doc = TIniDocument::Parse(text);
  for (const TKey& key : schema.AllKeys()) {
    const std::string& value = settings.Text(key.Name);
    // A value equal to its default is still written when the file already has the key. If the file
    // says Channels=4 and the user returns to a default of 8, skipping it would leave the 4 in
    // force. Otherwise the commented line is left alone.
    if (value != key.Default || doc.Get(kSettingsSection, key.Name))
      doc.Set(kSettingsSection, key.Name, value);
  }
  // A per-channel value that was given and is now empty is written empty: no override.
  for (const std::string& name : doc.Keys(kChannelsSection))
    if (settings.ChannelValues().count(name) == 0) doc.Set(kChannelsSection, name, "");
  // These hold only non-empty values that passed their check, under the schema's spelling with the
  // channel number.
  for (const auto& [name, value] : settings.ChannelValues()) doc.Set(kChannelsSection, name, value);
  MakeFolder(path);
  velkon::WriteFileAtomically(path, doc.Text());
}

}  // namespace kit
