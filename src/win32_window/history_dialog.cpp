#include "win32_window/history_dialog.h"

#include <commctrl.h>

#include <string>

#include "win32_window/wide_text.h"
#include "wording/texts.h"

namespace fenwold {
namespace {

struct DialogState {
  const std::vector<HistoryRow>* rows = nullptr;
  std::optional<std::uint64_t> chosen;
  bool done = false;
  HWND list = nullptr;
  HWND undo = nullptr;
  HFONT font = nullptr;
};

int Scaled(int pixels, UINT dpi) { return MulDiv(pixels, static_cast<int>(dpi), 96); }

int SelectedRow(HWND list) {
  return static_cast<int>(
      SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void UpdateUndo(DialogState& state) {
  const int row = SelectedRow(state.list);
  EnableWindow(state.undo, row >= 0 && (*state.rows)[static_cast<std::size_t>(row)].can_undo);
}

void AddColumn(HWND list, int index, const wchar_t* title, int width, int format = LVCFMT_LEFT) {
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
  column.fmt = format;
  column.cx = width;
  column.pszText = const_cast<wchar_t*>(title);
  SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(&column));
}

void SetCell(HWND list, int row, int column, const std::wstring& text) {
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = const_cast<wchar_t*>(text.c_str());
  SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

void Build(HWND hwnd, DialogState& state) {
  const UINT dpi = GetDpiForWindow(hwnd);
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi);
  state.font = CreateFontIndirectW(&metrics.lfMessageFont);
  const HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(hwnd, GWLP_HINSTANCE));
  RECT client{};
  GetClientRect(hwnd, &client);
  const int margin = Scaled(10, dpi);
  const int button_w = Scaled(80, dpi);
  const int button_h = Scaled(26, dpi);
  const int intro_h = Scaled(34, dpi);
  const std::wstring intro = state.rows->empty()
                                 ? L"No writes to this archive are recorded."
                                 : L"The recent writes to the archive, newest first. Undo puts "
                                   L"back what the chosen one replaced.";
  const HWND text =
      CreateWindowExW(0, L"STATIC", intro.c_str(), WS_CHILD | WS_VISIBLE, margin, margin,
                      client.right - 2 * margin, intro_h, hwnd, nullptr, instance, nullptr);
  state.list = CreateWindowExW(
      WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
      WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, margin,
      margin + intro_h, client.right - 2 * margin, client.bottom - 3 * margin - intro_h - button_h,
      hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kHistoryListId)), instance, nullptr);
  SendMessageW(state.list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT,
               LVS_EX_FULLROWSELECT);
  AddColumn(state.list, 0, L"Time", Scaled(160, dpi));
  AddColumn(state.list, 1, L"Command", Scaled(170, dpi));
  AddColumn(state.list, 2, L"Entry", Scaled(150, dpi));
  AddColumn(state.list, 3, L"Bytes", Scaled(70, dpi), LVCFMT_RIGHT);
  AddColumn(state.list, 4, L"State", Scaled(90, dpi));
  for (std::size_t i = 0; i < state.rows->size(); ++i) {
    const HistoryRow& row = (*state.rows)[i];
    const std::wstring time = Wide(row.time);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = static_cast<int>(i);
    item.pszText = const_cast<wchar_t*>(time.c_str());
    SendMessageW(state.list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    SetCell(state.list, static_cast<int>(i), 1, Wide(row.command));
    SetCell(state.list, static_cast<int>(i), 2, Wide(row.entry));
    SetCell(state.list, static_cast<int>(i), 3, std::to_wstring(row.bytes));
    SetCell(state.list, static_cast<int>(i), 4, Wide(row.state));
  }
  const int buttons_y = client.bottom - margin - button_h;
  state.undo =
      CreateWindowExW(0, L"BUTTON", L"&Undo", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                      client.right - 2 * (margin + button_w), buttons_y, button_w, button_h, hwnd,
                      reinterpret_cast<HMENU>(IDOK), instance, nullptr);
  const HWND close =
      CreateWindowExW(0, L"BUTTON", L"Close", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                      client.right - margin - button_w, buttons_y, button_w, button_h, hwnd,
                      reinterpret_cast<HMENU>(IDCANCEL), instance, nullptr);
  for (const HWND control : {text, state.list, state.undo, close}) {
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), TRUE);
  }
  if (!state.rows->empty()) {
    LVITEMW first{};
    first.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    first.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(state.list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&first));
  }
  UpdateUndo(state);
  SetFocus(state.list);
}

LRESULT CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (state == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_CREATE:
      Build(hwnd, *state);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK) {
        const int row = SelectedRow(state->list);
        if (row >= 0 && (*state->rows)[static_cast<std::size_t>(row)].can_undo) {
          state->chosen = (*state->rows)[static_cast<std::size_t>(row)].id;
          state->done = true;
        }
      } else if (LOWORD(wparam) == IDCANCEL) {
        state->done = true;
      }
      return 0;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      if (header->idFrom == static_cast<UINT_PTR>(kHistoryListId)) {
        if (header->code == LVN_ITEMCHANGED) UpdateUndo(*state);
        if (header->code == NM_DBLCLK) SendMessageW(hwnd, WM_COMMAND, IDOK, 0);
      }
      return 0;
    }
    case WM_CLOSE:
      state->done = true;
      return 0;
    case WM_DESTROY:
      if (state->font) DeleteObject(state->font);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace

std::optional<std::uint64_t> Win32HistoryChooser::ChooseWriteToUndo(
    const std::vector<HistoryRow>& rows) {
  static const ATOM registered = [this] {
    WNDCLASSEXW form{};
    form.cbSize = sizeof form;
    form.lpfnWndProc = &DialogProc;
    form.hInstance = instance_;
    form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    form.lpszClassName = kHistoryWindowClass;
    return RegisterClassExW(&form);
  }();
  (void)registered;
  DialogState state;
  state.rows = &rows;
  const UINT dpi = owner_ ? GetDpiForWindow(owner_) : 96;
  RECT owner_rect{0, 0, 0, 0};
  if (owner_) GetWindowRect(owner_, &owner_rect);
  const int width = Scaled(720, dpi);
  const int height = Scaled(380, dpi);
  const int x = owner_rect.left + (owner_rect.right - owner_rect.left - width) / 2;
  const int y = owner_rect.top + (owner_rect.bottom - owner_rect.top - height) / 2;
  const HWND hwnd =
      CreateWindowExW(WS_EX_DLGMODALFRAME, kHistoryWindowClass, Wide(kHistoryTitle).c_str(),
                      WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, x, y, width, height,
                      owner_, nullptr, instance_, &state);
  if (hwnd == nullptr) return std::nullopt;
  // Modal, as a message box is: the owner takes no input while the dialog is up.
  if (owner_) EnableWindow(owner_, FALSE);
  ShowWindow(hwnd, SW_SHOW);
  MSG message{};
  while (!state.done && GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (!IsDialogMessageW(hwnd, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  if (owner_) {
    EnableWindow(owner_, TRUE);
    SetActiveWindow(owner_);
  }
  DestroyWindow(hwnd);
  if (message.message == WM_QUIT) PostQuitMessage(static_cast<int>(message.wParam));
  return state.chosen;
}

}  // namespace fenwold
