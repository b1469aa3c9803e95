// The sequence-file decoder on arbitrary bytes: it either refuses the file with one of its two
// messages or returns steps that encode back to the very bytes it read (channel bytes made 0/1,
// a step count below 1 made 0, nothing after the last record).
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "core/common/Error.h"
#include "core/files/SequenceFile.h"

using namespace velkon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TDecodedSequence decoded;
  try {
    decoded = DecodeSequence(bytes, -1, "fuzz");
  } catch (const Error& e) {
    const std::string message = e.what();
    FUZZ_CHECK(message == DamagedFileMessage("fuzz"));
    return 0;
  }
  const size_t records = decoded.Steps.size();
  const size_t recordSize =
      static_cast<size_t>(kRecordFixedSize) + static_cast<size_t>(decoded.ChannelCount);
  const size_t used = static_cast<size_t>(kHeaderSize) + records * recordSize;
  FUZZ_CHECK(used <= size);

  std::string expected(bytes.substr(0, used));
  if (records == 0) expected.replace(4, 4, std::string(4, '\0'));
  for (size_t r = 0; r < records; ++r) {
    FUZZ_CHECK(decoded.Steps[r]->LoopsLeft == decoded.Steps[r]->Loops);
    char* states = expected.data() + kHeaderSize + r * recordSize + kRecordFixedSize;
    for (int32_t c = 0; c < decoded.ChannelCount; ++c) states[c] = states[c] != 0 ? 1 : 0;
  }
  FUZZ_CHECK(EncodeSequence(decoded.Steps, decoded.ChannelCount) == expected);

  // With the program's channel count the same file is refused exactly when the counts differ.
  const int32_t program = 12;
  try {
    DecodeSequence(bytes, program, "fuzz");
    FUZZ_CHECK(decoded.ChannelCount == program);
  } catch (const Error& e) {
    FUZZ_CHECK(decoded.ChannelCount != program && e.what() == ChannelCountMessage("fuzz"));
  }
  return 0;
}
