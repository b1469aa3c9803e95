// The tool bar ("SpeedBar") and status bar as the settings file keeps them: the tool bar's edge,
// its width and which of its buttons are shown, and whether each bar is visible; and the
// window's smallest size wherever the bars are.
#pragma once

class QMainWindow;
class QToolBar;

namespace velkon {

class IniStorage;

// The stored edge and buttons (a layout stored at another screen resolution is scaled). Throws
// Error when the settings cannot be read.
void RestoreSpeedBarLayout(QMainWindow& window, QToolBar& bar, IniStorage& storage);
// Shows or hides the tool bar and the status bar as they were. Throws Error as above.
void RestoreBarsVisibility(QMainWindow& window, QToolBar& bar, IniStorage& storage);
// Stores all of the above. Throws Error when the settings cannot be written.
void SaveBars(QMainWindow& window, QToolBar& bar, IniStorage& storage);

// From now on the window's smallest size is the design's (kMinWindowWidth x kMinWindowHeight)
// or, where the bars and the window's parts need more, that: with the tool bar at a side, the
// bar's thickness beside the list and the side panels, and its whole length (every button in
// view) between the menu and the status bar. Follows the bars as they move, show and hide.
void KeepWholeAtMinimumSize(QMainWindow& window, QToolBar& bar);

}  // namespace velkon
