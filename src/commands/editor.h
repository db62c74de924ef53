// The editor's state and its commands: start-up, viewing, saving, choosing the archive, export,
// import, undo, the editing aids (copy, paste, the font chooser) and About, each step in its
// designed order, against the pure interfaces of view.h and common_dialog.h. A window runs them by
// id (Run), as its control table names them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_writer.h"
#include "archive/history.h"
#include "catalogue/catalogue.h"
#include "catalogue/read_ahead.h"
#include "commands/command_id.h"
#include "commands/common_dialog.h"
#include "commands/view.h"
#include "use_cases/entry_save.h"

namespace fenwold {

class Editor {
 public:
  Editor(EditorRoles view, SettingsStore& settings, CommonDialog& dialog,
         std::string program_folder);

  enum class LoadResult { Ok, NoCatalogue, BadCatalogue };
  // The Load of the window. Anything but Ok has shown its message; the program then ends.
  // `ahead`, when given, may hold the catalogue's reading made ahead (ReadCatalogueAhead).
  LoadResult Load(CatalogueReadAhead* ahead = nullptr);
  // Starts reading the catalogue that Load will read, on a thread of its own, for a front end
  // with other work to do before its window's Load (the Qt window: the toolkit's start-up); none
  // when no catalogue is to be found, which Load then reports.
  static std::unique_ptr<CatalogueReadAhead> ReadCatalogueAhead(SettingsStore& settings,
                                                                const std::string& program_folder);
  // When the Load finds no "List.txt", it hands `report` the places it looked in, in that order,
  // before its message, which names none: for a front end that can write them where a user who
  // started the program from a terminal sees them.
  using CatalogueSearchReport = std::function<void(const std::vector<std::string>& places)>;
  void ReportCatalogueSearchTo(CatalogueSearchReport report) {
    report_catalogue_search_ = std::move(report);
  }

  // Runs a command as a control or the entry box's menu names it (None: nothing), through the
  // handlers below.
  void Run(CommandId command);

  // The selection handler, which first asks before it would drop unsaved edits; No puts the
  // list back on the open entry.
  void OnFileListClick();
  void RefreshStatus();  // the Change of txtFile
  void OnSaveClick();
  void OnGOBFileClick();
  void OnExportClick();
  void OnImportClick();
  void OnFontClick();  // the Click of Label3
  // The editing aids and About, which touch no file: the box's selection onto the clipboard, the
  // clipboard's text over the selection (each giving the box the focus after), the About box.
  void OnCopyClick();
  void OnPasteClick();
  void OnAboutClick();
  // The entry box's menu: "Undo Last Save of This Entry" takes back the latest write of the open
  // entry, after a question (No the default), only while the archive still holds what that write
  // left, as a journaled write of its own, and then reads the entry again. "History…" lists the
  // recent writes, and undoes the one the user chooses in the same way, asking `chooser` (without
  // one, the view's).
  void OnUndoLastSaveClick();
  void OnHistoryClick();
  void OnHistoryClick(HistoryChooser& chooser);
  // The window is about to close: asks before unsaved edits would be lost. False: stay open.
  bool OnCloseRequest();

  // Whether the box holds text that differs from the open entry's text as last read or saved
  // (before any entry, from the start-up warning). Exact, and cheap while the box reports no
  // modification.
  bool HasUnsavedEdits() const;

  const std::string& gob_path() const { return gob_path_; }
  std::optional<std::int32_t> entry_pos() const { return entry_pos_; }
  std::int32_t opened_len() const { return opened_len_; }
  const std::string& program_folder() const { return program_folder_; }
  std::string catalogue_path() const;  // "List.txt" in the search order of catalogue_search.h

 private:
  // An entry's bytes as read or saved: their length, and for a long entry their digest.
  struct Baseline {
    std::size_t size;
    std::optional<std::uint64_t> digest;
  };

  // The baseline of bytes just read: a long entry's is their digest.
  static Baseline BaselineOf(std::string_view bytes);

  // The selection handler as designed, for the list's selected name.
  void ViewSelectedEntry();
  void ViewSelectedEntry(std::string name);
  // Reads the entry at `position` into the box through the archive check's opening.
  void ReadEntryIntoView(std::int32_t position, OrdinaryOpening& opened);
  // Where "List.txt" is looked for with the archive as it is now, made again only when the
  // archive path changes.
  const std::vector<std::string>& CataloguePaths();
  // Asks whether to drop unsaved edits and then do `action` ("close the editor"); true to go on.
  bool MayDropEdits(const std::string& action);
  bool AskToDropEdits(const std::string& action);
  // The question, the undo and the entry read again, for either menu command.
  void UndoChosenWrite(const HistoryRecord& write, const std::string& action);
  // The common dialog's properties for a patch file, as Export Patch and Import Patch set them:
  // the window's dialog title, no file name, the patch filter, Cancel raising, and `flags`.
  void PreparePatchDialog(std::int32_t flags);
  // Who writes and where recovery reports, for every journaled write of the window.
  WriteOptions JournalOptions(std::string command, std::string entry);
  // Makes `baseline` the open entry's, the bytes just read into entry_bytes_ (or their digest),
  // with the box holding opened_len_ characters; `text_digest` is that of the box's text.
  void KeepBaseline(const Baseline& baseline, std::optional<std::uint64_t> text_digest);
  std::uint64_t BaselineDigest() const;
  // The digest of the box's text as last read or saved, as bytes of the code page; none when it
  // is not known.
  std::optional<std::uint64_t> TextDigest() const;
  // Begins the save in `save` (the archive's lock) and checks that the entry's bytes (text and
  // terminator) are still those it was opened with; when another program changed them, asks
  // (without holding the lock) before they are overwritten. False when the user answers No.
  bool LockUnchangedEntry(std::unique_ptr<EntrySave>& save, std::int32_t position);

  Messages& messages_;
  WaitCursor& wait_cursor_;
  EntryBox& box_;
  Clipboard& clipboard_;
  EntryFont& font_;
  EntryList& list_;
  StatusTexts& status_;
  HistoryChooser& history_;
  SettingsStore& settings_;
  CommonDialog& dialog_;
  std::string program_folder_;

  std::string gob_path_;                   // strGOBPath
  std::optional<std::int32_t> entry_pos_;  // lngEntryPos
  std::int32_t opened_len_ = 0;            // lngOpenedLen

  // FillFileList and FindEntryPos: read at start-up, looked up as the file is at each selection.
  CatalogueLookup catalogue_;
  // The bytes of the last entry read. Only their memory outlives a reading, and only for a short
  // entry, so that opening one again neither allocates nor touches fresh pages.
  ReadBuffer entry_bytes_;
  // The open entry's bytes as read or saved, the baseline that Save compares the archive with,
  // unset until an entry has been read: a short entry's bytes are kept in opened_bytes_, a long
  // one's as their digest alone.
  std::optional<Baseline> baseline_;
  ReadBuffer opened_bytes_;
  // For a long entry, the digest of the box's text as last read or saved, as opened_len_ bytes
  // of the code page; none when the box did not take the bytes read one character each.
  std::optional<std::uint64_t> text_digest_;
  std::string opened_name_;  // the open entry as the list names it, and its place there
  int opened_index_ = -1;
  std::vector<std::string> catalogue_paths_;  // CataloguePaths() for the archive path below
  std::optional<std::string> catalogue_paths_gob_;
  CatalogueSearchReport report_catalogue_search_;
};

}  // namespace fenwold
