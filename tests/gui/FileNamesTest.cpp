// The window's file-name rules and texts: the dialogs' type test and filter, the captions that
// follow the file name.
#include "gui/window/FileNames.h"

#include <gtest/gtest.h>

#include <string>

namespace velkon {
namespace {

TEST(FileNamesTest, TypeTestOnTheDialogFilter) {
  struct Case {
    const char* name;
    bool known;
  };
  const Case cases[] = {
      {"/home/u/test.SQB", true},   {"/home/u/plan.sqt", true}, {"/home/u/plan.SqT", true},
      {"/home/u/notes.txt", false}, {"/home/u/plan", true},     {"/home/u/name.", true},
      {"/home/u/x.s", true},        {"/home/u/x.sq", true},     {"/home/u/x.sqbx", false},
      {"/home/u/plan.dat", false},  {"/my.dir/plan", true},     {"/my.dir/plan.txt", false},
      {"test.sqb", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsKnownFileType(c.name), c.known) << c.name;
  // The test searches whatever filter text it is given.
  EXPECT_TRUE(IsKnownFileType("a.TXT", "Texts|*.txt"));
  EXPECT_FALSE(IsKnownFileType("a.sqb", "Texts|*.txt"));
}

TEST(FileNamesTest, TitleAndCaptionFollowTheFileName) {
  struct Case {
    const char* name;
    const char* title;
    const char* caption;
  };
  const Case cases[] = {
      {"", "Velkon", "Velkon"},
      {"/seq/test.sqb", "test.sqb-Velkon", "Velkon [test.sqb]"},
      {"plan", "plan-Velkon", "Velkon [plan]"},
      {"/seq/", "Velkon", "Velkon"},
      {"/seq/план.sqb", "план.sqb-Velkon", "Velkon [план.sqb]"},
#ifdef _WIN32
      {"C:\\seq\\test.sqb", "test.sqb-Velkon", "Velkon [test.sqb]"},
#endif
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ApplicationTitleFor(c.name), c.title) << c.name;
    EXPECT_EQ(WindowCaptionFor(c.name), c.caption) << c.name;
  }
}

TEST(FileNamesTest, FilterEntriesComeFromTheFilterText) {
  const auto& entries = SequenceFilterEntries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].Description, "Бинарные последовательнсоти (*.sqb)");
  EXPECT_EQ(entries[1].Pattern, "*.sqt");
  EXPECT_EQ(entries[2].Pattern, "*.*");
  EXPECT_EQ(entries[2].Description, "Все файлы (*.*)");
  // Qt takes the patterns from the text it shows; "*.*" would hide names without a dot.
#ifdef _WIN32
  const char* allFiles = "Все файлы (*.*)";
#else
  const char* allFiles = "Все файлы (*)";
#endif
  EXPECT_EQ(QtNameFilters(),
            std::string("Бинарные последовательнсоти (*.sqb);;Текстовые последовательности "
                        "(*.sqt);;") +
                allFiles);
}

}  // namespace
}  // namespace velkon
