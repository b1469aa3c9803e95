/*
 * Turns a sequence into a JSON document and such a document back into steps. Writing walks the
 * rows once and joins each step's stored values with texts and times computed from them. Reading
 * parses the whole text first, takes the channel count, then checks each step against that count
 * before building it. The first problem throws Error, so a caller gets a complete result or none.
 */
#include "SequenceJson.h"

#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "Json.h"
#include "core/common/Error.h"
#include "core/model/Sequence.h"
#include "core/model/Timing.h"
#include "core/model/progstep.h"

namespace velkon::cli {

namespace {

using nlohmann::json;

// Accepts an integer from low to the int32_t maximum; otherwise out keeps its value. The parser
// stores 15 as unsigned and -15 as signed, but 15.0 as floating point, which is refused.
bool AsInt32(const json& value, int64_t low, int32_t& out) {
  int64_t wide = 0;
  // This test comes first because is_number_integer is also true for unsigned values. Read as
  // int64_t, 18446744073709551615 would become -1 and pass wherever negatives are allowed.
  if (value.is_number_unsigned()) {
    const auto u = value.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
    wide = static_cast<int64_t>(u);
  } else if (value.is_number_integer()) {
    wide = value.get<int64_t>();
  } else {
    return false;
  }
  if (wide < low || wide > std::numeric_limits<int32_t>::max()) return false;
  out = static_cast<int32_t>(wide);
  return true;
}

class TJsonReader {
 public:
  explicit TJsonReader(const std::string& fileName) : fileName_(fileName) {}

  TDecodedSequence Read(std::string_view text) {
    json doc;
    try {
      doc = json::parse(text.begin(), text.end());
    } catch (const json::exception& e) {  // syntax, and numbers past what a double holds
      throw Error("Cannot read \"" + fileName_ + "\" as JSON: " + e.what());
    }
    if (!doc.is_object()) Fail("", "the document must be an object");
    TDecodedSequence result;
    // Read before the steps, since the length of every step's channel string is checked against
    // it.
    result.ChannelCount = Int(doc, "", "channels", 0, "a whole number from 0");
    const auto steps = doc.find("steps");
    if (steps == doc.end() || !steps->is_array()) Fail("", "\"steps\" must be an array");
    result.Steps.reserve(steps->size());
    for (size_t i = 0; i < steps->size(); ++i)
      result.Steps.push_back(
          Step((*steps)[i], "step " + std::to_string(i + 1) + ": ", result.ChannelCount));
    return result;
  }

 private:
  // Never returns, so the code after a failed check may use the iterator or value that was
  // checked.
  [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
    throw Error("The JSON sequence \"" + fileName_ + "\" cannot be used: " + where + what + ".");
  }

  int32_t Int(const json& object, const std::string& where, const char* key, int64_t low,
              const char* range) const {
    const auto value = object.find(key);
    int32_t out = 0;
    if (value == object.end() || !AsInt32(*value, low, out))
      Fail(where, "\"" + std::string(key) + "\" must be " + range);
    return out;
  }

  std::unique_ptr<TStep> Step(const json& object, const std::string& where,
                              int32_t channels) const {
    if (!object.is_object()) Fail(where, "a step must be an object");
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    const char* whole = "a whole number from -2147483648 to 2147483647";
    const int32_t duration = Int(object, where, "duration", kMin, whole);
    const int32_t kind = Int(object, where, "kind", 0, "a whole number from 0 to 4");
    // Int checks only the lower bound and the int32_t range, so the upper bound is tested here,
    // before the cast to TNextKind.
    if (kind >= kNextKindCount) Fail(where, "\"kind\" must be a whole number from 0 to 4");
    const int32_t target = Int(object, where, "next_step", kMin, whole);
    const int32_t loops = Int(object, where, "loops", kMin, whole);
    const auto states = object.find("channels");
    if (states == object.end() || !states->is_string())
      Fail(where, "\"channels\" must be a string of 0 and 1, one per channel");
    const auto& bits = states->get_ref<const std::string&>();
    // The count is at least 0, so the cast keeps its value. With 3 channels "101" passes, while
    // "1010" and "1x1" fail; with 0 channels only an empty string fits.
    if (bits.size() != static_cast<size_t>(channels) ||
        bits.find_first_not_of("01") != std::string::npos)
      Fail(where, "\"channels\" must be " + std::to_string(channels) +
                      " characters 0 or 1, one per channel");
    return StepFromText(channels, duration, static_cast<TNextKind>(kind), target, loops, bits);
  }

  // A reference, so the name must outlive the reader; ReadSequenceJson uses its reader within one
  // expression.
  const std::string& fileName_;
};

}  // namespace

std::string ChannelStates(const TStep& step) {
  std::string bits;
  AppendChannelStates(bits, step.ChannelCount, step.Data());
  return bits;
}

void WriteSequenceJson(const TSequence& sequence, int32_t channelCount,
                       const std::function<void(std::string_view)>& sink) {
  const std::vector<int64_t> times = TimesFromStart(sequence);
  std::string out = "{\"channels\": " + std::to_string(channelCount) + ", \"steps\": [";
  for (int row = 0; row < sequence.RowCount(); ++row) {
    const TStep& s = *sequence.Step(row);
    // The comma goes before every row but the first, so it stays right even when the previous row
    // has already been sent.
    if (row) out += ", ";
    out += "{\"number\": " + std::to_string(TSequence::StepNumber(row)) +
           ", \"duration\": " + std::to_string(s.Duration) +
           ", \"duration_text\": " + JsonString(FormatDuration(s)) +
           ", \"kind\": " + std::to_string(static_cast<int>(s.NextKind)) +
           ", \"action\": " + JsonString(s.Describe()) +
           ", \"next_step\": " + std::to_string(s.NextStep) +
           ", \"loops\": " + std::to_string(s.Loops) +
           ", \"channels\": " + JsonString(ChannelStates(s)) + ", \"time_from_start\": " +
           // No number where there is no time to count with: unknown, or past 64 bits.
           (times[row] < 0 || times[row] == kTimeTooLarge ? std::string("null")
                                                           : std::to_string(times[row])) +
           ", \"time_too_large\": " + (times[row] == kTimeTooLarge ? "true" : "false") +
           ", \"time_text\": " +
           JsonString(times[row] < 0 ? std::string("?") : FormatTime(times[row])) + "}";
    // Checked after a whole step, so pieces break between steps and can run somewhat past 1 MiB.
    if (out.size() > (1u << 20)) {
      sink(out);
      out.clear();
    }
  }
  // Sends what is left with the closing brackets; an empty sequence gets its whole document here,
  // with "steps": [].
  out += "]}\n";
  sink(out);
}

TDecodedSequence ReadSequenceJson(std::string_view text, const std::string& fileName) {
  return TJsonReader(fileName).Read(text);
}

}  // namespace velkon::cli
