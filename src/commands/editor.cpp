#include "commands/editor.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "archive/archive.h"
#include "archive/digest.h"
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_search.h"
#include "platform/error.h"
#include "platform/file.h"
#include "text/codepage.h"
#include "text/text.h"
#include "use_cases/entry_text.h"
#include "use_cases/settings.h"
#include "wording/texts.h"

namespace fenwold {
namespace {

// The bytes of an entry up to this long are kept as the baseline of the next Save; a longer
// entry's are kept as their digest, and they go as soon as the box has its text.
constexpr std::size_t kLongestKeptEntry = std::size_t{2} << 20;

// Bytes that are expected at a place, known by their length and digest, and the one byte that
// may follow them there.
struct ExpectedBytes {
  std::size_t size = 0;
  std::uint64_t digest = 0;
  std::optional<char> after;

  // The first `size` bytes of `bytes`, and the byte after them when there is one.
  static ExpectedBytes Of(std::string_view bytes, std::size_t size) {
    const std::string_view head = bytes.substr(0, size);
    std::optional<char> after;
    if (bytes.size() > size) after = bytes[size];
    return {head.size(), Digest64Of(head), after};
  }
  bool Matches(std::string_view bytes) const {
    return bytes.size() == size + (after ? 1 : 0) && (!after || bytes[size] == *after) &&
           Digest64Of(bytes.substr(0, size)) == digest;
  }
};

}  // namespace

Editor::Baseline Editor::BaselineOf(std::string_view bytes) {
  if (bytes.size() <= kLongestKeptEntry) return {bytes.size(), std::nullopt};
  return {bytes.size(), Digest64Of(bytes)};
}

Editor::Editor(EditorRoles view, SettingsStore& settings, CommonDialog& dialog,
               std::string program_folder)
    : messages_(view.messages),
      wait_cursor_(view.wait_cursor),
      box_(view.entry_box),
      clipboard_(view.clipboard),
      font_(view.entry_font),
      list_(view.list),
      status_(view.status),
      history_(view.history),
      settings_(settings),
      dialog_(dialog),
      program_folder_(std::move(program_folder)) {}

void Editor::Run(CommandId command) {
  switch (command) {
    case CommandId::None:
      return;
    case CommandId::RefreshStatus:
      return RefreshStatus();
    case CommandId::ChooseEntry:
      return OnFileListClick();
    case CommandId::Save:
      return OnSaveClick();
    case CommandId::Copy:
      return OnCopyClick();
    case CommandId::Paste:
      return OnPasteClick();
    case CommandId::ImportPatch:
      return OnImportClick();
    case CommandId::ExportPatch:
      return OnExportClick();
    case CommandId::About:
      return OnAboutClick();
    case CommandId::ChooseFont:
      return OnFontClick();
    case CommandId::ChooseArchive:
      return OnGOBFileClick();
    case CommandId::UndoLastSave:
      return OnUndoLastSaveClick();
    case CommandId::History:
      return OnHistoryClick();
  }
}

// The first catalogue found in the search order; when there is none, the path beside the
// program, which the Load then reports as missing.
std::string Editor::catalogue_path() const {
  const std::vector<std::string> paths = CatalogueSearchPaths(program_folder_, gob_path_);
  return FindCatalogue(paths).value_or(paths.front());
}

const std::vector<std::string>& Editor::CataloguePaths() {
  if (catalogue_paths_gob_ != gob_path_) {
    catalogue_paths_ = CatalogueSearchPaths(program_folder_, gob_path_);
    catalogue_paths_gob_ = gob_path_;
  }
  return catalogue_paths_;
}

std::unique_ptr<CatalogueReadAhead> Editor::ReadCatalogueAhead(SettingsStore& settings,
                                                               const std::string& program_folder) {
  const std::optional<std::string> catalogue =
      FindCatalogue(CatalogueSearchPaths(program_folder, ChosenArchive(settings)));
  if (!catalogue) return nullptr;
  return std::make_unique<CatalogueReadAhead>(*catalogue);
}

Editor::LoadResult Editor::Load(CatalogueReadAhead* ahead) {
  gob_path_ = ChosenArchive(settings_);
  status_.SetGOBText(gob_path_);
  const std::optional<std::string> catalogue = FindCatalogue(CataloguePaths());
  if (!catalogue) {
    if (report_catalogue_search_) report_catalogue_search_(CataloguePaths());
    messages_.Message(kNoCatalogueText, MsgIcon::Critical, MsgButtons::Ok, kErrorTitle);
    return LoadResult::NoCatalogue;
  }
  try {
    // One reading gives the list its names and the selections their index.
    list_.AddListItems(ahead ? catalogue_.Load(*catalogue, *ahead) : catalogue_.Load(*catalogue));
  } catch (const std::exception& e) {
    // A catalogue that cannot be read is reported and ends the program, instead of crashing it.
    messages_.Message(kCatalogueReadFailure + std::string(kCrLf) + Describe(e), MsgIcon::Critical,
                      MsgButtons::Ok, kErrorTitle);
    return LoadResult::BadCatalogue;
  }
  const std::u16string warning = DecodeCp1252(kStartupWarning);
  box_.SetEntryText(warning);
  box_.SelectEntryText(0, static_cast<std::int64_t>(warning.size()));
  // An earlier write that was interrupted is rolled back before anything else reads the archive.
  if (IsOrdinaryFile(gob_path_)) RecoverArchive(gob_path_, JournalOptions("start-up", ""));
  return LoadResult::Ok;
}

void Editor::RefreshStatus() {
  status_.SetStatus(std::to_string(box_.EntryLength()) + kStatusSeparator +
                    std::to_string(opened_len_));
}

WriteOptions Editor::JournalOptions(std::string command, std::string entry) {
  WriteOptions options =
      JournalOptionsFrom(settings_, "the editor", std::move(command), std::move(entry));
  options.notify = [this](const std::string& text, bool trouble) {
    messages_.Message(text + kCrLf + kCrLf + kJournalHint,
                      trouble ? MsgIcon::Critical : MsgIcon::Information, MsgButtons::Ok,
                      kAppTitle);
  };
  return options;
}

void Editor::ReadEntryIntoView(std::int32_t position, OrdinaryOpening& opened) {
  std::unique_ptr<File> archive = opened.Take();
  // Under the shared lock: never half of another Save or an import.
  LockArchive(*archive, File::Lock::Shared, kLockWaitMs);
  const std::string_view bytes = ReadEntry(*archive, position, entry_bytes_);
  archive.reset();
  // The position belongs to the box only once its text has been read.
  entry_pos_ = position;
  // The bytes read become the baseline. A long entry's are kept as their digest, and they go
  // before the box makes its copies of the text.
  const Baseline read = BaselineOf(bytes);
  const bool long_entry = read.digest.has_value();
  const auto let_go = [this, long_entry] {
    if (long_entry) entry_bytes_.Release();
  };
  box_.SetEntryBytes(bytes, let_go);
  let_go();
  opened_len_ = static_cast<std::int32_t>(box_.EntryLength());
  KeepBaseline(read, read.digest);
}

void Editor::KeepBaseline(const Baseline& baseline, std::optional<std::uint64_t> text_digest) {
  baseline_ = baseline;
  text_digest_.reset();
  if (baseline.digest) {
    if (static_cast<std::size_t>(opened_len_) == baseline.size) text_digest_ = text_digest;
  } else {
    // The bytes are the baseline; the earlier baseline's memory takes the next reading.
    std::swap(entry_bytes_, opened_bytes_);
  }
}

std::uint64_t Editor::BaselineDigest() const {
  return baseline_->digest ? *baseline_->digest
                           : Digest64Of(std::string_view(opened_bytes_.data(), baseline_->size));
}

std::optional<std::uint64_t> Editor::TextDigest() const {
  const auto length = static_cast<std::size_t>(opened_len_);
  if (!baseline_) return std::nullopt;
  if (baseline_->digest) return text_digest_;
  if (baseline_->size < length) return std::nullopt;
  return Digest64Of(std::string_view(opened_bytes_.data(), length));
}

bool Editor::LockUnchangedEntry(std::unique_ptr<EntrySave>& save, std::int32_t position) {
  if (!baseline_) {
    save = std::make_unique<EntrySave>(gob_path_, position, JournalOptions("Save", opened_name_));
    return true;
  }
  // The text and the byte after it: its terminator, unless the entry ended at the archive's end.
  const std::size_t size = baseline_->size;
  ExpectedBytes expected{size, BaselineDigest(), std::nullopt};
  std::string now(size + 1, '\0');
  for (bool first = true;; first = false) {
    save = std::make_unique<EntrySave>(gob_path_, position, JournalOptions("Save", opened_name_));
    now.resize(save->archive().ReadAt(position - 1, now.data(), size + 1));
    if (first && now.size() > size) expected.after = '\0';
    if (expected.Matches(now)) return true;
    save.reset();
    wait_cursor_.SetWaitCursor(false);
    if (messages_.Message(ChangedOnDiskQuestion(EscapeControls(opened_name_)), MsgIcon::Critical,
                          MsgButtons::YesNoDefaultNo, kAppTitle) == MsgAnswer::No) {
      return false;
    }
    wait_cursor_.SetWaitCursor(true);
    expected = ExpectedBytes::Of(now, size);  // what the user agreed to overwrite
    now.resize(size + 1);
  }
}

bool Editor::HasUnsavedEdits() const {
  if (!box_.EntryModified()) return false;
  if (!entry_pos_) {
    // Until an entry has been read, the text as last set is the start-up warning.
    const std::string_view base(kStartupWarning);
    if (box_.EntryLength() != static_cast<std::int64_t>(base.size())) return true;
    const std::u16string text = box_.EntryText();
    if (text.size() != base.size()) return true;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != ByteToChar(static_cast<unsigned char>(base[i]))) return true;
    }
  } else {
    // The text as bytes of the code page against the digest of the text as last read or saved;
    // a character outside the code page is a change (the code page decodes one to one).
    const std::optional<std::uint64_t> last = TextDigest();
    if (!last || box_.EntryLength() != opened_len_) return true;
    const std::u16string text = box_.EntryText();
    if (text.size() != static_cast<std::size_t>(opened_len_)) return true;
    Digest64 digest;
    char block[4096];
    for (std::size_t at = 0; at < text.size(); at += sizeof block) {
      const std::u16string_view piece = std::u16string_view(text).substr(at, sizeof block);
      if (!EncodeCp1252Into(piece, block)) return true;
      digest.Add(std::string_view(block, piece.size()));
    }
    if (digest.Result() != *last) return true;
  }
  box_.ClearEntryModified();  // edited back to what was set: no need to compare again
  return false;
}

bool Editor::MayDropEdits(const std::string& action) {
  return !HasUnsavedEdits() || AskToDropEdits(action);
}

bool Editor::AskToDropEdits(const std::string& action) {
  const std::string question =
      entry_pos_ ? DropEntryEditsQuestion(opened_name_, action) : DropBoxTextQuestion(action);
  return messages_.Message(question, MsgIcon::Question, MsgButtons::YesNoDefaultNo, kAppTitle) ==
         MsgAnswer::Yes;
}

void Editor::OnFileListClick() {
  std::string chosen = list_.ListText();
  if (HasUnsavedEdits()) {
    const std::string action =
        list_.ListIndex() == opened_index_ ? ReadEntryAgainAction(chosen) : OpenEntryAction(chosen);
    if (!AskToDropEdits(action)) {
      list_.SetListIndex(opened_index_);
      return;
    }
  }
  ViewSelectedEntry(std::move(chosen));
}

bool Editor::OnCloseRequest() { return MayDropEdits(kCloseEditorAction); }

void Editor::ViewSelectedEntry() { ViewSelectedEntry(list_.ListText()); }

void Editor::ViewSelectedEntry(std::string name) {
  try {
    wait_cursor_.SetWaitCursor(true);
    // The archive check opens the archive for the reading below where it can; a failure on the
    // way closes it with every other file.
    OrdinaryOpening archive = CheckGOBAndOpen(gob_path_);
    status_.SetSaveEnabled(true);
    // The look for the catalogue also gives its stamp, which tells the lookup whether the file
    // is still the one it read.
    const std::vector<std::string>& paths = CataloguePaths();
    const std::optional<FoundCatalogue> catalogue = FindCatalogueWithStamp(paths);
    const std::optional<std::int32_t> found =
        catalogue ? catalogue_.Find(catalogue->path, name, catalogue->stamp)
                  : catalogue_.Find(paths.front(), name);
    ReadEntryIntoView(found ? *found : entry_pos_.value_or(0), archive);
    if (found) {
      opened_name_ = std::move(name);
      opened_index_ = list_.ListIndex();
    }
    RefreshStatus();
    box_.FocusEntryText();
    wait_cursor_.SetWaitCursor(false);
  } catch (const std::exception& e) {
    wait_cursor_.SetWaitCursor(false);
    messages_.Message(kViewFailure + std::string(kCrLf) + Describe(e), MsgIcon::Critical,
                      MsgButtons::Ok, kErrorTitle);
  }
}

void Editor::OnSaveClick() {
  // Held outside the try block so that, as designed, the archive stays open until the failure
  // message has been dismissed.
  std::unique_ptr<EntrySave> save;
  try {
    CheckGOB(gob_path_);
    if (box_.EntryLength() != opened_len_ &&
        messages_.Message(kInequalSizeQuestion, MsgIcon::Critical, MsgButtons::YesNo, kAppTitle) ==
            MsgAnswer::No) {
      return;
    }
    wait_cursor_.SetWaitCursor(true);
    const std::int32_t position = entry_pos_.value_or(0);
    if (!LockUnchangedEntry(save, position)) return;  // the user keeps the other change
    const std::string text = EncodeEntryText(box_.EntryText());
    save->Write(text);
    // What is there now is the baseline of the next Save.
    const Baseline now = BaselineOf(ReadEntry(save->archive(), position, entry_bytes_));
    if (now.digest) entry_bytes_.Release();
    save->Close();
    save.reset();
    // The box now holds what was saved: its length is the opened one ("n / n").
    opened_len_ = static_cast<std::int32_t>(text.size());
    // A short entry's text is compared with its bytes kept; only a long one's needs a digest.
    KeepBaseline(now, now.digest ? std::optional(Digest64Of(text)) : std::nullopt);
    box_.ClearEntryModified();
    RefreshStatus();
    wait_cursor_.SetWaitCursor(false);
    messages_.Message(kSavedText, MsgIcon::Information, MsgButtons::Ok, kAppTitle);
    box_.FocusEntryText();
  } catch (const std::exception& e) {
    messages_.Message(kSaveFailure + std::string(kCrLf) + Describe(e) + kCrLf + kCrLf + kSaveAdvice,
                      MsgIcon::Critical, MsgButtons::Ok, kAppTitle);
    wait_cursor_.SetWaitCursor(false);
    save.reset();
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
    status_.SetGOBText(gob_path_);
    RememberArchive(settings_, gob_path_);
  } catch (const std::exception&) {
    // Cancel, a failing dialog or settings store: the command ends quietly.
  }
}

}  // namespace fenwold
