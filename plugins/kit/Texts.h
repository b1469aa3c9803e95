// The words the modules of ours use for failures: Russian, as the rest of the program speaks,
// with the system's or a library's own (English) words kept as a detail for the settings dialog,
// where a user who reports a fault can copy them.
#pragma once

#include <string>

namespace kit {

// A failure with its detail: "text\ndetail". Descriptions show only the first line (FirstLine);
// the settings dialog shows the detail too. An empty detail adds nothing.
std::string WithDetail(const std::string& text, const std::string& detail);
std::string FirstLine(const std::string& text);
// The lines after the first; empty when there are none.
std::string DetailOf(const std::string& text);

// What an errno value means, in Russian ("соединение отвергнуто"); the common ones by name, any
// other as "ошибка системы N".
std::string SystemText(int error);
// The system's own words for it, as a detail: "errno 111: Connection refused".
std::string SystemDetail(int error);

// A count with its noun in the form Russian gives it: CountText(n, "канал", "канала", "каналов")
// is "1 канал", "3 канала", "5 каналов", "11 каналов", "21 канал".
std::string CountText(long long count, const char* one, const char* few, const char* many);

// The text as the end of a sentence: a full stop added unless it ends with one already (or with
// "?", "!" or "…").
std::string Sentence(std::string text);

}  // namespace kit
