/*
 * Scales a drawing into a normal and a grey bitmap, and paints an owner-drawn button with one of
 * them above its caption. ScaledPicture reads the drawing's pixels once, resamples them twice and
 * puts each result into a bitmap of its own; a change of scale needs a new call, and DeletePicture
 * for the old pair. DrawCaptionButton only borrows the bitmaps and paints from back to front:
 * edge, picture, caption, focus rectangle.
 */
#include "win32_window/caption_button.h"

#include <uxtheme.h>
#include <vsstyle.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace fenwold {
namespace {

constexpr int kBaseDpi = 96;
constexpr int kDrawnSize = 16;  // the drawings' pixels, at 96 dots per inch
constexpr int kBevel = 2;       // pixels of the classic button's edge at 96 dots per inch
constexpr int kPictureGap = 1;  // between the picture and the caption
// Counts the terminating zero, so a caption is cut after 63 characters.
constexpr int kCaptionRoom = 64;

// An empty argb marks a drawing that could not be read; ScaledPicture then returns an empty
// picture.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> argb;  // straight 0xAARRGGBB, top row first
};

BITMAPINFO TopDown32(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  // A negative height puts the top row first; a positive one would turn the pictures upside down.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

Pixels Read(HBITMAP drawing) {
  Pixels pixels;
  BITMAP shape{};
  if (!GetObjectW(drawing, sizeof(shape), &shape) || shape.bmWidth <= 0) return pixels;
  pixels.width = shape.bmWidth;
  pixels.height = std::abs(shape.bmHeight);
  pixels.argb.resize(std::size_t(pixels.width) * pixels.height);
  BITMAPINFO info = TopDown32(pixels.width, pixels.height);
  HDC screen = GetDC(nullptr);
  const int rows =
      GetDIBits(screen, drawing, 0, UINT(pixels.height), pixels.argb.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  // A partial read counts as a failure, so no half-filled picture gets through.
  if (rows != pixels.height) pixels = Pixels{};
  return pixels;
}

// The drawing at `size` x `size`: each new pixel the mean of the drawing over the square it
// covers, in premultiplied colours, so that a transparent neighbour does not darken an edge.
std::vector<std::uint32_t> Resample(const Pixels& from, int size, bool grey) {
  std::vector<std::uint32_t> out(std::size_t(size) * size);
  // Source pixels per new pixel. From 16 to 20 pixels the step is 0.8: new pixel 1 covers 0.8 to
  // 1.6, which is 0.2 of source pixel 0 and 0.6 of source pixel 1.
  const double step_x = double(from.width) / size;
  const double step_y = double(from.height) / size;
  for (int y = 0; y < size; ++y) {
    const double top = y * step_y;
    const double bottom = top + step_y;
    for (int x = 0; x < size; ++x) {
      const double left = x * step_x;
      const double right = left + step_x;
      double a = 0, r = 0, g = 0, b = 0;
      // The test against the height also stops a rounding error in bottom from reaching a row past
      // the last.
      for (int sy = int(top); sy < from.height && sy < bottom; ++sy) {
        const double wy = std::min<double>(bottom, sy + 1) - std::max<double>(top, sy);
        for (int sx = int(left); sx < from.width && sx < right; ++sx) {
          const double w = wy * (std::min<double>(right, sx + 1) - std::max<double>(left, sx));
          const std::uint32_t p = from.argb[std::size_t(sy) * from.width + sx];
          const double alpha = (p >> 24) / 255.0;
          a += w * alpha;
          r += w * alpha * ((p >> 16) & 0xFF);
          g += w * alpha * ((p >> 8) & 0xFF);
          b += w * alpha * (p & 0xFF);
        }
      }
      const double area = step_x * step_y;
      a /= area;
      r /= area;
      g /= area;
      b /= area;
      if (grey) {
        // Disabled: the brightness alone, lifted towards white, as the system greys a picture.
        const double light = 0.30 * r + 0.59 * g + 0.11 * b;
        // The 110 is scaled by alpha to keep the colour premultiplied: opaque black becomes 110,
        // opaque white about 250, and a fully transparent pixel stays 0.
        r = g = b = a * 110 + light * 0.55;
      }
      const auto channel = [](double v) {
        return std::uint32_t(std::clamp<long>(std::lround(v), 0, 255));
      };
      out[std::size_t(y) * size + x] =
          (channel(a * 255) << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b);
    }
  }
  return out;
}

// Expects pixels that are premultiplied already and only copies them. Rows of 32-bit pixels have
// no padding, so one flat copy fits. Returns null when the bitmap cannot be made.
HBITMAP Premultiplied(const std::vector<std::uint32_t>& pixels, int size) {
  BITMAPINFO info = TopDown32(size, size);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap && bits) std::copy(pixels.begin(), pixels.end(), static_cast<std::uint32_t*>(bits));
  return bitmap;
}

}  // namespace

ButtonPicture ScaledPicture(HBITMAP drawing, int dpi) {
  ButtonPicture picture;
  if (!drawing) return picture;
  const Pixels pixels = Read(drawing);
  if (pixels.argb.empty()) return picture;
  // 120 dots per inch give 20 pixels. The minimum of 1 keeps Resample from dividing by zero.
  picture.size = std::max(1, MulDiv(kDrawnSize, dpi, kBaseDpi));
  picture.normal = Premultiplied(Resample(pixels, picture.size, false), picture.size);
  picture.disabled = Premultiplied(Resample(pixels, picture.size, true), picture.size);
  return picture;
}

void DeletePicture(ButtonPicture& picture) {
  if (picture.normal) DeleteObject(picture.normal);
  if (picture.disabled) DeleteObject(picture.disabled);
  // Clearing the handles makes a second call harmless.
  picture = ButtonPicture{};
}

void DrawCaptionButton(const DRAWITEMSTRUCT& item, const ButtonPicture& picture, HFONT font) {
  HDC dc = item.hDC;
  RECT area = item.rcItem;
  const bool pushed = (item.itemState & ODS_SELECTED) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  const bool hot = (item.itemState & ODS_HOTLIGHT) != 0;
  const bool focused = (item.itemState & ODS_FOCUS) != 0;
  HTHEME theme = IsAppThemed() ? OpenThemeData(item.hwndItem, L"BUTTON") : nullptr;
  const bool themed = theme != nullptr;
  if (themed) {
    // The first match wins: a focused button that is held down draws as pressed, and a disabled
    // one ignores the rest.
    const int state = disabled  ? PBS_DISABLED
                      : pushed  ? PBS_PRESSED
                      : hot     ? PBS_HOT
                      : focused ? PBS_DEFAULTED
                                : PBS_NORMAL;
    // The parent's background has to be there first, or old pixels would show through the style's
    // transparent corners.
    if (IsThemeBackgroundPartiallyTransparent(theme, BP_PUSHBUTTON, state)) {
      DrawThemeParentBackground(item.hwndItem, dc, &area);
    }
    DrawThemeBackground(theme, dc, BP_PUSHBUTTON, state, &area, nullptr);
    // The caption and picture keep the room the classic bevel leaves them: the designed buttons
    // are small.
    const int bevel = MulDiv(kBevel, GetDeviceCaps(dc, LOGPIXELSY), kBaseDpi);
    InflateRect(&area, -bevel, -bevel);
    CloseThemeData(theme);
  } else {
    DrawFrameControl(dc, &area, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
    InflateRect(&area, -kBevel, -kBevel);
    if (pushed) OffsetRect(&area, 1, 1);
  }

  wchar_t caption[kCaptionRoom] = {};
  GetWindowTextW(item.hwndItem, caption, kCaptionRoom);
  HGDIOBJ old_font = SelectObject(dc, font);
  UINT text_flags = DT_CENTER | DT_WORDBREAK;
  if (item.itemState & ODS_NOACCEL) text_flags |= DT_HIDEPREFIX;
  RECT text_bounds = area;
  // Only measures: the bottom of text_bounds moves to fit the wrapped lines, while area stays as
  // it was for the layout below.
  DrawTextW(dc, caption, -1, &text_bounds, text_flags | DT_CALCRECT);

  // The picture and the caption are centred together as one block.
  HBITMAP shown = disabled ? picture.disabled : picture.normal;
  const int picture_height = shown ? picture.size + kPictureGap : 0;
  const int block = picture_height + (text_bounds.bottom - text_bounds.top);
  // With 40 pixels of height, a 16-pixel picture, its gap and a 13-pixel caption make a block of
  // 30, which starts 5 down. A block too tall starts at the top and loses its lower end.
  int top = area.top + std::max<int>(0, ((area.bottom - area.top) - block) / 2);
  if (shown) {
    const int left = area.left + ((area.right - area.left) - picture.size) / 2;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old_bitmap = SelectObject(memory, shown);
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, left, top, picture.size, picture.size, memory, 0, 0, picture.size, picture.size,
               blend);
    // The picture must leave the memory context before that is deleted, since a bitmap still
    // selected cannot be deleted or drawn from elsewhere.
    SelectObject(memory, old_bitmap);
    DeleteDC(memory);
    top += picture_height;
  }
  RECT text_area{area.left, top, area.right, area.bottom};
  SetBkMode(dc, TRANSPARENT);
  if (disabled) {
    if (!themed) {
      // Embossed, as the system draws a disabled caption the classic way.
      OffsetRect(&text_area, 1, 1);
      SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
      DrawTextW(dc, caption, -1, &text_area, text_flags);
      OffsetRect(&text_area, -1, -1);
    }
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  } else {
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  }
  DrawTextW(dc, caption, -1, &text_area, text_flags);
  // Puts the earlier font back, so the caller's font is free to be deleted.
  SelectObject(dc, old_font);

  if (focused && !(item.itemState & ODS_NOFOCUSRECT)) {
    // Measured from the whole item, because area has been shrunk and, on a pushed classic button,
    // shifted.
    RECT focus = item.rcItem;
    InflateRect(&focus, -(kBevel + 1), -(kBevel + 1));
    DrawFocusRect(dc, &focus);
  }
}

}  // namespace fenwold
