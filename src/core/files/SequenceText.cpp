/*
 * Turns a sequence of steps into line-oriented text and parses such text back into steps. Decoding
 * runs in one pass: the signature line is checked first, then the channel line, and each later
 * line that holds fields becomes one step. The channel count has to be known before any step,
 * because every step's states are checked against it. Errors are thrown as soon as they are found,
 * carrying the number of the line last taken from the line reader, and the partly built result is
 * dropped with the decoder. Encoding writes the same shape in fixed-width columns, which the
 * decoder simply splits at blanks.
 */
#include "core/files/SequenceText.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/common/Error.h"
#include "core/common/Text.h"

namespace velkon {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The carriage return counts as a blank because lines are split at '\n' alone: the '\r' left at
// the end of a CR LF line then vanishes in field splitting. Without it, the last field of each
// such line would carry a stray character and fail its check.
constexpr std::string_view kBlanks = " \t\r\v\f";
constexpr std::string_view kChannelsWord = "channels";
constexpr std::string_view kNoChannels = "-";

// The action names, by kind; read in any letter case.
constexpr std::array<std::string_view, kNextKindCount> kActionNames = {"Stop", "Next", "Goto",
                                                                       "Loop", "IFGoto"};

constexpr size_t kStepFields = 5;

std::string_view WithoutByteOrderMark(std::string_view text) {
  return text.substr(0, kByteOrderMark.size()) == kByteOrderMark
             ? text.substr(kByteOrderMark.size())
             : text;
}

// Splits the part of a line before any comment at blanks. Returns how many fields there are,
// but keeps (and counts) at most `max` + 1 of them: enough to tell "too many".
size_t SplitFields(std::string_view line, std::string_view* fields, size_t max) {
  const auto comment = line.find('#');
  if (comment != std::string_view::npos) line = line.substr(0, comment);
  size_t count = 0;
  size_t pos = line.find_first_not_of(kBlanks);
  // With count <= max, the loop can store max + 1 fields, so the caller's array needs that many
  // slots. For max = 2, a line "a b c d" fills three slots and returns 3, which callers see as
  // different from 2.
  while (pos != std::string_view::npos && count <= max) {
    // When no blank follows, find_first_of gives npos and min turns it into the line's length, so
    // the last field ends there and the next search finds nothing.
    const size_t end = std::min(line.find_first_of(kBlanks, pos), line.size());
    fields[count++] = line.substr(pos, end - pos);
    pos = line.find_first_not_of(kBlanks, end);
  }
  return count;
}

// The lines of a text, numbered from 1; a final line break does not add an empty line.
class TLines {
 public:
  explicit TLines(std::string_view text) : text_(text) {}
  bool Next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    const size_t end = std::min(text_.find('\n', pos_), text_.size());
    line = text_.substr(pos_, end - pos_);
    // Steps over the line break. After an unterminated last line this is one past the text's size,
    // which the >= test at the top of Next accepts as the end.
    pos_ = end + 1;
    ++number_;
    return true;
  }
  size_t Number() const { return number_; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  size_t number_ = 0;
};

// A field as a message quotes it: control characters shown as their pictures (a NUL byte would
// end the message where C strings carry it), long ones shortened, never inside a UTF-8
// character.
std::string Quoted(std::string_view field) {
  constexpr size_t kLongest = 40;
  std::string shown;
  for (const char c : field) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      shown += c;
      continue;
    }
    // U+2400 + byte (U+2421 for DEL): "␀", "␉", "␡".
    const unsigned code = byte == 0x7F ? 0x2421 : 0x2400 + byte;
    // The three bytes of a UTF-8 character in the U+0800 to U+FFFF range. A tab, 0x09, gives code
    // 0x2409 and the bytes E2 90 89.
    shown += static_cast<char>(0xE0 | (code >> 12));
    shown += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    shown += static_cast<char>(0x80 | (code & 0x3F));
  }
  if (shown.size() > kLongest) {
    // shown[cut] is the first byte to be dropped; while it is a continuation byte (10xxxxxx), the
    // cut moves back to the start of that character. Fourteen control characters make 42 bytes,
    // byte 40 lies inside the last picture, and the cut falls back to 39, leaving thirteen whole
    // ones.
    size_t cut = kLongest;
    while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
    shown = shown.substr(0, cut) + "…";
  }
  return "«" + shown + "»";
}

// Holds the state of one decoding run. It is good for a single Decode call, since that uses up the
// lines and moves the result out. The text and the file name are only referred to, so both must
// outlive the object.
class TTextDecoder {
 public:
  TTextDecoder(std::string_view text, int32_t expectedChannels, const std::string& fileName)
      : text_(text),
        lines_(WithoutByteOrderMark(text)),
        expected_(expectedChannels),
        fileName_(fileName) {}

  TDecodedSequence Decode() {
    ReadFirstLine();
    ReadChannelLine();
    std::string_view line;
    std::array<std::string_view, kStepFields + 1> fields;
    while (lines_.Next(line)) {
      const size_t count = SplitFields(line, fields.data(), kStepFields);
      if (count == 0) continue;
      if (count != kStepFields)
        Fail(
            "в строке шага должно быть 5 полей: длительность, действие, номер шага перехода, "
            "число повторов и состояния каналов");
      result_.Steps.push_back(ReadStep(fields.data()));
    }
    // The explicit move is needed because result_ is a member: returning it by name would ask for
    // a copy, and its vector of unique_ptr cannot be copied.
    return std::move(result_);
  }

 private:
  [[noreturn]] void Fail(const std::string& reason) const {
    throw Error(TextLineMessage(fileName_, lines_.Number(), reason));
  }

  int32_t Number(std::string_view field, const char* what) const {
    int value = 0;
    if (!ParseInt32(field, value))
      Fail(std::string(what) + " " + Quoted(field) +
           " — не целое число от -2147483648 до 2147483647");
    return value;
  }

  void ReadFirstLine() {
    std::string_view line;
    std::array<std::string_view, 3> fields;
    const std::string wanted = "первой должна быть строка «" + std::string(kTextLayoutSignature) +
                               " " + std::to_string(kTextLayoutVersion) + "»";
    const bool any = lines_.Next(line);
    // The signature where the file readers look for it, at the very start: no text this reads
    // is taken for the binary layout by them.
    int version = 0;
    if (!any || !IsSequenceText(text_) || SplitFields(line, fields.data(), 2) != 2 ||
        !ParseInt32(fields[1], version))
      throw Error(TextLineMessage(fileName_, 1, wanted));
    if (version != kTextLayoutVersion)
      Fail("версия " + std::to_string(version) +
           " текстового формата не поддерживается (эта "
           "программа читает версию " +
           std::to_string(kTextLayoutVersion) + ")");
  }

  void ReadChannelLine() {
    std::string_view line;
    std::array<std::string_view, 3> fields;
    const std::string reason = "ожидалась строка «channels N» с числом каналов N от 0";
    while (lines_.Next(line)) {
      const size_t count = SplitFields(line, fields.data(), 2);
      if (count == 0) continue;
      int channels = 0;
      if (count != 2 || !EqualsNoCase(fields[0], kChannelsWord) ||
          !ParseInt32(fields[1], channels) || channels < 0)
        Fail(reason);
      // A file for another channel count is refused before any of its steps is looked at.
      if (expected_ >= 0 && channels != expected_) throw Error(ChannelCountMessage(fileName_));
      result_.ChannelCount = channels;
      return;
    }
    throw Error(TextLineMessage(fileName_, lines_.Number() + 1, reason));
  }

  TNextKind Kind(std::string_view field) const {
    // The index in kActionNames is cast straight to the kind, so the table's order must match the
    // values of TNextKind. A digit is accepted only as a single character: "3" is read as Loop,
    // "03" is refused.
    for (size_t k = 0; k < kActionNames.size(); ++k)
      if (EqualsNoCase(field, kActionNames[k]) ||
          (field.size() == 1 && field[0] == static_cast<char>('0' + k)))
        return static_cast<TNextKind>(k);
    Fail("неизвестное действие " + Quoted(field) + ": допустимы Stop, Next, Goto, Loop, IFGoto");
  }

  // Fields are checked from left to right, so a line with several mistakes is reported by its
  // leftmost one.
  std::unique_ptr<TStep> ReadStep(const std::string_view* fields) const {
    const int32_t duration = Number(fields[0], "длительность");
    const TNextKind kind = Kind(fields[1]);
    const int32_t target = Number(fields[2], "номер шага перехода");
    const int32_t loops = Number(fields[3], "число повторов");
    const std::string_view states = fields[4];
    const int32_t channels = result_.ChannelCount;
    if (channels == 0) {
      if (states != kNoChannels)
        Fail("в последовательности без каналов на месте состояний каналов пишется «-»");
    } else {
      if (states.find_first_not_of("01") != std::string_view::npos)
        Fail("состояния каналов записываются цифрами 0 и 1: " + Quoted(states));
      // Compared after the digit check, when every byte is known to be '0' or '1' and the size in
      // bytes is therefore the number of states.
      if (states.size() != static_cast<size_t>(channels))
        Fail("состояний каналов " + std::to_string(states.size()) + ", а должно быть " +
             std::to_string(channels));
    }
    // Allocated only now: a step costs memory only once its line has been found right.
    return StepFromText(channels, duration, kind, target, loops, states);
  }

  std::string_view text_;
  TLines lines_;
  int32_t expected_;
  const std::string& fileName_;
  TDecodedSequence result_;
};

}  // namespace

bool IsSequenceText(std::string_view bytes) {
  const std::string_view text = WithoutByteOrderMark(bytes);
  const std::string_view signature = kTextLayoutSignature;
  if (text.substr(0, signature.size()) != signature) return false;
  // Text that ends right after the signature is accepted here; this also keeps the index below
  // from reaching past the end.
  if (text.size() == signature.size()) return true;
  const char next = text[signature.size()];
  // Something must end the word, so "velkon-sequence-text2" is not taken for this layout. The line
  // break is tested apart because kBlanks does not contain it.
  return next == '\n' || kBlanks.find(next) != std::string_view::npos || next == '#';
}

std::string TextLineMessage(const std::string& fileName, size_t line, const std::string& reason) {
  return "В файле \"" + fileName + "\"\r\nстрока " + std::to_string(line) + ": " + reason +
         "\r\nЗагрузка невозможна.";
}

std::string EncodeSequenceText(const std::vector<std::unique_ptr<TStep>>& steps,
                               int32_t channelCount) {
  const int32_t channels = steps.empty() ? channelCount : steps.front()->ChannelCount;
  // Kept from going negative because it is converted to size_t below, where a negative value would
  // become a huge length.
  const int32_t lineChannels = std::max(channels, 0);
  std::string text = std::string(kTextLayoutSignature) + " " + std::to_string(kTextLayoutVersion) +
                     "\n"
                     "# Последовательность Velkon. Каждая строка после «channels» — шаг: "
                     "длительность\n"
                     "# в десятых долях секунды, действие (Stop, Next, Goto, Loop, IFGoto), "
                     "номер шага\n"
                     "# перехода, число повторов цикла и состояния каналов с первого (1 вкл., "
                     "0 выкл.).\n"
                     "channels " +
                     std::to_string(channels) +
                     "\n"
                     "# tenths action target passes channels\n";
  // A step line is at most 4 numbers of 11 characters, a name and the channels.
  text.reserve(text.size() + steps.size() * (40 + static_cast<size_t>(lineChannels)));
  // Large enough for the extremes: three numbers of 11 characters, a kind written as a number of
  // up to 20 digits, and four spaces make 57 characters plus the terminator.
  char fixed[64];
  for (const auto& step : steps) {
    const auto kind = static_cast<size_t>(step->NextKind);
    // A kind outside the table is written as its number instead of indexing past the array.
    const std::string name =
        kind < kActionNames.size() ? std::string(kActionNames[kind]) : std::to_string(kind);
    std::snprintf(fixed, sizeof fixed, "%8d %-6s %6d %6d ", step->Duration, name.c_str(),
                  step->NextStep, step->Loops);
    text += fixed;
    if (lineChannels == 0) {
      text += kNoChannels;
    } else {
      // The smaller count keeps the line at exactly lineChannels states: on a 12-channel line, a
      // step with 10 channels gives its 10 and two zeros, and a step with 14 is asked for 12.
      const int32_t own = std::min(lineChannels, step->ChannelCount);
      AppendChannelStates(text, own, step->Data());
      text.append(static_cast<size_t>(lineChannels - own), '0');  // channels the step lacks
    }
    text += '\n';
  }
  return text;
}

TDecodedSequence DecodeSequenceText(std::string_view text, int32_t expectedChannels,
                                    const std::string& fileName) {
  return TTextDecoder(text, expectedChannels, fileName).Decode();
}

}  // namespace velkon
