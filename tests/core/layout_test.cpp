// The window's layout table and its Resize rule, without a window.
#include "commands/layout.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "wording/texts.h"

namespace fenwold {
namespace {

// The starting point for Resize: the three designed rectangles, then the heights of cmdSave and
// txtGOBFile.
ResizePlaces Designed() {
  return {Spec(ControlId::txtFile).place, Spec(ControlId::Frame1).place,
          Spec(ControlId::cmdAbout).place, Spec(ControlId::cmdSave).place.height,
          Spec(ControlId::txtGOBFile).place.height};
}

TEST(LayoutTest, TheResizeMakesEachPlacementOnItsOwn) {
  const TwipRect design_text{600, 1440, 4215, 2415};
  // A skipped step 1 leaves the designed text box, whose height (2415) places the other two.
  const TwipRect frame_below_design{50, 3495, 6615, 495};
  // Both tops count from 1080, not from the designed text box's own top of 1440: 1080 + 2415 =
  // 3495 for the frame, and 70 more, 3565, for the About button.
  const TwipRect about_below_design{6765, 3565, 855, 375};
  struct Case {
    const char* what;
    int width, height;
    TwipRect text, frame, about;
  };
  // The limits are tried from both sides, 1599 and 1600 high, 49 and 50 wide. On the limit the
  // text box is placed with a height or width of 0. At 7980 by 6330 it gets 7980 - 50 = 7930 by
  // 6330 - 1600 = 4730.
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
  // Resize works from the places it is given, so the skipped step keeps the opened text box, not
  // the designed one.
  const ResizePlaces minimized = Resize(opened, 0, 0);
  EXPECT_EQ(minimized.text, opened.text);
  EXPECT_EQ(minimized.frame, opened.frame);
  EXPECT_EQ(minimized.about, opened.about);
  // Whenever step 1 is applied, the frame ends 25 twips and the About button 75 twips above the
  // inner area's bottom.
  for (const int height : {1600, 6330, 20001}) {
    // For 6330 the frame ends at 5810 + 495 = 6305 and the button at 5880 + 375 = 6255.
    const ResizePlaces p = Resize(minimized, 7980, height);
    EXPECT_EQ(p.frame.top + p.frame.height, height - 25);
    EXPECT_EQ(p.about.top + p.about.height, height - 75);
  }
}

TEST(LayoutTest, SumsAreSinglePrecision) {
  // 2^24 + 1 has no single-precision value: the sum rounds to the nearest even whole number.
  ResizePlaces p = Designed();
  // Resize takes 1600 off the height, which would leave 16777217 in whole-number arithmetic.
  // Single precision gives 16777216.
  const int huge = (1 << 24) + 1 + 1600;
  p = Resize(p, 7980, huge);
  EXPECT_EQ(p.text.height, 1 << 24);
}

TEST(LayoutTest, TheTableIsInTabOrderWithItsAccessKeys) {
  std::vector<std::string> focusable;
  std::string keys;
  for (const ControlSpec& c : Form1Controls()) {
    if (c.takes_focus) focusable.push_back(c.name);
    // AccessKey returns 0 for a caption without a key, which adds nothing to the string.
    if (const char key = AccessKey(c.caption)) keys += key;
  }
  EXPECT_EQ(focusable, (std::vector<std::string>{"txtFile", "cboFileList", "cmdSave", "cmdCopy",
                                                 "cmdPaste", "cmdImport", "cmdExport", "cmdAbout",
                                                 "txtGOBFile", "cmdGOBFile"}));
  EXPECT_EQ(keys, "LSCPIEAG");
  // A doubled ampersand stands for a literal one and marks no key.
  EXPECT_EQ(AccessKey("a && b"), 0);
  EXPECT_FALSE(Spec(ControlId::cmdSave).enabled_at_start);
  EXPECT_EQ(Spec(ControlId::cmdSave).picture, Picture::Save);
}

// The places each window keeps: a placement that is skipped, or leaves its control where it was,
// moves nothing, so a window repaints only what moved.
TEST(LayoutTest, FormPlacesGiveWhatTheResizeMoved) {
  FormPlaces places;
  for (const ControlSpec& c : Form1Controls()) EXPECT_EQ(places[c.id], c.place) << c.name;
  using Moved = std::vector<ControlId>;
  EXPECT_EQ(places.Resize(7980, 1599), (Moved{ControlId::Frame1, ControlId::cmdAbout}));
  EXPECT_EQ(places[ControlId::txtFile], Spec(ControlId::txtFile).place);
  EXPECT_EQ(places[ControlId::Frame1], (TwipRect{50, 3495, 6615, 495}));
  EXPECT_EQ(places.Resize(0, 0), Moved{});  // minimized: nothing moves
  EXPECT_EQ(places.Resize(kOpeningInnerWidth, kOpeningInnerHeight),
            (Moved{ControlId::txtFile, ControlId::Frame1, ControlId::cmdAbout}));
  EXPECT_EQ(places[ControlId::txtFile], (TwipRect{50, 1080, 7930, 4730}));
  EXPECT_EQ(places[ControlId::cmdAbout], (TwipRect{6765, 5880, 855, 375}));
  EXPECT_EQ(places.Resize(kOpeningInnerWidth, kOpeningInnerHeight), Moved{});
  EXPECT_EQ(places.Resize(kOpeningInnerWidth + 15, kOpeningInnerHeight),
            Moved{ControlId::txtFile});  // wider only: the frame and About stay
  EXPECT_EQ(places[ControlId::cmdSave], Spec(ControlId::cmdSave).place);
}

// The table's order is the designed tab order, labels and the frame included.
TEST(LayoutTest, TheTabIndexIsTheDesignedOne) {
  std::vector<std::string> order;
  for (const ControlSpec& c : Form1Controls()) {
    EXPECT_EQ(TabIndex(c.id), static_cast<int>(order.size())) << c.name;
    order.push_back(c.name);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"txtFile", "Label2", "cboFileList", "cmdSave",
                                             "cmdCopy", "cmdPaste", "cmdImport", "cmdExport",
                                             "Frame1", "cmdAbout", "Label3", "txtGOBFile",
                                             "cmdGOBFile", "Label1", "lblStatus"}));
}

// What each control runs, and the program's items of the entry box's menu: both windows wire
// their controls from these alone.
TEST(LayoutTest, EachControlRunsItsDesignedCommand) {
  using C = CommandId;
  std::vector<std::pair<std::string, CommandId>> commands;
  for (const ControlSpec& c : Form1Controls()) {
    if (c.command != C::None) commands.emplace_back(c.name, c.command);
  }
  const std::vector<std::pair<std::string, CommandId>> designed{
      {"txtFile", C::RefreshStatus}, {"cboFileList", C::ChooseEntry},
      {"cmdSave", C::Save},          {"cmdCopy", C::Copy},
      {"cmdPaste", C::Paste},        {"cmdImport", C::ImportPatch},
      {"cmdExport", C::ExportPatch}, {"cmdAbout", C::About},
      {"Label3", C::ChooseFont},     {"cmdGOBFile", C::ChooseArchive}};
  EXPECT_EQ(commands, designed);

  std::vector<std::pair<std::string, CommandId>> menu;
  for (const MenuCommand& item : EntryMenuCommands()) menu.emplace_back(item.caption, item.command);
  EXPECT_EQ(menu, (std::vector<std::pair<std::string, CommandId>>{
                      {kUndoLastSaveItem, C::UndoLastSave}, {kHistoryItem, C::History}}));
}

}  // namespace
}  // namespace fenwold
