#include "core/settings/ToolBarLayout.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "core/common/Text.h"
#include "core/settings/IniStorage.h"

namespace velkon {

namespace {

std::string Key(const char* name) { return std::string(kToolBarSection) + "\\" + name; }

// Splits a "Button" entry at commas and spaces, dropping empty pieces.
std::vector<std::string> SplitEntry(const std::string& text) {
  std::vector<std::string> parts;
  std::string piece;
  for (char c : text) {
    if (c == ',' || c == ' ') {
      if (!piece.empty()) parts.push_back(std::move(piece));
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) parts.push_back(std::move(piece));
  return parts;
}

// n for a key "Button<n>" (any letter case, n in plain decimal as written), else 0.
int ButtonNumber(std::string_view key) {
  constexpr std::string_view kPrefix = "Button";
  if (key.size() <= kPrefix.size() || !EqualsNoCase(key.substr(0, kPrefix.size()), kPrefix))
    return 0;
  const std::string_view digits = key.substr(kPrefix.size());
  int n = 0;
  if (digits.front() < '1' || digits.front() > '9' ||
      digits.find_first_not_of("0123456789") != std::string_view::npos || !ParseInt32(digits, n))
    return 0;
  return n;
}

std::optional<int> Coordinate(const std::vector<std::string>& parts, size_t i) {
  int value = 0;
  if (i >= parts.size() || !ParseInt32(parts[i], value)) return std::nullopt;
  return std::max(value, kToolButtonOffset);
}

}  // namespace

void SaveToolBarLayout(IniStorage& storage, const TToolBarLayout& layout) {
  storage.EraseSectionsStartingWith(kToolBarSection);
  storage.WriteInteger(Key("Position"), layout.Position);
  if (layout.Width) storage.WriteInteger(Key("Width"), *layout.Width);
  storage.WriteInteger(Key("Version"), layout.Version);
  storage.WriteInteger(Key("PixelsPerInch"), layout.PixelsPerInch);
  storage.WriteInteger(Key("BtnWidth"), layout.BtnWidth);
  storage.WriteInteger(Key("BtnHeight"), layout.BtnHeight);
  int n = 0;
  for (const auto& b : layout.Buttons) {
    ++n;
    storage.WriteString(Key(("Button" + std::to_string(n)).c_str()),
                        b.Name + "," + std::to_string(b.Left) + "," + std::to_string(b.Top));
  }
  storage.WriteInteger(Key("Count"), n);
}

TToolBarRestore RestoreToolBarLayout(IniStorage& storage, int currentPosition,
                                     int formPixelsPerInch, int screenPixelsPerInch,
                                     const std::vector<std::string>& buttonNames) {
  TToolBarRestore result;
  result.Position = currentPosition;
  if (storage.ReadInteger(Key("Version"), kToolBarVersion) < kToolBarVersion) return result;

  // A value that does not convert, or an edge the bar does not know, docks it at the top.
  const std::string position = storage.ReadString(Key("Position"), std::to_string(currentPosition));
  int edge = 0;
  result.Position = (ParseInt32(position, edge) && edge >= beTop && edge <= beRight) ? edge : beTop;

  if (storage.ReadInteger(Key("PixelsPerInch"), formPixelsPerInch) != screenPixelsPerInch)
    return result;

  const int count = storage.ReadInteger(Key("Count"), 0);
  if (count <= 0) return result;
  result.ReplaceButtons = true;
  // "Button1" to "Button<Count>", in that order. Only the keys the section holds are looked at:
  // a Count of two thousand million must not mean as many lookups.
  std::map<int, std::string> entries;
  for (const auto& [key, value] : storage.SectionValues(kToolBarSection)) {
    const int n = ButtonNumber(key);
    if (n >= 1 && n <= count) entries.emplace(n, value);
  }
  for (const auto& [n, entry] : entries) {
    const auto parts = SplitEntry(entry);
    if (parts.empty()) continue;
    const auto it =
        std::find_if(buttonNames.begin(), buttonNames.end(),
                     [&](const std::string& name) { return EqualsNoCase(name, parts[0]); });
    if (it == buttonNames.end()) continue;
    result.Show.push_back(
        {static_cast<int>(it - buttonNames.begin()), Coordinate(parts, 1), Coordinate(parts, 2)});
  }
  return result;
}

}  // namespace velkon
