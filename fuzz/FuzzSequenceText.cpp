// The text-layout reader on arbitrary bytes: it either refuses the text with a message for one
// of its lines, or returns steps that the text writer and reader carry over unchanged, into
// the very bytes of the binary layout. A text it reads is one the file readers take for text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "FuzzDecoded.h"
#include "core/common/Error.h"
#include "core/files/SequenceFile.h"
#include "core/files/SequenceText.h"

using namespace velkon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string lineMessageStart = "В файле \"fuzz\"\r\nстрока ";
  TDecodedSequence decoded;
  try {
    decoded = DecodeSequenceText(bytes, -1, "fuzz");
  } catch (const Error& e) {
    const std::string message = e.what();
    FUZZ_CHECK(message.rfind(lineMessageStart, 0) == 0);
    FUZZ_CHECK(message.size() > lineMessageStart.size() &&
               message[lineMessageStart.size()] >= '1' && message[lineMessageStart.size()] <= '9');
    return 0;
  }
  FUZZ_CHECK(IsSequenceText(bytes));
  CheckDecodedSteps(decoded);

  const std::string binary = EncodeSequence(decoded.Steps, decoded.ChannelCount);
  const std::string text = EncodeSequenceText(decoded.Steps, decoded.ChannelCount);
  const TDecodedSequence again = DecodeSequenceText(text, decoded.ChannelCount, "fuzz");
  FUZZ_CHECK(EncodeSequence(again.Steps, again.ChannelCount) == binary);
  FUZZ_CHECK(EncodeSequenceText(DecodeSequence(binary, -1, "fuzz").Steps, decoded.ChannelCount) ==
             text);

  // With the program's channel count the same text is refused exactly when the counts differ.
  const int32_t program = 12;
  try {
    DecodeSequenceText(bytes, program, "fuzz");
    FUZZ_CHECK(decoded.ChannelCount == program);
  } catch (const Error& e) {
    FUZZ_CHECK(decoded.ChannelCount != program && e.what() == ChannelCountMessage("fuzz"));
  }
  return 0;
}
