// The shared common dialog: one object whose properties keep their values from one use to the
// next, showing open-file, save-file and font dialogs through a replaceable backend.
#pragma once

#include <cstdint>
#include <string>

namespace fenwold {

// The Flags values, combined with |.
inline constexpr std::int32_t kFlagOverwritePrompt = 2;     // save: ask before replacing a file
inline constexpr std::int32_t kFlagFileMustExist = 4096;    // open: only an existing file
inline constexpr std::int32_t kFlagScreenFonts = 1;         // font: list the screen fonts
inline constexpr std::int32_t kFlagFontEffects = 256;       // font: underline, strikeout, colour
inline constexpr std::int32_t kFlagForceFontExist = 65536;  // font: only existing fonts and styles

// A file dialog's request and answer, in UTF-8.
struct FileDialogRequest {
  enum class Kind { Open, Save } kind = Kind::Open;
  std::string title;
  std::string file_name;  // offered in the name box; may be a full path
  std::string init_dir;   // empty: the backend's default
  std::string filter_description;
  std::string filter_pattern;
  bool overwrite_prompt = false;
  bool must_exist = false;
};

struct FontChoice {
  std::string name;  // empty: the backend's default font
  float size = 0;    // points; 0 with no choice yet
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethru = false;
  std::uint32_t color = 0;  // 0x00BBGGRR
};

class CommonDialogBackend {
 public:
  virtual ~CommonDialogBackend() = default;
  // Returns false on Cancel; on OK sets `chosen` to the full path of the file.
  virtual bool RunFileDialog(const FileDialogRequest& request, std::string& chosen) = 0;
  // Returns false on Cancel; on OK updates `font`. `with_effects` offers underline, strikeout
  // and the colour.
  virtual bool RunFontDialog(FontChoice& font, bool with_effects) = 0;
};

class CommonDialog {
 public:
  explicit CommonDialog(CommonDialogBackend& backend) : backend_(backend) {}

  std::string DialogTitle;
  std::string FileName;
  std::string FileTitle;
  std::string InitDir;
  std::string Filter;  // "description|pattern"
  std::int32_t Flags = 0;
  bool CancelError = false;
  std::string FontName;
  float FontSize = 0;
  bool FontBold = false;
  bool FontItalic = false;
  bool FontUnderline = false;
  bool FontStrikethru = false;
  std::uint32_t Color = 0;

  // Each shows its dialog and returns when it is closed. With CancelError on, Cancel raises
  // kErrCancel "Cancel was selected."; otherwise Cancel leaves the properties as they were.
  void ShowOpen();
  void ShowSave();
  void ShowFont();

 private:
  void ShowFile(FileDialogRequest::Kind kind);
  void Cancelled() const;

  CommonDialogBackend& backend_;
};

}  // namespace fenwold
