/*
 * Keeps the help as a template whose {{...}} pieces are filled through QuotedText once, on the
 * first call; later calls return a view of the same text.
 */
#include "app/editor_help.h"

#include <string>

#include "text/text.h"
#include "wording/texts.h"

namespace fenwold {
namespace {

// A raw string: quotes and line breaks print as typed, and a closing parenthesis followed directly
// by a double quote would end it early.
constexpr std::string_view kEditorHelp = R"(Usage: fenwold-config-editor [--help | --version]

Opens the Fenwold Config Editor window on the archive fenwold_pc.gob chosen earlier
with the "{{gob-button}}" button beside GOB (or with 'fenwold-cfg set-gob'). Pick an entry in
List, edit its text and click Save; Export Patch and Import Patch carry the archive's
patch regions to and from a 220349-byte .cfg file. Back up the archive before you start.

Options:
  -h, --help   print this text and end
  --version    print the version and end

Files:
  List.txt     the catalogue of entry names and positions, one "name,position"
               per line. Looked for beside the program, then in
               $XDG_CONFIG_HOME/Fenwold (by default ~/.config/Fenwold), then
               beside the chosen archive. Without it the editor writes the
               places it looked in to standard error, shows
               "{{no-catalogue}}" and ends.
  Fenwold.ini  the chosen archive, as [CfgEditor] GOB=PATH, in the same folder.

Exit status: 0 the window was closed; 1 the start-up was refused (no catalogue, or one
that cannot be read).
)";

}  // namespace

std::string_view EditorHelp() {
  // Static because the caller gets only a view: with a plain local string it would dangle once the
  // function returned.
  static const std::string text = ExpandPieces(kEditorHelp, QuotedText);
  return text;
}

}  // namespace fenwold
