/*
 * Keeps settings in an INI text file, addressed by paths whose last backslash parts section from
 * key. The file is the master copy: a read parses it anew and looks the value up, while a write
 * parses it, changes sections_ in memory and hands the whole to Save. Section and key names
 * compare without regard to case. Since sections_ is rebuilt by Load, pointers got from
 * FindSection or Find hold only until the next load.
 */
#include "core/settings/IniStorage.h"

#include <algorithm>
#include <cerrno>
#include <type_traits>

#include "core/common/AtomicFile.h"
#include "core/common/Error.h"
#include "core/common/Text.h"
#include "core/settings/Options.h"

namespace velkon {

namespace {

#ifdef _WIN32
constexpr const char* kNewLine = "\r\n";
#else
constexpr const char* kNewLine = "\n";
#endif

// Returns whether the text was understood, so that a caller can fall back to its default. Empty
// text counts as false, and a number is true unless zero: "2" gives true, "0" false.
bool ParseBoolText(std::string_view text, bool& value) {
  for (const char* word : {"TRUE", "YES", "Y"})
    if (EqualsNoCase(text, word)) return value = true, true;
  for (const char* word : {"FALSE", "NO", "N"})
    if (EqualsNoCase(text, word)) return value = false, true;
  if (text.empty()) return value = false, true;
  int number = 0;
  if (!ParseInt32(text, number)) return false;
  value = number != 0;
  return true;
}

}  // namespace

// "A\B\Width" gives section "A\B" and key "Width": a section name may contain backslashes, a key
// may not.
void IniStorage::SplitPath(const std::string& path, std::string& section, std::string& key) {
  const auto slash = path.find_last_of('\\');
  if (slash == std::string::npos) {
    section.clear();
    key = path;
  } else {
    section = path.substr(0, slash);
    key = path.substr(slash + 1);
  }
}

void IniStorage::Load() {
  sections_.clear();
  // Cleared on every load, so an earlier failure does not block writing once the file can be read
  // again.
  loadError_ = 0;
  std::string content;
  if (!ReadWholeFile(fileName_, content)) {
    // A missing file is an empty one; a file that is there but cannot be read is not, and a
    // write must not replace it with only the one value it writes.
    if (errno != ENOENT && errno != ENOTDIR) loadError_ = errno;
    return;
  }
  Section* current = nullptr;
  for (const auto& raw : SplitLines(content)) {
    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const auto close = line.find(']');
      // For "[Main]" close is 5, so 4 characters from index 1 are taken. Without a closing bracket
      // the rest of the line is the name.
      const std::string name(Trim(
          line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
      // A header that occurs again continues the section already held, so names stay unique in
      // sections_.
      current = FindSection(name);
      if (!current) {
        sections_.push_back({name, {}});
        current = &sections_.back();
      }
      continue;
    }
    // Lines before the first header belong to no section and are skipped.
    if (!current) continue;
    const auto eq = line.find('=');
    // Only the first '=' splits: "a=b=c" gives key "a" and value "b=c". A line without one is a
    // key with an empty value.
    const std::string key(Trim(line.substr(0, eq)));
    const std::string value(eq == std::string_view::npos ? std::string_view()
                                                         : Trim(line.substr(eq + 1)));
    auto it = std::find_if(current->entries.begin(), current->entries.end(),
                           [&](const Entry& e) { return EqualsNoCase(e.key, key); });
    // The first of two equal keys wins, as on lookup.
    if (it == current->entries.end()) current->entries.push_back({key, value});
  }
}

// Writes only what sections_ holds, so it must follow a successful load.
void IniStorage::Save() {
  // A file the user made read-only is left alone, and the write is dropped silently.
  if (IsReadOnlyFile(fileName_)) return;
  std::string text;
  for (const auto& section : sections_) {
    text += "[" + section.name + "]" + kNewLine;
    for (const auto& e : section.entries) text += e.key + "=" + e.value + kNewLine;
    text += kNewLine;
  }
  WriteFileAtomically(fileName_, text);
}

IniStorage::Section* IniStorage::FindSection(const std::string& name) {
  for (auto& s : sections_)
    if (EqualsNoCase(s.name, name)) return &s;
  return nullptr;
}

// Returns nullptr also when the file could not be read, because Load has emptied sections_ by
// then; readers then give their defaults.
const IniStorage::Entry* IniStorage::Find(const std::string& path) {
  Load();
  std::string section, key;
  SplitPath(path, section, key);
  const Section* s = FindSection(section);
  if (!s) return nullptr;
  for (const auto& e : s->entries)
    if (EqualsNoCase(e.key, key)) return &e;
  return nullptr;
}

bool IniStorage::ValueExists(const std::string& path) { return Find(path) != nullptr; }

std::string IniStorage::ReadString(const std::string& path, const std::string& defaultValue) {
  const Entry* e = Find(path);
  return e ? e->value : defaultValue;
}

// With a default of 7, "12" gives 12, an empty value 0, and a missing key or unparsable text 7.
int IniStorage::ReadInteger(const std::string& path, int defaultValue) {
  const Entry* e = Find(path);
  if (!e) return defaultValue;
  if (e->value.empty()) return 0;
  int value = 0;
  return ParseInt32(e->value, value) ? value : defaultValue;
}

bool IniStorage::ReadBool(const std::string& path, bool defaultValue) {
  const Entry* e = Find(path);
  if (!e) return defaultValue;
  bool value = false;
  return ParseBoolText(e->value, value) ? value : defaultValue;
}

// Writers load through this: it throws before sections_ is changed or Save is reached.
void IniStorage::LoadForWriting() {
  Load();
  if (loadError_ != 0)
    throw Error("Cannot open file \"" + fileName_ + "\". " + SystemErrorText(loadError_));
}

void IniStorage::WriteString(const std::string& path, const std::string& value) {
  LoadForWriting();
  std::string sectionName, key;
  SplitPath(path, sectionName, key);
  Section* s = FindSection(sectionName);
  if (!s) {
    sections_.push_back({sectionName, {}});
    s = &sections_.back();
  }
  auto it = std::find_if(s->entries.begin(), s->entries.end(),
                         [&](const Entry& e) { return EqualsNoCase(e.key, key); });
  // An existing key keeps its place and spelling; a new one goes to the end of its section.
  if (it != s->entries.end())
    it->value = value;
  else
    s->entries.push_back({key, value});
  Save();
}

void IniStorage::WriteInteger(const std::string& path, int value) {
  WriteString(path, std::to_string(value));
}

void IniStorage::WriteBool(const std::string& path, bool value) {
  WriteString(path, value ? "TRUE" : "FALSE");
}

void IniStorage::EraseSectionsStartingWith(const std::string& prefix) {
  LoadForWriting();
  const auto before = sections_.size();
  std::erase_if(sections_, [&](const Section& s) {
    return s.name.size() >= prefix.size() &&
           EqualsNoCase(std::string_view(s.name).substr(0, prefix.size()), prefix);
  });
  // The file is left untouched when no section matched.
  if (sections_.size() != before) Save();
}

std::vector<std::pair<std::string, std::string>> IniStorage::SectionValues(
    const std::string& section) {
  Load();
  std::vector<std::pair<std::string, std::string>> values;
  if (const Section* s = FindSection(section))
    for (const auto& e : s->entries) values.emplace_back(e.key, e.value);
  return values;
}

std::vector<std::string> IniStorage::SectionNames() {
  Load();
  std::vector<std::string> names;
  for (const auto& s : sections_) names.push_back(s.name);
  return names;
}

void IniStorage::ReadOptions(TMyOption& options, const std::string& section) {
  VisitOptions(options, [&](const char* name, auto& field) {
    // SplitPath cuts at the last backslash, so section may itself contain some.
    const std::string path = section + "\\" + name;
    using T = std::decay_t<decltype(field)>;
    // The field's present value serves as the default, so an option missing from the file stays as
    // it was.
    if constexpr (std::is_same_v<T, bool>)
      field = ReadBool(path, field);
    else if constexpr (std::is_same_v<T, int32_t>)
      field = ReadInteger(path, field);
    else
      field = ReadString(path, field);
  });
}

// Each option is a full load and save of its own; if one throws, those before it have already been
// through Save.
void IniStorage::WriteOptions(const TMyOption& options, const std::string& section) {
  VisitOptions(options, [&](const char* name, const auto& field) {
    const std::string path = section + "\\" + name;
    using T = std::decay_t<decltype(field)>;
    if constexpr (std::is_same_v<T, bool>)
      WriteBool(path, field);
    else if constexpr (std::is_same_v<T, int32_t>)
      WriteInteger(path, field);
    else
      WriteString(path, field);
  });
}

}  // namespace velkon
