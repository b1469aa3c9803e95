/*
 * Checks that the toolbar layout is written to its ini section in a fixed form, and that restoring
 * copes with sections that are incomplete, damaged or made for another screen. Saving is compared
 * as exact file text. Restoring starts from raw section text and yields an edge, a flag telling
 * whether to replace the buttons, and a list of buttons given as indexes into the list of known
 * names.
 */
#include <gtest/gtest.h>

#include "core/settings/IniStorage.h"
#include "core/settings/ToolBarLayout.h"
#include "support/TempDir.h"

namespace velkon {
namespace {

using testing_support::TempDir;

// Restored buttons are reported by their position here, so the order matters: BtnNew is 0, BtnOpen
// 1, BtnSave 2 and BtnStart 3. Reordering the list changes the expected numbers below.
const std::vector<std::string> kButtons = {"BtnNew", "BtnOpen", "BtnSave", "BtnStart"};

TEST(ToolBarLayoutTest, SaveErasesOldLayoutSectionsAndWritesKeysInOrder) {
  TempDir dir;
  // Both the current section and the one whose name merely starts the same way must go, while
  // [MainForm] stays. Leftovers would show as Count=9 or x=1. The new section then lands at the
  // end of the file.
  dir.Write("1.ini",
            "[MainForm\\TMainFormSpeedBar]\nCount=9\n\n[MainForm\\TMainFormSpeedBarOld]\nx=1\n\n"
            "[MainForm]\nSBV=TRUE\n\n");
  IniStorage s(dir.File("1.ini"));
  TToolBarLayout layout;
  layout.Position = beLeft;
  layout.Width = 33;
  layout.PixelsPerInch = 96;
  layout.Buttons = {{"BtnNew", 3, 3}, {"BtnOpen", 3, 31}};
  SaveToolBarLayout(s, layout);
  EXPECT_EQ(dir.Read("1.ini"),
            "[MainForm]\nSBV=TRUE\n\n"
            "[MainForm\\TMainFormSpeedBar]\nPosition=3\nWidth=33\nVersion=0\nPixelsPerInch=96\n"
            "BtnWidth=28\nBtnHeight=28\nButton1=BtnNew,3,3\nButton2=BtnOpen,3,31\nCount=2\n\n");
}

TEST(ToolBarLayoutTest, WidthIsLeftOutWhenNotDocked) {
  TempDir dir;
  IniStorage s(dir.File("1.ini"));
  TToolBarLayout layout;
  SaveToolBarLayout(s, layout);
  EXPECT_FALSE(s.ValueExists(std::string(kToolBarSection) + "\\Width"));
  // The fallback of -1 tells a stored Count=0 from a key that was never written.
  EXPECT_EQ(s.ReadInteger(std::string(kToolBarSection) + "\\Count", -1), 0);
}

TEST(ToolBarLayoutTest, RestoreRules) {
  struct Case {
    const char* name;
    const char* section;  // content of the layout section
    int screenPpi;
    int position;
    bool replace;
    std::vector<int> shown;
  };
  // A missing Position keeps the edge passed in, beBottom, but one that is present and unusable
  // gives beTop. Button names match without case, so btnsave is index 2. A layout stored for 120
  // pixels per inch still gives its edge on a 96 screen but not its buttons, while a section
  // without PixelsPerInch restores them here.
  const Case cases[] = {
      {"no section keeps everything", "", 96, beBottom, false, {}},
      {"edge and two buttons",
       "Position=4\nCount=2\nButton1=BtnOpen,10,3\nButton2=btnsave,40,3\n",
       96,
       beRight,
       true,
       {1, 2}},
      {"unknown names and empty entries are skipped",
       "Count=3\nButton1=BtnNope,1,1\nButton2=\nButton3=BtnStart,5,5\n",
       96,
       beBottom,
       true,
       {3}},
      {"bad position docks at the top", "Position=left\n", 96, beTop, false, {}},
      {"position out of range docks at the top", "Position=7\n", 96, beTop, false, {}},
      {"other screen restores the edge only",
       "Position=3\nPixelsPerInch=120\nCount=1\nButton1=BtnNew,3,3\n",
       96,
       beLeft,
       false,
       {}},
      {"older version restores nothing",
       "Version=-1\nPosition=3\nCount=1\nButton1=BtnNew,3,3\n",
       96,
       beBottom,
       false,
       {}},
      {"count zero leaves buttons", "Position=1\nCount=0\n", 96, beTop, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("1.ini", std::string("[MainForm\\TMainFormSpeedBar]\n") + c.section);
    IniStorage s(dir.File("1.ini"));
    const auto r = RestoreToolBarLayout(s, beBottom, 96, c.screenPpi, kButtons);
    EXPECT_EQ(r.Position, c.position);
    EXPECT_EQ(r.ReplaceButtons, c.replace);
    std::vector<int> shown;
    for (const auto& b : r.Show) shown.push_back(b.Index);
    EXPECT_EQ(shown, c.shown);
  }
}

// Only "Button1" to "Button<Count>" count, in number order whatever the file's order, and a
// huge Count costs no more than the keys the file holds (it once meant a lookup per number).
TEST(ToolBarLayoutTest, ButtonKeysAreTakenByNumberUpToTheCount) {
  TempDir dir;
  IniStorage s(dir.File("1.ini"));
  struct Case {
    const char* count;
    std::vector<int> shown;
  };
  // Button1 is BtnOpen (1), Button2 is BtnNew (0) and Button7 is BtnStart (3), so the huge count
  // gives 1, 0, 3 despite the gap in the numbers. Button03, Button+4 and Button-5 would pass a
  // lenient number parser, but they are not the names that saving writes and are skipped.
  const Case cases[] = {{"2000000000", {1, 0, 3}}, {"2", {1, 0}}, {"1", {1}}};
  for (const Case& c : cases) {
    dir.Write("1.ini", std::string("[MainForm\\TMainFormSpeedBar]\nPixelsPerInch=96\nCount=") +
                           c.count +
                           "\nButton2=BtnNew,3,3\nBUTTON1=BtnOpen,3,3\nButton03=BtnSave,3,3\n"
                           "Button+4=BtnSave,3,3\nButton-5=BtnSave,3,3\nButton7=BtnStart,3,3\n");
    const TToolBarRestore r = RestoreToolBarLayout(s, beTop, 96, 96, kButtons);
    std::vector<int> shown;
    for (const auto& b : r.Show) shown.push_back(b.Index);
    EXPECT_EQ(shown, c.shown) << c.count;
  }
}

TEST(ToolBarLayoutTest, CoordinatesAreRaisedToTheOffsetAndMissingOnesKept) {
  TempDir dir;
  // Blanks separate the fields as well as commas do. In Button1 both 0 and -5 are raised to 3. In
  // Button2 the unreadable "x" leaves only Left unset, and Top is still read as 50.
  dir.Write("1.ini",
            "[MainForm\\TMainFormSpeedBar]\nCount=3\nButton1=BtnNew 0 -5\nButton2=BtnOpen,x,50\n"
            "Button3=BtnSave\n");
  IniStorage s(dir.File("1.ini"));
  const auto r = RestoreToolBarLayout(s, beTop, 96, 96, kButtons);
  ASSERT_EQ(r.Show.size(), 3u);
  EXPECT_EQ(r.Show[0].Left, 3);
  EXPECT_EQ(r.Show[0].Top, 3);
  EXPECT_FALSE(r.Show[1].Left.has_value());
  EXPECT_EQ(r.Show[1].Top, 50);
  EXPECT_FALSE(r.Show[2].Left.has_value());
  EXPECT_FALSE(r.Show[2].Top.has_value());
}

}  // namespace
}  // namespace velkon
