#include "core/files/SequenceFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/common/AtomicFile.h"
#include "core/common/Error.h"
#include "core/common/Text.h"
#include "core/common/Utf8Path.h"
#include "core/files/SequenceText.h"
#include "core/model/Sequence.h"

namespace velkon {

namespace {

constexpr int kMaxStoredKind = static_cast<int>(TNextKind::nkIFGoto);

void PutInt32(char*& out, int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  out[0] = static_cast<char>(u & 0xFF);
  out[1] = static_cast<char>((u >> 8) & 0xFF);
  out[2] = static_cast<char>((u >> 16) & 0xFF);
  out[3] = static_cast<char>((u >> 24) & 0xFF);
  out += 4;
}

int32_t GetInt32(const unsigned char* in) {
  const uint32_t u = static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
                     static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
  return static_cast<int32_t>(u);
}

// Bytes the header promises: the header plus S records of 13 + N bytes. 64-bit, so that no
// count a header can hold overflows (at most about 2^31 * 2^31).
int64_t DeclaredSize(int32_t channels, int32_t steps) {
  if (steps < 1) return kHeaderSize;
  return kHeaderSize + static_cast<int64_t>(steps) * (kRecordFixedSize + int64_t{channels});
}

bool IsSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

struct TFileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using TFilePtr = std::unique_ptr<FILE, TFileCloser>;

// Reads up to `count` more bytes onto the end of `bytes`; false when the file ended first.
bool ReadMore(FILE* file, std::string& bytes, size_t count, const std::string& path) {
  const size_t old = bytes.size();
  bytes.resize(old + count);
  const size_t got = std::fread(bytes.data() + old, 1, count, file);
  bytes.resize(old + got);
  if (got == count) return true;
  if (std::ferror(file))
    throw Error("Cannot read file \"" + path + "\". " + SystemErrorText(errno));
  return false;
}

// Reads chunk by chunk until `bytes` holds `wanted` bytes or the file ends. Only bytes the file
// really has are ever held, so a huge count in a header costs nothing.
void ReadUpTo(FILE* file, std::string& bytes, int64_t wanted, const std::string& path) {
  constexpr int64_t kChunk = 1 << 20;
  while (static_cast<int64_t>(bytes.size()) < wanted) {
    const auto part =
        static_cast<size_t>(std::min(wanted - static_cast<int64_t>(bytes.size()), kChunk));
    if (!ReadMore(file, bytes, part, path)) return;  // ends early: the decoder says so
  }
}

// Reads the file and decodes it in its layout: text when it begins with the text layout's first
// line, binary otherwise, then just the bytes the binary header declares. Files
// are read from the front only, so a named pipe serves as well as a file.
TDecodedSequence ReadAndDecode(const std::string& path, int32_t expectedChannels) {
  TFilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) throw Error("Cannot open file \"" + path + "\". " + SystemErrorText(errno));

  // Enough of the start to tell the layouts apart; it holds the binary header too.
  constexpr size_t kLayoutProbe = 32;
  std::string bytes;
  ReadMore(file.get(), bytes, kLayoutProbe, path);
  std::error_code ec;
  const auto fileSize = std::filesystem::file_size(PathOf(path), ec);
  const bool sizeKnown = !ec && fileSize >= bytes.size();

  if (IsSequenceText(bytes)) {
    if (sizeKnown) bytes.reserve(static_cast<size_t>(fileSize));
    ReadUpTo(file.get(), bytes, INT64_MAX, path);
    return DecodeSequenceText(bytes, expectedChannels, path);
  }

  if (bytes.size() >= static_cast<size_t>(kHeaderSize)) {
    const auto* header = reinterpret_cast<const unsigned char*>(bytes.data());
    const int32_t channels = GetInt32(header);
    const int32_t steps = GetInt32(header + 4);
    // A wrong channel count is refused before the records are even read.
    if (expectedChannels >= 0 && channels != expectedChannels)
      throw Error(ChannelCountMessage(path));
    int64_t wanted = channels < 0 ? kHeaderSize : DeclaredSize(channels, steps);
    if (sizeKnown) {
      wanted = std::min<int64_t>(wanted, static_cast<int64_t>(fileSize));
      bytes.reserve(static_cast<size_t>(std::max<int64_t>(wanted, 0)));
    }
    ReadUpTo(file.get(), bytes, wanted, path);
  }
  return DecodeSequence(bytes, expectedChannels, path);
}

}  // namespace

std::string DamagedFileMessage(const std::string& fileName) {
  return "В файле \"" + fileName +
         "\"\r\nпоследовательность повреждена или записана не полностью!\r\nЗагрузка невозможна.";
}

std::string ChannelCountMessage(const std::string& fileName) {
  return "В файле \"" + fileName +
         "\"\r\nсохранена последовательность с недопустимым количеством каналов!\r\n"
         "Загрузка невозможна.";
}

std::string EncodeSequence(const std::vector<std::unique_ptr<TStep>>& steps, int32_t channelCount) {
  const int32_t channels = steps.empty() ? channelCount : steps.front()->ChannelCount;
  const int32_t recordChannels = std::max(channels, 0);
  const auto count = static_cast<int32_t>(steps.size());
  std::string image(static_cast<size_t>(DeclaredSize(recordChannels, count)), '\0');
  char* out = image.data();
  PutInt32(out, channels);
  PutInt32(out, count);
  for (const auto& step : steps) {
    PutInt32(out, step->Duration);
    *out++ = static_cast<char>(step->NextKind);
    PutInt32(out, step->NextStep);
    PutInt32(out, step->Loops);
    const int32_t own = std::min(recordChannels, step->ChannelCount);
    for (int32_t i = 0; i < own; ++i) out[i] = step->GetChannel(i) ? 1 : 0;
    out += recordChannels;  // channels the step lacks stay 0 (off)
  }
  return image;
}

TDecodedSequence DecodeSequence(std::string_view bytes, int32_t expectedChannels,
                                const std::string& fileName) {
  if (bytes.size() < static_cast<size_t>(kHeaderSize)) throw Error(DamagedFileMessage(fileName));
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const int32_t channels = GetInt32(data);
  const int32_t steps = GetInt32(data + 4);
  if (expectedChannels >= 0 && channels != expectedChannels)
    throw Error(ChannelCountMessage(fileName));
  if (channels < 0) throw Error(DamagedFileMessage(fileName));

  // The size check comes before any allocation: a step count the file cannot back is refused
  // here, so at most one step per 13 bytes of real input is ever created.
  const int64_t declared = DeclaredSize(channels, steps);
  if (static_cast<uint64_t>(declared) > bytes.size()) throw Error(DamagedFileMessage(fileName));

  TDecodedSequence result;
  result.ChannelCount = channels;
  if (steps < 1) return result;

  const size_t recordSize = static_cast<size_t>(kRecordFixedSize) + static_cast<size_t>(channels);
  const unsigned char* records = data + kHeaderSize;
  for (int32_t s = 0; s < steps; ++s)
    if (records[s * recordSize + 4] > kMaxStoredKind) throw Error(DamagedFileMessage(fileName));

  result.Steps.reserve(static_cast<size_t>(steps));
  const unsigned char* in = records;
  for (int32_t s = 0; s < steps; ++s, in += recordSize) {
    auto step = std::make_unique<TStep>(channels);
    step->Duration = GetInt32(in);
    // What SetNextKind followed by SetLoops leaves, without the detour through the defaults.
    step->NextKind = static_cast<TNextKind>(in[4]);
    step->NextStep = GetInt32(in + 5);
    step->SetLoops(GetInt32(in + 9));
    const unsigned char* states = in + kRecordFixedSize;
    uint8_t* packed = step->Data();
    // Eight stored states make one packed byte, channel 1 in its top bit.
    for (int32_t first = 0; first < channels; first += 8) {
      const int32_t count = std::min<int32_t>(8, channels - first);
      unsigned byte = 0;
      for (int32_t k = 0; k < count; ++k) byte |= (states[first + k] != 0 ? 0x80u : 0u) >> k;
      packed[first / 8] = static_cast<uint8_t>(byte);
    }
    result.Steps.push_back(std::move(step));
  }
  return result;
}

void SaveBinary(const std::string& path, TSequence& sequence, int32_t channelCount) {
  WriteFileAtomically(path, EncodeSequence(sequence.Rows(), channelCount));
  sequence.Modified = false;
}

void LoadSequenceFile(const std::string& path, TSequence& sequence, int32_t expectedChannels) {
  TDecodedSequence decoded = ReadAndDecode(path, std::max(expectedChannels, 0));
  sequence.Replace(std::move(decoded.Steps));
  sequence.Modified = false;
}

TDecodedSequence ReadSequenceFile(const std::string& path, int32_t expectedChannels) {
  return ReadAndDecode(path, expectedChannels);
}

void SaveText(const std::string& path, TSequence& sequence, int32_t channelCount) {
  WriteFileAtomically(path, EncodeSequenceText(sequence.Rows(), channelCount));
  sequence.Modified = false;
}

std::string_view NamePart(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i)
    if (IsSeparator(path[i - 1])) return path.substr(i);
  return path;
}

std::string_view FileExtension(std::string_view path) {
  const std::string_view name = NamePart(path);
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
}

bool IsBinaryFileName(std::string_view fileName) {
  return !EqualsNoCase(FileExtension(fileName), ".sqt");
}

std::string WithDefaultExtension(const std::string& fileName, std::string_view extension) {
  if (!FileExtension(fileName).empty() || NamePart(fileName).empty()) return fileName;
  return fileName + std::string(extension);
}

}  // namespace velkon
