// The Export Patch and Import Patch commands of the window: dialogs, checks, messages and the
// re-read around the patch layer's whole operations.
#include <optional>

#include "archive/archive.h"
#include "commands/editor.h"
#include "patch/patch_file.h"
#include "wording/texts.h"

namespace fenwold {

void Editor::PreparePatchDialog(std::int32_t flags) {
  dialog_.DialogTitle = kDialogTitle;
  dialog_.FileName.clear();
  dialog_.Flags = flags;
  dialog_.CancelError = true;
  dialog_.Filter = kPatchFilter;
}

void Editor::OnExportClick() {
  // Held outside the try block so that, as designed, the files stay open until the failure
  // message has been dismissed; its destructor then removes an unfinished patch.
  std::optional<PatchExport> transfer;
  try {
    CheckGOB(gob_path_);
    PreparePatchDialog(kFlagOverwritePrompt);
    dialog_.InitDir = program_folder_;
    dialog_.ShowSave();
    const std::string target = dialog_.FileName;
    if (target.empty()) return;
    transfer.emplace(gob_path_, target);
    transfer->Transfer();
    box_.FocusEntryText();
    transfer->Commit();
    transfer.reset();
    messages_.Message(std::string(kExportedText) + kCrLf + target, MsgIcon::Information,
                      MsgButtons::Ok, kAppTitle);
    // Unsaved edits stay in the box: an export changed nothing they were made against.
    if (list_.ListIndex() > 0 && !HasUnsavedEdits()) ViewSelectedEntry();
  } catch (const std::exception& e) {
    messages_.Message(Describe(e), MsgIcon::Critical, MsgButtons::Ok, kErrorTitle);
    transfer.reset();
  }
}

void Editor::OnImportClick() {
  try {
    CheckGOB(gob_path_);
    PreparePatchDialog(kFlagFileMustExist);
    dialog_.ShowOpen();
    const std::string patch = dialog_.FileName;
    if (patch.empty()) return;
    if (!HasPatchSize(patch)) {
      messages_.Message(kWrongFileSizeText, MsgIcon::Critical, MsgButtons::Ok, kAppTitle);
      return;
    }
    if (messages_.Message(kImportQuestion + std::string("\r") + dialog_.FileTitle,
                          MsgIcon::Question, MsgButtons::YesNo, kConfirmTitle) == MsgAnswer::No) {
      return;
    }
    ImportPatch(patch, gob_path_, JournalOptions("import", kPatchEntry));
    messages_.Message(std::string(kImportedText) + kCrLf + patch, MsgIcon::Information,
                      MsgButtons::Ok, kAppTitle);
    // Any selected entry is read again, the first one included, so the box never keeps text
    // that the import replaced and a later Save would write back; unsaved edits are kept.
    if (list_.ListIndex() >= 0 && !HasUnsavedEdits()) ViewSelectedEntry();
    box_.FocusEntryText();
  } catch (const std::exception& e) {
    messages_.Message(kImportFailure + std::string(kCrLf) + Describe(e), MsgIcon::Critical,
                      MsgButtons::Ok, kErrorTitle);
  }
}

}  // namespace fenwold
