// The Windows window end to end under the system's own controls: a temporary program folder with
// its catalogue and a sparse archive, settings in memory, and a hook that answers the message
// boxes. What the commands do is tested in the core; this checks the wiring and what the
// controls themselves do (geometry at two DPI settings, the Resize, focus and access keys, the
// text the edit control keeps).
#include "win32_window/form1.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

#include "platform/file.h"
#include "support/fakes.h"
#include "support/fixtures.h"
#include "text/codepage.h"
#include "win32_window/caption_button.h"
#include "win32_window/message_box.h"
#include "win32_window/resources/resource_ids.h"
#include "win32_window/wide_text.h"
#include "win32_window/win32_common_dialog.h"
#include "wording/texts.h"

namespace fenwold::test {
namespace {

constexpr std::int64_t kArchiveSize = 64 * 1024;

struct Entry {
  const char* name;
  std::int32_t position;
  std::string text;
};

const std::string kEveryByte = AllNonZeroBytes() + "|\r\n|\r|\n|\n\r|\r\r\n|\r\n\r\n|";

const Entry kEntries[] = {
    {"alpha", 1001, "first entry"},
    {"beta", 2001, "[Beta]\r\nkey=value\r\n"},
    {"every byte", 5001, kEveryByte},
};

std::string Status(std::size_t current, std::size_t opened) {
  return std::to_string(current) + " / " + std::to_string(opened);
}

// Answers every message box as it opens (a thread-local CBT hook) and keeps what it showed.
class MessageBoxAnswerer {
 public:
  struct Shown {
    std::string title;
    std::string text;
    bool yes_no;
  };

  MessageBoxAnswerer() {
    current_ = this;
    hook_ = SetWindowsHookExW(WH_CBT, &Hook, nullptr, GetCurrentThreadId());
  }
  ~MessageBoxAnswerer() {
    UnhookWindowsHookEx(hook_);
    current_ = nullptr;
  }

  std::deque<int> answers;  // IDYES or IDNO for the questions; Yes when none is left
  std::vector<Shown> shown;
  // The answers to file dialogs: a name typed into the name box and OK, or none for Cancel.
  std::deque<std::optional<std::wstring>> files;
  std::vector<std::string> file_dialog_titles;
  // The History… dialog: how many writes it listed each time, and whether to undo its first.
  std::vector<LRESULT> history_rows;
  bool undo_in_history = false;

 private:
  static LRESULT CALLBACK Hook(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HCBT_ACTIVATE && current_) current_->Answer(reinterpret_cast<HWND>(wparam));
    return CallNextHookEx(nullptr, code, wparam, lparam);
  }

  void Answer(HWND box) {
    wchar_t class_name[32] = {};
    GetClassNameW(box, class_name, 32);
    if (std::wstring(class_name) == kHistoryWindowClass) {
      history_rows.push_back(SendMessageW(GetDlgItem(box, kHistoryListId), LVM_GETITEMCOUNT, 0, 0));
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(undo_in_history ? IDOK : IDCANCEL, BN_CLICKED), 0);
      return;
    }
    if (std::wstring(class_name) != L"#32770") return;
    // The name box of the common file dialogs: a combo box (cmb13) or, in the older look, edt1.
    constexpr int kFileNameCombo = 0x47C;
    constexpr int kFileNameEdit = 0x480;
    HWND name_box = GetDlgItem(box, kFileNameCombo);
    if (!name_box) name_box = GetDlgItem(box, kFileNameEdit);
    if (name_box) {
      file_dialog_titles.push_back(Utf8(Text(box)));
      std::optional<std::wstring> answer;
      if (!files.empty()) {
        answer = files.front();
        files.pop_front();
      }
      if (answer) SetWindowTextW(name_box, answer->c_str());
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer ? IDOK : IDCANCEL, BN_CLICKED), 0);
      return;
    }
    Shown seen{Utf8(Text(box)), "", GetDlgItem(box, IDYES) != nullptr};
    EnumChildWindows(box, &FirstStaticText, reinterpret_cast<LPARAM>(&seen.text));
    int answer = IDOK;
    if (seen.yes_no) {
      answer = answers.empty() ? IDYES : answers.front();
      if (!answers.empty()) answers.pop_front();
    }
    shown.push_back(seen);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, answer)));
  }

  // The first text of a label in a message box (a callback of the system's own convention,
  // which on 32-bit Windows is not the C++ one).
  static BOOL CALLBACK FirstStaticText(HWND child, LPARAM data) {
    wchar_t kind[32] = {};
    GetClassNameW(child, kind, 32);
    const std::wstring text = Text(child);
    auto* into = reinterpret_cast<std::string*>(data);
    if (std::wstring(kind) == L"Static" && !text.empty() && into->empty()) *into = Utf8(text);
    return TRUE;
  }

  static std::wstring Text(HWND hwnd) {
    wchar_t text[1024] = {};
    GetWindowTextW(hwnd, text, 1024);
    return text;
  }

  static inline MessageBoxAnswerer* current_ = nullptr;
  HHOOK hook_ = nullptr;
};

class Win32Form1Test : public ::testing::Test {
 protected:
  Win32Form1Test() {
    std::string catalogue;
    for (const Entry& entry : kEntries) {
      catalogue += std::string("\"") + entry.name + "\"," + std::to_string(entry.position) + "\r\n";
    }
    WriteAll(dir_.File("List.txt"), catalogue);
    MakeSparseFile(archive_, kArchiveSize);
    for (const Entry& entry : kEntries) {
      PutBytes(archive_, entry.position - 1, entry.text + std::string(1, '\0'));
    }
    settings_.Write(kSettingsApp, kSettingsSection, kSettingsKey, archive_);
  }

  ~Win32Form1Test() override {
    form_.reset();
    Pump();
    EXPECT_EQ(OpenFileCount(), 0) << "a file was left open";
  }

  Form1& Make() {
    form_ = std::make_unique<Form1>(settings_, dir_.path(), dialogs_);
    return *form_;
  }

  // The window as the program makes it: built, loaded and shown.
  Form1& Open() {
    Form1& form = Make();
    EXPECT_EQ(form.Load(), Editor::LoadResult::Ok);
    form.Show();
    SetForegroundWindow(form.hwnd());
    Pump();
    return form;
  }

  // Runs the messages waiting, through the window's dialog keys as the program's loop does.
  void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) continue;
      if (form_ && form_->TranslateDialogKeys(message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  HWND Control(ControlId id) const { return form_->Control(id); }

  std::string Name(HWND hwnd) const {
    for (const ControlSpec& row : Form1Controls()) {
      if (Control(row.id) == hwnd) return row.name;
    }
    return hwnd ? "(another window)" : "(none)";
  }

  std::string WindowString(HWND hwnd) const {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), int(text.size()))));
    return Utf8(text);
  }

  // A control's place in pixels inside its parent's client area.
  PixelRect PixelsOf(ControlId id) const {
    RECT rect{};
    GetWindowRect(Control(id), &rect);
    MapWindowPoints(nullptr, GetParent(Control(id)), reinterpret_cast<POINT*>(&rect), 2);
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
  }

  // A key the user presses on the control that has the focus.
  void Press(UINT key, bool alt = false) {
    HWND focus = GetFocus();
    const LPARAM down = 1 | (alt ? (1 << 29) : 0);
    PostMessageW(focus, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, down);
    PostMessageW(focus, alt ? WM_SYSKEYUP : WM_KEYUP, key, down | (1u << 30) | (1u << 31));
    Pump();
  }

  // The user picks the item with the keyboard, as a Down key from the item above it.
  void Select(int index) {
    HWND list = Control(ControlId::cboFileList);
    SendMessageW(list, CB_SETCURSEL, index - 1, 0);
    SetFocus(list);
    Press(VK_DOWN);
    ASSERT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), index);
  }

  test::PrivateStateFolder state_;  // journals of this test's own
  TempDir dir_;
  const std::string archive_ = dir_.File("fenwold_pc.gob");
  MemorySettings settings_;
  ScriptedDialogs dialogs_;
  MessageBoxAnswerer boxes_;
  std::unique_ptr<Form1> form_;
};

// --- Layout ---

TEST_F(Win32Form1Test, ControlsStartAtTheirDesignedPlacesAtTwoDpiSettings) {
  Form1& form = Make();  // not shown yet: no Resize has run
  const int system_dpi = form.Dpi();
  for (const int dpi : {system_dpi, 2 * system_dpi}) {
    SCOPED_TRACE(dpi);
    if (dpi != form.Dpi()) {
      // What the system sends when the window moves to a monitor of another scale: the same
      // inner area in twips.
      RECT suggested{0, 0, MulDiv(kOpeningInnerWidth, dpi, kTwipsPerInch),
                     MulDiv(kOpeningInnerHeight, dpi, kTwipsPerInch)};
      AdjustWindowRectEx(&suggested, static_cast<DWORD>(GetWindowLongPtrW(form.hwnd(), GWL_STYLE)),
                         FALSE, 0);
      SendMessageW(form.hwnd(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                   reinterpret_cast<LPARAM>(&suggested));
    }
    ASSERT_EQ(form.Dpi(), dpi);
    for (const ControlSpec& row : Form1Controls()) {
      SCOPED_TRACE(row.name);
      EXPECT_EQ(form.Twips(row.id), row.place);
      EXPECT_EQ(PixelsOf(row.id), TwipsToPixels(row.place, dpi));
      EXPECT_EQ(GetParent(Control(row.id)),
                row.in_frame ? Control(ControlId::Frame1) : form.hwnd());
    }
    RECT client{};
    GetClientRect(form.hwnd(), &client);
    EXPECT_EQ(PixelsToTwips(client.right, dpi), kOpeningInnerWidth);
    EXPECT_EQ(PixelsToTwips(client.bottom, dpi), kOpeningInnerHeight);
  }
}

TEST_F(Win32Form1Test, ControlsAreTheSystemsOwnAsDesigned) {
  Form1& form = Make();
  const auto style = [&](ControlId id) { return GetWindowLongPtrW(Control(id), GWL_STYLE); };
  const auto class_of = [&](ControlId id) {
    wchar_t name[32] = {};
    GetClassNameW(Control(id), name, 32);
    return Utf8(name);
  };
  EXPECT_EQ(WindowString(form.hwnd()), kWindowCaption);
  EXPECT_EQ(class_of(ControlId::txtFile), "Edit");
  EXPECT_TRUE(style(ControlId::txtFile) & ES_MULTILINE);
  EXPECT_TRUE(style(ControlId::txtFile) & ES_WANTRETURN);
  EXPECT_TRUE(style(ControlId::txtFile) & WS_VSCROLL);
  EXPECT_FALSE(style(ControlId::txtFile) & (WS_HSCROLL | ES_AUTOHSCROLL));  // long lines wrap
  EXPECT_EQ(class_of(ControlId::cboFileList), "ComboBox");
  EXPECT_EQ(style(ControlId::cboFileList) & 3, CBS_DROPDOWNLIST);
  EXPECT_TRUE(style(ControlId::txtGOBFile) & ES_READONLY);
  EXPECT_EQ(class_of(ControlId::Label2), "Static");
  EXPECT_FALSE(IsWindowEnabled(Control(ControlId::cmdSave)));
  EXPECT_EQ(WindowString(Control(ControlId::cmdImport)), kImportCaption);
  EXPECT_EQ(WindowString(Control(ControlId::lblStatus)), kStatusCaption);
  EXPECT_NE(GetClassLongPtrW(form.hwnd(), GCLP_HICON), 0)
      << "the window has no icon: the resources were not linked";

  for (const ControlSpec& row : Form1Controls()) {
    SCOPED_TRACE(row.name);
    wchar_t text[128] = {};
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = form.hwnd();
    tool.uId = reinterpret_cast<UINT_PTR>(Control(row.id));
    tool.lpszText = text;
    SendMessageW(form.Tooltips(), TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&tool));
    EXPECT_EQ(Utf8(text), row.tooltip);
  }
}

TEST_F(Win32Form1Test, TheWindowRunsTheResizeAtEachSize) {
  Form1& form = Open();
  const TwipRect opening{50, 1080, 7930, 4730};
  EXPECT_EQ(form.Twips(ControlId::txtFile), opening);
  EXPECT_EQ(form.Twips(ControlId::Frame1), (TwipRect{50, 5810, 6615, 495}));
  EXPECT_EQ(form.Twips(ControlId::cmdAbout), (TwipRect{6765, 5880, 855, 375}));
  EXPECT_EQ(PixelsOf(ControlId::txtFile), TwipsToPixels(opening, form.Dpi()));

  const auto resize_client = [&](int width, int height) {
    RECT outer{0, 0, width, height};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(form.hwnd(), GWL_STYLE)), FALSE,
                       0);
    SetWindowPos(form.hwnd(), nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    Pump();
  };
  struct Case {
    const char* what;
    int width, height;  // of the inner area, in pixels at 96 dots per inch
    TwipRect text, about;
  };
  const Case cases[] = {
      {"larger", 600, 500, {50, 1080, 8950, 5900}, {6765, 7050, 855, 375}},
      // Below 1600 twips: the text box keeps its place, the frame and button follow its height.
      {"too low", 600, 100, {50, 1080, 8950, 5900}, {6765, 7050, 855, 375}},
      // 107 pixels are 1605 twips: a text box 5 twips high.
      {"just above 1600", 600, 107, {50, 1080, 8950, 5}, {6765, 1155, 855, 375}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int scale = form.Dpi();
    resize_client(MulDiv(c.width, scale, 96), MulDiv(c.height, scale, 96));
    EXPECT_EQ(form.Twips(ControlId::txtFile), c.text);
    EXPECT_EQ(form.Twips(ControlId::cmdAbout), c.about);
    EXPECT_EQ(PixelsOf(ControlId::cmdAbout), TwipsToPixels(c.about, form.Dpi()));
  }

  resize_client(MulDiv(600, form.Dpi(), 96), MulDiv(500, form.Dpi(), 96));
  ShowWindow(form.hwnd(), SW_MINIMIZE);
  Pump();
  EXPECT_EQ(form.Twips(ControlId::txtFile), (TwipRect{50, 1080, 8950, 5900}));
  EXPECT_EQ(form.Twips(ControlId::Frame1), (TwipRect{50, 6980, 6615, 495}));
  ShowWindow(form.hwnd(), SW_RESTORE);
  Pump();
  EXPECT_EQ(form.Twips(ControlId::txtFile), (TwipRect{50, 1080, 8950, 5900}));
}

// What the window shows of one of its controls, read back from the window's own pixels after
// every waiting paint has been done.
struct Drawn {
  int dark = 0;   // pixels dark enough to be text or an edge
  int white = 0;  // pixels of pure white, which none of these controls has inside
  int total = 0;
};

Drawn ReadBack(HWND form, HWND control, int dpi) {
  RECT rect{};
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&rect), 2);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  Drawn drawn;
  if (width <= 0 || height <= 0) return drawn;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC window = GetDC(form);
  HDC memory = CreateCompatibleDC(window);
  HBITMAP bitmap = CreateDIBSection(window, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, window, rect.left, rect.top, SRCCOPY);
  GdiFlush();
  const auto* pixels = static_cast<const std::uint8_t*>(bits);
  // The control's outer pixels are its edge, with a white line in it: only the inside counts, so
  // that a blank control is not saved by its border.
  const int edge = MulDiv(3, dpi, 96);
  for (int y = edge; y + edge < height; ++y) {
    for (int x = edge; x + edge < width; ++x) {
      const std::uint8_t* p = pixels + (std::size_t(y) * width + x) * 4;
      const int light = (p[0] + p[1] + p[2]) / 3;
      drawn.dark += light < 100;
      drawn.white += p[0] == 255 && p[1] == 255 && p[2] == 255;
      ++drawn.total;
    }
  }
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(form, window);
  return drawn;
}

TEST_F(Win32Form1Test, EveryControlTheResizeMovesIsDrawnAfterTheWindowGrows) {
  Form1& form = Open();
  Select(1);
  const Entry& beta = kEntries[1];
  const std::string status = Status(beta.text.size(), beta.text.size());
  // The window's messages, and what Wine's display sends a moment later, all handled.
  const auto settle = [&] {
    for (int i = 0; i < 20; ++i) {
      Pump();
      Sleep(10);
    }
    Pump();
  };
  const auto grow_to = [&](int width, int height) {
    RECT outer{0, 0, width, height};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(form.hwnd(), GWL_STYLE)), FALSE,
                       0);
    SetWindowPos(form.hwnd(), nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER);
  };
  const auto check_drawn = [&](const char* when) {
    SCOPED_TRACE(when);
    settle();
    EXPECT_EQ(WindowString(Control(ControlId::lblStatus)), status);
    EXPECT_FALSE(GetUpdateRect(form.hwnd(), nullptr, FALSE)) << "the window waits for a paint";
    for (const ControlId id : {ControlId::Frame1, ControlId::Label1, ControlId::lblStatus,
                               ControlId::cmdAbout, ControlId::txtFile}) {
      SCOPED_TRACE(Spec(id).name);
      EXPECT_FALSE(GetUpdateRect(Control(id), nullptr, FALSE)) << "it waits for a paint";
      const Drawn drawn = ReadBack(form.hwnd(), Control(id), form.Dpi());
      ASSERT_GT(drawn.total, 0);
      if (id != ControlId::txtFile && id != ControlId::cmdAbout) {
        // The status frame and its labels are of the window's face, with their texts.
        EXPECT_EQ(drawn.white, 0) << "a white band where the control should be";
      } else if (id == ControlId::cmdAbout) {
        EXPECT_LT(drawn.white, drawn.total) << "a white rectangle";
      }
      EXPECT_GT(drawn.dark, 8) << "no text is drawn";
    }
  };

  const int dpi = form.Dpi();
  check_drawn("as opened");
  // Dragged outward in steps, as a corner is.
  for (int step = 1; step <= 4; ++step) {
    grow_to(MulDiv(532 + 40 * step, dpi, 96), MulDiv(422 + 30 * step, dpi, 96));
    settle();
  }
  check_drawn("grown");
  ShowWindow(form.hwnd(), SW_MAXIMIZE);
  check_drawn("maximised");
  ShowWindow(form.hwnd(), SW_RESTORE);
  check_drawn("restored");

  // At twice the scale, the same.
  RECT suggested{0, 0, MulDiv(kOpeningInnerWidth, 2 * dpi, kTwipsPerInch),
                 MulDiv(kOpeningInnerHeight, 2 * dpi, kTwipsPerInch)};
  AdjustWindowRectEx(&suggested, static_cast<DWORD>(GetWindowLongPtrW(form.hwnd(), GWL_STYLE)),
                     FALSE, 0);
  SendMessageW(form.hwnd(), WM_DPICHANGED, MAKEWPARAM(2 * dpi, 2 * dpi),
               reinterpret_cast<LPARAM>(&suggested));
  check_drawn("at twice the scale");
  grow_to(MulDiv(700, 2 * dpi, 96), MulDiv(560, 2 * dpi, 96));
  check_drawn("grown at twice the scale");
  ShowWindow(form.hwnd(), SW_MAXIMIZE);
  check_drawn("maximised at twice the scale");
}

// --- Pictures and icon ---

// The button pictures at the display's exact scale, transparent where the drawing's background is.
TEST(Win32PicturesTest, AreDrawnAtTheDisplaysScaleOverTheButtonsFace) {
  const int ids[] = {FENWOLD_IDB_SAVE, FENWOLD_IDB_COPY, FENWOLD_IDB_PASTE};
  for (const int id : ids) {
    SCOPED_TRACE(id);
    HBITMAP drawing = static_cast<HBITMAP>(LoadImageW(
        GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    ASSERT_NE(drawing, nullptr);
    for (const auto& [dpi, size] :
         {std::pair{96, 16}, {120, 20}, {144, 24}, {168, 28}, {192, 32}}) {
      SCOPED_TRACE(dpi);
      ButtonPicture picture = ScaledPicture(drawing, dpi);
      ASSERT_EQ(picture.size, size);
      for (HBITMAP bitmap : {picture.normal, picture.disabled}) {
        DIBSECTION dib{};
        ASSERT_EQ(GetObjectW(bitmap, sizeof(dib), &dib), int(sizeof(dib)));
        ASSERT_EQ(dib.dsBm.bmWidth, size);
        ASSERT_EQ(dib.dsBm.bmBitsPixel, 32);
        const auto* pixels = static_cast<const std::uint32_t*>(dib.dsBm.bmBits);
        int opaque = 0;
        for (int i = 0; i < size * size; ++i) opaque += (pixels[i] >> 24) == 255;
        // The corners are the drawing's background: nothing of a grey square is left.
        for (const int corner : {0, size - 1, size * (size - 1), size * size - 1}) {
          EXPECT_EQ(pixels[corner] >> 24, 0u) << "corner " << corner;
        }
        EXPECT_GT(opaque, size * size / 4);
        // Premultiplied: no colour brighter than its coverage.
        for (int i = 0; i < size * size; ++i) {
          const std::uint32_t a = pixels[i] >> 24;
          ASSERT_LE((pixels[i] >> 16) & 0xFF, a);
          ASSERT_LE(pixels[i] & 0xFF, a);
        }
        if (bitmap == picture.disabled) {
          for (int i = 0; i < size * size; ++i) {
            ASSERT_EQ((pixels[i] >> 16) & 0xFF, pixels[i] & 0xFF) << "the disabled picture is grey";
          }
        }
      }
      DeletePicture(picture);
    }
    DeleteObject(drawing);
  }
}

TEST(Win32PicturesTest, TheIconHasAnImageForEachCommonSize) {
  HMODULE program = GetModuleHandleW(nullptr);
  HRSRC group = FindResourceW(program, MAKEINTRESOURCEW(FENWOLD_IDI_FORM1), RT_GROUP_ICON);
  ASSERT_NE(group, nullptr);
  const auto* directory =
      static_cast<const std::uint8_t*>(LockResource(LoadResource(program, group)));
  ASSERT_NE(directory, nullptr);
  // GRPICONDIR: reserved, type, count, then 14-byte entries that begin with width and height.
  const int count = directory[4] | (directory[5] << 8);
  std::vector<int> sizes;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* entry = directory + 6 + 14 * i;
    EXPECT_EQ(entry[0], entry[1]);
    sizes.push_back(entry[0] == 0 ? 256 : entry[0]);
    EXPECT_EQ(entry[6] | (entry[7] << 8), 32) << "bits of the " << sizes.back() << "-pixel image";
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 256}));
  for (const int size : {16, 24, 32, 48, 256}) {
    SCOPED_TRACE(size);
    HICON icon = static_cast<HICON>(
        LoadImageW(program, MAKEINTRESOURCEW(FENWOLD_IDI_FORM1), IMAGE_ICON, size, size, 0));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour{};
    GetObjectW(info.hbmColor, sizeof(colour), &colour);
    EXPECT_EQ(colour.bmWidth, size) << "scaled from another size";
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
}

// --- Keyboard ---

TEST_F(Win32Form1Test, TabVisitsTheControlsInTheDesignedOrder) {
  Form1& form = Open();
  Select(0);  // enables cmdSave
  ASSERT_EQ(Name(GetFocus()), "txtFile");
  std::vector<std::string> next_items;
  std::vector<std::string> tabbed;
  HWND item = Control(ControlId::txtFile);
  for (int i = 0; i < 10; ++i) {
    item = GetNextDlgTabItem(form.hwnd(), item, FALSE);
    next_items.push_back(Name(item));
    Press(VK_TAB);
    tabbed.push_back(Name(GetFocus()));
  }
  const std::vector<std::string> designed{"cboFileList", "cmdSave",   "cmdCopy",  "cmdPaste",
                                          "cmdImport",   "cmdExport", "cmdAbout", "txtGOBFile",
                                          "cmdGOBFile",  "txtFile"};
  EXPECT_EQ(next_items, designed);
  EXPECT_EQ(tabbed, designed);
}

TEST_F(Win32Form1Test, AccessKeysMoveTheFocusOrClickTheirButtons) {
  Open();
  Select(1);
  const std::pair<UINT, const char*> labels[] = {{'L', "cboFileList"}, {'G', "txtGOBFile"}};
  for (const auto& [key, target] : labels) {
    SCOPED_TRACE(target);
    Press(key, true);
    EXPECT_EQ(Name(GetFocus()), target);
  }
  // Alt+C copies (and gives the focus back to the text), Alt+A shows the About box.
  SendMessageW(Control(ControlId::txtFile), EM_SETSEL, 0, 6);
  SetFocus(Control(ControlId::cboFileList));
  Press('C', true);
  EXPECT_EQ(Name(GetFocus()), "txtFile");
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  const std::wstring copied = data ? static_cast<const wchar_t*>(GlobalLock(data)) : L"";
  if (data) GlobalUnlock(data);
  CloseClipboard();
  EXPECT_EQ(copied, L"[Beta]");

  Press('A', true);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].title, kAppTitle);
  EXPECT_EQ(boxes_.shown[0].text.substr(0, std::string(kAppTitle).size()), kAppTitle);
}

// The commands behind a dialog, each run by its control's own notification: the label's click
// (the font chooser), the buttons' (the archive chooser, Import Patch, Export Patch). Each dialog
// is cancelled.
TEST_F(Win32Form1Test, TheDialogCommandsRunFromTheirControls) {
  Open();
  dialogs_.files = {std::nullopt, std::nullopt, std::nullopt};
  dialogs_.fonts = {std::nullopt};
  HWND label = Control(ControlId::Label3);
  SendMessageW(label, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  SendMessageW(label, WM_LBUTTONUP, 0, 0);
  Pump();
  EXPECT_EQ(dialogs_.font_requests.size(), 1u);
  EXPECT_TRUE(dialogs_.file_requests.empty());

  using Kind = FileDialogRequest::Kind;
  const std::tuple<ControlId, Kind, const char*> buttons[] = {
      {ControlId::cmdGOBFile, Kind::Open, "*.gob"},
      {ControlId::cmdImport, Kind::Open, "*.cfg"},
      {ControlId::cmdExport, Kind::Save, "*.cfg"},
  };
  for (const auto& [id, kind, pattern] : buttons) {
    SCOPED_TRACE(Spec(id).name);
    const std::size_t before = dialogs_.file_requests.size();
    SendMessageW(Control(id), BM_CLICK, 0, 0);
    Pump();
    ASSERT_EQ(dialogs_.file_requests.size(), before + 1);
    EXPECT_EQ(dialogs_.file_requests.back().kind, kind);
    EXPECT_EQ(dialogs_.file_requests.back().filter_pattern, pattern);
  }
  EXPECT_EQ(dialogs_.font_requests.size(), 1u);
}

// --- Text fidelity ---

TEST_F(Win32Form1Test, TheBoxKeepsEveryCharacterAndLineBreakAsSet) {
  Form1& form = Open();
  const std::u16string every = DecodeCp1252(kEveryByte);
  form.SetEntryText(every);
  EXPECT_EQ(form.EntryText(), every);
  EXPECT_EQ(form.EntryLength(), static_cast<std::int64_t>(every.size()));
  // Shown with each lone CR and lone LF as its symbol, a CRLF as a line break.
  std::wstring shown = WideFromEntry(every);
  const std::wstring breaks = L"|\r\n|\r|\n|\n\r|\r\r\n|\r\n\r\n|";
  const std::wstring marked = L"|\r\n|\u240D|\u240A|\u240A\u240D|\u240D\r\n|\r\n\r\n|";
  ASSERT_EQ(shown.substr(shown.size() - breaks.size()), breaks);
  shown.replace(shown.size() - breaks.size(), breaks.size(), marked);
  // Bytes 13 and 10 among the 255 are a lone CR and a lone LF too (10 comes before 13).
  std::replace(shown.begin(), shown.begin() + 255, L'\r', kShownCr);
  std::replace(shown.begin(), shown.begin() + 255, L'\n', kShownLf);
  EXPECT_EQ(Wide(WindowString(Control(ControlId::txtFile))), shown);

  // A paste keeps lone CR and LF; Enter types a CRLF.
  const std::wstring pasted = L"a\rb\nc\r\nd\n\re";
  ASSERT_TRUE(OpenClipboard(form.hwnd()));
  EmptyClipboard();
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (pasted.size() + 1) * sizeof(wchar_t));
  std::copy(pasted.c_str(), pasted.c_str() + pasted.size() + 1,
            static_cast<wchar_t*>(GlobalLock(memory)));
  GlobalUnlock(memory);
  SetClipboardData(CF_UNICODETEXT, memory);
  CloseClipboard();
  form.SetEntryText(u"[]");
  form.SelectEntryText(1, 0);
  SendMessageW(Control(ControlId::cmdPaste), BM_CLICK, 0, 0);
  Pump();
  EXPECT_EQ(form.EntryText(), u"[a\rb\nc\r\nd\n\re]");
  EXPECT_EQ(Wide(WindowString(Control(ControlId::txtFile))),
            L"[a\u240Db\u240Ac\r\nd\u240A\u240De]");
  EXPECT_EQ(WindowString(Control(ControlId::lblStatus)), Status(13, 0));
  SendMessageW(Control(ControlId::txtFile), WM_CHAR, '\r', 1);
  EXPECT_EQ(form.EntryText(), u"[a\rb\nc\r\nd\n\re\r\n]");

  // A long entry takes more typing: the box holds more than its first 32 KB.
  form.SetEntryText(std::u16string(40000, u'x'));
  form.SelectEntryText(40000, 0);
  SendMessageW(Control(ControlId::txtFile), WM_CHAR, 'y', 1);
  EXPECT_EQ(form.EntryLength(), 40001);
}

// The line-end symbols on the clipboard and back, by the buttons and by the box's own keys.
TEST_F(Win32Form1Test, TheLineEndSymbolsStandForTheCharactersOnTheClipboardAndWhenPasted) {
  Form1& form = Open();
  HWND box = Control(ControlId::txtFile);
  const auto put_clipboard = [&](const std::wstring& text) {
    ASSERT_TRUE(OpenClipboard(form.hwnd()));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    std::copy(text.c_str(), text.c_str() + text.size() + 1,
              static_cast<wchar_t*>(GlobalLock(memory)));
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
  };
  const auto clipboard = [&] {
    std::wstring text;
    if (!OpenClipboard(form.hwnd())) return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
      text = static_cast<const wchar_t*>(GlobalLock(data));
      GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
  };
  struct Case {
    const char* how;
    UINT copy;   // WM_COPY, or 0 for the Copy button
    UINT paste;  // WM_PASTE, or 0 for the Paste button
  };
  for (const Case& c : {Case{"buttons", 0, 0}, Case{"the box's keys", WM_COPY, WM_PASTE}}) {
    SCOPED_TRACE(c.how);
    // Copied, a lone CR and a lone LF are the characters again.
    form.SetEntryText(u"a\rb\nc\r\nd");
    form.SelectEntryText(0, 8);
    if (c.copy) {
      SendMessageW(box, c.copy, 0, 0);
    } else {
      SendMessageW(Control(ControlId::cmdCopy), BM_CLICK, 0, 0);
    }
    Pump();
    EXPECT_EQ(clipboard(), L"a\rb\nc\r\nd");

    // A symbol pasted from elsewhere is the character it stands for: a lone CR or LF byte.
    put_clipboard(L"x\u240Dy\u240Az\r");
    form.SetEntryText(u"[]");
    form.SelectEntryText(1, 0);
    if (c.paste) {
      SendMessageW(box, c.paste, 0, 0);
    } else {
      SendMessageW(Control(ControlId::cmdPaste), BM_CLICK, 0, 0);
    }
    Pump();
    EXPECT_EQ(form.EntryText(), u"[x\ry\nz\r]");
    EXPECT_EQ(Wide(WindowString(box)), L"[x\u240Dy\u240Az\u240D]");
    EXPECT_TRUE(form.EntryModified());
  }

  // Cut takes the selection away as well.
  form.SetEntryText(u"1\n2");
  form.SelectEntryText(0, 2);
  SendMessageW(box, WM_CUT, 0, 0);
  EXPECT_EQ(clipboard(), L"1\n");
  EXPECT_EQ(form.EntryText(), u"2");
}

TEST_F(Win32Form1Test, AnEntryOfEveryByteValueSurvivesViewingAndSaving) {
  Form1& form = Open();
  const std::string before = Digest(archive_);
  Select(2);
  EXPECT_EQ(form.EntryText(), DecodeCp1252(kEveryByte));
  SendMessageW(Control(ControlId::cmdSave), BM_CLICK, 0, 0);
  Pump();
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, kSavedText);
  EXPECT_EQ(Digest(archive_), before);
}

// --- The unsaved-edits question ---

TEST_F(Win32Form1Test, ClosingWithUnsavedEditsAsksFirstWithNoAsTheDefault) {
  Form1& form = Open();
  Select(0);
  SendMessageW(Control(ControlId::txtFile), WM_CHAR, L'x', 1);
  boxes_.answers = {IDNO};
  SendMessageW(form.hwnd(), WM_CLOSE, 0, 0);
  Pump();
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, DropEntryEditsQuestion("alpha", kCloseEditorAction));
  // Asked with No as the default, so that Enter keeps the edits.
  EXPECT_EQ(MessageBoxStyle(MsgIcon::Question, MsgButtons::YesNoDefaultNo) & MB_DEFMASK,
            static_cast<UINT>(MB_DEFBUTTON2));
  EXPECT_TRUE(IsWindow(form.hwnd())) << "No keeps the window open";

  boxes_.answers = {IDYES};
  SendMessageW(form.hwnd(), WM_CLOSE, 0, 0);
  Pump();
  EXPECT_EQ(boxes_.shown.size(), 2u);
  EXPECT_EQ(form.hwnd(), nullptr) << "Yes closes it";
}

// --- One command end to end ---

TEST_F(Win32Form1Test, SelectEditAndSaveWithTheLengthQuestion) {
  Form1& form = Open();
  const Entry& beta = kEntries[1];
  Select(1);
  EXPECT_EQ(form.EntryText(), DecodeCp1252(beta.text));
  EXPECT_EQ(WindowString(Control(ControlId::lblStatus)),
            Status(beta.text.size(), beta.text.size()));
  EXPECT_TRUE(IsWindowEnabled(Control(ControlId::cmdSave)));
  EXPECT_EQ(Name(GetFocus()), "txtFile");

  // The user types one character at the start.
  SendMessageW(Control(ControlId::txtFile), EM_SETSEL, 0, 0);
  SendMessageW(Control(ControlId::txtFile), WM_CHAR, L'\xE9', 1);  // é, byte 0xE9
  EXPECT_EQ(WindowString(Control(ControlId::lblStatus)),
            Status(beta.text.size() + 1, beta.text.size()));

  boxes_.answers = {IDYES};
  SendMessageW(Control(ControlId::cmdSave), BM_CLICK, 0, 0);
  Pump();
  ASSERT_EQ(boxes_.shown.size(), 2u);
  EXPECT_EQ(boxes_.shown[0].text, kInequalSizeQuestion);
  EXPECT_EQ(boxes_.shown[0].title, kAppTitle);
  EXPECT_TRUE(boxes_.shown[0].yes_no);
  EXPECT_EQ(boxes_.shown[1].text, kSavedText);
  const std::string saved = "\xE9" + beta.text;
  EXPECT_EQ(GetBytes(archive_, beta.position - 1, saved.size() + 1), saved + std::string(1, '\0'));
  EXPECT_EQ(GetBytes(archive_, kEntries[0].position - 1, 12), kEntries[0].text + '\0');

  // Answered No, nothing is written.
  SendMessageW(Control(ControlId::txtFile), WM_CHAR, L'x', 1);
  boxes_.answers = {IDNO};
  const std::string kept = Digest(archive_);
  SendMessageW(Control(ControlId::cmdSave), BM_CLICK, 0, 0);
  Pump();
  EXPECT_EQ(boxes_.shown.size(), 3u);
  EXPECT_EQ(Digest(archive_), kept);
}

// Undo from the box's menu: the last Save goes back after a question, and History… undoes the
// write chosen there (here the newest: the undo itself, which puts the Save back).
TEST_F(Win32Form1Test, TheBoxMenuUndoesTheLastSaveAndAWriteChosenInTheHistory) {
  Form1& form = Open();
  const Entry& beta = kEntries[1];
  Select(1);
  SendMessageW(Control(ControlId::txtFile), EM_SETSEL, 0, 1);
  SendMessageW(Control(ControlId::txtFile), WM_CHAR, L'#', 1);  // the same length
  SendMessageW(Control(ControlId::cmdSave), BM_CLICK, 0, 0);
  Pump();
  const std::string saved = Digest(archive_);
  ASSERT_EQ(GetBytes(archive_, beta.position - 1, 1), "#");

  boxes_.shown.clear();
  boxes_.answers = {IDYES};
  form.OnBoxMenu(Form1::BoxMenuItem::UndoLastSave);
  Pump();
  ASSERT_EQ(boxes_.shown.size(), 2u);
  EXPECT_EQ(boxes_.shown[0].text.rfind("Undo Save of 'beta', 20", 0), 0u) << boxes_.shown[0].text;
  EXPECT_TRUE(boxes_.shown[0].yes_no);
  EXPECT_EQ(boxes_.shown[1].text.rfind("Undone: Save of 'beta'", 0), 0u) << boxes_.shown[1].text;
  EXPECT_EQ(GetBytes(archive_, beta.position - 1, beta.text.size()), beta.text);
  EXPECT_EQ(form.EntryText(), DecodeCp1252(beta.text));

  boxes_.undo_in_history = true;
  boxes_.answers = {IDYES};
  form.OnBoxMenu(Form1::BoxMenuItem::History);
  Pump();
  ASSERT_EQ(boxes_.history_rows.size(), 1u);
  EXPECT_EQ(boxes_.history_rows[0], 2);  // the Save and its undo
  EXPECT_EQ(Digest(archive_), saved);
}

HWND painted_window = nullptr;
std::vector<DWORD> painted_at;

LRESULT CALLBACK RecordPaint(int code, WPARAM wparam, LPARAM lparam) {
  const auto* message = reinterpret_cast<const MSG*>(lparam);
  if (code == HC_ACTION && message->message == WM_PAINT &&
      (message->hwnd == painted_window || IsChild(painted_window, message->hwnd))) {
    painted_at.push_back(GetTickCount());
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

// While a Save waits for another writer, the window is painted: a paint that was due when Save
// was pressed is done before the refusal is shown, not only once the command has ended.
TEST_F(Win32Form1Test, TheWindowIsPaintedWhileASaveWaitsForAnotherWriter) {
  Form1& form = Open();
  Select(1);
  File other_writer(archive_, File::Mode::ReadWrite);
  ASSERT_TRUE(other_writer.TryLock(File::Lock::Exclusive));

  // When each paint of the window was taken from the queue.
  painted_window = form.hwnd();
  painted_at.clear();
  HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, &RecordPaint, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  InvalidateRect(form.hwnd(), nullptr, TRUE);
  const DWORD pressed = GetTickCount();
  // An edit of the same length, so that no question comes before the wait.
  form.SelectEntryText(0, 1);
  SendMessageW(Control(ControlId::txtFile), WM_CHAR, L'x', 1);
  SendMessageW(Control(ControlId::cmdSave), BM_CLICK, 0, 0);
  const std::vector<DWORD> during = painted_at;
  UnhookWindowsHookEx(hook);
  Pump();

  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_NE(boxes_.shown[0].text.find("is being changed by another operation"), std::string::npos)
      << boxes_.shown[0].text;
  EXPECT_TRUE(std::any_of(during.begin(), during.end(), [&](DWORD at) {
    return at - pressed < 2500;
  })) << "no paint while the Save waited";
}

// The file dialogs through comdlg32: the title, the chosen path as typed, Cancel.
TEST(Win32CommonDialogTest, TheOpenDialogGivesTheChosenPathItsTitleOrCancel) {
  TempDir dir;
  const std::string patch = dir.File("my patch.cfg");
  WriteAll(patch, "P");
  MessageBoxAnswerer answerer;
  // Typed as a user types it, with backslashes.
  std::wstring typed = Wide(patch);
  std::replace(typed.begin(), typed.end(), L'/', L'\\');
  answerer.files = {typed, std::nullopt};
  Win32CommonDialogBackend backend;
  FileDialogRequest request;
  request.title = kDialogTitle;
  request.filter_description = "Fenwold Config file";
  request.filter_pattern = "*.cfg";
  request.must_exist = true;
  std::string chosen;
  ASSERT_TRUE(backend.RunFileDialog(request, chosen));
  EXPECT_TRUE(SameFile(chosen, patch)) << chosen;
  EXPECT_FALSE(backend.RunFileDialog(request, chosen));

  // Through the common dialog, as the import asks: its question names the file by its title,
  // which a Windows path separates with a backslash.
  answerer.files = {typed};
  CommonDialog dialog(backend);
  dialog.DialogTitle = kDialogTitle;
  dialog.Flags = kFlagFileMustExist;
  dialog.Filter = kPatchFilter;
  dialog.ShowOpen();
  EXPECT_EQ(dialog.FileTitle, "my patch.cfg") << dialog.FileName;
  EXPECT_EQ(answerer.file_dialog_titles,
            (std::vector<std::string>{kDialogTitle, kDialogTitle, kDialogTitle}));
}

}  // namespace
}  // namespace fenwold::test
