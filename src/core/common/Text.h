// Text helpers shared by the core: texts from outside (module descriptions, names files) arrive
// as UTF-8 or as Windows-1251 and are kept as UTF-8 inside the program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velkon {

bool IsValidUtf8(std::string_view bytes);
// Windows-1251 to UTF-8 through the system's converter; the one byte the code page leaves
// undefined (0x98) becomes U+FFFD.
std::string Cp1251ToUtf8(std::string_view bytes);
// UTF-8 to Windows-1251; false (and `out` untouched) when the text is not valid UTF-8 or holds
// a character the code page lacks.
bool Utf8ToCp1251(std::string_view utf8, std::string& out);
// UTF-8 when the bytes are valid UTF-8, Windows-1251 otherwise.
std::string DecodeExternalText(std::string_view bytes);

// Case-insensitive comparison of ASCII letters (Cyrillic letters compare exactly).
bool EqualsNoCase(std::string_view a, std::string_view b);
bool LessNoCase(std::string_view a, std::string_view b);
// The text with its ASCII letters in lower case (Cyrillic letters as they are).
std::string LowerAsciiText(std::string_view s);
std::string_view Trim(std::string_view s);

// Splits at CR LF, CR or LF; a final line break does not add an empty line.
std::vector<std::string> SplitLines(std::string_view text);

// Parses a whole signed decimal 32-bit number (optional sign, no spaces); false when it does not
// convert or is out of range.
bool ParseInt32(std::string_view text, int& value);

}  // namespace velkon
