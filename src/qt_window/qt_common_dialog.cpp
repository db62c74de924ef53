/*
 * Each request runs a fresh Qt dialog with the stored parent and copies the result to the caller's
 * argument only on acceptance, so a cancelled dialog returns false and leaves that argument
 * untouched.
 */
#include "qt_window/qt_common_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "qt_window/font_color_dialog.h"

namespace fenwold {

bool QtCommonDialogBackend::RunFileDialog(const FileDialogRequest& request, std::string& chosen) {
  QFileDialog dialog(parent_, QString::fromStdString(request.title));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  const bool save = request.kind == FileDialogRequest::Kind::Save;
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // A save may name a new file, so must_exist counts only when opening.
  dialog.setFileMode(!save && request.must_exist ? QFileDialog::ExistingFile
                                                 : QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwrite_prompt);
  if (!request.filter_pattern.empty()) {
    // Qt reads the patterns from the parentheses: description "Text" with pattern "*.txt" gives
    // "Text (*.txt)".
    dialog.setNameFilter(QString::fromStdString(request.filter_description) + QStringLiteral(" (") +
                         QString::fromStdString(request.filter_pattern) + QLatin1Char(')'));
  }

  // The folder: the initial folder when one is set, else that of an offered full path.
  const QFileInfo offered(QString::fromStdString(request.file_name));
  if (!request.init_dir.empty()) {
    dialog.setDirectory(QString::fromStdString(request.init_dir));
  } else if (!request.file_name.empty() && offered.isAbsolute()) {
    // A relative file_name without init_dir leaves the dialog in its own starting folder.
    dialog.setDirectory(offered.absolutePath());
  }
  // Only the last component is passed, since selectFile with an absolute path would move the
  // dialog away from init_dir.
  if (!request.file_name.empty()) dialog.selectFile(offered.fileName());

  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return false;
  chosen = QDir::toNativeSeparators(files.first()).toStdString();
  return true;
}

bool QtCommonDialogBackend::RunFontDialog(FontChoice& font, bool with_effects) {
  FontColorDialog dialog(parent_);
  dialog.SetColorOffered(with_effects);
  dialog.SetChoice(font);
  if (dialog.exec() != QDialog::Accepted) return false;
  font = dialog.Choice();
  return true;
}

}  // namespace fenwold
