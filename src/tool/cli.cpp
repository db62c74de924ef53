#include "tool/cli.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>

#include "archive/archive.h"
#include "archive/archive_writer.h"
#include "archive/history.h"
#include "archive/history_limits.h"
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_search.h"
#include "patch/patch_diff.h"
#include "patch/patch_file.h"
#include "patch/regions.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/path.h"
#include "text/codepage.h"
#include "text/near_names.h"
#include "text/text.h"
#include "text/utf8.h"
#include "tool/demo.h"
#include "tool/help.h"
#include "use_cases/entry_save.h"
#include "use_cases/entry_text.h"
#include "use_cases/settings.h"
#include "wording/texts.h"

#ifndef FENWOLD_VERSION
#define FENWOLD_VERSION "unknown"
#endif

namespace fenwold {
namespace {

// A wrong call. The hint points to the help of `command`, or to the tool's when it is empty.
struct UsageError {
  std::string message;
  std::string_view command;
};

// Ends a command with an exit status of its own once its output is written, as diff does; the
// message, when there is one, goes to standard error.
struct CommandExit {
  int status;
  std::string message;
};

// Standard error, as the tool's one way to it: every message, whichever layer wrote its text,
// goes out as one line "fenwold-cfg: TEXT" with the names, paths and fields in it escaped
// (EscapeControls), so that nothing a catalogue, a journal or a path holds reaches the terminal
// raw. A message has no line breaks of its own; one inside a name shows as \x0a.
class Messages {
 public:
  explicit Messages(std::ostream& err) : err_(err) {}
  void Tell(std::string_view text) { err_ << kToolName << ": " << EscapeControls(text) << '\n'; }

 private:
  std::ostream& err_;
};

struct Session;
using Handler = void (*)(Session&);

struct CommandSpec {
  std::string_view name;
  std::vector<std::string_view> flags;
  std::vector<std::string_view> operands;  // names for the messages, in order
  std::size_t required;                    // how many of them must be given
  Handler run;
  // Its exit status tells whether a file changed: once the change is made, a confirmation that
  // cannot be printed is only a warning.
  bool changes_files = false;
};

struct Call {
  std::optional<std::string> gob;
  std::optional<std::string> catalogue;
  const CommandSpec* command = nullptr;
  std::set<std::string, std::less<>> flags;
  std::vector<std::string> operands;
  bool help = false;
  bool version = false;
};

struct Session {
  const Call& call;
  std::istream& in;
  std::ostream& out;
  Messages& messages;
  const CliEnvironment& env;

  bool Flag(std::string_view flag) const { return call.flags.contains(flag); }
  const std::string& Operand(std::size_t i) const { return call.operands[i]; }
  bool HasOperand(std::size_t i) const { return call.operands.size() > i; }

  // Untrimmed, as the editor takes it from the settings.
  std::string GobPath() const { return call.gob ? *call.gob : ChosenArchive(env.settings); }
  // For every journaled write: recovery reports go to standard error.
  WriteOptions Journal(std::string command, std::string entry) const {
    WriteOptions options =
        JournalOptionsFrom(env.settings, kToolName, std::move(command), std::move(entry));
    options.critical = env.critical;
    options.lock_wait_ms = env.lock_wait_ms;
    options.journal_folder = env.journal_folder;
    Messages& to = messages;
    options.notify = [&to](const std::string& text, bool) { to.Tell(text); };
    return options;
  }
  // For the readings that hold the archive's shared lock.
  ReadOptions Reading() const { return {env.lock_wait_ms, env.journal_folder}; }
  // A line of output that names files or entries (a confirmation, say), escaped as messages are.
  void Say(std::string_view text) { out << EscapeControls(text) << '\n'; }
};

void Emit(std::ostream& out, std::string_view bytes) {
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// The archive check, with what the user can do about a failure: which path was tried and how to
// name another.
std::string RequireGob(const Session& s) {
  const std::string gob = s.GobPath();
  try {
    CheckGOB(gob);
  } catch (const Error& e) {
    const std::string choose = "name the archive with --gob PATH, or remember it with '" +
                               std::string(kToolName) + " set-gob PATH'";
    if (TrimSpaces(gob).empty()) {
      throw Error(e.number(), e.description() + " (no archive is chosen; " + choose + ")");
    }
    throw Error(e.number(), e.description() + " (tried " + Quoted(gob) +
                                (s.call.gob ? ", given with --gob"
                                            : ", the archive remembered in the settings") +
                                "; " + choose + ")");
  }
  return gob;
}

// The catalogue given with --catalogue, or the first one found where the editor looks for it.
std::string RequireCatalogue(const Session& s) {
  if (s.call.catalogue) {
    if (!IsOrdinaryFile(*s.call.catalogue)) {
      throw Error(kErrFileNotFound, std::string(kNoCatalogueText) +
                                        " (there is no catalogue file " +
                                        Quoted(*s.call.catalogue) + ")");
    }
    return *s.call.catalogue;
  }
  const std::vector<std::string> paths = CatalogueSearchPaths(s.env.program_folder, s.GobPath());
  if (const std::optional<std::string> found = FindCatalogue(paths)) return *found;
  std::string tried;
  for (const std::string& path : paths) tried += (tried.empty() ? "" : ", ") + Quoted(path);
  throw Error(kErrFileNotFound, kNoCatalogueText + std::string(" (tried ") + tried +
                                    "; put List.txt in one of them, or give its path with "
                                    "--catalogue)");
}

std::string Plural(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Only once a lookup has failed: the catalogue's names close to `name`, for a hint.
std::vector<std::string> NamesCloseTo(const std::string& catalogue, const std::string& name) {
  NearNames near(name);
  try {
    const CatalogueNames names = ReadCatalogueNames(catalogue);
    for (std::size_t i = 0; i < names.size(); ++i) near.Consider(names[i]);
  } catch (const Error&) {
    return {};  // the file changed since the lookup read it: the refusal goes without a hint
  }
  return near.Best();
}

std::int32_t LookUpEntry(const Session& s, const std::string& name) {
  const std::string catalogue = RequireCatalogue(s);
  if (const std::optional<std::int32_t> position = FindEntryPos(catalogue, name)) return *position;
  std::string message = "The catalogue '" + catalogue + "' has no record named '" + name + "'";
  if (const std::vector<std::string> near = NamesCloseTo(catalogue, name); !near.empty()) {
    message += "; did you mean " + QuotedChoices(near) + "?";
  }
  throw Error(kErrInvalidCall, message);
}

// An entry that lies past the end of the archive has no bytes to show or to write over.
void RequireInsideArchive(const std::string& name, std::int32_t position, const std::string& gob,
                          std::int64_t archive_length) {
  if (position > archive_length) {
    throw Error(kErrPastArchiveEnd, "The entry '" + name + "' lies at position " +
                                        std::to_string(position) + ", past the end of " +
                                        Quoted(gob) + " (" + std::to_string(archive_length) +
                                        " bytes): the catalogue does not belong to this archive");
  }
}

// The input of write: FILE, or standard input when FILE is missing or '-'. A FILE that is not a
// regular file (a FIFO, a device, /dev/stdin on a pipe) is read as standard input is, as a stream
// from its start. Reading stops as soon as the outcome is known: at a zero byte, which no entry
// can hold, or once the input needs more than the `room` bytes left in the archive (a character
// of UTF-8 text is one byte there; --crlf adds one for each LF it makes a CRLF).
std::string ReadInput(Session& s, std::size_t file_operand, std::int64_t room) {
  std::ifstream file;
  const bool from_file = s.HasOperand(file_operand) && s.Operand(file_operand) != "-";
  if (from_file) {
    const std::string& path = s.Operand(file_operand);
    std::error_code ec;
    if (std::filesystem::is_directory(PathFromUtf8(path), ec)) {
      throw Error(kErrInvalidCall,
                  Quoted(path) + " is a folder, not a file to read" + kNothingWritten);
    }
    file.open(PathFromUtf8(path), std::ios::binary);
    if (!file) {
      File opened(path, File::Mode::Read);  // raises the file layer's own error
      throw Error(kErrDeviceIo, "Unable to read " + Quoted(path) + kNothingWritten);
    }
  }
  std::istream& in = from_file ? static_cast<std::istream&>(file) : s.in;
  const bool raw = s.Flag("--raw");
  const bool crlf = s.Flag("--crlf");
  std::string bytes;
  std::int64_t needed = 0;
  char before = '\0';
  char block[1 << 16];
  while (in) {
    in.read(block, sizeof block);
    const std::string_view piece(block, static_cast<std::size_t>(in.gcount()));
    if (const std::size_t zero = piece.find('\0'); zero != std::string_view::npos) {
      throw ZeroByteRefusal(bytes.size() + zero);
    }
    for (const char c : piece) {
      if (raw || (static_cast<unsigned char>(c) & 0xC0) != 0x80) ++needed;
      if (crlf && c == '\n' && before != '\r') ++needed;
      before = c;
    }
    bytes.append(piece);
    if (needed > room) {
      throw Error(kErrInputTooLong,
                  "The input is longer than the " + Plural(room, "byte", "bytes") +
                      " from the entry's position to the end of the archive, so it cannot be "
                      "stored there; reading it was stopped" +
                      kNothingWritten);
    }
  }
  if (in.bad()) {
    throw Error(kErrDeviceIo, from_file ? "Unable to read " + Quoted(s.Operand(file_operand))
                                        : std::string("Unable to read standard input"));
  }
  return bytes;
}

// An earlier write to the archive that was interrupted is rolled back before a command reads it.
void Recover(const Session& s, const std::string& gob) {
  RecoverArchive(gob, s.Journal("recovery", ""));
}

// The archive bytes for the input (which holds no zero byte), with every refusal made before the
// archive is opened.
std::string EntryBytes(const std::string& input, bool raw) {
  if (raw) return input;
  std::u16string text;
  try {
    text = FromUtf8(input);
  } catch (const Error& e) {
    throw Error(e.number(),
                e.description() + " (give --raw to write bytes as they are)" + kNothingWritten);
  }
  return EncodeCp1252(text);
}

void RunList(Session& s) {
  const char end = s.Flag("--null") ? '\0' : '\n';
  ForEachNameLine(RequireCatalogue(s), end, [&s](std::string_view lines) { Emit(s.out, lines); });
}

void RunShow(Session& s) {
  const std::string gob = RequireGob(s);
  const std::string& name = s.Operand(0);
  const std::int32_t position = LookUpEntry(s, name);
  Recover(s, gob);
  File archive(gob, File::Mode::Read);
  LockArchive(archive, File::Lock::Shared, s.env.lock_wait_ms, s.env.journal_folder);
  // The editor would show an empty box; here an empty output would pass for an empty entry.
  RequireInsideArchive(name, position, gob, archive.Size());
  ReadBuffer buffer;
  const std::string_view bytes = ReadEntry(archive, position, buffer);
  archive.Close();
  if (s.Flag("--raw")) return Emit(s.out, bytes);
  Emit(s.out, Cp1252ToUtf8(bytes));
}

// Every LF that does not end a CRLF becomes CRLF.
std::string WithCrLf(std::string_view text) {
  std::string result;
  result.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) result += '\r';
    result += text[i];
  }
  return result;
}

std::string WithoutCrLf(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) result += text[i];
  }
  return result;
}

// The refusal of a text whose length differs from the entry's, saying so when only the line ends
// make the difference: an entry edited with a Unix tool has lost its CRs.
Error LengthRefusal(const std::string& name, std::string_view bytes, std::string_view current) {
  std::string message = "The text is " + std::to_string(bytes.size()) +
                        " characters long and the entry '" + name + "' " +
                        std::to_string(current.size());
  if (WithCrLf(bytes).size() == current.size()) {
    message +=
        ", a difference of line ends only: the text has LF where the entry has CRLF; "
        "give --crlf to write its line ends as CRLF";
  } else if (WithoutCrLf(bytes).size() == current.size()) {
    message +=
        ", a difference of line ends only: the text has CRLF where the entry has LF; "
        "write its line ends as LF (or give --resize)";
  } else {
    message += "; give --resize to write a different length";
  }
  return Error(kErrInvalidCall, message + kNothingWritten);
}

void RunWrite(Session& s) {
  const std::string gob = RequireGob(s);
  const std::string& name = s.Operand(0);
  const std::int32_t position = LookUpEntry(s, name);
  // All input is in hand before the archive is opened, so a slow pipe never holds it open. It
  // is read no further than the archive has room for.
  const std::int64_t length = FileLength(gob);
  const std::int64_t room = RoomFrom(position, length, gob);
  RequireInsideArchive(name, position, gob, length);
  std::string input = ReadInput(s, 1, room);
  if (s.Flag("--crlf")) input = WithCrLf(input);
  const std::string bytes = EntryBytes(input, s.Flag("--raw"));

  // Read, checked and written under one lock, so no other writer comes between.
  EntrySave save(gob, position, s.Journal("write", name));
  const std::string& current = save.Current();
  if (bytes.size() != current.size() && !s.Flag("--resize")) {
    throw LengthRefusal(name, bytes, current);
  }
  const std::uint64_t id = save.Write(bytes);
  save.Close();
  if (id == 0) {
    s.Say("The entry '" + name + "' already holds this text; nothing written");
    return;
  }
  s.out << kSavedText << '\n';
}

void RunExport(Session& s) {
  const std::string gob = RequireGob(s);
  const std::string& target = s.Operand(0);
  Recover(s, gob);
  ExportPatch(gob, target, {}, s.Reading());
  s.Say(kExportedText + target);
}

// diff's exit statuses beside 0 (nothing would change), as diff(1) has them.
constexpr int kDiffDiffers = 1;
constexpr int kDiffTrouble = 2;

std::string HexOffset(std::int64_t offset) {
  std::ostringstream text;
  text << "0x" << std::uppercase << std::hex << offset;
  return text.str();
}

// Between two patches a text that runs out of the regions is known only as far as they go.
std::string CharacterCount(const PatchedText& text, bool two_patches) {
  return (two_patches && !text.terminated ? kAtLeastText + std::string(" ") : std::string()) +
         std::to_string(text.text.size());
}

// The whole report: each changed entry with its lengths and a unified diff of its text, then the
// changed bytes that belong to no entry.
void PrintDiff(Session& s, const PatchDiff& diff, bool two_patches, const std::string& before_label,
               const std::string& after_label) {
  // The names and labels are escaped as in messages; the texts' lines are the entries' own.
  const std::string before = EscapeControls(before_label);
  const std::string after = EscapeControls(after_label);
  for (const EntryChange& entry : diff.entries) {
    const std::string name = EscapeControls(entry.name);
    s.out << name << ": " << CharacterCount(entry.before, two_patches) << " -> "
          << CharacterCount(entry.after, two_patches) << " characters";
    if (entry.before.leaves_regions || entry.after.leaves_regions) {
      s.out << ", " << (entry.starts_inside ? kRunsOutText : "starts outside the patch regions");
    }
    s.out << "\n--- " << name << " (" << before << ")\n+++ " << name << " (" << after << ")\n";
    Emit(s.out, EntryTextDiff(entry.before.text, entry.after.text));
  }
  if (diff.outside_entries.empty()) return;
  s.out << "Changed bytes outside every entry:\n";
  for (const ByteRange& range : diff.outside_entries) {
    s.out << "  " << HexOffset(range.offset) << ", " << range.count
          << (range.count == 1 ? " byte\n" : " bytes\n");
  }
}

void RunDiff(Session& s) {
  if (s.Flag("--names-only") && s.Flag("--stat")) {
    throw UsageError{"diff: --names-only and --stat exclude each other", "diff"};
  }
  bool differs = false;
  try {
    PatchDiff diff;
    std::string before_label, after_label;
    if (s.HasOperand(1)) {
      diff = DiffPatches(s.Operand(0), s.Operand(1), RequireCatalogue(s));
      before_label = s.Operand(0);
      after_label = s.Operand(1);
    } else {
      const std::string gob = RequireGob(s);
      diff = DiffPatchWithArchive(s.Operand(0), gob, RequireCatalogue(s), {}, s.Reading());
      if (!diff.pending_rollback.empty()) s.messages.Tell(diff.pending_rollback);
      before_label = "the archive now";
      after_label = "after importing " + s.Operand(0);
    }
    if (s.Flag("--stat")) {
      s.out << DiffSummary(diff) << '\n';
    } else if (s.Flag("--names-only")) {
      for (const EntryChange& entry : diff.entries) s.out << entry.name << '\n';
    } else {
      PrintDiff(s, diff, s.HasOperand(1), before_label, after_label);
    }
    s.out.flush();
    if (!s.out) throw Error(kErrDeviceIo, kNoStandardOutput);
    differs = !diff.empty();
  } catch (const std::exception& e) {
    throw CommandExit{kDiffTrouble, Describe(e)};
  }
  if (differs) throw CommandExit{kDiffDiffers, {}};
}

// Everything the import reads and checks, with the archive opened for reading only, then what it
// would change in one line.
void RunImportDryRun(Session& s, const std::string& patch, const std::string& gob) {
  const PatchDiff diff =
      DiffPatchWithArchive(patch, gob, RequireCatalogue(s), kNothingImported, s.Reading());
  if (!diff.pending_rollback.empty()) s.messages.Tell(diff.pending_rollback);
  s.out << DiffSummary(diff) << '\n';
}

void RunImport(Session& s) {
  const std::string gob = RequireGob(s);
  const std::string& patch = s.Operand(0);
  if (s.Flag("--dry-run")) return RunImportDryRun(s, patch, gob);
  if (ImportPatch(patch, gob, s.Journal("import", kPatchEntry)) == 0) {
    s.out << "The archive already holds this patch; nothing written\n";
    return;
  }
  s.Say(kImportedText + patch);
}

const char* StateWord(const HistoryRecord& h) {
  return h.state == HistoryRecord::State::RolledBack   ? "rolled back"
         : h.state == HistoryRecord::State::Unfinished ? "unfinished"
         : h.state == HistoryRecord::State::Abandoned  ? "abandoned"
         : h.undone                                    ? "undone"
                                                       : "done";
}

// "2026-12-22T07:01:02Z" for seconds since 1970.
std::string IsoUtcTime(std::int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds time{std::chrono::seconds(seconds)};
  const sys_days day = floor<days>(time);
  const year_month_day date(day);
  const hh_mm_ss<std::chrono::seconds> clock(time - day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

// A field of the tab-separated form: a backslash doubled, then every control escaped (a tab or a
// line break inside a field included), so that tabs and line breaks only ever separate.
std::string TsvField(std::string_view text) {
  std::string doubled;
  for (const char c : text) {
    if (c == '\\') doubled += '\\';
    doubled += c;
  }
  return EscapeControls(doubled);
}

// The width a column of UTF-8 text takes on a terminal: one per character.
std::size_t Width(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

void RunHistory(Session& s) {
  const std::string gob = RequireGob(s);
  Recover(s, gob);
  const std::vector<HistoryRecord> history = ReadHistory(gob, s.env.journal_folder);
  const bool tsv = s.Flag("--tsv");
  if (history.empty() && !tsv) {
    s.Say("No writes are recorded for " + gob);
    return;
  }
  // Every record as its fields, in the columns' order; the numbers are right-aligned.
  constexpr std::size_t kColumns = 8;
  const std::array<const char*, kColumns> tsv_names = {"id",     "time",  "command", "entry",
                                                       "ranges", "bytes", "state",   "where"};
  const std::array<const char*, kColumns> headings = {"ID",     "TIME",  "COMMAND", "ENTRY",
                                                      "RANGES", "BYTES", "STATE",   "WHERE"};
  constexpr std::array<bool, kColumns> numeric = {true, false, false, false,
                                                  true, true,  false, false};
  std::vector<std::array<std::string, kColumns>> rows;
  for (const HistoryRecord& h : history) {
    std::int64_t bytes = 0;
    std::string where;
    for (const HistoryRecord::Range& r : h.ranges) {
      bytes += r.length;
      char span[64];
      std::snprintf(span, sizeof span, "%s0x%llX+%lld", where.empty() ? "" : " ",
                    static_cast<unsigned long long>(r.offset), static_cast<long long>(r.length));
      where += span;
    }
    const std::string entry = h.entry.empty() ? std::string(kPatchEntry) : h.entry;
    if (tsv) {
      rows.push_back({std::to_string(h.id), IsoUtcTime(h.time), TsvField(h.command),
                      TsvField(entry), std::to_string(h.ranges.size()), std::to_string(bytes),
                      StateWord(h), where});
    } else {
      rows.push_back({std::to_string(h.id), FormatUtcTime(h.time), EscapeControls(h.command),
                      entry == kPatchEntry ? entry : "'" + EscapeControls(entry) + "'",
                      std::to_string(h.ranges.size()), std::to_string(bytes), StateWord(h), where});
    }
  }
  if (tsv) {
    for (std::size_t c = 0; c < kColumns; ++c) s.out << (c ? "\t" : "") << tsv_names[c];
    s.out << '\n';
    for (const auto& row : rows) {
      for (std::size_t c = 0; c < kColumns; ++c) s.out << (c ? "\t" : "") << row[c];
      s.out << '\n';
    }
    return;
  }
  std::array<std::size_t, kColumns> width{};
  for (std::size_t c = 0; c < kColumns; ++c) width[c] = Width(headings[c]);
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < kColumns; ++c) width[c] = std::max(width[c], Width(row[c]));
  }
  const auto print = [&s, &width, &numeric](const auto& fields) {
    std::string line;
    for (std::size_t c = 0; c < kColumns; ++c) {
      const std::string_view field = fields[c];
      const std::string pad(width[c] - Width(field), ' ');
      if (c > 0) line += "  ";
      if (numeric[c]) {
        line += pad;
        line += field;
      } else {
        line += field;
        if (c + 1 < kColumns) line += pad;
      }
    }
    s.out << line << '\n';
  };
  print(headings);
  for (const auto& row : rows) print(row);
}

// A number operand, refused as a wrong call that names it unless a whole number in range.
std::uint64_t NumberOperand(const Session& s, std::size_t i, std::uint64_t max,
                            const std::string& what) {
  const std::string& text = s.Operand(i);
  const std::optional<std::uint64_t> value = ParseWholeNumber(text, 1, max);
  if (!value) {
    const std::string_view command = s.call.command->name;
    throw UsageError{std::string(command) + ": " + std::string(s.call.command->operands[i]) + " (" +
                         what + ") must be a whole number from 1 to " + std::to_string(max) +
                         ", not '" + text + "'",
                     command};
  }
  return *value;
}

void RunUndo(Session& s) {
  std::optional<std::uint64_t> id;
  if (s.HasOperand(0)) {
    id = NumberOperand(s, 0, std::numeric_limits<std::uint64_t>::max(),
                       "a write's id from 'fenwold-cfg history'");
  }
  const std::string gob = RequireGob(s);
  const std::uint64_t undone = UndoWrite(gob, id, s.Journal("undo", ""));
  s.out << kUndidText << undone << '\n';
}

void RunSetHistory(Session& s) {
  const std::uint64_t count = NumberOperand(s, 0, kMaxHistoryCount, "how many writes to keep");
  const std::uint64_t bytes =
      NumberOperand(s, 1, kMaxHistoryBytes, "how many bytes of them to keep");
  RememberHistoryLimits(s.env.settings, count, bytes);
}

void RunSetGob(Session& s) {
  std::string path = TrimSpaces(s.Operand(0));
  try {
    CheckGOB(path);
  } catch (const Error& e) {
    throw Error(e.number(), e.description() + (path.empty() ? " (the path is empty)"
                                                            : " (tried " + Quoted(path) + ")"));
  }
  // The editor gets full paths from its dialog; a relative one would break in another folder.
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(PathFromUtf8(path), ec);
  if (!ec) path = Utf8FromPath(absolute);
  RememberArchive(s.env.settings, path);
}

void RunMakeDemo(Session& s) {
  const std::string& folder = s.Operand(0);
  MakeDemo(folder, s.Flag("--force"));
  s.Say("Wrote " + JoinPath(folder, kArchiveFileName) + " and " + JoinPath(folder, kCatalogueName));
}

void RunHelp(Session& s) {
  if (!s.HasOperand(0)) {
    Emit(s.out, ToolHelp());
    return;
  }
  const std::string_view text = CommandHelp(s.Operand(0));
  if (text.empty()) throw UsageError{"unknown command '" + s.Operand(0) + "'", {}};
  Emit(s.out, text);
}

const std::vector<CommandSpec>& Commands() {
  static const std::vector<CommandSpec> commands = {
      {"list", {"--null"}, {}, 0, RunList},
      {"show", {"--raw"}, {"NAME"}, 1, RunShow},
      {"write", {"--raw", "--resize", "--crlf"}, {"NAME", "FILE"}, 1, RunWrite, true},
      {"export", {}, {"PATCH"}, 1, RunExport, true},
      {"import", {"--dry-run"}, {"PATCH"}, 1, RunImport, true},
      {"diff", {"--names-only", "--stat"}, {"PATCH", "PATCH2"}, 1, RunDiff},
      {"history", {"--tsv"}, {}, 0, RunHistory},
      {"undo", {}, {"ID"}, 0, RunUndo, true},
      {"set-history", {}, {"COUNT", "BYTES"}, 2, RunSetHistory, true},
      {"set-gob", {}, {"PATH"}, 1, RunSetGob, true},
      {"make-demo", {"--force"}, {"DIR"}, 1, RunMakeDemo, true},
      {"help", {}, {"COMMAND"}, 0, RunHelp},
  };
  return commands;
}

const CommandSpec* FindCommand(std::string_view name) {
  for (const CommandSpec& command : Commands()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// Options may come before or after the command; "--" ends them.
Call Parse(const std::vector<std::string>& args) {
  Call call;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      if (call.command) {
        call.operands.push_back(arg);
      } else if (!(call.command = FindCommand(arg))) {
        throw UsageError{"unknown command '" + arg + "'", {}};
      }
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    const std::string_view hint = call.command ? call.command->name : std::string_view();
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    if (name == "--gob" || name == "--catalogue") {
      std::string value;
      if (equals != std::string::npos) {
        value = arg.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        throw UsageError{"option '" + name + "' needs a PATH", hint};
      }
      (name == "--gob" ? call.gob : call.catalogue) = std::move(value);
      continue;
    }
    const bool command_flag =
        call.command && std::find(call.command->flags.begin(), call.command->flags.end(), name) !=
                            call.command->flags.end();
    const bool known =
        command_flag || name == "-h" || name == "--help" || (name == "--version" && !call.command);
    if (!known) throw UsageError{"unknown option '" + arg + "'", hint};
    if (equals != std::string::npos) {
      throw UsageError{"option '" + name + "' takes no value", hint};
    }
    if (command_flag) {
      call.flags.insert(name);
    } else if (name == "--version") {
      call.version = true;
    } else {
      call.help = true;
    }
  }
  return call;
}

void Dispatch(const Call& call, Session& session) {
  if (call.help) {
    Emit(session.out, call.command ? CommandHelp(call.command->name) : ToolHelp());
    return;
  }
  if (call.version) {
    session.out << kToolName << ' ' << FENWOLD_VERSION << '\n';
    return;
  }
  if (!call.command) throw UsageError{"no command given", {}};
  const CommandSpec& command = *call.command;
  const std::size_t given = call.operands.size();
  if (given < command.required) {
    throw UsageError{
        std::string(command.name) + ": missing " + std::string(command.operands[given]),
        command.name};
  }
  if (given > command.operands.size()) {
    throw UsageError{std::string(command.name) + ": unexpected argument '" +
                         call.operands[command.operands.size()] + "'",
                     command.name};
  }
  command.run(session);
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
           std::ostream& err, const CliEnvironment& env) {
  Messages messages(err);
  try {
    const Call call = Parse(args);
    Session session{call, in, out, messages, env};
    Dispatch(call, session);
    out.flush();
    // Without this a full disk or a closed pipe would pass for success. Once a command has
    // changed a file, though, the status says so, and only the missing confirmation is told.
    if (!out) {
      if (call.command != nullptr && call.command->changes_files && !call.help) {
        messages.Tell("warning: unable to write to standard output; the " +
                      std::string(call.command->name) + " itself was done and flushed");
        return kExitSuccess;
      }
      throw Error(kErrDeviceIo, kNoStandardOutput);
    }
    return kExitSuccess;
  } catch (const CommandExit& e) {
    if (!e.message.empty()) messages.Tell(e.message);
    return e.status;
  } catch (const UsageError& e) {
    messages.Tell(e.message + " (try '" + std::string(kToolName) + (e.command.empty() ? "" : " ") +
                  std::string(e.command) + " --help')");
    return kExitUsage;
  } catch (const std::exception& e) {
    messages.Tell(Describe(e));
    return kExitFailure;
  }
}

}  // namespace fenwold
