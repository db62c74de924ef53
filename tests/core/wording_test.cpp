// The program's fixed texts as designed, letter by letter and typos included: the one place a
// test spells them; every other test names the constant.
#include <gtest/gtest.h>

#include <string>

#include "wording/texts.h"

namespace fenwold {
namespace {

TEST(Wording, TheDesignedTextsAreSpelledAsDesigned) {
  const struct {
    std::string constant;
    const char* designed;
  } texts[] = {
      // Titles and the dialogs' filters.
      {kAppTitle, "Fenwold Config File Editor"},
      {kWindowCaption, "Fenwold Config Editor"},
      {kErrorTitle, "Error"},
      {kConfirmTitle, "Confirm"},
      {kDialogTitle, "Select the file to Import"},
      {kGobFilter, "Fenwold GOB File|*.gob"},
      {kPatchFilter, "Fenwold Config file|*.cfg"},
      // The controls.
      {kEntryTextCaption, "Text1\r\n"},
      {kListCaption, "&List :"},
      {kSaveCaption, "&Save"},
      {kCopyCaption, "&Copy"},
      {kPasteCaption, "&Paste"},
      {kImportCaption, "&Import Patch"},
      {kExportCaption, "&Export Patch"},
      {kAboutCaption, "&About"},
      {kGobCaption, "&GOB"},
      {kGobButtonCaption, "..."},
      {kStatusHeading, "Current Bytes / Bytes Opened"},
      {kStatusCaption, "Label2"},
      {kCopyTooltip, "Copies the current selected text"},
      {kPasteTooltip, "Pastes the text"},
      {kGobButtonTooltip, "Select GOB file"},
      {kStatusSeparator, " / "},
      // The messages.
      {kStartupWarning,
       "\r\nWARNING : Before changing make sure that you have backed up the original file"},
      {kNoCatalogueText, "Unable to find LIST.TXT"},
      {kGobNotFoundText, "Unable to locate fenwold_pc.gob File"},
      {kViewFailure, "Unable to view because of"},
      {kInequalSizeQuestion, "Are you sure to save changes Inequal File Size"},
      {kSavedText, "Sucessfully saved"},
      {kSaveFailure, "Unable to save because of the following error"},
      {kSaveAdvice, "Make sure that the gob file is not opened by other programs"},
      {kExportedText, "Exported to "},
      {kImportedText, "Imported "},
      {kImportQuestion, "Are you sure you want to import"},
      {kImportFailure, "Failed to import because of"},
      {kWrongFileSizeText, "Wrong file size"},
  };
  for (const auto& t : texts) EXPECT_EQ(t.constant, t.designed);
}

// The program's own texts beside the designed ones, as the tests of the commands and the tool
// expect them.
TEST(Wording, TheProgramsOwnTextsReadAsWritten) {
  const struct {
    std::string constant;
    const char* text;
  } texts[] = {
      {kToolName, "fenwold-cfg"},
      {kEditorName, "fenwold-config-editor"},
      {kCatalogueReadFailure, "Unable to read LIST.TXT because of"},
      {kFontDialogTitle, "Font"},
      {kColourButtonCaption, "&Colour..."},
      {kColourDialogTitle, "Colour"},
      {ChangedOnDiskQuestion("Video"),
       "The entry 'Video' has been changed in the archive by another program since it was "
       "opened.\r\n\r\nOverwrite it with the text in the box?"},
      {DropEntryEditsQuestion("Video", OpenEntryAction("Sound")),
       "The changes to \"Video\" are not saved.\r\nDiscard them and open \"Sound\"?"},
      {DropEntryEditsQuestion("Video", ReadEntryAgainAction("Video")),
       "The changes to \"Video\" are not saved.\r\nDiscard them and read \"Video\" again?"},
      {DropBoxTextQuestion(kCloseEditorAction),
       "The text in the box is not saved.\r\nDiscard it and close the editor?"},
      {kCancelErrorText, "Cancel was selected."},
      {kJournalHint,
       "History\u2026 in the text box's menu (right click) lists the recent writes to the archive "
       "and takes one back; from a console, 'fenwold-cfg history' and 'fenwold-cfg undo'."},
      {kUndoLastSaveItem, "Undo Last Save of This Entry"},
      {kHistoryItem, "History\u2026"},
      {kUnableToUndoText, "Unable to undo because of"},
      {kNothingWritten, ". Nothing was written"},
      {kNothingImported, ". Nothing was imported"},
      {kNoStandardOutput, "Unable to write to standard output"},
      {kPatchEntry, "patch"},
      {kFileNotFoundText, "File not found"},
      {kPermissionDeniedText, "Permission denied"},
      {kDiskFullText, "Disk full"},
      {kDeviceIoText, "Device I/O error"},
      {kPathAccessText, "Path/File access error"},
      {kUndidText, "Undid write "},
      {kNothingWouldChange, "Nothing would change"},
      {kRunsOutText, "runs out of the patch regions"},
      {kAtLeastText, "at least"},
  };
  for (const auto& t : texts) EXPECT_EQ(t.constant, t.text);
}

// The help texts quote these by name; a name that is not there gives nothing.
TEST(Wording, TheHelpTextsQuoteTheProgramsOwnWords) {
  EXPECT_EQ(QuotedText("saved"), kSavedText);
  EXPECT_EQ(QuotedText("no-catalogue"), kNoCatalogueText);
  EXPECT_EQ(QuotedText("gob-button"), kGobButtonCaption);
  EXPECT_EQ(QuotedText("no such piece"), "");
}

}  // namespace
}  // namespace fenwold
