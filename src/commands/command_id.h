// The commands a window can run, by name: what a control runs when the user uses it (its Click, or
// the Change of txtFile), and the commands of the entry box's menu. The control table names one
// per control (layout.h), and a window hands it to Editor::Run; so a window's wiring is a loop over
// the table, not one connection per control.
#pragma once

namespace fenwold {

enum class CommandId {
  None,           // the control runs nothing
  RefreshStatus,  // the Change of txtFile
  ChooseEntry,    // the Click of cboFileList
  Save,
  Copy,
  Paste,
  ImportPatch,
  ExportPatch,
  About,
  ChooseFont,     // the Click of Label3
  ChooseArchive,  // cmdGOBFile
  UndoLastSave,   // the entry box's menu
  History,
};

}  // namespace fenwold
