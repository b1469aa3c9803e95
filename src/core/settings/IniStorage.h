// The settings file: an INI file that is read afresh before every access and rewritten whole
// after every write, so the file on disk always holds every value written so far. A file this
// process may not write is read normally and its writes are dropped without a report.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace velkon {

class TMyOption;

class IniStorage {
 public:
  explicit IniStorage(std::string fileName) : fileName_(std::move(fileName)) {}

  const std::string& FileName() const { return fileName_; }

  // Paths are "Section\Key", split at the last backslash, so sections may hold backslashes.
  bool ValueExists(const std::string& path);
  std::string ReadString(const std::string& path, const std::string& defaultValue);
  // Empty text reads 0; text that does not convert, or a missing key, gives defaultValue.
  int ReadInteger(const std::string& path, int defaultValue);
  // TRUE/YES/Y and FALSE/NO/N in any case; other text as an integer (non-zero true, empty
  // false); text that does not convert, or a missing key, gives defaultValue.
  bool ReadBool(const std::string& path, bool defaultValue);

  // Each write re-reads the file, changes one value and rewrites the whole file (atomically).
  // Throws Error when the file cannot be read first ("Cannot open file ..."), created or
  // written.
  void WriteString(const std::string& path, const std::string& value);
  void WriteInteger(const std::string& path, int value);
  void WriteBool(const std::string& path, bool value);

  // Every key of a section with its value, in file order (none when there is no such section).
  std::vector<std::pair<std::string, std::string>> SectionValues(const std::string& section);

  // Removes every section whose name begins with `prefix` (case-insensitively).
  void EraseSectionsStartingWith(const std::string& prefix);
  std::vector<std::string> SectionNames();

  // Every property of the record under `section`, key = property name, in declaration order.
  void ReadOptions(TMyOption& options, const std::string& section);
  void WriteOptions(const TMyOption& options, const std::string& section);

 private:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };

  void Load();
  // Load, throwing Error("Cannot open file ...") when the file exists but cannot be read.
  void LoadForWriting();
  void Save();
  Section* FindSection(const std::string& name);
  const Entry* Find(const std::string& path);
  static void SplitPath(const std::string& path, std::string& section, std::string& key);

  std::string fileName_;
  std::vector<Section> sections_;
  int loadError_ = 0;  // errno of the last Load when the file was there but unreadable
};

}  // namespace velkon
