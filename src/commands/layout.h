// The window Form1 as data: every control's kind, caption, place and size in twips, tab index,
// access key, tooltip and picture, and the Resize rule as a pure function. Both windows (the Qt
// one and the Win32 one) build their controls from this table, so geometry is written once.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace fenwold {

inline constexpr int kTwipsPerPixel = 15;  // at 96 dots per inch
inline constexpr int kTwipsPerInch = 1440;

// A control's place and size in twips.
struct TwipRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const TwipRect&) const = default;
};

// A rectangle in device pixels.
struct PixelRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PixelRect&) const = default;
};

// Pixels at `dpi` dots per inch for a rectangle in twips. Edges are rounded, not sizes, so
// controls that meet in twips meet in pixels too.
PixelRect TwipsToPixels(const TwipRect& twips, int dpi);
// Twips for a length in pixels at `dpi`, rounded.
int PixelsToTwips(int pixels, int dpi);

enum class ControlId {
  txtFile,
  Label2,
  cboFileList,
  cmdSave,
  cmdCopy,
  cmdPaste,
  cmdImport,
  cmdExport,
  Frame1,
  cmdAbout,
  Label3,
  txtGOBFile,
  cmdGOBFile,
  Label1,
  lblStatus,
};
inline constexpr int kControlCount = 15;

enum class ControlKind {
  EntryText,     // multi-line, vertical scroll bar only, long lines wrap
  Label,         // no border, left-aligned
  DropDownList,  // the user picks an item and cannot type
  Button,
  PictureButton,  // the picture above the caption
  Frame,          // without caption
  LockedText,     // single line, read-only: selectable and copyable
};

// The three 16 x 16 button pictures.
enum class Picture { None, Save, Copy, Paste };

struct ControlSpec {
  ControlId id;
  const char* name;  // the control's name, as the window's objects are named
  ControlKind kind;
  const char* caption;  // "&" marks the access key
  TwipRect place;       // inside the window's inner area, or inside Frame1
  int tab_index;
  bool in_frame;  // a child of Frame1
  bool enabled_at_start;
  bool takes_focus;     // labels and the frame are passed over by Tab
  const char* tooltip;  // empty: none
  Picture picture;
};

// Every control, in tab order (the index in this table is the tab index).
std::span<const ControlSpec> Form1Controls();
const ControlSpec& Spec(ControlId id);

// The access key of a caption: the letter after "&" in upper case, or 0 with none.
char AccessKey(std::string_view caption);

// The inner (client) area when the window opens.
inline constexpr int kOpeningInnerWidth = 7980;
inline constexpr int kOpeningInnerHeight = 6330;

// cmdGOBFile's own font; every other control uses the window's default font.
inline constexpr const char* kGOBButtonFontName = "Arial Black";
inline constexpr float kGOBButtonFontPoints = 11.25f;

// The places the Resize reads and writes.
struct ResizePlaces {
  TwipRect text;    // txtFile
  TwipRect frame;   // Frame1
  TwipRect about;   // cmdAbout
  int save_height;  // of cmdSave
  int gob_height;   // of txtGOBFile
};

// The three placements of the Resize, each on its own: a placement that fails (a negative width
// or height, as when the window is minimized or too small) is skipped, that control keeps its
// place, and the next is still made. Steps 2 and 3 read the text box's height as step 1 left it.
// Sums are single-precision, as the design computes them.
std::optional<TwipRect> PlaceText(const ResizePlaces& now, int inner_width, int inner_height);
std::optional<TwipRect> PlaceFrame(const ResizePlaces& now);
std::optional<TwipRect> PlaceAbout(const ResizePlaces& now);

// All three in order; the result holds the places afterwards.
ResizePlaces Resize(ResizePlaces now, int inner_width, int inner_height);

}  // namespace fenwold
