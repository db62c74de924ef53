// Push buttons with a picture centred above the caption (owner-drawn): drawn with the visual
// style when one is on, so that they match the system's own buttons beside them, else the classic
// way; a caption that wraps onto a second line when the button is too narrow ("Import Patch" on a
// 49-pixel button), the access key underlined when the keyboard is in use.
#pragma once

#include <windows.h>

namespace fenwold {

// A button picture at the display's scale, from its drawing (a 32-bit bitmap with an alpha
// channel, transparent where the drawing's background is): `size` pixels square at 16 x dpi / 96,
// each pixel the drawing's colours over the part of the drawing it covers, so that the picture is
// as large as the button around it at any scale (1.25, 1.5, 2 ...). Premultiplied, as AlphaBlend
// takes it. The disabled picture is the same in light grey. The caller owns both bitmaps.
struct ButtonPicture {
  HBITMAP normal = nullptr;
  HBITMAP disabled = nullptr;
  int size = 0;
};
ButtonPicture ScaledPicture(HBITMAP drawing, int dpi);
void DeletePicture(ButtonPicture& picture);

// Draws the button of `item` with its window text, `picture` (may be empty) and `font`.
void DrawCaptionButton(const DRAWITEMSTRUCT& item, const ButtonPicture& picture, HFONT font);

}  // namespace fenwold
