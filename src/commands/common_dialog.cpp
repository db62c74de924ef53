/*
 * Passes the dialog's properties to the backend as one request and, on OK, writes the answer back
 * to them, so the next use starts from the last choice. On Cancel nothing has been written yet
 * when the method raises or returns.
 */
#include "commands/common_dialog.h"

#include <filesystem>

#include "platform/error.h"
#include "wording/texts.h"

namespace fenwold {

void CommonDialog::Cancelled() const {
  if (CancelError) throw Error(kErrCancel, kCancelErrorText);
}

void CommonDialog::ShowFile(FileDialogRequest::Kind kind) {
  FileDialogRequest request;
  request.kind = kind;
  request.title = DialogTitle;
  request.file_name = FileName;
  request.init_dir = InitDir;
  // Only the first bar splits: "A|*.a|B" gives the description "A" and the pattern "*.a|B".
  // Without a bar the whole filter is the description.
  const std::size_t bar = Filter.find('|');
  request.filter_description = Filter.substr(0, bar);
  request.filter_pattern = bar == std::string::npos ? std::string() : Filter.substr(bar + 1);
  request.overwrite_prompt = (Flags & kFlagOverwritePrompt) != 0;
  request.must_exist = (Flags & kFlagFileMustExist) != 0;
  std::string chosen;
  if (!backend_.RunFileDialog(request, chosen)) return Cancelled();
  FileName = chosen;
  // The platform's own separator too, where it is not '/' (Windows).
  constexpr char kSeparators[] = {
      '/', static_cast<char>(std::filesystem::path::preferred_separator), '\0'};
  const std::size_t slash = chosen.find_last_of(kSeparators);
  FileTitle = slash == std::string::npos ? chosen : chosen.substr(slash + 1);
}

void CommonDialog::ShowOpen() { ShowFile(FileDialogRequest::Kind::Open); }

void CommonDialog::ShowSave() { ShowFile(FileDialogRequest::Kind::Save); }

void CommonDialog::ShowFont() {
  // Filled by position, so the order here must stay that of FontChoice's fields.
  FontChoice font{FontName, FontSize, FontBold, FontItalic, FontUnderline, FontStrikethru, Color};
  if (!backend_.RunFontDialog(font, (Flags & kFlagFontEffects) != 0)) return Cancelled();
  FontName = font.name;
  FontSize = font.size;
  FontBold = font.bold;
  FontItalic = font.italic;
  FontUnderline = font.underline;
  FontStrikethru = font.strikethru;
  Color = font.color;
}

}  // namespace fenwold
