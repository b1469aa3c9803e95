// The channel-names reader on arbitrary bytes: whatever it reads, writing the list and reading
// it back gives the same lines, and writing is stable from then on.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "core/common/Text.h"
#include "core/names/CnNames.h"

using namespace velkon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const TChannelNames names = ParseChannelNames(bytes);
  for (const std::string& line : names.Lines) {
    FUZZ_CHECK(IsValidUtf8(line));
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
  }
  const std::string written = FormatChannelNames(names);
  const TChannelNames back = ParseChannelNames(written);
  FUZZ_CHECK(back.Lines == names.Lines);
  FUZZ_CHECK(FormatChannelNames(back) == written);
  // A list read as UTF-8 is written as UTF-8: the lines' own bytes.
  if (names.Encoding == TNamesEncoding::Utf8) FUZZ_CHECK(IsValidUtf8(written));
  for (int n = 0; n <= names.Count() + 1; ++n) {
    FUZZ_CHECK(IsValidUtf8(ChannelName(names, n)));
    FUZZ_CHECK(IsValidUtf8(ChannelNameByKey(names, n)));
  }
  return 0;
}
