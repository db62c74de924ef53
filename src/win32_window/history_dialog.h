// The History… dialog of the Windows window: the recent writes to the archive, newest first, in
// the system's list view (time, command, entry, bytes, state), with Undo for the chosen one and
// Close. It is modal to its owner, as a message box is.
#pragma once

#include <windows.h>

#include <optional>
#include <vector>

#include "commands/view.h"

namespace fenwold {

// The dialog's window class, for tests that find it on screen.
inline constexpr const wchar_t* kHistoryWindowClass = L"FenwoldHistoryDialog";
// The ids of its list and its Undo button (IDOK), for the same tests.
inline constexpr int kHistoryListId = 100;

class Win32HistoryChooser : public HistoryChooser {
 public:
  Win32HistoryChooser(HWND owner, HINSTANCE instance) : owner_(owner), instance_(instance) {}
  void SetOwner(HWND owner) { owner_ = owner; }
  std::optional<std::uint64_t> ChooseWriteToUndo(const std::vector<HistoryRow>& rows) override;

 private:
  HWND owner_;
  HINSTANCE instance_;
};

}  // namespace fenwold
