/*
 * Each call from the commands updates public fields that a test can read back, and many also
 * append a line to one shared log, so order can be checked across different kinds of call. Type,
 * SetEntryText and ReplaceEntrySelection change the text and then call RefreshStatus on the
 * editor, if one is set. The fields are updated first, so that whatever the editor reads back is
 * already current.
 */
#include "support/recording_view.h"

#include "platform/file.h"
#include "text/utf8.h"

namespace fenwold::test {

MsgAnswer RecordingView::Message(const std::string& t, MsgIcon icon, MsgButtons buttons,
                                 const std::string& title) {
  log.push_back("message " + t);
  shown.push_back({t, icon, buttons, title, wait, OpenFileCount()});
  // An Ok message takes nothing from the script. With answers holding only No, an Ok message
  // leaves it there, the first question gets No and the next gets Yes.
  if (buttons == MsgButtons::Ok) return MsgAnswer::Ok;
  if (answers.empty()) return MsgAnswer::Yes;
  const MsgAnswer answer = answers.front();
  answers.pop_front();
  return answer;
}

void RecordingView::SetWaitCursor(bool on) {
  wait = on;
  log.push_back(on ? "wait" : "default cursor");
}

void RecordingView::Type(std::u16string t) {
  text = std::move(t);
  modified = true;
  if (editor) editor->RefreshStatus();
}

void RecordingView::SetEntryText(std::u16string t) {
  text = std::move(t);
  modified = false;
  log.push_back("text " + ToUtf8(text));
  if (editor) editor->RefreshStatus();
}

void RecordingView::SelectEntryText(std::int64_t start, std::int64_t length) {
  selection_start = start;
  selection_length = length;
  log.push_back("select " + std::to_string(start) + " " + std::to_string(length));
}

std::u16string RecordingView::SelectedEntryText() const {
  // A start beyond the end of the text throws std::out_of_range; a length running past the end is
  // cut short.
  return text.substr(static_cast<std::size_t>(selection_start),
                     static_cast<std::size_t>(selection_length));
}

// As the user's edit: the caret after what went in, the box modified, its Change once.
void RecordingView::ReplaceEntrySelection(const std::u16string& t) {
  text.replace(static_cast<std::size_t>(selection_start),
               static_cast<std::size_t>(selection_length), t);
  // Replacing 2 units at 1 in "abcd" with "xyz" gives "axyzd" and the caret at 4.
  selection_start += static_cast<std::int64_t>(t.size());
  selection_length = 0;
  modified = true;
  log.push_back("replace " + ToUtf8(t));
  if (editor) editor->RefreshStatus();
}

void RecordingView::SetClipboardText(const std::u16string& t) {
  clipboard = t;
  log.push_back("clipboard " + ToUtf8(t));
}

std::optional<std::uint64_t> RecordingView::ChooseWriteToUndo(const std::vector<HistoryRow>& rows) {
  history_rows = rows;
  log.push_back("history " + std::to_string(rows.size()));
  return history_choice;
}

void RecordingView::SetEntryFontSize(float points) {
  // The cast drops the fraction: 9.75 is logged as "size 9".
  log.push_back("size " + std::to_string(static_cast<int>(points)));
}

void RecordingView::SetEntryColor(std::uint32_t bgr) {
  log.push_back("color " + std::to_string(bgr));
}

void RecordingView::AddListItems(const CatalogueNames& names) {
  // Appends without clearing or logging, so repeated calls add up.
  for (std::size_t i = 0; i < names.size(); ++i) items.emplace_back(names[i]);
}

void RecordingView::SetListIndex(int i) {
  index = i;
  log.push_back("list " + std::to_string(i));
}

void RecordingView::SetSaveEnabled(bool enabled) {
  save_enabled = enabled;
  log.push_back("save enabled");
}

void RecordingView::SetStatus(const std::string& s) {
  status = s;
  log.push_back("status " + s);
}

}  // namespace fenwold::test
