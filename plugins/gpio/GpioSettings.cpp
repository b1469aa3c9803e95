/*
 * Builds the definition through which the kit gets the GPIO keys, their checks, the summary text
 * and the link. CheckChip and CheckLine look at one value, while CheckAll looks across the rows
 * for gaps and for lines used twice. LinesFor runs the same cross-row checks before it converts
 * anything, so a link gets either a full set of line numbers or none and a reason. ParseOffset is
 * the shared test of a line number, so checking and converting cannot disagree. No settings are
 * kept between calls.
 */
#include "GpioSettings.h"

#include <linux/gpio.h>

#include <charconv>
#include <map>

namespace gpio {

namespace {

using kit::TKey;
using kit::TSettings;

constexpr uint32_t kMaxOffset = 65535;

// Takes the whole text as decimal digits: from_chars accepts no sign or leading space for an
// unsigned type, and ptr == end refuses a tail, so "17" gives 17 while "17a", "-1" and "" fail. A
// number above the limit, such as 70000, is still written to offset, so offset counts only after a
// true result.
bool ParseOffset(const std::string& text, uint32_t& offset) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, offset);
  return !text.empty() && ec == std::errc() && ptr == end && offset <= kMaxOffset;
}

std::string CheckChip(const std::string& value) {
  if (value.rfind("/", 0) == 0) return {};
  const std::string prefix = "gpiochip";
  uint32_t n = 0;
  // Only the form is checked: gpiochip0 passes and a bare gpiochip does not, but whether the
  // device exists is not asked.
  if (value.rfind(prefix, 0) == 0 && ParseOffset(value.substr(prefix.size()), n)) return {};
  return "нужно имя вида gpiochip0 или путь к устройству";
}

std::string CheckLine(const std::string& value) {
  uint32_t offset = 0;
  return ParseOffset(value, offset)
             ? ""
             : "нужен номер линии на чипе, от 0 до " + std::to_string(kMaxOffset);
}

std::string ChipPath(const std::string& chip) {
  return chip.rfind("/", 0) == 0 ? chip : "/dev/" + chip;
}

// Ascending channel numbers as "1–3, 5".
std::string JoinNumbers(const std::vector<int>& numbers) {
  std::string text;
  for (size_t i = 0; i < numbers.size(); ++i) {
    // Here last moves to the end of a stretch of consecutive numbers. Three or more become a range
    // and two stay listed: 1, 2, 3, 5 gives "1–3, 5", while 1, 2 gives "1, 2".
    size_t last = i;
    while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1) ++last;
    text += (text.empty() ? "" : ", ") + std::to_string(numbers[i]);
    if (last > i) text += (last > i + 1 ? "–" : ", ") + std::to_string(numbers[last]);
    i = last;
  }
  return text;
}

// The channels without a line, and lines given to more than one channel.
std::string LineProblems(const TSettings& s) {
  std::vector<int> missing;
  std::map<uint32_t, std::vector<int>> users;
  for (int c = 1; c <= s.Channels(); ++c) {
    uint32_t offset = 0;
    // Channels are grouped by the parsed number, not by the text, so "7" and "07" count as the
    // same line.
    if (ParseOffset(s.ChannelText("Line", c), offset))
      users[offset].push_back(c);
    else
      missing.push_back(c);
  }
  std::string text;
  if (!missing.empty())
    text = "не заданы линии каналов " + JoinNumbers(missing) + " (столбец «Линия» таблицы каналов)";
  for (const auto& [offset, channels] : users) {
    if (channels.size() < 2) continue;
    text += (text.empty() ? "" : "; ") + std::string("линия ") + std::to_string(offset) +
            " задана каналам " + JoinNumbers(channels);
  }
  return text;
}

// Inputs without a line below the last one given, input lines given twice, and lines that are
// both an output and an input.
std::string InputProblems(const TSettings& s) {
  std::vector<int> missing;
  std::map<uint32_t, std::vector<int>> users;
  // Rows after the last filled one are not gaps. With Input1 and Input3 filled the count is 3 and
  // input 2 is reported; with none filled the loop does not run and nothing is wrong.
  const int inputs = InputCountOf(s);
  for (int n = 1; n <= inputs; ++n) {
    uint32_t offset = 0;
    if (ParseOffset(s.ChannelText("Input", n), offset))
      users[offset].push_back(n);
    else
      missing.push_back(n);
  }
  std::string text;
  if (!missing.empty())
    text = "не заданы линии входов " + JoinNumbers(missing) + " (столбец «Вход» таблицы каналов)";
  for (const auto& [offset, numbers] : users) {
    if (numbers.size() > 1)
      text += (text.empty() ? "" : "; ") + std::string("линия ") + std::to_string(offset) +
              " задана входам " + JoinNumbers(numbers);
    for (int c = 1; c <= s.Channels(); ++c) {
      uint32_t output = 0;
      if (ParseOffset(s.ChannelText("Line", c), output) && output == offset) {
        text += (text.empty() ? "" : "; ") + std::string("линия ") + std::to_string(offset) +
                " задана и каналу " + std::to_string(c) + ", и входу " + JoinNumbers(numbers);
        // One channel is enough to show the clash; channels that share a line among themselves are
        // reported by LineProblems.
        break;
      }
    }
  }
  return text;
}

// Outputs and inputs are checked independently, so a problem with the first does not hide one with
// the second.
void CheckAll(TSettings& s) {
  const std::string problems = LineProblems(s);
  if (!problems.empty()) s.AddProblem("Линии GPIO: " + problems + ".");
  const std::string inputs = InputProblems(s);
  if (!inputs.empty()) s.AddProblem("Входы GPIO: " + inputs + ".");
}

std::string Summary(const TSettings& s) {
  const TGpioLines lines = LinesFor(s);
  std::string offsets;
  for (const uint32_t o : lines.Offsets)
    offsets += (offsets.empty() ? "" : ", ") + std::to_string(o);
  std::string inputs;
  for (const uint32_t o : lines.Inputs) inputs += (inputs.empty() ? "" : ", ") + std::to_string(o);
  return "Линии GPIO: " + kit::ChannelCountText(s.Channels()) + ", " + lines.Chip +
         (lines.Missing.empty() ? ", линии " + offsets : std::string()) +
         (lines.ActiveLow ? ", активный уровень низкий" : ", активный уровень высокий") +
         (lines.Missing.empty() && !inputs.empty() ? ", входы " + inputs : std::string()) + ".";
}

}  // namespace

int InputCountOf(const TSettings& s) {
  // The search goes from the end so that a gap does not cut off the inputs after it. Text that is
  // no number counts too, which lets InputProblems report it instead of the input silently
  // vanishing.
  for (int n = s.Channels(); n >= 1; --n)
    if (!s.ChannelText("Input", n).empty()) return n;
  return 0;
}

TGpioLines LinesFor(const TSettings& s) {
  TGpioLines lines;
  lines.Chip = ChipPath(s.Text("Chip"));
  lines.ActiveLow = s.Boolean("ActiveLow");
  lines.DebounceMs = static_cast<uint32_t>(s.Integer("Debounce"));
  // The chip, level and debounce are filled in before this return because Summary names the chip
  // and level even when the lines are wrong. Offsets and Inputs then stay empty, and a non-empty
  // Missing marks the result as unusable.
  if (!LineProblems(s).empty() || !InputProblems(s).empty()) {
    // What is wrong is among the settings' problems (CheckAll), which the description lists
    // already; the connection line only says why there is no connection.
    lines.Missing = "линии GPIO в настройках заданы с ошибками";
    return lines;
  }
  for (int c = 1; c <= s.Channels(); ++c) {
    uint32_t offset = 0;
    // The result can be ignored: LineProblems found nothing, so every channel's text parses.
    // Pushing in row order puts channel c at index c - 1.
    ParseOffset(s.ChannelText("Line", c), offset);
    lines.Offsets.push_back(offset);
  }
  for (int n = 1; n <= InputCountOf(s); ++n) {
    uint32_t offset = 0;
    ParseOffset(s.ChannelText("Input", n), offset);
    lines.Inputs.push_back(offset);
  }
  return lines;
}

kit::TModuleDefinition Definition() {
  kit::TModuleDefinition d;
  d.Schema.Module = "gpio";
  d.Schema.Title = "Реле на линиях GPIO";
  d.Schema.DefaultChannels = 4;
  // The kernel takes at most this many lines in one request. Inputs come from the same rows as the
  // channels, so their number stays within the limit as well.
  d.Schema.MaxChannels = GPIO_V2_LINES_MAX;
  d.Schema.Keys = {
      TKey::Text("Chip", "gpiochip0", "Чип GPIO",
                 "Чип GPIO: имя в /dev (gpiochip0) или путь к устройству.", CheckChip),
      TKey::Boolean("ActiveLow", true, "Активный уровень низкий",
                    "1 — включённый канал держит линию на низком уровне (так у большинства плат "
                    "реле); 0 — на высоком."),
      TKey::Integer("Debounce", 0, 0, 1000, "Подавление дребезга входов, мс",
                    "Сколько миллисекунд уровень входа должен держаться, чтобы изменение "
                    "засчитывалось (подавление дребезга ядром); 0 — без подавления."),
  };
  d.Schema.ChannelKeys = {
      TKey::Text("Line", "", "Линия",
                 "Линия (смещение) чипа для канала n (Line<n>=...); на gpiochip0 Raspberry Pi — "
                 "номер GPIO по BCM, например Line1=17.",
                 CheckLine),
      TKey::Text("Input", "", "Вход",
                 "Линия (смещение) того же чипа для входа n (Input<n>=...), для условных "
                 "переходов; включён при высоком уровне. Пусто — входа нет.",
                 CheckLine),
  };
  d.Schema.CheckAll = CheckAll;
  d.Summary = Summary;
  d.InputCount = InputCountOf;
  // A link is made even from faulty lines; it then carries the reason in Missing.
  d.MakeLink = [](const TSettings& s) {
    return std::make_unique<TGpioLink>(LinesFor(s), kit::SafeOutputState(s));
  };
  return d;
}

}  // namespace gpio
