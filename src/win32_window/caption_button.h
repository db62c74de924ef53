// Push buttons drawn the classic way (owner-drawn): an optional picture centred above the
// caption, a caption that wraps onto a second line when the button is too narrow ("Import Patch"
// on a 49-pixel button), the access key underlined when the keyboard is in use.
#pragma once

#include <windows.h>

namespace fenwold {

// A copy of `picture` enlarged by a whole factor, so that it stays sharp: 2 at 192 dots per inch,
// 1 below. The caller owns the result.
HBITMAP ScaledPicture(HBITMAP picture, int dpi);

// Draws the button of `item` with its window text, `picture` (may be null) and `font`.
void DrawCaptionButton(const DRAWITEMSTRUCT& item, HBITMAP picture, HFONT font);

}  // namespace fenwold
