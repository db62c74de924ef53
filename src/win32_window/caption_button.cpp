/*
 * Draws an owner-drawn push button and prepares enlarged pictures for it. ScaledPicture() is meant
 * to run once per picture and scale, and its result is then handed to DrawCaptionButton() at each
 * paint. The drawing goes from the back to the front: frame, picture, caption, focus rectangle.
 * Nothing is kept between calls, so the state of the button comes wholly from `item` and its
 * window text.
 */
#include "win32_window/caption_button.h"

#include <algorithm>
#include <string>

namespace fenwold {
namespace {

constexpr int kBaseDpi = 96;
constexpr int kBevel = 2;       // pixels of the button's edge at 96 dots per inch
constexpr int kPictureGap = 1;  // between the picture and the caption
constexpr int kCaptionRoom = 64;

}  // namespace

HBITMAP ScaledPicture(HBITMAP picture, int dpi) {
  if (!picture) return nullptr;
  BITMAP info{};
  GetObjectW(picture, sizeof(info), &info);
  // Integer division keeps the factor whole: 144 / 96 gives 1, 192 / 96 gives 2 and 288 / 96 gives
  // 3. The max() keeps a scale below 96 from giving 0.
  const int factor = std::max(1, dpi / kBaseDpi);
  HDC screen = GetDC(nullptr);
  HDC from = CreateCompatibleDC(screen);
  HDC to = CreateCompatibleDC(screen);
  HBITMAP scaled = CreateCompatibleBitmap(screen, info.bmWidth * factor, info.bmHeight * factor);
  HGDIOBJ old_from = SelectObject(from, picture);
  HGDIOBJ old_to = SelectObject(to, scaled);
  SetStretchBltMode(to, COLORONCOLOR);  // whole pixels, no blending
  StretchBlt(to, 0, 0, info.bmWidth * factor, info.bmHeight * factor, from, 0, 0, info.bmWidth,
             info.bmHeight, SRCCOPY);
  // Both bitmaps must leave their contexts before those are deleted; the caller could not select
  // `scaled` elsewhere while it was still held here.
  SelectObject(to, old_to);
  SelectObject(from, old_from);
  DeleteDC(to);
  DeleteDC(from);
  ReleaseDC(nullptr, screen);
  return scaled;
}

void DrawCaptionButton(const DRAWITEMSTRUCT& item, HBITMAP picture, HFONT font) {
  HDC dc = item.hDC;
  RECT area = item.rcItem;
  const bool pushed = (item.itemState & ODS_SELECTED) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  DrawFrameControl(dc, &area, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
  InflateRect(&area, -kBevel, -kBevel);
  // The picture and the caption move with the pressed edge; the focus rectangle below starts from
  // item.rcItem and stays put.
  if (pushed) OffsetRect(&area, 1, 1);

  wchar_t caption[kCaptionRoom] = {};
  GetWindowTextW(item.hwndItem, caption, kCaptionRoom);
  HGDIOBJ old_font = SelectObject(dc, font);
  UINT text_flags = DT_CENTER | DT_WORDBREAK;
  if (item.itemState & ODS_NOACCEL) text_flags |= DT_HIDEPREFIX;
  RECT text_bounds = area;
  // DT_CALCRECT draws nothing. It sets the height of `text_bounds` to that of the wrapped caption,
  // which the centring below needs.
  DrawTextW(dc, caption, -1, &text_bounds, text_flags | DT_CALCRECT);

  // The picture and the caption are centred together as one block.
  BITMAP info{};
  if (picture) GetObjectW(picture, sizeof(info), &info);
  const int picture_height = picture ? info.bmHeight + kPictureGap : 0;
  const int block = picture_height + (text_bounds.bottom - text_bounds.top);
  // A block of 20 in an area 30 high starts 5 below its top. A block taller than the area starts
  // at the top, so only its lower end is cut off.
  int top = area.top + std::max<int>(0, ((area.bottom - area.top) - block) / 2);
  if (picture) {
    const int left = area.left + ((area.right - area.left) - info.bmWidth) / 2;
    DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(picture), 0, left, top, info.bmWidth,
               info.bmHeight, DST_BITMAP | (disabled ? DSS_DISABLED : DSS_NORMAL));
    top += picture_height;
  }
  RECT text_area{area.left, top, area.right, area.bottom};
  SetBkMode(dc, TRANSPARENT);
  if (disabled) {
    // Embossed, as the system draws a disabled caption.
    OffsetRect(&text_area, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawTextW(dc, caption, -1, &text_area, text_flags);
    OffsetRect(&text_area, -1, -1);
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  } else {
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  }
  DrawTextW(dc, caption, -1, &text_area, text_flags);
  SelectObject(dc, old_font);

  if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT)) {
    RECT focus = item.rcItem;
    InflateRect(&focus, -(kBevel + 1), -(kBevel + 1));
    DrawFocusRect(dc, &focus);
  }
}

}  // namespace fenwold
