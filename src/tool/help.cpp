/*
 * Keeps the help of the tool and of each command as templates and hands them out with their
 * {{pieces}} filled in. A piece is looked up first in the program's own wording, then among the
 * platform's pieces, so the help can quote a message without a second copy of it. The first call
 * that needs a text expands all templates together; the results stay until the program ends, and
 * callers get views into them. kCommandHelp ties command names to templates and sets the order
 * that HelpCommands reports.
 */
#include "tool/help.h"

#include <array>
#include <string>
#include <utility>

#include "text/text.h"
#include "tool/help_platform.h"
#include "wording/texts.h"

namespace fenwold {
namespace {

// Being a raw string, it shows \x1b as four characters instead of producing an escape byte, and it
// ends at the first closing parenthesis directly followed by a double quote, so that pair must not
// occur inside. The catalogue-option piece shares its line with -h, so unless it is empty it has
// to bring its own line break. The command list is kept by hand: a new command needs a line here
// as well as a row in kCommandHelp.
constexpr std::string_view kToolHelp =
    R"(Usage: fenwold-cfg [--gob PATH] [--catalogue PATH] COMMAND [ARGUMENTS]

Views and edits the configuration entries kept inside the Fenwold game archive
(fenwold_pc.gob), and carries them between installations as patch files (*.cfg).

Commands:
  list [--null]                 print the catalogue's entry names, one per line
  show [--raw] NAME             print the text of an entry
  write [--raw] [--resize] [--crlf] NAME [FILE]
                                replace the text of an entry with FILE or standard input
  export PATCH                  copy the archive's patch regions into a patch file
  import [--dry-run] PATCH      copy a patch file into the archive's patch regions
  diff [--names-only | --stat] PATCH [PATCH2]
                                what importing PATCH would change in the archive, or
                                what importing PATCH2 would change after PATCH
  history [--tsv]               list the recent writes to the archive, with their ids
  undo [ID]                     put back what the latest (or the given) write overwrote
  set-history COUNT BYTES       how many writes, and how many bytes of them, to keep
  set-gob PATH                  remember PATH as the archive, for the editor and this tool
  make-demo [--force] DIR       write a demo archive and its catalogue into DIR
  help [COMMAND]                print this text, or the help of one command

Options (before or after the command):
  --gob PATH        the archive; by default the one chosen in the editor or with set-gob
{{catalogue-option}}  -h, --help        print help; 'fenwold-cfg COMMAND --help' for one command
  --version         print the version

Entry names and texts are UTF-8 on the terminal; in the archive every character is one
byte of the Windows-1252 code page. In messages, control characters in names, paths and
fields are shown escaped (\x1b); the texts that show, list and diff print are the entries'
own bytes.

{{safety}}
Exit status:
  0  success; for a command that changes a file, the change was made, even when its
     confirmation could not be printed (a warning on standard error then says so)
  1  failure or refusal, explained on standard error; a refused command changes no file
  2  wrong call: unknown command or option, missing or extra argument, a number out of
     range
diff has the statuses of {{diff}} instead: 0 nothing would change, 1 something would,
2 trouble (wrong call, "{{wrong-size}}", a file that cannot be read).
)";

// The null-reader piece directly follows a word and stands before a line break, so it can be
// empty; otherwise it has to begin with its own space or punctuation and not end in a line break.
constexpr std::string_view kListHelp =
    R"(Usage: fenwold-cfg [--catalogue PATH] list [--null]

Prints the name of every catalogue record in the order of the file, one per line, as
UTF-8. Duplicate names are printed as often as they occur. Needs no archive. Names are
printed as they are, control characters included.

Options:
  --null  end each name with a zero byte instead of a line break, for names that hold
          line breaks{{null-reader}}

Exit status: 0 listed; 1 the catalogue is missing ("{{no-catalogue}}", with every
place looked in) or cannot be read; 2 wrong call.
)";

// That the later of two records with the same name counts is also stated in kDiffHelp; the two
// texts have to change together.
constexpr std::string_view kShowHelp =
    R"(Usage: fenwold-cfg [--gob PATH] [--catalogue PATH] show [--raw] NAME

Prints the text of the entry NAME: the archive bytes from the entry's catalogue position
up to the first zero byte, as UTF-8. Line breaks are printed as they are stored and no
newline is added. When two records carry the name, the later one counts.

Options:
  --raw   print the archive bytes themselves (Windows-1252), without the zero byte

Exit status: 0 shown; 1 no archive ("{{gob-not-found}}"), no
catalogue, no record named NAME (close names are suggested), an entry that lies past the
end of the archive (the catalogue is not this archive's), or a read error; 2 wrong call.
)";

// The --resize rule in numbers: over a 10-byte text, 7 bytes are written with one zero byte, 8 in
// all, and the old terminator stays; 12 bytes cover that terminator and one byte after it. With
// --crlf each lone LF adds a byte, so two lines of one letter grow from 4 bytes to 6, which is why
// line ends alone can cause a length refusal. The stream-inputs piece is followed by a full stop
// and must not bring one.
constexpr std::string_view kWriteHelp =
    R"(Usage: fenwold-cfg [--gob PATH] [--catalogue PATH] write [--raw] [--resize]
       [--crlf] NAME [FILE]

Replaces the text of the entry NAME with the contents of FILE, or of standard input when
FILE is missing or '-'. The text is written in place over the entry's bytes, one byte per
character, and flushed to disk before success is reported. The entry is read, checked and
written under the archive's lock, so no other writer comes between, and the old bytes are
recorded in the undo journal first ('fenwold-cfg undo' takes the write back). Input is
read no further than the room from the entry's position to the end of the archive, nor
past a zero byte. A FILE that is not a regular file is read as standard input is:
{{stream-inputs}}.

Options:
  --raw     the input is Windows-1252 bytes, written as they are (by default it is UTF-8
            text, each character written as its Windows-1252 byte)
  --resize  accept a text whose length differs from the entry's current length. A shorter
            text is followed by one zero byte, which lies inside the old text, so the entry
            reads back as the text written and nothing beyond the old terminator changes;
            a longer one overwrites the entry's zero byte and the bytes after it, up to its
            own length.
  --crlf    write every line end of the input as CRLF, as the game's entries have them: a
            text edited with a Unix tool has LF alone. A CRLF stays as it is.

Refused, with nothing written: a length different from the entry's without --resize (the
message says so when line ends alone, LF against CRLF, make the difference); a zero byte
in the input; a character that has no Windows-1252 byte (named as U+XXXX with its line
and column); input that is not UTF-8 (without --raw); a text that would run past the end
of the archive (reading stops there); a name with no record; no archive; another write
holding the archive.

Exit status: 0 written (also when "{{saved}}" could not be printed: a warning says
so); 1 refused or failed (a failed write puts the old bytes back; what cannot be put back
is kept in the journal and put back the next time the archive is opened for writing);
2 wrong call.
)";

// The patch length 220349 is written out here, in kImportHelp and in kDiffHelp, so a change has to
// reach all three. The least archive length, 559079425, is one byte more than 272988 sectors of
// 2048 bytes; rounded up to 272989 sectors it gives the 559081472 bytes of kDemoArchiveSize.
constexpr std::string_view kExportHelp =
    R"(Usage: fenwold-cfg [--gob PATH] export PATCH

Copies the archive's three patch regions into the file PATCH, 220349 bytes. The patch is
built in a temporary file beside PATCH and renamed over it only once complete and flushed,
so an existing PATCH is either replaced whole or left as it was. The temporary file is
named .fenwold-tmp-PROCESS-N; ones that a killed export left behind are removed once a day
old. Prints "{{exported}}PATCH".

Refused, with nothing written: no archive ("{{gob-not-found}}"); an
archive too short to hold the regions (under 559079425 bytes); a PATCH that is the
archive itself, also through a symbolic or a hard link; a PATCH that exists but is not a
regular file ({{non-regular-kinds}}); a PATCH in a folder that may not be
written (the temporary file needs it).

Exit status: 0 exported (also when its line could not be printed); 1 refused or failed,
also when the folder could not be flushed after the rename; 2 wrong call.
)";

// With --dry-run the printed line is that of diff --stat, but the status is not: when something
// would change, this command still exits with 0 where diff exits with 1. The imported piece runs
// straight into PATCH, so any space between them has to come from the piece.
constexpr std::string_view kImportHelp =
    R"(Usage: fenwold-cfg [--gob PATH] [--catalogue PATH] import [--dry-run] PATCH

Copies the patch file PATCH into the archive's three patch regions; no other byte of the
archive changes. The whole patch is read, and the archive's current region bytes kept,
before the first byte is written, and recorded in the undo journal; if a write fails they
are put back, and an import cut short by a kill or a power cut is rolled back the next time
the archive is opened. The archive is flushed before "{{imported}}PATCH" is printed. Unlike
the editor, the tool asks no question: running the command is the confirmation;
'fenwold-cfg undo' takes it back.

Refused, with the archive unchanged: no archive ("{{gob-not-found}}");
a patch that is not exactly 220349 bytes long ("{{wrong-size}}"); at once, a patch that
is not a regular file ({{non-regular-kinds}});
an archive too short to hold the regions; another write holding the archive.

Options:
  --dry-run  make every check and read of the import, with the archive opened for
             reading only, then print the one-line summary of 'diff --stat PATCH' and
             write nothing. Needs the catalogue, to name entries; without --dry-run the
             import needs none.

Exit status: 0 imported (also when its line could not be printed; with --dry-run:
checked, whatever would change); 1 refused or failed; 2 wrong call.
)";

// The statuses here differ from the other commands': 1 means a difference was found, and failures
// such as a missing archive move to 2, which elsewhere means a wrong call. Scripts rely on that
// split, so the exit section cannot be copied from another text. The diff piece stands inside
// sentences, here and in kToolHelp, and has to read as a name.
constexpr std::string_view kDiffHelp =
    R"(Usage: fenwold-cfg [--gob PATH] [--catalogue PATH] diff [--names-only | --stat] PATCH
       fenwold-cfg [--catalogue PATH] diff [--names-only | --stat] PATCH1 PATCH2

Tells what importing a patch would change, writing nothing. With one patch it compares
the bytes the import would write with the archive's present patch regions; with two, what
importing PATCH2 would change in an archive that holds PATCH1, from the two patches' bytes
alone (no archive needed). A byte that two neighbouring blocks of a patch share takes the
later block's value, as the import writes it, so the report is what the import would do.

For each catalogue entry whose bytes would change, in catalogue order: its name, its
length before and after, and a unified diff of its text as UTF-8, one line per CRLF line
(a lone CR or LF shows as the symbol U+240D or U+240A). Then the changed byte ranges that
belong to no entry, as archive offsets and counts. A name that several records carry is
the entry of its last record, as elsewhere.

Between two patches an entry is seen only when it starts inside the patch regions; one
whose text or terminator runs out of the regions is compared as far as they go and
reported with "{{runs-out}}" and "{{at-least}}" before its length. Against
the archive such an entry is read on into the archive's bytes.

The patches are checked as import checks them: regular files, exactly 220349 bytes
("{{wrong-size}}"), and against the archive, an archive long enough for the regions.

Options:
  --names-only  print only the names of the entries that would change, one per line
  --stat        print one line: how many entries and how many bytes outside every
                entry would change, or "{{nothing-would-change}}"

Example:
  fenwold-cfg export before.cfg
  fenwold-cfg write --resize Graphics graphics.txt
  fenwold-cfg diff before.cfg        # what importing before.cfg would put back

Exit status, as {{diff}}: 0 nothing would change; 1 something would; 2 trouble: a wrong
call, a patch of the wrong size, a missing archive or catalogue, a file that cannot be
read.
)";

// The settings-place piece comes after a full stop and ends the paragraph, so it has to be a
// complete sentence.
constexpr std::string_view kSetGobHelp =
    R"(Usage: fenwold-cfg set-gob PATH

Remembers PATH as the archive in the per-user settings, the value that the editor's "{{gob-button}}"
button writes, so that the editor and every later fenwold-cfg call without --gob use it.
Leading and trailing spaces are removed and a relative PATH is made absolute. PATH must
name an existing file. {{settings-place}}

Exit status: 0 stored; 1 no such file ("{{gob-not-found}}") or the
settings cannot be written; 2 wrong call.
)";

// The size 559081472 is kDemoArchiveSize (0x2152E800) written in decimal, and the file names
// repeat those that MakeDemo writes; nothing ties them to the code, so they have to be updated by
// hand.
constexpr std::string_view kMakeDemoHelp =
    R"(Usage: fenwold-cfg make-demo [--force] DIR

Writes a demo archive DIR/fenwold_pc.gob and its catalogue DIR/List.txt, for trying the
editor and this tool without the game. The archive is a sparse file of 559081472 bytes
that takes almost no disk space, with a few sample configuration entries, some inside the
patch regions and some outside. DIR is created when missing; the output is the same on
every run. The files of an earlier demo in DIR are replaced.

Options:
  --force   replace any existing fenwold_pc.gob and List.txt in DIR; without it, files
            that are not from an earlier demo (a real archive, say) are left alone and
            the command fails

Example:
{{demo-example}}
Exit status: 0 written; 1 refused or failed; 2 wrong call.
)";

// The limits match the defaults in kSetHistoryHelp: 100 writes, and 32 MiB, which is 33554432
// bytes. Each of the two files takes half, so dropping a full older file leaves about 50 writes,
// which then grow towards 100 again. The raw string also keeps \xHH as plain text; an ordinary
// literal would not compile with it.
constexpr std::string_view kHistoryHelp =
    R"(Usage: fenwold-cfg [--gob PATH] history [--tsv]

Lists the writes recorded in the archive's undo journal, oldest first: a header row, then
one write per line in aligned columns: ID (what 'fenwold-cfg undo ID' takes), TIME (UTC),
COMMAND, ENTRY (or "{{patch-entry}}"), how many RANGES and BYTES it wrote, STATE, and WHERE, each
range as OFFSET+LENGTH with the offset in hexadecimal. The state is done, undone,
rolled back (a failed or interrupted write that was put back), abandoned (an interrupted
write whose ranges another program had changed since, or whose archive was another file:
what it could not explain was left as it was) or unfinished.

The journal keeps the latest 50 to 100 writes and at most 32 MiB of them (a single larger
write is kept whole): it holds them in two files of up to half of each limit, and drops the
older file once the newer one is full. 'fenwold-cfg set-history' changes the limits.

Options:
  --tsv   print the same for programs: a header line, then one line per write, with the
          fields id, time, command, entry, ranges, bytes, state and where, in that order,
          separated by tabs. The time is ISO 8601 (2026-12-22T07:01:02Z). In the command
          and the entry a backslash is doubled and each control character written as \xHH,
          so that no field holds a tab or a line break. With no writes, only the header.

Exit status: 0 listed; 1 no archive or the journal cannot be read; 2 wrong call.
)";

// The highest ID is the largest unsigned 64-bit number, and 0 is outside the range. The undid
// piece runs straight into ID and has to bring its own space.
constexpr std::string_view kUndoHelp =
    R"(Usage: fenwold-cfg [--gob PATH] undo [ID]

Puts back the bytes that a write overwrote: by default the latest write that is not
itself an undo and was not undone yet, or the write ID from 'fenwold-cfg history'. It
does so only while the archive still holds exactly what that write left in every one of
its ranges; otherwise it refuses and names the first range that changed since. The undo
is a journaled write of its own (so it can be undone in turn) and prints "{{undid}}ID".

Exit status: 0 undone (also when its line could not be printed); 1 refused (nothing to
undo, a range changed since, another write holding the archive) or failed; 2 wrong call,
or an ID that is not a whole number from 1 to 18446744073709551615.
)";

// COUNT ends at the largest signed 32-bit number and BYTES at the largest signed 64-bit one, so
// the two limits are not interchangeable.
constexpr std::string_view kSetHistoryHelp =
    R"(Usage: fenwold-cfg set-history COUNT BYTES

Sets how much history the undo journal of every archive keeps, for the editor and this
tool: at most COUNT writes and BYTES bytes of journal (between half of them and all are
kept, the latest; a write is always recorded, however large). The defaults are
100 writes and 33554432 bytes; COUNT may be up to 2147483647 and BYTES up to
9223372036854775807. The values are kept in the per-user settings, beside the archive
choice; a stored value that is not such a number counts as the default.

Exit status: 0 stored; 1 the settings cannot be written; 2 wrong call or a value that is
not a whole number in range.
)";

// Has no pieces, but goes through the same expansion as the others, because the table is handled
// row by row.
constexpr std::string_view kHelpHelp =
    R"(Usage: fenwold-cfg help [COMMAND]

Prints the help of the tool, or of COMMAND.

Exit status: 0 printed; 2 no such command.
)";

// The size is stated by hand: a row too many does not compile, while a size too large would leave
// rows with an empty name and text, which HelpCommands would then list.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kCommandHelp = {{
    {"list", kListHelp},
    {"show", kShowHelp},
    {"write", kWriteHelp},
    {"export", kExportHelp},
    {"import", kImportHelp},
    {"history", kHistoryHelp},
    {"undo", kUndoHelp},
    {"set-history", kSetHistoryHelp},
    {"diff", kDiffHelp},
    {"set-gob", kSetGobHelp},
    {"make-demo", kMakeDemoHelp},
    {"help", kHelpHelp},
}};

// A text with each {{piece}} replaced by the program's own words for it or this platform's.
std::string WithPieces(std::string_view text) {
  // Each return has to yield a std::string_view, since a lambda without a declared return type
  // must deduce the same one on all its paths.
  return ExpandPieces(text, [](std::string_view name) {
    // The program's wording wins when both sources know a name; an empty answer counts as not
    // found and leads on to the platform's pieces.
    if (const std::string_view quoted = QuotedText(name); !quoted.empty()) return quoted;
    for (const auto& [piece, words] : PlatformHelpPieces()) {
      if (piece == name) return words;
    }
    // Reached when neither source has the name, for instance after a misspelling in a template.
    return std::string_view();
  });
}

// The expanded texts. commands[i] belongs to row i of kCommandHelp, and CommandHelp relies on that
// shared index.
struct Texts {
  std::string tool = WithPieces(kToolHelp);
  std::array<std::string, kCommandHelp.size()> commands;
  Texts() {
    for (std::size_t i = 0; i < kCommandHelp.size(); ++i) {
      commands[i] = WithPieces(kCommandHelp[i].second);
    }
  }
};

const Texts& PlatformTexts() {
  // Built on the first call, once even when several threads arrive together, and unchanged
  // afterwards. The views returned by ToolHelp and CommandHelp point into this object, so it must
  // not become a local or a temporary.
  static const Texts texts;
  return texts;
}

}  // namespace

std::string_view ToolHelp() { return PlatformTexts().tool; }

// Reads only the table, so listing the commands expands no template; the views refer to string
// literals and stay valid.
std::vector<std::string_view> HelpCommands() {
  std::vector<std::string_view> names;
  for (const auto& entry : kCommandHelp) names.push_back(entry.first);
  return names;
}

// Compares names exactly, so List does not find list. The table is searched before PlatformTexts
// is called, and an unknown name therefore builds nothing.
std::string_view CommandHelp(std::string_view command) {
  for (std::size_t i = 0; i < kCommandHelp.size(); ++i) {
    if (kCommandHelp[i].first == command) return PlatformTexts().commands[i];
  }
  // An empty view tells the caller that there is no such command.
  return {};
}

}  // namespace fenwold
