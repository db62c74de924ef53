/*
 * Carries out the commands of the editor window: filling the name list, showing the entry of a
 * chosen name, writing it back in place, and moving patches out of and into the archive. Load
 * comes first, because it fetches the archive path that viewing, saving, export and import then
 * check before they use it. Viewing an entry records its position and length, and a later save
 * takes the first as its target and compares the text with the second. The click handlers catch
 * exceptions themselves and turn them into a message box or, when an archive or a font is being
 * chosen, into silence.
 */
#include "editor/editor.h"

#include <memory>

#include "editor/archive.h"
#include "editor/catalogue.h"
#include "editor/codepage.h"
#include "editor/error.h"
#include "editor/file.h"
#include "patch/patch_commands.h"
#include "patch/regions.h"

namespace fenwold {
namespace {

constexpr const char* kCrLf = "\r\n";
constexpr const char* kDialogTitle = "Select the file to Import";
constexpr const char* kGobFilter = "Fenwold GOB File|*.gob";
constexpr const char* kPatchFilter = "Fenwold Config file|*.cfg";

// The cast is made on a pointer, so an exception of another type gives null and falls through to
// what() instead of throwing.
std::string Describe(const std::exception& e) {
  if (const auto* error = dynamic_cast<const Error*>(&e)) return error->description();
  return e.what();
}

// Only the space character is trimmed, so tabs stay. For "  ab " the first kept index is 2 and the
// last is 3, which gives a length of 2. Text of spaces alone has to return early, since substr
// would throw on npos.
std::string TrimSpaces(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// Nothing is read or shown until Load. EditorView is abstract, so view_ can only refer to the
// caller's window, which must outlive the editor.
Editor::Editor(EditorView& view, SettingsStore& settings, CommonDialog& dialog,
               std::string program_folder)
    : view_(view),
      settings_(settings),
      dialog_(dialog),
      program_folder_(std::move(program_folder)) {}

std::string Editor::catalogue_path() const { return CataloguePath(program_folder_); }

Editor::LoadResult Editor::Load() {
  // The stored path is shown without a check, so a missing archive does not stop the start; the
  // commands that need it report it.
  gob_path_ = settings_.Read(kSettingsApp, kSettingsSection, kSettingsKey);
  view_.SetGOBText(gob_path_);
  const std::string catalogue = catalogue_path();
  if (!IsOrdinaryFile(catalogue)) {
    view_.Message("Unable to find LIST.TXT", MsgIcon::Critical, MsgButtons::Ok, "Error");
    return LoadResult::NoCatalogue;
  }
  try {
    view_.AddListItems(ReadCatalogueNames(catalogue));
  } catch (const std::exception& e) {
    // A catalogue that cannot be read is reported and ends the program, instead of crashing it.
    view_.Message(std::string("Unable to read LIST.TXT because of") + kCrLf + Describe(e),
                  MsgIcon::Critical, MsgButtons::Ok, "Error");
    return LoadResult::BadCatalogue;
  }
  const std::u16string warning = DecodeCp1252(kStartupWarning);
  // The warning is no entry: it goes into the box without touching entry_pos_ or opened_len_.
  // Selecting all of it lets the first typed character replace it.
  view_.SetEntryText(warning);
  view_.SelectEntryText(0, static_cast<std::int64_t>(warning.size()));
  return LoadResult::Ok;
}

// Shows the length of the text now against its length when opened: an entry opened with 80
// characters and cut by 5 shows "75 / 80".
void Editor::RefreshStatus() {
  view_.SetStatus(std::to_string(view_.EntryLength()) + " / " + std::to_string(opened_len_));
}

void Editor::ReadEntryIntoView(std::int32_t position) {
  std::string_view bytes;
  {
    // The inner block closes the archive before the box is filled. The bytes are still used after
    // that, so they have to lie in entry_bytes_ and not in anything the File owns.
    File archive(gob_path_, File::Mode::Read);
    bytes = ReadEntry(archive, position, entry_bytes_);
  }
  // The position belongs to the box only once its text has been read.
  entry_pos_ = position;
  // Setting the text triggers RefreshStatus while opened_len_ still belongs to the previous entry.
  // Going from 120 characters to 80 briefly gives "80 / 120", which is why the list handler
  // refreshes the status once more afterwards.
  view_.SetEntryText(DecodeCp1252(bytes));
  opened_len_ = static_cast<std::int32_t>(view_.EntryLength());
}

void Editor::OnFileListClick() {
  try {
    view_.SetWaitCursor(true);
    CheckGOB(gob_path_);
    view_.SetSaveEnabled(true);
    // A name the catalogue does not hold falls back to the position of the entry read last, or to
    // 0 when none has been read.
    const std::optional<std::int32_t> found = catalogue_.Find(catalogue_path(), view_.ListText());
    ReadEntryIntoView(found ? *found : entry_pos_.value_or(0));
    RefreshStatus();
    view_.FocusEntryText();
    view_.SetWaitCursor(false);
  } catch (const std::exception& e) {
    // The cursor is restored before the modal box opens, so the user does not answer it under a
    // wait cursor.
    view_.SetWaitCursor(false);
    view_.Message(std::string("Unable to view because of") + kCrLf + Describe(e), MsgIcon::Critical,
                  MsgButtons::Ok, "Error");
  }
}

void Editor::OnSaveClick() {
  // Held outside the try block so that, as designed, the archive stays open until the failure
  // message has been dismissed.
  std::unique_ptr<File> archive;
  try {
    CheckGOB(gob_path_);
    // The question appears only when the lengths differ, for example 98 characters against 100
    // opened. Answering No returns before the wait cursor is set or the archive opened, so there
    // is nothing to undo.
    if (view_.EntryLength() != opened_len_ &&
        view_.Message("Are you sure to save changes Inequal File Size", MsgIcon::Critical,
                      MsgButtons::YesNo, kAppTitle) == MsgAnswer::No) {
      return;
    }
    view_.SetWaitCursor(true);
    archive = std::make_unique<File>(gob_path_, File::Mode::ReadWrite);
    const std::int32_t position = entry_pos_.value_or(0);
    // The text is encoded before WriteEntry is called, so a failure to encode it leaves the
    // archive's bytes as they were.
    const std::string bytes = EncodeCp1252(view_.EntryText());
    WriteEntry(*archive, position, bytes);
    // Closed explicitly because Close throws when closing fails, while the destructor drops that
    // error. Success is announced only after this step.
    archive->Close();
    archive.reset();
    view_.SetWaitCursor(false);
    view_.Message("Sucessfully saved", MsgIcon::Information, MsgButtons::Ok, kAppTitle);
    view_.FocusEntryText();
  } catch (const std::exception& e) {
    view_.Message(std::string("Unable to save because of the following error") + kCrLf +
                      Describe(e) + kCrLf + kCrLf +
                      "Make sure that the gob file is not opened by other programs",
                  MsgIcon::Critical, MsgButtons::Ok, kAppTitle);
    view_.SetWaitCursor(false);
    archive.reset();
  }
}

void Editor::OnGOBFileClick() {
  try {
    // The dialog object is shared by the commands and keeps its fields between them, so each
    // command sets the ones it depends on before showing it.
    dialog_.DialogTitle = kDialogTitle;
    dialog_.Flags = kFlagFileMustExist;
    dialog_.CancelError = true;
    dialog_.Filter = kGobFilter;
    dialog_.ShowOpen();
    if (dialog_.FileName.empty()) return;
    // The new path takes effect before it is stored, so if the settings store fails it still
    // serves this session. Only the stored copy is trimmed.
    gob_path_ = dialog_.FileName;
    view_.SetGOBText(gob_path_);
    settings_.Write(kSettingsApp, kSettingsSection, kSettingsKey, TrimSpaces(gob_path_));
  } catch (const std::exception&) {
    // Cancel, a failing dialog or settings store: the command ends quietly.
  }
}

void Editor::OnExportClick() {
  // Declared outside the try block so that the handler can show the error first and drop the
  // transfer afterwards.
  std::unique_ptr<PatchExport> transfer;
  try {
    CheckGOB(gob_path_);
    dialog_.DialogTitle = kDialogTitle;
    // Cleared so that a name left by an earlier command cannot pass for the target of this one.
    dialog_.FileName.clear();
    dialog_.InitDir = program_folder_;
    dialog_.Flags = kFlagOverwritePrompt;
    dialog_.CancelError = true;
    dialog_.Filter = kPatchFilter;
    dialog_.ShowSave();
    const std::string target = dialog_.FileName;
    if (target.empty()) return;
    transfer = std::make_unique<PatchExport>(gob_path_, target);
    transfer->Transfer();
    view_.FocusEntryText();
    // The export is reported only after Commit returns; an exception from it goes to the handler,
    // which discards the transfer.
    transfer->Commit();
    transfer.reset();
    view_.Message(std::string("Exported to ") + kCrLf + target, MsgIcon::Information,
                  MsgButtons::Ok, kAppTitle);
    if (view_.ListIndex() > 0) OnFileListClick();
  } catch (const std::exception& e) {
    view_.Message(Describe(e), MsgIcon::Critical, MsgButtons::Ok, "Error");
    transfer.reset();  // closes the files and removes an unfinished patch
  }
}

void Editor::OnImportClick() {
  try {
    CheckGOB(gob_path_);
    dialog_.DialogTitle = kDialogTitle;
    dialog_.FileName.clear();
    dialog_.Flags = kFlagFileMustExist;
    dialog_.CancelError = true;
    dialog_.Filter = kPatchFilter;
    dialog_.ShowOpen();
    const std::string patch = dialog_.FileName;
    if (patch.empty()) return;
    // The length must match exactly, and it is checked before the user is asked and before the
    // import object exists, so a file of the wrong size leaves the archive untouched.
    if (FileLength(patch) != kPatchSize) {
      view_.Message(kWrongFileSizeText, MsgIcon::Critical, MsgButtons::Ok, kAppTitle);
      return;
    }
    if (view_.Message(std::string("Are you sure you want to import") + "\r" + dialog_.FileTitle,
                      MsgIcon::Question, MsgButtons::YesNo, "Confirm") == MsgAnswer::No) {
      return;
    }
    {
      // The block ends the transfer before the entry is read again below, which opens the same
      // archive anew. Close is called inside it so that an exception from it is reported as a
      // failed import.
      PatchImport transfer(patch, gob_path_);
      transfer.Transfer();
      transfer.Close();
    }
    view_.Message(std::string("Imported ") + kCrLf + patch, MsgIcon::Information, MsgButtons::Ok,
                  kAppTitle);
    // Any selected entry is read again, the first one included, so the box never keeps text
    // that the import replaced and a later Save would write back.
    if (view_.ListIndex() >= 0) OnFileListClick();
    view_.FocusEntryText();
  } catch (const std::exception& e) {
    view_.Message(std::string("Failed to import because of") + kCrLf + Describe(e),
                  MsgIcon::Critical, MsgButtons::Ok, "Error");
  }
}

void Editor::OnFontClick() {
  try {
    // With CancelError set, a cancelled chooser leaves by an exception before any setter runs, so
    // the box keeps its font and colour.
    dialog_.CancelError = true;
    dialog_.Flags = kFlagFontDialog;
    dialog_.ShowFont();
    view_.SetEntryFont(dialog_.FontSize);
    view_.SetEntryFontName(dialog_.FontName);
    view_.SetEntryColor(dialog_.Color);
    view_.SetEntryItalic(dialog_.FontItalic);
    view_.SetEntryBold(dialog_.FontBold);
  } catch (const std::exception&) {
    // Cancel or a failure ends the chooser quietly; what was applied stays.
  }
}

}  // namespace fenwold
