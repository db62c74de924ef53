/*
 * Holds the window's control table in twips and works out from it pixel places, access keys and
 * the places after a resize. The order of the rows is both the tab order and the index for lookups
 * by id, so ControlId must keep the same order. A resize runs through the text box, the frame and
 * the About button in turn, later steps reading what earlier ones have set. FormPlaces keeps the
 * current places from one resize to the next and reports which of them changed.
 */
#include "commands/layout.h"

#include <cctype>
#include <cmath>
#include <iterator>
#include <utility>

#include "wording/texts.h"

namespace fenwold {
namespace {

using K = ControlKind;
using P = Picture;
using C = CommandId;

// clang-format off
constexpr ControlSpec kControls[] = {
  //  id                     name          kind              caption
  //  place (left, top, width, height)  in_frame  enabled  focus  tooltip  picture  command
  {ControlId::txtFile,     "txtFile",     K::EntryText,     kEntryTextCaption,
      {600, 1440, 4215, 2415},  false, true,  true,  "", P::None, C::RefreshStatus},
  {ControlId::Label2,      "Label2",      K::Label,         kListCaption,
      {120, 240, 375, 255},     false, true,  false, "", P::None, C::None},
  {ControlId::cboFileList, "cboFileList", K::DropDownList,  "",
      {600, 240, 3495, 315},    false, true,  true,  "", P::None, C::ChooseEntry},
  {ControlId::cmdSave,     "cmdSave",     K::PictureButton, kSaveCaption,
      {4200, 120, 615, 495},    false, false, true,  "", P::Save, C::Save},
  {ControlId::cmdCopy,     "cmdCopy",     K::PictureButton, kCopyCaption,
      {4920, 120, 615, 495},    false, true,  true,  kCopyTooltip, P::Copy, C::Copy},
  {ControlId::cmdPaste,    "cmdPaste",    K::PictureButton, kPasteCaption,
      {5520, 120, 615, 495},    false, true,  true,  kPasteTooltip, P::Paste, C::Paste},
  {ControlId::cmdImport,   "cmdImport",   K::Button,        kImportCaption,
      {6360, 120, 735, 495},    false, true,  true,  "", P::None, C::ImportPatch},
  {ControlId::cmdExport,   "cmdExport",   K::Button,        kExportCaption,
      {7080, 120, 735, 495},    false, true,  true,  "", P::None, C::ExportPatch},
  {ControlId::Frame1,      "Frame1",      K::Frame,         "",
      {120, 5520, 6615, 495},   false, true,  false, "", P::None, C::None},
  {ControlId::cmdAbout,    "cmdAbout",    K::Button,        kAboutCaption,
      {6960, 5640, 855, 375},   false, true,  true,  "", P::None, C::About},
  {ControlId::Label3,      "Label3",      K::Label,         kGobCaption,
      {0, 720, 375, 255},       false, true,  false, "", P::None, C::ChooseFont},
  {ControlId::txtGOBFile,  "txtGOBFile",  K::LockedText,    "",
      {480, 720, 6855, 285},    false, true,  true,  "", P::None, C::None},
  {ControlId::cmdGOBFile,  "cmdGOBFile",  K::Button,        kGobButtonCaption,
      {7440, 690, 375, 330},    false, true,  true,  kGobButtonTooltip, P::None, C::ChooseArchive},
  {ControlId::Label1,      "Label1",      K::Label,         kStatusHeading,
      {240, 120, 2295, 255},    true,  true,  false, "", P::None, C::None},
  {ControlId::lblStatus,   "lblStatus",   K::Label,         kStatusCaption,
      {2760, 120, 1935, 255},   true,  true,  false, "", P::None, C::None},
};

constexpr MenuCommand kEntryMenu[] = {
  {kUndoLastSaveItem, C::UndoLastSave},
  {kHistoryItem,      C::History},
};
// clang-format on

constexpr bool IdsMatchTheirRows() {
  // Spec and FormPlaces index by id without a search, so two swapped rows would hand out each
  // other's caption, place and command. Checking here turns that into a failed build.
  for (std::size_t i = 0; i < std::size(kControls); ++i) {
    if (static_cast<std::size_t>(kControls[i].id) != i) return false;
  }
  return true;
}
static_assert(IdsMatchTheirRows(), "ControlId lists the controls in the table's order");

// The Resize: txtFile fills the width below the two top rows and leaves room for the status row.
constexpr float kTextLeft = 50;
constexpr float kTextTopGap = 300;  // below cmdSave and txtGOBFile
constexpr float kTextWidthMargin = 50;
constexpr float kTextHeightMargin = 1600;
constexpr float kFrameLeft = 50;
constexpr float kFrameTopBelowText = 1080;
constexpr float kAboutLeftOfFrame = 150;
constexpr float kAboutTopBelowText = 1150;

// Drops the fraction, where Rounded goes to the nearest whole number with halves away from zero.
int Whole(float twips) { return static_cast<int>(twips); }

int Rounded(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

// Rounds the edges and takes the size as their difference, so controls that share an edge in twips
// share it in pixels too. At 120 dpi (12 twips to a pixel) cmdGOBFile's top of 690 becomes 58 and
// its bottom of 1020 becomes 85, a height of 27, though 330 twips rounded alone would give 28.
PixelRect TwipsToPixels(const TwipRect& twips, int dpi) {
  const double scale = static_cast<double>(dpi) / kTwipsPerInch;
  const int left = Rounded(twips.left * scale);
  const int top = Rounded(twips.top * scale);
  return {left, top, Rounded((twips.left + twips.width) * scale) - left,
          Rounded((twips.top + twips.height) * scale) - top};
}

// The way back is not exact: at 96 dpi a pixel is 15 twips, so 1000 twips become 67 pixels and
// return as 1005.
int PixelsToTwips(int pixels, int dpi) {
  return Rounded(static_cast<double>(pixels) * kTwipsPerInch / dpi);
}

std::span<const ControlSpec> Form1Controls() { return kControls; }

const ControlSpec& Spec(ControlId id) { return kControls[static_cast<std::size_t>(id)]; }

// The id's value is the tab position, so moving a row together with its id also changes the tab
// order.
int TabIndex(ControlId id) { return static_cast<int>(id); }

std::span<const MenuCommand> EntryMenuCommands() { return kEntryMenu; }

// The bound i + 1 keeps an empty caption from wrapping around and leaves a final "&" without a
// key. "&GOB" gives 'G'; a caption with no marker gives 0.
char AccessKey(std::string_view caption) {
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {  // "&&" is a literal ampersand
      // Steps over the second ampersand, so in "&&&Go" the third one is the marker and the key is
      // 'G'.
      ++i;
      continue;
    }
    return static_cast<char>(std::toupper(static_cast<unsigned char>(caption[i + 1])));
  }
  return 0;
}

std::optional<TwipRect> PlaceText(const ResizePlaces& now, int inner_width, int inner_height) {
  // The four values are set in one move: if one is refused, none is applied.
  const float top =
      static_cast<float>(now.save_height) + static_cast<float>(now.gob_height) + kTextTopGap;
  const float width = static_cast<float>(inner_width) - kTextWidthMargin;
  const float height = static_cast<float>(inner_height) - kTextHeightMargin;
  // Zero still passes, so the smallest inner size accepted is 50 by 1600 twips.
  if (width < 0 || height < 0) return std::nullopt;
  return TwipRect{Whole(kTextLeft), Whole(top), Whole(width), Whole(height)};
}

// With the table's heights the text box starts at 495 + 285 + 300 = 1080, the same distance added
// here, so the frame begins where the text ends: a text height of 4400 puts it at 5480. Its size
// is kept.
std::optional<TwipRect> PlaceFrame(const ResizePlaces& now) {
  TwipRect frame = now.frame;
  frame.left = Whole(kFrameLeft);
  frame.top = Whole(static_cast<float>(now.text.height) + kFrameTopBelowText);
  return frame;
}

// Measured from the frame's width, not its right edge: 6615 + 150 = 6765, which is 100 to the
// right of a frame placed at 50.
std::optional<TwipRect> PlaceAbout(const ResizePlaces& now) {
  TwipRect about = now.about;
  about.left = Whole(static_cast<float>(now.frame.width) + kAboutLeftOfFrame);
  about.top = Whole(static_cast<float>(now.text.height) + kAboutTopBelowText);
  return about;
}

// The text must come first, since the other two use its new height. If it is refused, they are
// still placed, from the height it had before.
ResizePlaces Resize(ResizePlaces now, int inner_width, int inner_height) {
  if (const auto text = PlaceText(now, inner_width, inner_height)) now.text = *text;
  if (const auto frame = PlaceFrame(now)) now.frame = *frame;
  if (const auto about = PlaceAbout(now)) now.about = *about;
  return now;
}

// Filled in table order, so a control's id is also its index in places_.
FormPlaces::FormPlaces() {
  for (const ControlSpec& row : kControls) places_.push_back(row.place);
}

std::vector<ControlId> FormPlaces::Resize(int inner_width, int inner_height) {
  const ControlId text = ControlId::txtFile;
  const ControlId frame = ControlId::Frame1;
  const ControlId about = ControlId::cmdAbout;
  const ResizePlaces now{(*this)[text], (*this)[frame], (*this)[about],
                         (*this)[ControlId::cmdSave].height, (*this)[ControlId::txtGOBFile].height};
  const ResizePlaces placed = fenwold::Resize(now, inner_width, inner_height);
  std::vector<ControlId> moved;
  for (const auto& [id, place] : {std::pair{text, placed.text}, std::pair{frame, placed.frame},
                                  std::pair{about, placed.about}}) {
    TwipRect& kept = places_[static_cast<std::size_t>(id)];
    // A control already in place is left out of the answer, so repeating the same inner size
    // returns an empty list.
    if (place == kept) continue;
    kept = place;
    moved.push_back(id);
  }
  return moved;
}

}  // namespace fenwold
