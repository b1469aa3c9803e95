/*
 * Keeps an INI text as a list of lines and interprets them afresh on each call, so lines that are
 * not being set pass through as they were read. FindSection turns a section name into a range of
 * line indexes, and Get, Keys and Set walk that range with the line helpers. When a section name
 * occurs twice, only the first one is seen. Text joins the lines again.
 */
#include "Ini.h"

#include <algorithm>

namespace kit {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// "[Name]" gives "Name".
std::optional<std::string> SectionName(const std::string& line) {
  const std::string t = Trim(line);
  // The size check keeps a lone "[" from going further; text after the "]" makes the line no
  // header.
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return std::nullopt;
  return Trim(t.substr(1, t.size() - 2));
}

// A live "Key=value" line: its key and value, trimmed.
bool SplitKeyLine(const std::string& line, std::string& key, std::string& value) {
  const std::string t = Trim(line);
  if (t.empty() || t.front() == ';' || t.front() == '#' || t.front() == '[') return false;
  // The first "=" splits, so "a=b=c" gives key "a" and value "b=c".
  const auto eq = t.find('=');
  if (eq == std::string::npos) return false;
  key = Trim(t.substr(0, eq));
  value = Trim(t.substr(eq + 1));
  return !key.empty();
}

// A commented ";Key=value" line of the given key.
bool IsCommentedKey(const std::string& line, const std::string& key) {
  const std::string t = Trim(line);
  if (t.empty() || (t.front() != ';' && t.front() != '#')) return false;
  std::string k, v;
  // Only one comment mark is taken off: "; Key = 1" matches, while ";;Key=1" still starts with ";"
  // and does not.
  return SplitKeyLine(t.substr(1), k, v) && SameName(k, key);
}

}  // namespace

bool SameName(const std::string& a, const std::string& b) {
  // The sizes are compared first because std::equal reads as many characters of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string Trim(const std::string& text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  size_t b = 0, e = text.size();
  while (b < e && space(text[b])) ++b;
  while (e > b && space(text[e - 1])) --e;
  return text.substr(b, e - b);
}

TIniDocument TIniDocument::Parse(const std::string& text) {
  TIniDocument doc;
  size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without LF runs to the end of the text; a final LF adds no empty line after it.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    doc.lines_.push_back(std::move(line));
    start = end + 1;
  }
  return doc;
}

std::optional<TIniDocument::TRange> TIniDocument::FindSection(const std::string& section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    const auto name = SectionName(lines_[i]);
    if (!name || !SameName(*name, section)) continue;
    size_t end = i + 1;
    while (end < lines_.size() && !SectionName(lines_[end])) ++end;
    // A header at index 4 with the next header at 9 gives 5 and 9; a header directly followed by
    // another gives an empty range.
    return TRange{i + 1, end};
  }
  return std::nullopt;
}

bool TIniDocument::HasSection(const std::string& section) const {
  return FindSection(section).has_value();
}

std::optional<std::string> TIniDocument::Get(const std::string& section,
                                             const std::string& key) const {
  const auto range = FindSection(section);
  if (!range) return std::nullopt;
  std::string k, v;
  for (size_t i = range->Begin; i < range->End; ++i)
    if (SplitKeyLine(lines_[i], k, v) && SameName(k, key)) return v;
  return std::nullopt;
}

std::vector<std::string> TIniDocument::Keys(const std::string& section) const {
  std::vector<std::string> keys;
  const auto range = FindSection(section);
  if (!range) return keys;
  std::string k, v;
  // A key that is repeated in the section is listed each time.
  for (size_t i = range->Begin; i < range->End; ++i)
    if (SplitKeyLine(lines_[i], k, v)) keys.push_back(k);
  return keys;
}

void TIniDocument::Set(const std::string& section, const std::string& key,
                       const std::string& value) {
  auto range = FindSection(section);
  if (!range) {
    // Sets the new section off with one blank line, unless the document is empty or already ends
    // with one.
    if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.emplace_back();
    lines_.push_back("[" + section + "]");
    // Empty range at the end: both loops below are skipped and the key lands right after the
    // header.
    range = TRange{lines_.size(), lines_.size()};
  }
  std::string k, v;
  for (size_t i = range->Begin; i < range->End; ++i) {
    if (SplitKeyLine(lines_[i], k, v) && SameName(k, key)) {
      // The key keeps the file's spelling, but indentation and spaces around "=" are lost.
      lines_[i] = k + "=" + value;
      return;
    }
  }
  // A separate pass, so that a live line further down wins over a commented one above it.
  for (size_t i = range->Begin; i < range->End; ++i) {
    if (IsCommentedKey(lines_[i], key)) {
      lines_[i] = key + "=" + value;
      return;
    }
  }
  // After the section's last non-blank line, so a blank line before the next section stays.
  size_t at = range->End;
  while (at > range->Begin && Trim(lines_[at - 1]).empty()) --at;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), key + "=" + value);
}

std::string TIniDocument::Text() const {
  std::string text;
  for (const std::string& line : lines_) text += line + "\n";
  return text;
}

}  // namespace kit
