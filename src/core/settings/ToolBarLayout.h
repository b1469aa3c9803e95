// The tool bar's layout in the settings file: the keys written at close and the rules that turn
// them back into a layout at start-up. The window applies the result to its real tool bar.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velkon {

class IniStorage;

// The storage path of the main window and the layout section of its tool bar.
inline constexpr const char* kMainFormPath = "MainForm";
inline constexpr const char* kToolBarSection = "MainForm\\TMainFormSpeedBar";
inline constexpr const char* kSpeedBarVisibleKey = "MainForm\\SBV";
inline constexpr const char* kStatusBarVisibleKey = "MainForm\\StBV";

// Docking edges as stored in "Position".
enum TBarEdge { beTop = 1, beBottom = 2, beLeft = 3, beRight = 4 };

inline constexpr int kToolBarVersion = 0;
inline constexpr int kToolButtonSize = 28;
inline constexpr int kToolButtonOffset = 3;

struct TToolButtonPlace {
  std::string Name;
  int Left = 0;
  int Top = 0;
};

struct TToolBarLayout {
  int Position = beTop;
  std::optional<int> Width;  // thickness across the docked edge; absent when not docked
  int Version = kToolBarVersion;
  int PixelsPerInch = 96;
  int BtnWidth = kToolButtonSize;
  int BtnHeight = kToolButtonSize;
  std::vector<TToolButtonPlace> Buttons;  // shown and stored buttons, in the bar's order
};

// Erases every section whose name begins with the layout section's, then writes the section
// anew (after the remaining ones) with its keys in their fixed order.
void SaveToolBarLayout(IniStorage& storage, const TToolBarLayout& layout);

struct TToolButtonRestore {
  int Index = -1;           // into the button names given to RestoreToolBarLayout
  std::optional<int> Left;  // absent: keep the button's current coordinate
  std::optional<int> Top;
};

struct TToolBarRestore {
  int Position = beTop;
  // When set, every button is hidden first and only those in Show are shown again.
  bool ReplaceButtons = false;
  std::vector<TToolButtonRestore> Show;
};

// Reads the layout section: the edge to dock to and, when the stored layout is for this
// screen's pixels per inch and lists buttons, which buttons to show where.
TToolBarRestore RestoreToolBarLayout(IniStorage& storage, int currentPosition,
                                     int formPixelsPerInch, int screenPixelsPerInch,
                                     const std::vector<std::string>& buttonNames);

}  // namespace velkon
