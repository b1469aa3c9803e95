/*
 * Converts text between UTF-8 and Windows-1251 and supplies byte-wise helpers for comparing,
 * trimming, splitting and parsing it. DecodeExternalText is the way in for text of unknown
 * encoding: it tries IsValidUtf8 and falls back to Cp1251ToUtf8. The two converters exist once
 * over the Windows API and once over iconv, where both go through Convert. The functions share no
 * mutable state, so they may be called in any order.
 */
#include "core/common/Text.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace velkon {

bool IsValidUtf8(std::string_view bytes) {
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    size_t extra = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The last continuation byte, at i + extra, must lie inside the text; a lone 0xC3 at the end
    // gives i + 1 == n and is refused.
    if (i + extra >= n) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(bytes[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: D0 96 starts with 0x10, then (0x10 << 6) | 0x16
      // gives U+0416.
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Reject overlong forms, surrogates and values past U+10FFFF.
    if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      return false;
    i += extra + 1;
  }
  return true;
}

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD, for a byte the code page lacks

// Bytes outside A to Z pass unchanged whatever the locale, so the bytes of a multi-byte UTF-8
// character are never altered.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

#ifdef _WIN32

std::string Cp1251ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    if (static_cast<unsigned char>(ch) < 0x80) {
      out += ch;
      continue;
    }
    // One byte at a time, so that the one byte the code page leaves undefined (0x98) becomes
    // U+FFFD here as on every other system.
    wchar_t wide = 0;
    char utf8[8];
    int n = 0;
    if (MultiByteToWideChar(1251, MB_ERR_INVALID_CHARS, &ch, 1, &wide, 1) == 1)
      n = WideCharToMultiByte(CP_UTF8, 0, &wide, 1, utf8, sizeof utf8, nullptr, nullptr);
    if (n > 0)
      out.append(utf8, static_cast<size_t>(n));
    else
      out += kReplacement;
  }
  return out;
}

bool Utf8ToCp1251(std::string_view utf8, std::string& out) {
  if (!IsValidUtf8(utf8)) return false;
  // MultiByteToWideChar reports a zero length as an error, so empty text is answered before it is
  // called.
  if (utf8.empty()) return out.clear(), true;
  const int size = static_cast<int>(utf8.size());
  const int wideSize = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(wideSize), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), wideSize);
  BOOL usedDefault = FALSE;
  // WC_NO_BEST_FIT_CHARS keeps a lookalike from standing in for a missing character; usedDefault
  // then reports the loss.
  const int n = WideCharToMultiByte(1251, WC_NO_BEST_FIT_CHARS, wide.data(), wideSize, nullptr, 0,
                                    nullptr, &usedDefault);
  if (n <= 0 || usedDefault) return false;
  std::string result(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(1251, WC_NO_BEST_FIT_CHARS, wide.data(), wideSize, result.data(), n, nullptr,
                      &usedDefault);
  if (usedDefault) return false;
  out = std::move(result);
  return true;
}

#else

namespace {

// One conversion through the C library's iconv; false when the converter is missing or the
// input holds a character the target lacks (or, with `replace`, never for that reason: each
// byte the source code page lacks becomes U+FFFD).
bool Convert(const char* to, const char* from, std::string_view in, std::string& out,
             bool replace) {
  const iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string result;
  // A Windows-1251 byte needs at most three bytes in UTF-8, as does U+FFFD, so growing the buffer
  // below is the exception.
  result.resize(in.size() * 3 + 8);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = result.data();
  size_t dstLeft = result.size();
  bool ok = true;
  while (srcLeft > 0) {
    if (::iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) break;
    // On an error iconv has already moved src and dst past what it converted, so the loop resumes
    // from there. E2BIG only means the output is full.
    const bool badInput = errno != E2BIG;
    if (badInput && !replace) {
      ok = false;
      break;
    }
    if (!badInput || dstLeft < 3) {
      // Resizing may move the buffer, so dst is kept as an offset and rebuilt afterwards.
      const size_t used = static_cast<size_t>(dst - result.data());
      result.resize(result.size() * 2);
      dst = result.data() + used;
      dstLeft = result.size() - used;
    }
    if (badInput) {
      std::memcpy(dst, kReplacement, 3);
      dst += 3;
      dstLeft -= 3;
      // Stepping over exactly one byte fits a single-byte source, which is the only kind converted
      // with `replace` set.
      ++src;
      --srcLeft;
    }
  }
  ::iconv_close(cd);
  if (!ok) return false;
  result.resize(static_cast<size_t>(dst - result.data()));
  out = std::move(result);
  return true;
}

}  // namespace

std::string Cp1251ToUtf8(std::string_view bytes) {
  std::string out;
  if (Convert("UTF-8", "CP1251", bytes, out, true)) return out;
  // Without the C library's converters installed the text stays readable as far as it is ASCII.
  out.clear();
  for (char ch : bytes) {
    if (static_cast<unsigned char>(ch) < 0x80)
      out += ch;
    else
      out += kReplacement;
  }
  return out;
}

bool Utf8ToCp1251(std::string_view utf8, std::string& out) {
  return IsValidUtf8(utf8) && Convert("CP1251", "UTF-8", utf8, out, false);
}

#endif

std::string DecodeExternalText(std::string_view bytes) {
  // Pure ASCII is the same in both encodings. Windows-1251 bytes that happen to form valid UTF-8
  // are taken as UTF-8.
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return Cp1251ToUtf8(bytes);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

std::string LowerAsciiText(std::string_view s) {
  std::string result(s);
  for (char& c : result) c = LowerAscii(c);
  return result;
}

bool LessNoCase(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // Compared as unsigned, so bytes from 0x80 up sort after ASCII even where char is signed.
    const auto ca = static_cast<unsigned char>(LowerAscii(a[i]));
    const auto cb = static_cast<unsigned char>(LowerAscii(b[i]));
    if (ca != cb) return ca < cb;
  }
  // With a common prefix the shorter text comes first: "ab" before "ABC".
  return a.size() < b.size();
}

std::string_view Trim(std::string_view s) {
  const char* ws = " \t\r\n";
  const auto first = s.find_first_not_of(ws);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(ws);
  // The result is a view into the caller's characters and must not outlive them.
  return s.substr(first, last - first + 1);
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      // CR LF counts as one break, while a second break gives an empty line: "a\r\n\nb" becomes
      // "a", "", "b".
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

bool ParseInt32(std::string_view text, int& value) {
  if (text.empty()) return false;
  const char* first = text.data();
  const char* last = first + text.size();
  // One optional sign: from_chars takes a '-' itself, so after a '+' none may follow.
  if (*first == '+') {
    ++first;
    if (first == last || *first == '-') return false;
  }
  int parsed = 0;
  const auto [ptr, ec] = std::from_chars(first, last, parsed);
  // Stopping early ("12x") or overflowing ("2147483648") fails, and `value` keeps what it held.
  if (ec != std::errc() || ptr != last) return false;
  value = parsed;
  return true;
}

}  // namespace velkon
