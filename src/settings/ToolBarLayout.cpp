/*
 * Stores a toolbar's docking edge, sizes and button places as keys of one ini section, and reads
 * them back as an edge plus a list of buttons to show. Buttons are numbered from Button1 up to
 * Count, each entry holding name, left and top. Restoring gives up in stages: an older version
 * keeps the current edge, and a different pixel density takes over the edge but no buttons.
 */
#include "settings/ToolBarLayout.h"

#include <algorithm>

#include "common/Text.h"
#include "settings/IniStorage.h"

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
      // The moved-from string has an unspecified value, so it is cleared before reuse.
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) parts.push_back(std::move(piece));
  return parts;
}

// Gives no value for a missing or non-numeric piece, and raises small values to kToolButtonOffset.
// "Open,40" therefore has a left but no top.
std::optional<int> Coordinate(const std::vector<std::string>& parts, size_t i) {
  int value = 0;
  if (i >= parts.size() || !ParseInt32(parts[i], value)) return std::nullopt;
  return std::max(value, kToolButtonOffset);
}

}  // namespace

void SaveToolBarLayout(IniStorage& storage, const TToolBarLayout& layout) {
  // Width is written only when set, so without this an old Width would outlive the save, as would
  // surplus ButtonN entries.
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
  // Set before the entries are read: if no name matches, the result still asks for replacement,
  // with an empty Show list.
  result.ReplaceButtons = true;
  for (int n = 1; n <= count; ++n) {
    const auto parts =
        SplitEntry(storage.ReadString(Key(("Button" + std::to_string(n)).c_str()), ""));
    if (parts.empty()) continue;
    const auto it =
        std::find_if(buttonNames.begin(), buttonNames.end(),
                     [&](const std::string& name) { return EqualsNoCase(name, parts[0]); });
    if (it == buttonNames.end()) continue;
    // The first number is the button's index in buttonNames, not its entry number.
    result.Show.push_back(
        {static_cast<int>(it - buttonNames.begin()), Coordinate(parts, 1), Coordinate(parts, 2)});
  }
  return result;
}

}  // namespace velkon
