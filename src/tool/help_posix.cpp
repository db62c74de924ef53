// The help texts' words for Linux and other POSIX systems.
#include <array>

#include "tool/help_platform.h"

namespace fenwold {
namespace {

// Each pair is a piece's name and its text. The Windows table uses the same names, so a piece
// added or renamed here needs the same change there. The 8 has to match the list: a ninth pair
// does not compile, and a missing one leaves a pair of empty views at the end. A raw string starts
// right after its opening parenthesis, and where the closing one stands on a line of its own the
// text ends with a line break.
constexpr std::array<HelpPiece, 8> kPieces = {{
    {"catalogue-option",
     R"(  --catalogue PATH  the catalogue of entry names and positions; by default the first
                    List.txt found, where the editor looks too: beside fenwold-cfg, then
                    in $XDG_CONFIG_HOME/Fenwold (~/.config/Fenwold), then beside the archive
)"},
    {"safety",
     R"(Safety: every write into the archive (write, import, undo, and the editor's Save and
Import Patch) first records the bytes it is about to overwrite in an undo journal, flushed
to disk before the archive changes: $XDG_STATE_HOME/Fenwold/journal (by default
~/.local/state/Fenwold/journal), one per archive. A write that was interrupted (a kill, a
crash, a power cut) is rolled back before the archive is next used by a command of this
tool, or by the editor at its start-up or its next write, and you are told so. Only one
write at a time: a second one waits up to 3 seconds for the lock on the archive, then
refuses, naming the other; show, export, diff and import --dry-run wait for a write in the
same way and never read half of one. Recovery puts back only bytes that its record explains;
anything another program changed since is left as it is, and you are told. Interrupt, terminate and hang-up signals wait until the write
in hand is finished. 'fenwold-cfg history' lists the writes, 'fenwold-cfg undo' takes one
back.
)"},
    {"diff", "diff(1)"},
    {"null-reader", " (xargs -0 reads this)"},
    {"stream-inputs", "a FIFO, a device, /dev/stdin on a pipe"},
    {"non-regular-kinds", "a device, FIFO, socket or folder"},
    {"settings-place",
     R"(The value is kept in $XDG_CONFIG_HOME/Fenwold/Fenwold.ini
(by default ~/.config/Fenwold/Fenwold.ini).)"},
    {"demo-example",
     R"(  fenwold-cfg make-demo /tmp/demo
  fenwold-cfg --gob /tmp/demo/fenwold_pc.gob --catalogue /tmp/demo/List.txt list
)"},
}};

}  // namespace

// The array converts to a span without copying. It is static, as are the literals behind its
// views, so the result stays valid for the whole run.
std::span<const HelpPiece> PlatformHelpPieces() { return kPieces; }

}  // namespace fenwold
