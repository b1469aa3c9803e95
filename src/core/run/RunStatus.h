// The texts that tell the user how a run is going: the status bar's panels 0 to 3 and the tray
// hint. Pure functions, shared by the window and the console; TStatusDisplay keeps the rule that
// nothing changes while the application is hidden.
#pragma once

#include <cstdint>
#include <string>

namespace velkon {

class TSequence;
class TRunEngine;

// Panel 0: row count "/" selected step number (0 when none), e.g. "12/3", "0/0".
std::string RowsPanelText(int rowCount, int selectedRow);
// Panel 1: "Пауза", "Выполнение" or "Остановлено".
std::string StateText(bool running, bool paused);
// The run clock from whole tenths of running time: hours ":" minutes "." seconds "'" tenths,
// minutes and seconds in two digits, e.g. "1:02.03'4"; hours have no upper bound.
std::string ClockText(int64_t tenths);
// Panel 2: the clock while running and not paused, empty otherwise.
std::string ClockPanelText(bool running, bool paused, int64_t tenths);
// The tray icon's hint for a panel 1 text.
std::string TrayHintText(const std::string& stateText);
// Panel 3: the long part of a hint, after the first "|" (the whole hint when it has none).
std::string LongHint(const std::string& hint);

struct TStatusTexts {
  std::string Rows;      // panel 0
  std::string State;     // panel 1
  std::string Clock;     // panel 2
  std::string TrayHint;  // the tray icon's hint
  bool operator==(const TStatusTexts&) const = default;
};

TStatusTexts ComposeStatus(int rowCount, int selectedRow, bool running, bool paused,
                           int64_t tenths);
TStatusTexts ComposeStatus(const TSequence& sequence, const TRunEngine& engine);

// What the status bar and the tray hint show. While the application is minimised or hidden in
// the tray a refresh changes nothing, so the tray hint keeps the text set while the window was
// last visible.
class TStatusDisplay {
 public:
  // Returns true when the shown texts changed.
  bool Refresh(bool appVisible, const TStatusTexts& texts) {
    if (!appVisible || texts == shown_) return false;
    shown_ = texts;
    return true;
  }
  const TStatusTexts& Shown() const { return shown_; }

 private:
  // The design texts until the first refresh.
  TStatusTexts shown_{"9999/9999", "Остановлено", "999:59.59'9", ""};
};

}  // namespace velkon
