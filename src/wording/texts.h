// Every fixed text that the program shows: the window's titles, captions and messages, and the
// words that the window, the tool and the help texts share or that more than one file would
// spell. Each is written here only; the code and the tests name the constant, and one table of
// tests (tests/core/wording_test.cpp) pins the designed ones letter by letter, typos included.
// The lowest layer: every other folder may include it.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace fenwold {

inline constexpr const char* kCrLf = "\r\n";

// The program's names, as a user types them and as its messages begin.
inline constexpr const char* kToolName = "fenwold-cfg";
inline constexpr const char* kEditorName = "fenwold-config-editor";

// --- The window's titles ---------------------------------------------------------------------

// Every message box of the window that is not an error's or the import's question.
inline constexpr const char* kAppTitle = "Fenwold Config File Editor";
inline constexpr const char* kWindowCaption = "Fenwold Config Editor";
inline constexpr const char* kErrorTitle = "Error";
inline constexpr const char* kConfirmTitle = "Confirm";
// Every file dialog of the window bears this title, the save dialog of the export too.
inline constexpr const char* kDialogTitle = "Select the file to Import";
inline constexpr const char* kGobFilter = "Fenwold GOB File|*.gob";
inline constexpr const char* kPatchFilter = "Fenwold Config file|*.cfg";
// The font chooser of the Qt window, where the toolkit's own has no colour: its title, its colour
// button and the colour dialog's title.
inline constexpr const char* kFontDialogTitle = "Font";
inline constexpr const char* kColourButtonCaption = "&Colour...";
inline constexpr const char* kColourDialogTitle = "Colour";

// --- The window's controls: captions ("&" marks the access key) and tooltips ------------------

inline constexpr const char* kEntryTextCaption = "Text1\r\n";  // txtFile
inline constexpr const char* kListCaption = "&List :";         // Label2
inline constexpr const char* kSaveCaption = "&Save";
inline constexpr const char* kCopyCaption = "&Copy";
inline constexpr const char* kPasteCaption = "&Paste";
inline constexpr const char* kImportCaption = "&Import Patch";
inline constexpr const char* kExportCaption = "&Export Patch";
inline constexpr const char* kAboutCaption = "&About";
inline constexpr const char* kGobCaption = "&GOB";       // Label3, the font chooser
inline constexpr const char* kGobButtonCaption = "...";  // cmdGOBFile
inline constexpr const char* kStatusHeading = "Current Bytes / Bytes Opened";  // Label1
inline constexpr const char* kStatusCaption = "Label2";  // lblStatus until the first status
inline constexpr const char* kCopyTooltip = "Copies the current selected text";
inline constexpr const char* kPasteTooltip = "Pastes the text";
inline constexpr const char* kGobButtonTooltip = "Select GOB file";
// Between the box's length and the opened length in lblStatus: "18 / 18".
inline constexpr const char* kStatusSeparator = " / ";

// --- The window's messages ----------------------------------------------------------------------

// The box's text at start-up, before any entry is read.
inline constexpr const char* kStartupWarning =
    "\r\nWARNING : Before changing make sure that you have backed up the original file";
inline constexpr const char* kNoCatalogueText = "Unable to find LIST.TXT";
// Before the reason, on a line of its own.
inline constexpr const char* kCatalogueReadFailure = "Unable to read LIST.TXT because of";
inline constexpr const char* kGobNotFoundText = "Unable to locate fenwold_pc.gob File";
inline constexpr const char* kViewFailure = "Unable to view because of";
inline constexpr const char* kInequalSizeQuestion =
    "Are you sure to save changes Inequal File Size";
inline constexpr const char* kSavedText = "Sucessfully saved";
// Save's failure: this line, the reason, an empty line and the advice.
inline constexpr const char* kSaveFailure = "Unable to save because of the following error";
inline constexpr const char* kSaveAdvice =
    "Make sure that the gob file is not opened by other programs";
// Before the patch's path: on a line of its own in the window, on the same line in the tool.
inline constexpr const char* kExportedText = "Exported to ";
inline constexpr const char* kImportedText = "Imported ";
// Before a CR and the patch's file name.
inline constexpr const char* kImportQuestion = "Are you sure you want to import";
inline constexpr const char* kImportFailure = "Failed to import because of";
inline constexpr const char* kWrongFileSizeText = "Wrong file size";
// After a recovery's or a rollback's report, on a line of its own after an empty one.
inline constexpr const char* kJournalHint =
    "History\u2026 in the text box's menu (right click) lists the recent writes to the archive "
    "and takes one back; from a console, 'fenwold-cfg history' and 'fenwold-cfg undo'.";
// The entry box's menu: undo for the window's users.
inline constexpr const char* kUndoLastSaveItem = "Undo Last Save of This Entry";
inline constexpr const char* kHistoryItem = "History\u2026";
inline constexpr const char* kHistoryTitle = "History of the archive's writes";
inline constexpr const char* kNoEntryToUndoText =
    "Open an entry first: this takes back the last save of the entry the box shows.";
inline constexpr const char* kUnableToUndoText = "Unable to undo because of";
// Save's question when the entry's bytes in the archive are no longer those it was opened with;
// `name` as a message shows it (escaped).
inline std::string ChangedOnDiskQuestion(std::string_view name) {
  return "The entry '" + std::string(name) +
         "' has been changed in the archive by another program since it was opened." + kCrLf +
         kCrLf + "Overwrite it with the text in the box?";
}
// The question before unsaved edits would be dropped to do `action` (one of the three below):
// edits to the open entry `name`, or before any entry to the text in the box.
inline std::string DropEntryEditsQuestion(std::string_view name, std::string_view action) {
  return "The changes to \"" + std::string(name) + "\" are not saved." + kCrLf +
         "Discard them and " + std::string(action) + "?";
}
inline std::string DropBoxTextQuestion(std::string_view action) {
  return std::string("The text in the box is not saved.") + kCrLf + "Discard it and " +
         std::string(action) + "?";
}
inline std::string OpenEntryAction(std::string_view name) {
  return "open \"" + std::string(name) + "\"";
}
inline std::string ReadEntryAgainAction(std::string_view name) {
  return "read \"" + std::string(name) + "\" again";
}
inline constexpr const char* kCloseEditorAction = "close the editor";
// The description of the error a common dialog raises for Cancel when CancelError is on.
inline constexpr const char* kCancelErrorText = "Cancel was selected.";
// The About box of either window: five lines, the third empty. The project has no mail or web
// address of its own, so the second line names it and the last two say where the packages put
// its README (scripts/check-install.sh checks that they do).
inline constexpr const char* kAboutText =
    "Fenwold Config File Editor Version 2 by the Fenwold Config File Editor contributors\r\n"
    "Fenwold Config Editor, free software under the MIT licence\r\n"
    "\r\n"
    "Read its README for how to use the editor and fenwold-cfg, the command-line tool:\r\n"
    "/usr/share/doc/fenwold-config-editor/README.md, or README.txt beside the .exe on Windows";

// --- Words that several layers end their messages with ------------------------------------------

// After a refusal or a failure that changed nothing: of a write, of an import.
inline constexpr const char* kNothingWritten = ". Nothing was written";
inline constexpr const char* kNothingImported = ". Nothing was imported";
inline constexpr const char* kNoStandardOutput = "Unable to write to standard output";
// The entry that the journal names for a whole import, and the history shows.
inline constexpr const char* kPatchEntry = "patch";

// The classic words for the file errors, at the start of their descriptions.
inline constexpr const char* kFileNotFoundText = "File not found";
inline constexpr const char* kPermissionDeniedText = "Permission denied";
inline constexpr const char* kDiskFullText = "Disk full";
inline constexpr const char* kDeviceIoText = "Device I/O error";
inline constexpr const char* kPathAccessText = "Path/File access error";

// --- The tool's words that its help quotes --------------------------------------------------

// undo's confirmation, before the write's id.
inline constexpr const char* kUndidText = "Undid write ";
// diff: a comparison that finds no difference; an entry between two patches whose text leaves
// the regions (after its name and lengths), and the word before such a length.
inline constexpr const char* kNothingWouldChange = "Nothing would change";
inline constexpr const char* kRunsOutText = "runs out of the patch regions";
inline constexpr const char* kAtLeastText = "at least";

// The texts above that the help texts quote, by the name of the {{piece}} that stands for each
// there, so that the help says them as the program does; empty for another name.
inline std::string_view QuotedText(std::string_view name) {
  static constexpr std::pair<std::string_view, const char*> kQuoted[] = {
      {"saved", kSavedText},
      {"no-catalogue", kNoCatalogueText},
      {"gob-not-found", kGobNotFoundText},
      {"wrong-size", kWrongFileSizeText},
      {"exported", kExportedText},
      {"imported", kImportedText},
      {"undid", kUndidText},
      {"nothing-would-change", kNothingWouldChange},
      {"runs-out", kRunsOutText},
      {"at-least", kAtLeastText},
      {"patch-entry", kPatchEntry},
      {"gob-button", kGobButtonCaption},
      {"permission-denied", kPermissionDeniedText},
  };
  for (const auto& [piece, text] : kQuoted) {
    if (piece == name) return text;
  }
  return {};
}

}  // namespace fenwold
