#include "win32_window/form1.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

#include "platform/waiting.h"
#include "win32_window/caption_button.h"
#include "win32_window/message_box.h"
#include "win32_window/resources/resource_ids.h"
#include "win32_window/wide_text.h"
#include "wording/texts.h"

namespace fenwold {
namespace {

constexpr const wchar_t* kFormClass = L"FenwoldForm1";
constexpr const wchar_t* kFrameClass = L"FenwoldFrame";
constexpr int kFirstControlId = 100;  // clear of IDOK and IDCANCEL, which the dialog keys send
constexpr int kBaseDpi = 96;
constexpr int kPointsPerInch = 72;
// The window's default font. The designed places are tight (a 153-pixel label for "Current
// Bytes / Bytes Opened", a picture and a caption in 33 pixels) and were made for this face at
// 8 points; the system substitutes its scalable successor where it has one.
constexpr const wchar_t* kWindowFontName = L"MS Sans Serif";
constexpr float kWindowFontPoints = 8;
constexpr int kListRows = 12;  // shown when the drop-down list opens

// GetDpiForWindow is looked up at run time, so the program still starts on a Windows without it.
// There the dpi of the whole screen stands in for that of the window.
int DpiOf(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto get_dpi = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (get_dpi && hwnd) return static_cast<int>(get_dpi(hwnd));
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi;
}

// Grows `rect` from the inner area to the whole window, frame and caption included. The fallback
// has no dpi to work with and uses the system's frame sizes.
void AdjustForDpi(RECT& rect, DWORD style, DWORD ex_style, int dpi) {
  using AdjustFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto adjust = reinterpret_cast<AdjustFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
  if (adjust) {
    adjust(&rect, style, FALSE, ex_style, static_cast<UINT>(dpi));
  } else {
    AdjustWindowRectEx(&rect, style, FALSE, ex_style);
  }
}

// A negative height asks for the height of the characters without the internal leading, which is
// what a point size means. 8 points at 96 dpi are 10.67 pixels and give -11; at 192 dpi they give
// -21.
LONG FontHeight(float points, int dpi) {
  return -static_cast<LONG>(std::lround(points * static_cast<float>(dpi) / kPointsPerInch));
}

std::wstring WindowText(HWND hwnd) {
  // One more than the length, for the null that GetWindowTextW writes. The reported length may be
  // larger than the text, so the string is then cut to the count really copied.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), int(text.size()))));
  return text;
}

// The result indexes kPictureIds, pictures_ and scaled_pictures_ alike, so the cases must keep the
// order of kPictureIds. -1 means that the button has no picture.
int PictureIndex(Picture picture) {
  switch (picture) {
    case Picture::Save:
      return 0;
    case Picture::Copy:
      return 1;
    case Picture::Paste:
      return 2;
    case Picture::None:
      break;
  }
  return -1;
}

constexpr int kPictureIds[] = {FENWOLD_IDB_SAVE, FENWOLD_IDB_COPY, FENWOLD_IDB_PASTE};

// The one notification of each kind of control that is its Click: a text box's Change, a list's
// choice by the user (by mouse or keyboard, never the program's); -1 for none.
int ClickNotification(ControlKind kind) {
  switch (kind) {
    case ControlKind::EntryText:
      return EN_CHANGE;
    case ControlKind::DropDownList:
      return CBN_SELCHANGE;
    case ControlKind::Label:
      return STN_CLICKED;
    case ControlKind::Button:
    case ControlKind::PictureButton:
      return BN_CLICKED;
    case ControlKind::Frame:
    case ControlKind::LockedText:
      break;
  }
  return -1;
}

// While a Save or an import waits for another writer to finish, the thread's windows are painted:
// only the paint messages are taken, so that no click or key is handled in the middle of the
// command.
void PaintWhileWaiting() {
  // Bounded: a window that leaves its area unvalidated would be handed its paint again and again.
  constexpr int kMostPaints = 64;
  MSG message;
  for (int i = 0; i < kMostPaints && PeekMessageW(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE);
       ++i) {
    DispatchMessageW(&message);
  }
}

}  // namespace

Form1::Form1(SettingsStore& settings, std::string program_folder, CommonDialogBackend& dialogs,
             HINSTANCE instance)
    : instance_(instance),
      dialog_(dialogs),
      editor_(RolesOf(*this), settings, dialog_, std::move(program_folder)),
      history_(nullptr, instance) {
  INITCOMMONCONTROLSEX common{sizeof(common), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&common);

  static bool registered = false;
  if (!registered) {
    WNDCLASSEXW form{};
    form.cbSize = sizeof(form);
    form.lpfnWndProc = &Form1::WindowProc;
    form.hInstance = instance;
    form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    form.lpszClassName = kFormClass;
    form.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(FENWOLD_IDI_FORM1),
                                               IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    form.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(FENWOLD_IDI_FORM1),
                                                 IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                 GetSystemMetrics(SM_CYSMICON), 0));
    RegisterClassExW(&form);
    WNDCLASSEXW frame = form;
    frame.lpfnWndProc = &Form1::FrameProc;
    frame.lpszClassName = kFrameClass;
    frame.hIcon = frame.hIconSm = nullptr;
    RegisterClassExW(&frame);
    registered = true;
  }

  CreateWindowExW(0, kFormClass, Wide(kWindowCaption).c_str(),
                  WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, 100, 100,
                  nullptr, nullptr, instance_, this);
  history_.SetOwner(hwnd_);
  dpi_ = DpiOf(hwnd_);
  for (std::size_t i = 0; i < pictures_.size(); ++i) {
    // As stored, with its alpha channel.
    pictures_[i] = static_cast<HBITMAP>(LoadImageW(instance_, MAKEINTRESOURCEW(kPictureIds[i]),
                                                   IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    scaled_pictures_[i] = ScaledPicture(pictures_[i], dpi_);
  }
  MakeFonts();
  BuildControls();
  ApplyFonts();
  AddTooltips();
  SizeForOpening();
  SetWaitingHook(&PaintWhileWaiting);
}

Form1::~Form1() {
  SetWaitingHook(nullptr);
  if (waiting_) SetWaitCursor(false);
  destroying_ = true;
  if (hwnd_) DestroyWindow(hwnd_);
  if (tooltip_) DestroyWindow(tooltip_);
  DeleteFonts();
  for (HBITMAP bitmap : pictures_) DeleteObject(bitmap);
  for (ButtonPicture& picture : scaled_pictures_) DeletePicture(picture);
}

// Makes the three fonts for the present dpi_ without telling the controls; ApplyFonts() has to
// follow. Earlier fonts must have been deleted, since the handles are overwritten here.
void Form1::MakeFonts() {
  LOGFONTW window{};
  window.lfHeight = FontHeight(kWindowFontPoints, dpi_);
  window.lfWeight = FW_NORMAL;
  window.lfCharSet = DEFAULT_CHARSET;
  window.lfQuality = CLEARTYPE_QUALITY;
  std::wstring(kWindowFontName).copy(window.lfFaceName, LF_FACESIZE - 1);
  window_font_ = CreateFontIndirectW(&window);
  // Where the substitute face is wider than the one the places were made for, it is narrowed
  // until the longest fixed caption fits its label, as it did in that face.
  const ControlSpec& longest = Spec(ControlId::Label1);
  const std::wstring caption = Wide(longest.caption);
  const int room = TwipsToPixels(longest.place, dpi_).width;
  HDC screen = GetDC(nullptr);
  HGDIOBJ old = SelectObject(screen, window_font_);
  SIZE extent{};
  // The extent can only be measured with the font made and selected, so a face that turns out too
  // wide is made a second time with a set width.
  GetTextExtentPoint32W(screen, caption.c_str(), static_cast<int>(caption.size()), &extent);
  TEXTMETRICW metrics{};
  GetTextMetricsW(screen, &metrics);
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  // The average width shrinks in the proportion of room to text. With an average of 6, a room of
  // 153 and a text of 170 pixels, 6 * 153 / 170 gives 5. The division rounds down, towards the
  // narrower side, and max() avoids 0, which would mean the face's own width again.
  if (extent.cx > room && extent.cx > 0) {
    window.lfWidth = std::max<LONG>(1, metrics.tmAveCharWidth * room / extent.cx);
    DeleteObject(window_font_);
    window_font_ = CreateFontIndirectW(&window);
  }

  LOGFONTW dots{};
  dots.lfHeight = FontHeight(kGOBButtonFontPoints, dpi_);
  dots.lfWeight = FW_NORMAL;
  dots.lfCharSet = ANSI_CHARSET;
  const std::wstring name = Wide(kGOBButtonFontName);
  name.copy(dots.lfFaceName, LF_FACESIZE - 1);
  gob_button_font_ = CreateFontIndirectW(&dots);

  // This holds only on the first call. After a change of dpi the face and size chosen for the
  // entry are kept. The narrowing was made for a label, so the entry's font does not take it over.
  if (entry_points_ <= 0) {  // the window's face until the font chooser sets another
    entry_logfont_ = window;
    entry_logfont_.lfWidth = 0;
    entry_points_ = kWindowFontPoints;
  }
  // The height is set in a copy, as it depends on dpi_; entry_logfont_ and entry_points_ hold the
  // choice itself, free of any scale.
  LOGFONTW entry = entry_logfont_;
  entry.lfHeight = FontHeight(entry_points_, dpi_);
  entry_font_ = CreateFontIndirectW(&entry);
}

void Form1::DeleteFonts() {
  for (HFONT* font : {&window_font_, &gob_button_font_, &entry_font_}) {
    if (*font) DeleteObject(*font);
    *font = nullptr;
  }
}

// A new font also changes the height of the list's items, so the closed list has to be fitted
// again afterwards.
void Form1::ApplyFonts() {
  for (const ControlSpec& row : Form1Controls()) {
    HFONT font = window_font_;
    if (row.id == ControlId::cmdGOBFile) font = gob_button_font_;
    if (row.id == ControlId::txtFile) font = entry_font_;
    SendMessageW(Control(row.id), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }
  FitListHeight();
}

// The box gets the new font before the old one is deleted, so it never holds a deleted handle. The
// setters for size, name, italic and bold change their one value and then come here.
void Form1::RebuildEntryFont() {
  LOGFONTW entry = entry_logfont_;
  entry.lfHeight = FontHeight(entry_points_, dpi_);
  HFONT made = CreateFontIndirectW(&entry);
  SendMessageW(Control(ControlId::txtFile), WM_SETFONT, reinterpret_cast<WPARAM>(made), TRUE);
  if (entry_font_) DeleteObject(entry_font_);
  entry_font_ = made;
}

void Form1::BuildControls() {
  // Made in tab order, which is also the order in which they stack and Tab visits them.
  for (const ControlSpec& row : Form1Controls()) {
    HWND parent = row.in_frame ? Control(ControlId::Frame1) : hwnd_;
    const std::wstring caption = Wide(row.caption);
    const wchar_t* kind_class = L"STATIC";
    DWORD style = WS_CHILD | WS_VISIBLE | (row.takes_focus ? WS_TABSTOP : 0);
    DWORD ex_style = 0;
    switch (row.kind) {
      case ControlKind::EntryText:
        kind_class = L"EDIT";
        // No ES_AUTOHSCROLL: long lines wrap at the box's width.
        style |= WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | ES_NOHIDESEL;
        ex_style = WS_EX_CLIENTEDGE;
        break;
      case ControlKind::Label:
        style |= SS_LEFT | SS_NOTIFY | (AccessKey(row.caption) ? 0 : SS_NOPREFIX);
        break;
      case ControlKind::DropDownList:
        kind_class = L"COMBOBOX";
        style |= CBS_DROPDOWNLIST | WS_VSCROLL;
        break;
      case ControlKind::Button:
        kind_class = L"BUTTON";
        style |= BS_PUSHBUTTON | BS_MULTILINE;
        break;
      case ControlKind::PictureButton:
        kind_class = L"BUTTON";
        style |= BS_OWNERDRAW;
        break;
      case ControlKind::Frame:
        kind_class = kFrameClass;
        ex_style = WS_EX_CONTROLPARENT;
        break;
      case ControlKind::LockedText:
        kind_class = L"EDIT";
        style |= ES_AUTOHSCROLL | ES_READONLY;
        ex_style = WS_EX_CLIENTEDGE;
        break;
    }
    const int id = kFirstControlId + static_cast<int>(Index(row.id));
    HWND made = CreateWindowExW(
        ex_style, kind_class, row.kind == ControlKind::EntryText ? L"" : caption.c_str(), style, 0,
        0, 0, 0, parent, reinterpret_cast<HMENU>(INT_PTR(id)), instance_, nullptr);
    controls_[Index(row.id)] = made;
    if (!row.enabled_at_start) EnableWindow(made, FALSE);
    if (row.kind == ControlKind::EntryText) {
      // As much text as the system allows, not the 32 KB a multi-line box starts with.
      SendMessageW(made, EM_SETLIMITTEXT, 0, 0);
      setting_text_ = true;
      SetWindowTextW(made, caption.c_str());
      setting_text_ = false;
    }
    if (row.kind == ControlKind::EntryText || row.kind == ControlKind::DropDownList) {
      SetWindowSubclass(made, &Form1::ControlProc, 0, reinterpret_cast<DWORD_PTR>(this));
    }
    Place(row.id);
  }
}

void Form1::AddTooltips() {
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                             WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, instance_, nullptr);
  for (const ControlSpec& row : Form1Controls()) {
    if (!*row.tooltip) continue;
    std::wstring text = Wide(row.tooltip);
    TTTOOLINFOW tool{};
    // The size without the structure's last field. Older common controls refuse the full size, and
    // the tip would then silently not be added.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    // uId is a window handle here, not a number, and the tooltip watches that window's mouse
    // messages itself, so the message loop need not relay them.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(Control(row.id));
    tool.lpszText = text.data();  // copied by the tooltip
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

void Form1::Place(ControlId id, UINT flags) {
  const PixelRect pixels = TwipsToPixels(places_[id], dpi_);
  int height = pixels.height;
  // A drop-down list's window height includes the list that opens below it.
  if (id == ControlId::cboFileList) height += kListRows * std::max(1, pixels.height);
  SetWindowPos(Control(id), nullptr, pixels.left, pixels.top, pixels.width, height,
               SWP_NOZORDER | SWP_NOACTIVATE | flags);
}

void Form1::PlaceAll() {
  for (const ControlSpec& row : Form1Controls()) Place(row.id);
  FitListHeight();
}

void Form1::FitListHeight() {
  // The closed list's height follows its item height: set that so the box is as designed. The
  // frame around the item need not stay the same as the item grows, so it is measured again.
  HWND list = Control(ControlId::cboFileList);
  const int wanted = TwipsToPixels(Twips(ControlId::cboFileList), dpi_).height;
  // The item height read back need not be the one set, so the steps go from the value set.
  int item = static_cast<int>(SendMessageW(list, CB_GETITEMHEIGHT, WPARAM(-1), 0));
  // If the box should be 21 high and measures 24 with an item height of 16, the item is set to 13
  // and the box measured again. Three rounds bound the search when the two never meet, and an item
  // height of 0 or less is never sent.
  for (int attempt = 0; attempt < 3; ++attempt) {
    RECT closed{};
    GetWindowRect(list, &closed);
    const int height = closed.bottom - closed.top;
    if (height == wanted) return;
    item += wanted - height;
    if (item <= 0) return;
    SendMessageW(list, CB_SETITEMHEIGHT, WPARAM(-1), item);
  }
}

// Sets the outer size so that the inner area has the designed size, and centres the window in the
// work area, which leaves out the taskbar. The WM_SIZE this causes is ignored, as shown_ is still
// false.
void Form1::SizeForOpening() {
  RECT outer{0, 0, MulDiv(kOpeningInnerWidth, dpi_, kTwipsPerInch),
             MulDiv(kOpeningInnerHeight, dpi_, kTwipsPerInch)};
  AdjustForDpi(outer, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)),
               static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)), dpi_);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& work = monitor.rcWork;
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  SetWindowPos(hwnd_, nullptr, work.left + ((work.right - work.left) - width) / 2,
               work.top + ((work.bottom - work.top) - height) / 2, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

Editor::LoadResult Form1::Load() { return editor_.Load(); }

void Form1::Show(int show_command) {
  // The window is shown first, so that the resize below sees its real state, maximized or
  // minimized included. shown_ lets WM_SIZE through from then on; the first resize is made by
  // hand, because the sizes up to here were ignored.
  ShowWindow(hwnd_, show_command);
  if (!shown_) {
    shown_ = true;
    ResizeFromClientArea();
  }
  UpdateWindow(hwnd_);
  // txtFile is first in the tab order and holds the focus when the window opens.
  FocusEntryText();
}

// True means that the message is used up and must not be dispatched again. Once the window is
// destroyed hwnd_ is null and nothing is taken.
bool Form1::TranslateDialogKeys(MSG& message) {
  if (!hwnd_ || (message.hwnd != hwnd_ && !IsChild(hwnd_, message.hwnd))) return false;
  // Ctrl+S anywhere in the window is the Save button (nothing while it is disabled).
  if (message.message == WM_KEYDOWN && message.wParam == 'S' &&
      (GetKeyState(VK_CONTROL) & 0x8000) && !(GetKeyState(VK_MENU) & 0x8000)) {
    // BM_CLICK sends the key along the same path as the mouse, through BN_CLICKED to OnCommand().
    // Alt is left out above because AltGr arrives as Ctrl+Alt and may be typing a character. The
    // key is used up even when Save is disabled, so it does not reach the control with the focus.
    HWND save = Control(ControlId::cmdSave);
    if (IsWindowEnabled(save)) SendMessageW(save, BM_CLICK, 0, 0);
    return true;
  }
  return IsDialogMessageW(hwnd_, &message) != FALSE;
}

void Form1::ResizeForm(int inner_width, int inner_height) {
  // A moved control is drawn afresh where it lands, its children too (the frame's labels): the
  // pixels the system would copy from its old place need not be there yet while the window
  // grows, and would leave a blank band.
  for (const ControlId id : places_.Resize(inner_width, inner_height)) {
    Place(id, SWP_NOCOPYBITS);
    RedrawWindow(Control(id), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  }
}

void Form1::ResizeFromClientArea() {
  // A minimized window's inner area has no size.
  if (IsIconic(hwnd_)) return ResizeForm(0, 0);
  RECT client{};
  GetClientRect(hwnd_, &client);
  ResizeForm(PixelsToTwips(client.right - client.left, dpi_),
             PixelsToTwips(client.bottom - client.top, dpi_));
}

void Form1::OnDpiChanged(int dpi, const RECT& suggested) {
  dpi_ = dpi;
  DeleteFonts();
  MakeFonts();
  for (std::size_t i = 0; i < pictures_.size(); ++i) {
    DeletePicture(scaled_pictures_[i]);
    scaled_pictures_[i] = ScaledPicture(pictures_[i], dpi_);
  }
  ApplyFonts();
  PlaceAll();
  // The new size brings the Resize at the new scale.
  SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  if (shown_) ResizeFromClientArea();
  InvalidateRect(hwnd_, nullptr, TRUE);
}

// --- Events ---

LRESULT CALLBACK Form1::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // The form's pointer travels in the creation data and is stored with the window, which is how
  // this static procedure finds its object on every later message.
  if (message == WM_NCCREATE) {
    auto* form = static_cast<Form1*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    form->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<Form1*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Some messages, WM_GETMINMAXINFO for one, arrive before WM_NCCREATE, when no form is stored
  // yet.
  if (!form) return DefWindowProcW(hwnd, message, wparam, lparam);
  return form->Handle(message, wparam, lparam);
}

LRESULT Form1::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wparam) - kFirstControlId, HIWORD(wparam));
      return 0;
    case WM_SIZE:
      if (shown_) ResizeFromClientArea();
      return 0;
    case WM_DPICHANGED:
      OnDpiChanged(LOWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
      return 0;
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      for (const ControlSpec& row : Form1Controls()) {
        if (Control(row.id) != item.hwndItem) continue;
        const int picture = PictureIndex(row.picture);
        DrawCaptionButton(item,
                          picture < 0 ? ButtonPicture{} : scaled_pictures_[std::size_t(picture)],
                          window_font_);
        return TRUE;
      }
      break;
    }
    case WM_CTLCOLOREDIT:
      if (reinterpret_cast<HWND>(lparam) == Control(ControlId::txtFile) && entry_color_set_) {
        HDC dc = reinterpret_cast<HDC>(wparam);
        SetTextColor(dc, entry_color_);
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
      }
      break;
    case WM_CTLCOLORSTATIC:
      // A locked text box keeps the look of a text box.
      if (reinterpret_cast<HWND>(lparam) == Control(ControlId::txtGOBFile)) {
        HDC dc = reinterpret_cast<HDC>(wparam);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
      }
      break;
    case WM_SETCURSOR:
      if (waiting_) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_NEXTDLGCTL: {
      // The dialog keys move the focus through this message, as in a dialog box.
      HWND focus = GetFocus();
      if (focus && !IsChild(hwnd_, focus)) focus = nullptr;
      HWND target = LOWORD(lparam) ? reinterpret_cast<HWND>(wparam)
                                   : GetNextDlgTabItem(hwnd_, focus, wparam != 0);
      if (target) SetFocus(target);
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(hwnd_, focus)) last_focus_ = focus;
      } else if (last_focus_ && IsWindow(last_focus_) && !HIWORD(wparam)) {
        SetFocus(last_focus_);
        return 0;
      }
      break;
    case WM_CLOSE:
      // Unsaved edits are asked about first; No keeps the window open.
      if (editor_.OnCloseRequest()) DestroyWindow(hwnd_);
      return 0;
    case WM_DESTROY:
      // Closing the window ends the program.
      if (!destroying_) PostQuitMessage(0);
      hwnd_ = nullptr;
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

LRESULT CALLBACK Form1::FrameProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      RECT edge{};
      GetClientRect(hwnd, &edge);
      DrawEdge(dc, &edge, EDGE_ETCHED, BF_RECT);
      EndPaint(hwnd, &paint);
      return 0;
    }
    // Controls send these to their direct parent, which is the frame. The answer has to be handed
    // back too: for the colour message it is the brush to paint with.
    case WM_COMMAND:
    case WM_CTLCOLORSTATIC:
    case WM_DRAWITEM:
      // The labels inside the frame are the window's controls.
      return SendMessageW(GetParent(hwnd), message, wparam, lparam);
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

LRESULT CALLBACK Form1::ControlProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                    UINT_PTR id, DWORD_PTR form_data) {
  auto* form = reinterpret_cast<Form1*>(form_data);
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, &Form1::ControlProc, id);
  if (hwnd == form->Control(ControlId::txtFile)) {
    // In a dialog a multi-line box closes the dialog on Escape; here it would close the window.
    if ((message == WM_KEYDOWN && wparam == VK_ESCAPE) ||
        (message == WM_CHAR && wparam == VK_ESCAPE)) {
      return 0;
    }
    // The box's own clipboard keys (Ctrl+C, Ctrl+X, Ctrl+V, Shift+Insert and the menu) map the
    // line-end symbols as the Copy and Paste buttons do.
    switch (message) {
      case WM_CONTEXTMENU:
        form->ShowBoxMenu(lparam);
        return 0;
      case WM_COPY:
        form->PutOnClipboard(form->SelectedEntryText());
        return 0;
      case WM_CUT:
        if (!(GetWindowLongPtrW(hwnd, GWL_STYLE) & ES_READONLY) &&
            form->PutOnClipboard(form->SelectedEntryText())) {
          SendMessageW(hwnd, WM_CLEAR, 0, 0);
        }
        return 0;
      case WM_PASTE:
        if (!(GetWindowLongPtrW(hwnd, GWL_STYLE) & ES_READONLY)) {
          form->ReplaceEntrySelection(form->ClipboardText());
        }
        return 0;
      default:
        break;
    }
  } else if (message == WM_MOUSEWHEEL && GetFocus() != hwnd) {
    // A selection reads the entry afresh and drops unsaved edits, so a wheel turned over the list
    // on the way to the text must not select: only a list that has the focus takes the wheel.
    return 0;
  }
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

void Form1::ShowBoxMenu(LPARAM at) {
  const HWND box = Control(ControlId::txtFile);
  POINT where{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
  if (where.x == -1 && where.y == -1) {  // the menu key: below the caret
    GetCaretPos(&where);
    ClientToScreen(box, &where);
  }
  DWORD start = 0, end = 0;
  SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const bool selected = start != end;
  const bool writable = !(GetWindowLongPtrW(box, GWL_STYLE) & ES_READONLY);
  const HMENU menu = CreatePopupMenu();
  const auto add = [menu](BoxMenuItem item, const std::wstring& text, bool enabled) {
    AppendMenuW(menu, MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED), static_cast<UINT_PTR>(item),
                text.c_str());
  };
  add(BoxMenuItem::Undo, L"&Undo", SendMessageW(box, EM_CANUNDO, 0, 0) != 0 && writable);
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  add(BoxMenuItem::Cut, L"Cu&t", selected && writable);
  add(BoxMenuItem::Copy, L"&Copy", selected);
  add(BoxMenuItem::Paste, L"&Paste", writable && IsClipboardFormatAvailable(CF_UNICODETEXT));
  add(BoxMenuItem::Delete, L"&Delete", selected && writable);
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  add(BoxMenuItem::SelectAll, L"Select &All", GetWindowTextLengthW(box) > 0);
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  int program_item = static_cast<int>(BoxMenuItem::UndoLastSave);
  for (const MenuCommand& item : EntryMenuCommands()) {
    add(static_cast<BoxMenuItem>(program_item++), Wide(item.caption), true);
  }
  const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, where.x,
                                    where.y, 0, hwnd_, nullptr);
  DestroyMenu(menu);
  if (chosen != 0) OnBoxMenu(static_cast<BoxMenuItem>(chosen));
}

void Form1::OnBoxMenu(BoxMenuItem item) {
  const HWND box = Control(ControlId::txtFile);
  switch (item) {
    case BoxMenuItem::Undo:
      SendMessageW(box, EM_UNDO, 0, 0);
      return;
    case BoxMenuItem::Cut:
      SendMessageW(box, WM_CUT, 0, 0);
      return;
    case BoxMenuItem::Copy:
      SendMessageW(box, WM_COPY, 0, 0);
      return;
    case BoxMenuItem::Paste:
      SendMessageW(box, WM_PASTE, 0, 0);
      return;
    case BoxMenuItem::Delete:
      SendMessageW(box, WM_CLEAR, 0, 0);
      return;
    case BoxMenuItem::SelectAll:
      SendMessageW(box, EM_SETSEL, 0, -1);
      return;
    case BoxMenuItem::UndoLastSave:
    case BoxMenuItem::History:
      break;
  }
  const std::size_t program_item =
      static_cast<std::size_t>(item) - static_cast<std::size_t>(BoxMenuItem::UndoLastSave);
  if (program_item < EntryMenuCommands().size()) {
    editor_.Run(EntryMenuCommands()[program_item].command);
  }
}

void Form1::OnCommand(int index, int code) {
  const std::span<const ControlSpec> rows = Form1Controls();
  if (index < 0 || index >= static_cast<int>(rows.size())) return;  // IDOK, IDCANCEL and the like
  const ControlSpec& row = rows[static_cast<std::size_t>(index)];
  if (code != ClickNotification(row.kind)) return;
  // The box's Change as the program sets its text is raised once, by SetEntryText.
  if (row.kind == ControlKind::EntryText && setting_text_) return;
  editor_.Run(row.command);
}

// --- The clipboard ---

// Only the text is set; a clipboard owned by another program must be taken over first.
bool Form1::PutOnClipboard(const std::u16string& text) {
  const std::wstring wide = WideFromEntry(text);
  bool copied = false;
  if (OpenClipboard(hwnd_)) {
    const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
      auto* out = static_cast<wchar_t*>(GlobalLock(memory));
      std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, out);
      GlobalUnlock(memory);
      copied = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
      if (!copied) {
        EmptyClipboard();
        copied = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        if (!copied) GlobalFree(memory);
      }
    }
    CloseClipboard();
  }
  return copied;
}

void Form1::SetClipboardText(const std::u16string& text) { PutOnClipboard(text); }

std::u16string Form1::ClipboardText() const {
  std::wstring text;
  if (OpenClipboard(hwnd_)) {
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
      if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
        text = chars;
        GlobalUnlock(data);
      }
    }
    CloseClipboard();
  }
  return EntryFromWide(text);
}

// --- EditorView ---

MsgAnswer Form1::Message(const std::string& text, MsgIcon icon, MsgButtons buttons,
                         const std::string& title) {
  return ShowMessageBox(hwnd_, text, icon, buttons, title);
}

// waiting_ keeps the cursor through later mouse moves by way of WM_SETCURSOR; the direct
// SetCursor() shows the change at once, even if the mouse rests. Asking again for the present
// state does nothing.
void Form1::SetWaitCursor(bool wait) {
  if (wait == waiting_) return;
  waiting_ = wait;
  SetCursor(LoadCursorW(nullptr, wait ? IDC_WAIT : IDC_ARROW));
}

std::u16string Form1::EntryText() const {
  return EntryFromBox(WindowText(Control(ControlId::txtFile)));
}

// Counts UTF-16 units, as the positions of EM_SETSEL do.
std::int64_t Form1::EntryLength() const {
  return GetWindowTextLengthW(Control(ControlId::txtFile));
}

void Form1::SetEntryText(std::u16string text) {
  HWND box = Control(ControlId::txtFile);
  // The box keeps the characters one for one: CRLF as two, a lone CR or LF as its symbol.
  setting_text_ = true;
  SetWindowTextW(box, BoxFromEntry(text).c_str());
  SendMessageW(box, EM_SETSEL, 0, 0);
  SendMessageW(box, EM_SCROLLCARET, 0, 0);
  SendMessageW(box, EM_EMPTYUNDOBUFFER, 0, 0);
  SendMessageW(box, EM_SETMODIFY, FALSE, 0);
  setting_text_ = false;
  editor_.RefreshStatus();  // the Change of the box, once
}

// Any range is brought within the text. In a text of 10, start 8 and length 5 select 8 to 10; a
// negative length gives an empty selection at the start. This also keeps -1 away from EM_SETSEL,
// where it has a meaning of its own, such as selecting everything.
void Form1::SelectEntryText(std::int64_t start, std::int64_t length) {
  const std::int64_t total = EntryLength();
  start = std::clamp<std::int64_t>(start, 0, total);
  const std::int64_t end =
      std::clamp<std::int64_t>(start + std::max<std::int64_t>(length, 0), start, total);
  HWND box = Control(ControlId::txtFile);
  SendMessageW(box, EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
  SendMessageW(box, EM_SCROLLCARET, 0, 0);
}

// The selection with its line-end symbols as the characters they stand for.
std::u16string Form1::SelectedEntryText() const {
  HWND box = Control(ControlId::txtFile);
  DWORD start = 0;
  DWORD end = 0;
  SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const std::wstring text = WindowText(box);
  return EntryFromBox(std::wstring_view(text).substr(std::min<std::size_t>(start, text.size()),
                                                     end > start ? end - start : 0));
}

// Lone CRs and LFs go in as their symbols; one edit, undoable, raising the Change of the box once.
void Form1::ReplaceEntrySelection(const std::u16string& text) {
  SendMessageW(Control(ControlId::txtFile), EM_REPLACESEL, TRUE,
               reinterpret_cast<LPARAM>(BoxFromEntry(text).c_str()));
}

void Form1::FocusEntryText() { SetFocus(Control(ControlId::txtFile)); }

// The control's own flag: set by every edit, cleared when the text is set.
bool Form1::EntryModified() const {
  return SendMessageW(Control(ControlId::txtFile), EM_GETMODIFY, 0, 0) != 0;
}

void Form1::ClearEntryModified() {
  SendMessageW(Control(ControlId::txtFile), EM_SETMODIFY, FALSE, 0);
}

void Form1::SetEntryFontSize(float points) {
  if (points <= 0) return;  // no size chosen
  entry_points_ = points;
  RebuildEntryFont();
}

void Form1::SetEntryFontName(const std::string& name) {
  if (name.empty()) return;  // no font chosen
  const std::wstring wide = Wide(name);
  // Clearing the whole field removes the tail of a longer former name and leaves the closing null,
  // as at most LF_FACESIZE - 1 characters are copied in.
  std::fill(std::begin(entry_logfont_.lfFaceName), std::end(entry_logfont_.lfFaceName), L'\0');
  wide.copy(entry_logfont_.lfFaceName, LF_FACESIZE - 1);
  entry_logfont_.lfCharSet = DEFAULT_CHARSET;
  RebuildEntryFont();
}

void Form1::SetEntryColor(std::uint32_t bgr) {
  entry_color_ = bgr;  // a COLORREF is 0x00BBGGRR too
  // A separate flag is needed because 0 is black, a colour that can be chosen. The repaint asked
  // for below brings WM_CTLCOLOREDIT, where both values are used.
  entry_color_set_ = true;
  InvalidateRect(Control(ControlId::txtFile), nullptr, TRUE);
}

void Form1::SetEntryItalic(bool italic) {
  // The weight is a field of its own, so italic and bold can be set in either order without
  // undoing each other.
  entry_logfont_.lfItalic = italic;
  RebuildEntryFont();
}

void Form1::SetEntryBold(bool bold) {
  entry_logfont_.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  RebuildEntryFont();
}

// Adds to what the list already holds. The storage is reserved beforehand and drawing is switched
// off, so that many names neither grow the list step by step nor repaint it each time.
void Form1::AddListItems(const CatalogueNames& names) {
  HWND list = Control(ControlId::cboFileList);
  std::size_t bytes = 0;
  // Room for each name and its null in wide characters: a name of 8 takes (8 + 1) * 2 = 18 bytes.
  for (std::size_t i = 0; i < names.size(); ++i) bytes += (names[i].size() + 1) * sizeof(wchar_t);
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, CB_INITSTORAGE, names.size(), static_cast<LPARAM>(bytes));
  for (std::size_t i = 0; i < names.size(); ++i) {
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(names[i]).c_str()));
  }
  // Switching drawing on again does not repaint what changed meanwhile, so the list is invalidated
  // as well.
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

std::string Form1::ListText() const {
  HWND list = Control(ControlId::cboFileList);
  const LRESULT index = SendMessageW(list, CB_GETCURSEL, 0, 0);
  // CB_GETCURSEL gives -1 when nothing is selected, and the text is then empty.
  if (index < 0) return {};
  std::wstring text(static_cast<std::size_t>(SendMessageW(list, CB_GETLBTEXTLEN, index, 0)) + 1,
                    L'\0');
  const LRESULT length =
      SendMessageW(list, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
  // The copy includes a null that the count leaves out, so the string is cut to the count; an
  // error, which is negative, gives an empty text.
  text.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
  return Utf8(text);
}

// -1 when no entry is selected.
int Form1::ListIndex() const {
  return static_cast<int>(SendMessageW(Control(ControlId::cboFileList), CB_GETCURSEL, 0, 0));
}

// An index of -1 clears the selection. OnFileListClick() is not reached this way, so a caller that
// wants the entry read has to see to that itself.
void Form1::SetListIndex(int index) {
  // As the program: the list sends no selection change for this.
  SendMessageW(Control(ControlId::cboFileList), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Ctrl+S follows this state too, as TranslateDialogKeys() asks the button whether it is enabled.
void Form1::SetSaveEnabled(bool enabled) { EnableWindow(Control(ControlId::cmdSave), enabled); }

void Form1::SetStatus(const std::string& text) {
  SetWindowTextW(Control(ControlId::lblStatus), Wide(text).c_str());
}

std::optional<std::uint64_t> Form1::ChooseWriteToUndo(const std::vector<HistoryRow>& rows) {
  return history_.ChooseWriteToUndo(rows);
}

void Form1::SetGOBText(const std::string& text) {
  HWND box = Control(ControlId::txtGOBFile);
  SetWindowTextW(box, Wide(text).c_str());
  // As a classic text box: the beginning of a long path shows.
  SendMessageW(box, EM_SETSEL, 0, 0);
}

}  // namespace fenwold
