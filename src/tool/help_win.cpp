// The help texts' words for Windows.
#include <array>

#include "tool/help_platform.h"

namespace fenwold {
namespace {

// Raw strings let the paths keep single backslashes and the safety text its double quotes. A
// closing parenthesis directly followed by a double quote ends such a string, so no text may
// contain that pair. The safety text carries a piece of its own, {{permission-denied}}, which is
// not a name in this table, so a text taken from here can still have a piece to fill in. The
// settings-place text ends without a line break, unlike the other texts of several lines.
constexpr std::array<HelpPiece, 8> kPieces = {{
    {"catalogue-option",
     R"(  --catalogue PATH  the catalogue of entry names and positions; by default the first
                    List.txt found, where the editor looks too: beside fenwold-cfg.exe,
                    then in %APPDATA%\Fenwold, then beside the archive
)"},
    {"safety",
     R"(Safety: every write into the archive (write, import, undo, and the editor's Save and
Import Patch) first records the bytes it is about to overwrite in an undo journal, flushed
to disk before the archive changes: %LOCALAPPDATA%\Fenwold\journal, one per archive. A
write that was interrupted (Ctrl+C, a closed console window, a crash, a power cut) is
rolled back before the archive is next used by a command of this tool, or by the editor at
its start-up or its next write, and you are told so. Only one write at a time: a second
one waits up to 3 seconds for the lock on the archive, then refuses, naming the other;
show, export, diff and import --dry-run wait for a write in the same way and never read
half of one. Recovery puts back only bytes that its record explains; anything another
program changed since is left as it is, and you are told. While another program holds the archive without letting others write (the game, say),
write, import and undo fail with "{{permission-denied}}" and change nothing.
'fenwold-cfg history' lists the writes, 'fenwold-cfg undo' takes one back.
)"},
    {"diff", "diff programs"},
    {"null-reader", ""},
    {"stream-inputs", "a device such as NUL, a pipe"},
    {"non-regular-kinds", "a device, a pipe or a folder"},
    {"settings-place",
     R"(The value is kept in the registry, under
HKEY_CURRENT_USER\Software\VB and VBA Program Settings\Fenwold\CfgEditor, value GOB.)"},
    {"demo-example",
     R"(  fenwold-cfg make-demo C:\FenwoldDemo
  fenwold-cfg --gob C:\FenwoldDemo\fenwold_pc.gob --catalogue C:\FenwoldDemo\List.txt list
)"},
}};

}  // namespace

// The POSIX table's function has this same name and signature, so a program links just one of the
// two.
std::span<const HelpPiece> PlatformHelpPieces() { return kPieces; }

}  // namespace fenwold
