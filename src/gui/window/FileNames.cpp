/*
 * Derives the dialogs' filters, the type test and the titles from plain strings. The filter text
 * is split once, on first use, into entries that the other functions and the file commands share,
 * while the type test searches the raw text.
 */
#include "gui/window/FileNames.h"

#include "core/common/Text.h"
#include "core/files/SequenceFile.h"

namespace velkon {

const std::vector<TFilterEntry>& SequenceFilterEntries() {
  static const std::vector<TFilterEntry> entries = [] {
    std::vector<TFilterEntry> list;
    std::string_view text = kSequenceFilterText;
    // Each pass takes a description and a pattern. After the last pattern no bar is found, the
    // rest becomes empty and the loop ends.
    while (!text.empty()) {
      const auto bar = text.find('|');
      const std::string_view description = text.substr(0, bar);
      text = bar == std::string_view::npos ? std::string_view{} : text.substr(bar + 1);
      const auto next = text.find('|');
      const std::string_view pattern = text.substr(0, next);
      text = next == std::string_view::npos ? std::string_view{} : text.substr(next + 1);
      std::string extension(FileExtension(pattern));
      if (extension == ".*") extension = ".sqb";  // the dialogs' default extension
      std::string qtFilter(description);
#ifndef _WIN32
      if (pattern == "*.*") {
        const auto open = qtFilter.rfind("(*.*)");
        // 5 is the length of "(*.*)". Only the Qt text changes; Description and Pattern keep the
        // original form.
        if (open != std::string::npos) qtFilter.replace(open, 5, "(*)");
      }
#endif
      list.push_back({std::string(description), std::string(pattern), extension, qtFilter});
    }
    return list;
  }();
  return entries;
}

std::string QtNameFilters() {
  std::string result;
  for (const auto& entry : SequenceFilterEntries()) {
    if (!result.empty()) result += ";;";
    result += entry.QtFilter;
  }
  return result;
}

bool IsKnownFileType(std::string_view fileName, std::string_view filterText) {
  // "A.SQT" gives "|*.sqt", which is found. Only the needle is lower-cased, so patterns in the
  // filter text must be lower case. The bar ties the match to the start of a field.
  const std::string needle = LowerAsciiText("|*" + std::string(FileExtension(fileName)));
  return filterText.find(needle) != std::string_view::npos;
}

std::string ApplicationTitleFor(std::string_view fileName) {
  const std::string_view name = NamePart(fileName);
  if (name.empty()) return kProgramTitle;
  return std::string(name) + "-" + kProgramTitle;
}

std::string WindowCaptionFor(std::string_view fileName) {
  const std::string_view name = NamePart(fileName);
  if (name.empty()) return kProgramTitle;
  return std::string(kProgramTitle) + " [" + std::string(name) + "]";
}

}  // namespace velkon
