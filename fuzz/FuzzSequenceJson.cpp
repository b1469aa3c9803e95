// velkon-cli's JSON sequence reader on arbitrary bytes: it either refuses the document with a
// message naming the file, or returns steps that the JSON writer and reader carry over
// unchanged, into the very bytes of the binary layout.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "FuzzDecoded.h"
#include "SequenceJson.h"
#include "core/common/Error.h"
#include "core/files/SequenceFile.h"
#include "core/model/Sequence.h"
#include "core/settings/Options.h"

using namespace velkon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TDecodedSequence decoded;
  try {
    decoded = cli::ReadSequenceJson(bytes, "fuzz");
  } catch (const Error& e) {
    FUZZ_CHECK(std::string(e.what()).find("\"fuzz\"") != std::string::npos);
    return 0;
  }
  CheckDecodedSteps(decoded);
  const std::string binary = EncodeSequence(decoded.Steps, decoded.ChannelCount);

  TMyOption options;
  options.ChanelsCount = decoded.ChannelCount;
  TSequence sequence(DefaultStepRuleOf(options));
  sequence.Replace(std::move(decoded.Steps));
  std::string json;
  cli::WriteSequenceJson(sequence, options.ChanelsCount,
                         [&json](std::string_view piece) { json += piece; });
  const TDecodedSequence again = cli::ReadSequenceJson(json, "fuzz");
  FUZZ_CHECK(EncodeSequence(again.Steps, again.ChannelCount) == binary);
  return 0;
}
