// The window Form1 as data: every control's kind, caption, place and size in twips, access key,
// tooltip, picture and the command it runs, in tab order; the program's items of the entry box's
// menu; and the Resize rule, with the places it keeps. Both windows (the Qt one and the Win32 one)
// build their controls from this table and wire them to Editor::Run in one loop over it, so a
// control's geometry and its command are each written once.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "commands/command_id.h"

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

// One per row of the table, in the table's order (checked where the table is).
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
  bool in_frame;        // a child of Frame1
  bool enabled_at_start;
  bool takes_focus;     // labels and the frame are passed over by Tab
  const char* tooltip;  // empty: none
  Picture picture;
  // What the control's Click runs (a text box's: its Change): None for nothing. Each window
  // knows the one event of each kind of control that means it; the command is the Editor's.
  CommandId command;
};

// Every control, in tab order: a control's tab index is its place in this table, so a new row
// takes its place in the order without renumbering the others.
std::span<const ControlSpec> Form1Controls();
const ControlSpec& Spec(ControlId id);
int TabIndex(ControlId id);

// The program's items of the entry box's menu, in order, after the toolkit's own (Undo, Cut, Copy,
// Paste, Delete, Select All). Not controls: they have no place and no tab index.
struct MenuCommand {
  const char* caption;
  CommandId command;
};
std::span<const MenuCommand> EntryMenuCommands();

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

// Where every control of Form1 is, in twips: at first as designed, then as the Resize leaves
// txtFile, Frame1 and cmdAbout. Each window keeps one and puts its controls where it says, so
// what the Resize moves is decided once for both.
class FormPlaces {
 public:
  FormPlaces();
  const TwipRect& operator[](ControlId id) const { return places_[static_cast<std::size_t>(id)]; }
  // The Resize for an inner area of this size in twips (none while minimized): makes its three
  // placements and gives the controls that moved, in the order they were placed. A skipped
  // placement, or one that leaves its control where it was, moves nothing.
  std::vector<ControlId> Resize(int inner_width, int inner_height);

 private:
  std::vector<TwipRect> places_;  // indexed by ControlId
};

}  // namespace fenwold
