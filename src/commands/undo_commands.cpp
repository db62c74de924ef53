// Undo for the people who use the window: the entry box's menu takes back the last save of the
// open entry, or any recent write chosen from the history, as journaled writes of their own.
#include <algorithm>

#include "archive/history.h"
#include "commands/editor.h"
#include "wording/texts.h"

namespace fenwold {
namespace {

// The most recent writes the history dialog lists.
constexpr std::size_t kHistoryRows = 100;

// A write in place that no later undo took back; an undo too, which is undone as any write is.
bool CanUndo(const HistoryRecord& h) { return h.state == HistoryRecord::State::Done && !h.undone; }

std::string StateText(const HistoryRecord& h) {
  switch (h.state) {
    case HistoryRecord::State::Done:
      return h.undone ? "undone" : "done";
    case HistoryRecord::State::RolledBack:
      return "rolled back";
    case HistoryRecord::State::Unfinished:
      return "unfinished";
    case HistoryRecord::State::Abandoned:
      return "abandoned";
  }
  return {};
}

std::int64_t BytesOf(const HistoryRecord& h) {
  std::int64_t bytes = 0;
  for (const HistoryRecord::Range& range : h.ranges) bytes += range.length;
  return bytes;
}

std::string WriteText(const HistoryRecord& h) {
  std::string text = h.command.empty() ? "a write" : h.command;
  if (!h.entry.empty() && h.entry != "patch") text += " of '" + h.entry + "'";
  return text + ", " + FormatUtcTime(h.time);
}

}  // namespace

void Editor::OnUndoLastSaveClick() {
  try {
    CheckGOB(gob_path_);
    if (opened_name_.empty()) {
      messages_.Message(kNoEntryToUndoText, MsgIcon::Information, MsgButtons::Ok, kAppTitle);
      return;
    }
    const std::vector<HistoryRecord> history = ReadHistory(gob_path_);
    const auto last = std::find_if(history.rbegin(), history.rend(), [this](const auto& h) {
      return CanUndo(h) && h.undoes == 0 && h.entry == opened_name_;
    });
    if (last == history.rend()) {
      messages_.Message("No save of '" + opened_name_ + "' is recorded that can be undone.",
                        MsgIcon::Information, MsgButtons::Ok, kAppTitle);
      return;
    }
    UndoChosenWrite(*last, "undo its last save");
  } catch (const std::exception& e) {
    wait_cursor_.SetWaitCursor(false);
    messages_.Message(std::string(kUnableToUndoText) + kCrLf + Describe(e), MsgIcon::Critical,
                      MsgButtons::Ok, kErrorTitle);
  }
}

void Editor::OnHistoryClick() { OnHistoryClick(history_); }

void Editor::OnHistoryClick(HistoryChooser& chooser) {
  try {
    CheckGOB(gob_path_);
    const std::vector<HistoryRecord> history = ReadHistory(gob_path_);
    std::vector<HistoryRow> rows;
    for (auto it = history.rbegin(); it != history.rend() && rows.size() < kHistoryRows; ++it) {
      rows.push_back({it->id, FormatUtcTime(it->time), it->command, it->entry, BytesOf(*it),
                      StateText(*it), CanUndo(*it)});
    }
    const std::optional<std::uint64_t> chosen = chooser.ChooseWriteToUndo(rows);
    if (!chosen) return;
    const auto record = std::find_if(history.begin(), history.end(),
                                     [&](const HistoryRecord& h) { return h.id == *chosen; });
    if (record == history.end() || !CanUndo(*record)) return;
    UndoChosenWrite(*record, "undo write " + std::to_string(record->id));
  } catch (const std::exception& e) {
    wait_cursor_.SetWaitCursor(false);
    messages_.Message(std::string(kUnableToUndoText) + kCrLf + Describe(e), MsgIcon::Critical,
                      MsgButtons::Ok, kErrorTitle);
  }
}

void Editor::UndoChosenWrite(const HistoryRecord& write, const std::string& action) {
  // Reading the entry again afterwards drops what the box holds: ask first, as a selection does.
  if (!MayDropEdits(action)) return;
  const std::string question = "Undo " + WriteText(write) + "?" + kCrLf +
                               "The archive gets back the bytes it held before that write.";
  if (messages_.Message(question, MsgIcon::Question, MsgButtons::YesNoDefaultNo, kAppTitle) !=
      MsgAnswer::Yes) {
    return;
  }
  wait_cursor_.SetWaitCursor(true);
  UndoWrite(gob_path_, write.id, JournalOptions("undo", write.entry));
  wait_cursor_.SetWaitCursor(false);
  messages_.Message("Undone: " + WriteText(write) + ".", MsgIcon::Information, MsgButtons::Ok,
                    kAppTitle);
  // The open entry as the archive now holds it.
  if (!opened_name_.empty()) ViewSelectedEntry(opened_name_);
}

}  // namespace fenwold
