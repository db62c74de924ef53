// The window's layout table and its Resize rule, without a window.
#include "commands/layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fenwold {
namespace {

ResizePlaces Designed() {
  return {Spec(ControlId::txtFile).place, Spec(ControlId::Frame1).place,
          Spec(ControlId::cmdAbout).place, Spec(ControlId::cmdSave).place.height,
          Spec(ControlId::txtGOBFile).place.height};
}

TEST(LayoutTest, TheResizeMakesEachPlacementOnItsOwn) {
  const TwipRect design_text{600, 1440, 4215, 2415};
  // A skipped step 1 leaves the designed text box, whose height (2415) places the other two.
  const TwipRect frame_below_design{50, 3495, 6615, 495};
  const TwipRect about_below_design{6765, 3565, 855, 375};
  struct Case {
    const char* what;
    int width, height;
    TwipRect text, frame, about;
  };
  const Case cases[] = {
      {"opening size",
       kOpeningInnerWidth,
       kOpeningInnerHeight,
       {50, 1080, 7930, 4730},
       {50, 5810, 6615, 495},
       {6765, 5880, 855, 375}},
      {"minimized", 0, 0, design_text, frame_below_design, about_below_design},
      {"lower than 1600", 7980, 1599, design_text, frame_below_design, about_below_design},
      {"narrower than 50", 49, 6330, design_text, frame_below_design, about_below_design},
      {"exactly 1600 high",
       7980,
       1600,
       {50, 1080, 7930, 0},
       {50, 1080, 6615, 495},
       {6765, 1150, 855, 375}},
      {"exactly 50 wide",
       50,
       6330,
       {50, 1080, 0, 4730},
       {50, 5810, 6615, 495},
       {6765, 5880, 855, 375}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ResizePlaces placed = Resize(Designed(), c.width, c.height);
    EXPECT_EQ(placed.text, c.text);
    EXPECT_EQ(placed.frame, c.frame);
    EXPECT_EQ(placed.about, c.about);
  }
}

TEST(LayoutTest, MinimizingAfterTheOpeningKeepsEveryPlace) {
  const ResizePlaces opened = Resize(Designed(), kOpeningInnerWidth, kOpeningInnerHeight);
  const ResizePlaces minimized = Resize(opened, 0, 0);
  EXPECT_EQ(minimized.text, opened.text);
  EXPECT_EQ(minimized.frame, opened.frame);
  EXPECT_EQ(minimized.about, opened.about);
  // Whenever step 1 is applied, the frame ends 25 twips and the About button 75 twips above the
  // inner area's bottom.
  for (const int height : {1600, 6330, 20001}) {
    const ResizePlaces p = Resize(minimized, 7980, height);
    EXPECT_EQ(p.frame.top + p.frame.height, height - 25);
    EXPECT_EQ(p.about.top + p.about.height, height - 75);
  }
}

TEST(LayoutTest, SumsAreSinglePrecision) {
  // 2^24 + 1 has no single-precision value: the sum rounds to the nearest even whole number.
  ResizePlaces p = Designed();
  const int huge = (1 << 24) + 1 + 1600;
  p = Resize(p, 7980, huge);
  EXPECT_EQ(p.text.height, 1 << 24);
}

TEST(LayoutTest, TheTableIsInTabOrderWithItsAccessKeys) {
  std::vector<std::string> focusable;
  std::string keys;
  for (const ControlSpec& c : Form1Controls()) {
    if (c.takes_focus) focusable.push_back(c.name);
    if (const char key = AccessKey(c.caption)) keys += key;
  }
  EXPECT_EQ(focusable, (std::vector<std::string>{"txtFile", "cboFileList", "cmdSave", "cmdCopy",
                                                 "cmdPaste", "cmdImport", "cmdExport", "cmdAbout",
                                                 "txtGOBFile", "cmdGOBFile"}));
  EXPECT_EQ(keys, "LSCPIEAG");
  EXPECT_EQ(AccessKey("a && b"), 0);
  EXPECT_FALSE(Spec(ControlId::cmdSave).enabled_at_start);
  EXPECT_EQ(Spec(ControlId::cmdSave).picture, Picture::Save);
}

}  // namespace
}  // namespace fenwold
