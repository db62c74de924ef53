// What importing a patch would change, found without writing anything: the archive bytes an
// import would leave, compared with those there now or with those another patch would leave, and
// the catalogue entries whose bytes differ. It follows the import's own block table, so a byte
// that two blocks share takes the later block's value here too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_writer.h"
#include "platform/file.h"

namespace fenwold {

// A run of archive bytes.
struct ByteRange {
  std::int64_t offset;  // 0-based
  std::int64_t count;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// Where an import takes the archive bytes of the regions from in a patch: one span per run of
// archive bytes written last by the same block, ascending and not overlapping.
struct ImportSpan {
  std::int64_t archive_offset;  // 0-based
  std::int64_t count;
  std::int64_t patch_offset;  // 0-based offset of the span's first byte in the patch
};
const std::vector<ImportSpan>& ImportSpans();

// The archive ranges in which importing the patch image `after` would leave other bytes than
// importing `before` (both exactly a patch long), ascending, neighbouring bytes joined.
std::vector<ByteRange> ChangedRanges(std::string_view before, std::string_view after);

// The archive's bytes, read on demand where a comparison needs those outside the regions.
class ArchiveBytes {
 public:
  virtual ~ArchiveBytes() = default;
  // Up to n bytes at a 0-based offset; fewer only at the end of the archive.
  virtual std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t n) = 0;
};

// An open archive's bytes, as the next write will find them when a rollback is pending.
class FileBytes : public ArchiveBytes {
 public:
  explicit FileBytes(File& file, const PendingRollback* pending = nullptr)
      : file_(file), pending_(pending) {}
  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t n) override {
    const std::size_t got = file_.ReadAt(offset, buffer, n);
    if (pending_) pending_->ApplyTo(offset, buffer, got);
    return got;
  }

 private:
  File& file_;
  const PendingRollback* pending_;
};

// An entry's text as an import would leave it.
struct PatchedText {
  std::string text;             // code-page bytes, without the terminator
  bool terminated = false;      // a zero byte ends it
  bool leaves_regions = false;  // some of its bytes, or its terminator, lie outside every region
  // The archive bytes it takes, with the terminator: where it and another version differ.
  std::int64_t extent() const { return static_cast<std::int64_t>(text.size()) + terminated; }
  friend bool operator==(const PatchedText&, const PatchedText&) = default;
};

// The entry text at a 0-based archive offset as importing the patch image `image` would leave it:
// bytes inside the regions from the image, bytes outside from `outside`. Without `outside` (two
// patches compared, no archive) the text stops where the regions end, unterminated. It also stops
// at the end of the archive and after `limit` bytes.
PatchedText ReadPatchedText(std::string_view image, ArchiveBytes* outside, std::int64_t offset,
                            std::int64_t limit = INT64_MAX);

// A catalogue entry for a comparison: each name once, at the position of its last record (the
// one a lookup by name finds), in that record's place.
struct CatalogueEntry {
  std::string name;  // UTF-8
  std::int32_t position;
};
// Raises the catalogue reader's errors, naming `file_name` and the line.
std::vector<CatalogueEntry> CatalogueEntries(std::string_view catalogue_bytes,
                                             const std::string& file_name);

struct EntryChange {
  std::string name;  // UTF-8
  std::int32_t position;
  bool starts_inside;  // its first byte lies inside the regions
  PatchedText before, after;
};

struct PatchDiff {
  std::vector<EntryChange> entries;        // the entries whose bytes change, catalogue order
  std::vector<ByteRange> outside_entries;  // changed bytes that belong to no catalogue entry
  // Against an archive with an interrupted write to roll back first: what it is (the counts
  // above are from the archive as that rollback leaves it); empty otherwise.
  std::string pending_rollback;
  bool empty() const { return entries.empty() && outside_entries.empty(); }
};

// Compares what importing `before` and `after` would leave. With `outside` (the archive) every
// entry is read whole, beyond the regions where it runs on; without it only entries that start
// inside the regions are seen, and one that runs out of them is compared as far as they go. An
// entry at a position below 1 holds no bytes and never changes.
PatchDiff DiffImages(std::string_view before, std::string_view after,
                     const std::vector<CatalogueEntry>& entries, ArchiveBytes* outside);

// The lines of an entry's text for a text diff, as UTF-8: each CRLF ends a line ("\n"); a lone CR
// or LF shows as U+240D or U+240A, so no change of line end goes unseen.
std::vector<std::string> EntryLines(std::string_view text);

// The hunks of a unified diff from one version of an entry's text to the other.
std::string EntryTextDiff(std::string_view before, std::string_view after);

// One line, without line end: "Nothing would change", or how many entries and how many bytes
// outside every entry would.
std::string DiffSummary(const PatchDiff& diff);

// What importing the patch into the archive would change. The patch and the archive are read and
// checked as the import reads and checks them ("Wrong file size", an archive too short for the
// regions), with the archive opened for reading only; a refusal of the patch ends with
// `refusal_tail`, the caller's words for what it did not do (as PatchImport takes them).
// The archive is read under its shared lock as the next write will find it (PatchImport).
PatchDiff DiffPatchWithArchive(const std::string& patch_path, const std::string& gob_path,
                               const std::string& catalogue_path,
                               std::string_view refusal_tail = {}, const ReadOptions& read = {});

// What importing patch `after_path` would change in an archive that holds patch `before_path`;
// each patch is checked as the import checks it. Needs no archive.
PatchDiff DiffPatches(const std::string& before_path, const std::string& after_path,
                      const std::string& catalogue_path);

}  // namespace fenwold
