#include "commands/layout.h"

#include <array>
#include <cctype>
#include <cmath>

#include "wording/texts.h"

namespace fenwold {
namespace {

using K = ControlKind;
using P = Picture;

// clang-format off
constexpr std::array<ControlSpec, kControlCount> kControls{{
  //  id                     name          kind              caption
  //  place (left, top, width, height)  tab  in_frame  enabled  focus  tooltip  picture
  {ControlId::txtFile,     "txtFile",     K::EntryText,     kEntryTextCaption,
      {600, 1440, 4215, 2415},  0, false, true,  true,  "", P::None},
  {ControlId::Label2,      "Label2",      K::Label,         kListCaption,
      {120, 240, 375, 255},     1, false, true,  false, "", P::None},
  {ControlId::cboFileList, "cboFileList", K::DropDownList,  "",
      {600, 240, 3495, 315},    2, false, true,  true,  "", P::None},
  {ControlId::cmdSave,     "cmdSave",     K::PictureButton, kSaveCaption,
      {4200, 120, 615, 495},    3, false, false, true,  "", P::Save},
  {ControlId::cmdCopy,     "cmdCopy",     K::PictureButton, kCopyCaption,
      {4920, 120, 615, 495},    4, false, true,  true,  kCopyTooltip, P::Copy},
  {ControlId::cmdPaste,    "cmdPaste",    K::PictureButton, kPasteCaption,
      {5520, 120, 615, 495},    5, false, true,  true,  kPasteTooltip, P::Paste},
  {ControlId::cmdImport,   "cmdImport",   K::Button,        kImportCaption,
      {6360, 120, 735, 495},    6, false, true,  true,  "", P::None},
  {ControlId::cmdExport,   "cmdExport",   K::Button,        kExportCaption,
      {7080, 120, 735, 495},    7, false, true,  true,  "", P::None},
  {ControlId::Frame1,      "Frame1",      K::Frame,         "",
      {120, 5520, 6615, 495},   8, false, true,  false, "", P::None},
  {ControlId::cmdAbout,    "cmdAbout",    K::Button,        kAboutCaption,
      {6960, 5640, 855, 375},   9, false, true,  true,  "", P::None},
  {ControlId::Label3,      "Label3",      K::Label,         kGobCaption,
      {0, 720, 375, 255},      10, false, true,  false, "", P::None},
  {ControlId::txtGOBFile,  "txtGOBFile",  K::LockedText,    "",
      {480, 720, 6855, 285},   11, false, true,  true,  "", P::None},
  {ControlId::cmdGOBFile,  "cmdGOBFile",  K::Button,        kGobButtonCaption,
      {7440, 690, 375, 330},   12, false, true,  true,  kGobButtonTooltip, P::None},
  {ControlId::Label1,      "Label1",      K::Label,         kStatusHeading,
      {240, 120, 2295, 255},   13, true,  true,  false, "", P::None},
  {ControlId::lblStatus,   "lblStatus",   K::Label,         kStatusCaption,
      {2760, 120, 1935, 255},  14, true,  true,  false, "", P::None},
}};
// clang-format on

constexpr bool IdsMatchTheirRows() {
  for (std::size_t i = 0; i < kControls.size(); ++i) {
    if (static_cast<std::size_t>(kControls[i].id) != i) return false;
    if (kControls[i].tab_index != static_cast<int>(i)) return false;
  }
  return true;
}
static_assert(IdsMatchTheirRows(), "the table is in tab order and indexed by ControlId");

// The Resize: txtFile fills the width below the two top rows and leaves room for the status row.
constexpr float kTextLeft = 50;
constexpr float kTextTopGap = 300;  // below cmdSave and txtGOBFile
constexpr float kTextWidthMargin = 50;
constexpr float kTextHeightMargin = 1600;
constexpr float kFrameLeft = 50;
constexpr float kFrameTopBelowText = 1080;
constexpr float kAboutLeftOfFrame = 150;
constexpr float kAboutTopBelowText = 1150;

int Whole(float twips) { return static_cast<int>(twips); }

int Rounded(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

PixelRect TwipsToPixels(const TwipRect& twips, int dpi) {
  const double scale = static_cast<double>(dpi) / kTwipsPerInch;
  const int left = Rounded(twips.left * scale);
  const int top = Rounded(twips.top * scale);
  return {left, top, Rounded((twips.left + twips.width) * scale) - left,
          Rounded((twips.top + twips.height) * scale) - top};
}

int PixelsToTwips(int pixels, int dpi) {
  return Rounded(static_cast<double>(pixels) * kTwipsPerInch / dpi);
}

std::span<const ControlSpec> Form1Controls() { return kControls; }

const ControlSpec& Spec(ControlId id) { return kControls[static_cast<std::size_t>(id)]; }

char AccessKey(std::string_view caption) {
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {  // "&&" is a literal ampersand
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
  if (width < 0 || height < 0) return std::nullopt;
  return TwipRect{Whole(kTextLeft), Whole(top), Whole(width), Whole(height)};
}

std::optional<TwipRect> PlaceFrame(const ResizePlaces& now) {
  TwipRect frame = now.frame;
  frame.left = Whole(kFrameLeft);
  frame.top = Whole(static_cast<float>(now.text.height) + kFrameTopBelowText);
  return frame;
}

std::optional<TwipRect> PlaceAbout(const ResizePlaces& now) {
  TwipRect about = now.about;
  about.left = Whole(static_cast<float>(now.frame.width) + kAboutLeftOfFrame);
  about.top = Whole(static_cast<float>(now.text.height) + kAboutTopBelowText);
  return about;
}

ResizePlaces Resize(ResizePlaces now, int inner_width, int inner_height) {
  if (const auto text = PlaceText(now, inner_width, inner_height)) now.text = *text;
  if (const auto frame = PlaceFrame(now)) now.frame = *frame;
  if (const auto about = PlaceAbout(now)) now.about = *about;
  return now;
}

}  // namespace fenwold
