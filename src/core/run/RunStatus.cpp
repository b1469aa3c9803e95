/*
 * Turns plain numbers and flags into display strings; the second ComposeStatus reads them from the
 * sequence and the engine and hands them to the first, which calls the panel functions, while
 * LongHint stands apart.
 */
#include "core/run/RunStatus.h"

#include "core/model/Sequence.h"
#include "core/run/RunEngine.h"

namespace velkon {

std::string RowsPanelText(int rowCount, int selectedRow) {
  const int number = selectedRow >= 0 ? TSequence::StepNumber(selectedRow) : 0;
  return std::to_string(rowCount) + "/" + std::to_string(number);
}

std::string StateText(bool running, bool paused) {
  // Tested first, so a paused run reads as paused whatever `running` says.
  if (paused) return "Пауза";
  return running ? "Выполнение" : "Остановлено";
}

std::string ClockText(int64_t tenths) {
  // A negative time would otherwise put minus signs inside the fields.
  if (tenths < 0) tenths = 0;
  const int64_t hours = tenths / 36000;
  // Each field drops the larger units by remainder: 37234 tenths give 1 hour, 62 % 60 = 2 minutes,
  // 3723 % 60 = 3 seconds and 4 tenths.
  const int64_t minutes = tenths / 600 % 60;
  const int64_t seconds = tenths / 10 % 60;
  const auto two = [](int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  return std::to_string(hours) + ":" + two(minutes) + "." + two(seconds) + "'" +
         std::to_string(tenths % 10);
}

std::string ClockPanelText(bool running, bool paused, int64_t tenths) {
  return running && !paused ? ClockText(tenths) : std::string();
}

std::string TrayHintText(const std::string& stateText) { return "Velkon:\r\n" + stateText; }

std::string LongHint(const std::string& hint) {
  const auto bar = hint.find('|');
  // Only the first bar splits, so "a|b|c" gives "b|c" and "a|" gives an empty text.
  return bar == std::string::npos ? hint : hint.substr(bar + 1);
}

TStatusTexts ComposeStatus(int rowCount, int selectedRow, bool running, bool paused,
                           int64_t tenths) {
  TStatusTexts texts;
  texts.Rows = RowsPanelText(rowCount, selectedRow);
  texts.State = StateText(running, paused);
  texts.Clock = ClockPanelText(running, paused, tenths);
  // Reuses State, which must be filled in before this.
  texts.TrayHint = TrayHintText(texts.State);
  return texts;
}

TStatusTexts ComposeStatus(const TSequence& sequence, const TRunEngine& engine) {
  return ComposeStatus(sequence.RowCount(), sequence.Selected(), engine.Running(), engine.Paused(),
                       engine.Clock().Tenths());
}

}  // namespace velkon
