// A small INI document that keeps the user's own lines: reading finds keys, and setting a key
// changes only its line (or turns its commented default ";Key=value" into a live line), so the
// comments and the order of a hand-edited file survive every save.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kit {

class TIniDocument {
 public:
  TIniDocument() = default;
  // Lines end with LF or CR LF; a UTF-8 byte-order mark is skipped.
  static TIniDocument Parse(const std::string& text);

  // The value of the first live "Key=value" line of the section (names compare without regard to
  // ASCII case; the value is trimmed), or nothing.
  std::optional<std::string> Get(const std::string& section, const std::string& key) const;
  // The live keys of a section, in file order, as spelled in the file.
  std::vector<std::string> Keys(const std::string& section) const;
  bool HasSection(const std::string& section) const;

  // Replaces the value of the key's live line; else turns the first commented ";Key=" line of the
  // section into a live one; else adds the line at the end of the section (adding the section at
  // the end of the document when it is missing).
  void Set(const std::string& section, const std::string& key, const std::string& value);

  void AddLine(const std::string& line) { lines_.push_back(line); }
  // The document with LF line ends and a final LF.
  std::string Text() const;

 private:
  struct TRange {
    size_t Begin = 0;  // first line after the section header
    size_t End = 0;    // one past the section's last line
  };
  std::optional<TRange> FindSection(const std::string& section) const;

  std::vector<std::string> lines_;
};

// ASCII case-insensitive comparison, as INI names are compared.
bool SameName(const std::string& a, const std::string& b);
std::string Trim(const std::string& text);

}  // namespace kit
