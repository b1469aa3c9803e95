// The texts of the window's file commands: the dialogs' filter and titles, the questions, the
// captions that follow the file name, and the rules the dialogs apply to a chosen name. No Qt
// here, so that the rules are tested on their own; the file commands (window/FileCommands.h)
// show them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velkon {

inline constexpr const char* kProgramTitle = "Velkon";

// The filter text of the open and save dialogs, entries "description|pattern|...". The type
// test below searches this very text.
inline constexpr const char* kSequenceFilterText =
    "Бинарные последовательнсоти (*.sqb)|*.sqb|Текстовые последовательности (*.sqt)|*.sqt|"
    "Все файлы (*.*)|*.*";

struct TFilterEntry {
  std::string Description;  // e.g. "Бинарные последовательнсоти (*.sqb)"
  std::string Pattern;      // e.g. "*.sqb"
  std::string Extension;    // the extension a typed name without one receives, e.g. ".sqb"
  // The entry as a Qt file dialog takes it: Qt reads the patterns from the parentheses of the
  // text it shows. "*.*" means every file only on Windows; elsewhere it would hide every name
  // without a dot, so the all-files entry reads "Все файлы (*)" there.
  std::string QtFilter;
};
// The three entries of kSequenceFilterText, in order. The all-files entry gives ".sqb", the
// dialogs' default extension.
const std::vector<TFilterEntry>& SequenceFilterEntries();
// The entries' QtFilter texts joined the way QFileDialog wants them: "a (*.sqb);;b (*.sqt);;...".
std::string QtNameFilters();

inline constexpr const char* kOpenDialogTitle = "Открыть файл";
inline constexpr const char* kSaveDialogTitle = "Сохранить последовательность";
inline constexpr const char* kAppendDialogTitle = "Догрузить файл";

// Questions (caption "Предупреждение"), lines separated by CR LF.
inline constexpr const char* kAskSaveChangesText =
    "Текущая последовательность не сохранена в файле.\r\nЖелаете ее прежде сохранить?";
inline constexpr const char* kOpenUnknownTypeText =
    "Файл имеет незнакомый тип.\r\nОткрыть как двоичную последовательность?";
inline constexpr const char* kSaveUnknownTypeText =
    "Задано имя файла недопустимого типа.\r\nСохранить как двоичную последовательность?";

// An interrupted save of another user's file in a shared folder left the file's previous content
// in a copy beside it (%1: the file, %2: the copy). Opening offers it back (Yes: the copy's
// content, to be saved again; No: the file as it is; Cancel); saving tells that it goes.
inline constexpr const char* kOpenKeptCopyText =
    "Сохранение файла \"%1\" было прервано, и файл может быть испорчен. Его прежнее "
    "содержимое сохранилось в \"%2\".\r\nОткрыть прежнее содержимое?";
inline constexpr const char* kSaveOverKeptCopyText =
    "Прежнее содержимое файла \"%1\" хранится в \"%2\" после прерванного сохранения. "
    "Сохранение заменит файл и удалит эту копию.\r\nСохранить?";

// The type test of the dialogs: "|*" + extension, lower-cased (ASCII), found anywhere in the
// filter text. Known: .sqb/.sqt in any case, no extension, "name.", ".s", ".sq".
// Unknown: ".txt", ".sqbx", ".dat".
bool IsKnownFileType(std::string_view fileName, std::string_view filterText = kSequenceFilterText);

// The texts that follow FileName: empty name part -> "Velkon" for both; otherwise the
// application title "<name>-Velkon" and the window caption "Velkon [<name>]".
std::string ApplicationTitleFor(std::string_view fileName);
std::string WindowCaptionFor(std::string_view fileName);

}  // namespace velkon
