#include "commands/editor.h"

#include <memory>

#include "commands/messages.h"
#include "ground/archive.h"
#include "ground/catalogue.h"
#include "ground/catalogue_search.h"
#include "ground/codepage.h"
#include "ground/error.h"
#include "ground/file.h"
#include "ground/text.h"

namespace fenwold {
namespace {

constexpr const char* kGobFilter = "Fenwold GOB File|*.gob";

}  // namespace

Editor::Editor(EditorView& view, SettingsStore& settings, CommonDialog& dialog,
               std::string program_folder)
    : view_(view),
      settings_(settings),
      dialog_(dialog),
      program_folder_(std::move(program_folder)) {}

// The first catalogue found in the search order; when there is none, the path beside the
// program, which the Load then reports as missing.
std::string Editor::catalogue_path() const {
  const std::vector<std::string> paths = CatalogueSearchPaths(program_folder_, gob_path_);
  return FindCatalogue(paths).value_or(paths.front());
}

Editor::LoadResult Editor::Load() {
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
  view_.SetEntryText(warning);
  view_.SelectEntryText(0, static_cast<std::int64_t>(warning.size()));
  return LoadResult::Ok;
}

void Editor::RefreshStatus() {
  view_.SetStatus(std::to_string(view_.EntryLength()) + " / " + std::to_string(opened_len_));
}

void Editor::ReadEntryIntoView(std::int32_t position) {
  std::string_view bytes;
  {
    File archive(gob_path_, File::Mode::Read);
    bytes = ReadEntry(archive, position, entry_bytes_);
  }
  // The position belongs to the box only once its text has been read.
  entry_pos_ = position;
  view_.SetEntryText(DecodeCp1252(bytes));
  opened_len_ = static_cast<std::int32_t>(view_.EntryLength());
}

void Editor::OnFileListClick() {
  try {
    view_.SetWaitCursor(true);
    CheckGOB(gob_path_);
    view_.SetSaveEnabled(true);
    const std::optional<std::int32_t> found = catalogue_.Find(catalogue_path(), view_.ListText());
    ReadEntryIntoView(found ? *found : entry_pos_.value_or(0));
    RefreshStatus();
    view_.FocusEntryText();
    view_.SetWaitCursor(false);
  } catch (const std::exception& e) {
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
    if (view_.EntryLength() != opened_len_ &&
        view_.Message("Are you sure to save changes Inequal File Size", MsgIcon::Critical,
                      MsgButtons::YesNo, kAppTitle) == MsgAnswer::No) {
      return;
    }
    view_.SetWaitCursor(true);
    archive = std::make_unique<File>(gob_path_, File::Mode::ReadWrite);
    const std::int32_t position = entry_pos_.value_or(0);
    const std::string bytes = EncodeCp1252(view_.EntryText());
    WriteEntry(*archive, position, bytes);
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
    dialog_.DialogTitle = kDialogTitle;
    dialog_.Flags = kFlagFileMustExist;
    dialog_.CancelError = true;
    dialog_.Filter = kGobFilter;
    dialog_.ShowOpen();
    if (dialog_.FileName.empty()) return;
    gob_path_ = dialog_.FileName;
    view_.SetGOBText(gob_path_);
    settings_.Write(kSettingsApp, kSettingsSection, kSettingsKey, TrimSpaces(gob_path_));
  } catch (const std::exception&) {
    // Cancel, a failing dialog or settings store: the command ends quietly.
  }
}

void Editor::OnFontClick() {
  try {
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
