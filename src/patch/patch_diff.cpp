/*
 * Works out what an import would change by comparing two patch images through a table that maps
 * archive bytes of the regions to their places in a patch. ImportSpans builds that table once, and
 * the lookups, ChangedRanges and ReadPatchedText all rely on it. DiffImages uses the changed
 * ranges to pick the catalogue entries worth reading whole, then reports the changed bytes left
 * over. With an archive at hand, text is followed beyond the regions; between two patches it stops
 * there.
 */
#include "patch/patch_diff.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <unordered_set>

#include "catalogue/catalogue.h"
#include "patch/patch_file.h"
#include "patch/regions.h"
#include "patch/transfer.h"
#include "platform/error.h"
#include "text/codepage.h"
#include "text/text_diff.h"
#include "wording/texts.h"

namespace fenwold {
namespace {

// The import writes the blocks in patch order, so of the blocks that hold an archive byte the
// last one decides it: going through the blocks from the last, each keeps the bytes no later
// block has claimed.
std::vector<ImportSpan> MakeImportSpans() {
  // For example, a block over offsets 0 to 9 followed by one over 5 to 14: the later block is
  // visited first and keeps all ten of its bytes, then the earlier one keeps only 0 to 4, giving
  // the spans {0, 5} and {5, 10}.
  std::vector<ImportSpan> spans;
  std::vector<ByteRange> claimed;  // sorted, not overlapping
  const auto& blocks = PatchBlocks();
  for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) {
    const std::int64_t first = block->archive_position - 1;
    const std::int64_t end = first + block->length;
    std::int64_t at = first;
    // A stretch that is empty or runs backwards adds nothing, so the calls below need no check of
    // their own.
    auto keep = [&](std::int64_t until) {
      if (until > at) spans.push_back({at, until - at, block->patch_offset + (at - first)});
    };
    for (const ByteRange& taken : claimed) {
      if (taken.offset + taken.count <= at || taken.offset >= end) continue;
      keep(taken.offset);
      // Whole blocks are recorded in claimed, not just the parts they kept, so its ranges can
      // overlap each other; taking the maximum stops the position from moving back into bytes
      // already passed.
      at = std::max(at, taken.offset + taken.count);
    }
    keep(end);
    claimed.push_back({first, block->length});
    std::sort(claimed.begin(), claimed.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.offset < b.offset; });
  }
  std::sort(spans.begin(), spans.end(), [](const ImportSpan& a, const ImportSpan& b) {
    return a.archive_offset < b.archive_offset;
  });
  return spans;
}

// The span that holds an archive offset, or the first one after it (end() when none).
std::vector<ImportSpan>::const_iterator SpanAtOrAfter(std::int64_t offset) {
  const std::vector<ImportSpan>& spans = ImportSpans();
  // This gives the first span that starts after the offset. As spans are sorted and do not
  // overlap, only the one before it can hold the offset: with spans {0, 5} and {5, 10}, offset 4
  // finds the second and steps back to the first.
  auto it = std::upper_bound(
      spans.begin(), spans.end(), offset,
      [](std::int64_t value, const ImportSpan& span) { return value < span.archive_offset; });
  if (it != spans.begin()) {
    const auto before = std::prev(it);
    if (offset < before->archive_offset + before->count) return before;
  }
  return it;
}

bool InsideRegions(std::int64_t offset) {
  const auto span = SpanAtOrAfter(offset);
  // The lookup may answer with a span further on, so its start must be tested as well.
  return span != ImportSpans().end() && span->archive_offset <= offset;
}

// Appends bytes up to a zero byte; true when one was found (and not appended).
bool TakeUntilZero(std::string& text, const char* bytes, std::size_t n) {
  const char* zero = static_cast<const char*>(std::memchr(bytes, 0, n));
  text.append(bytes, zero ? static_cast<std::size_t>(zero - bytes) : n);
  return zero != nullptr;
}

// The bytes of `ranges` (sorted, not overlapping) outside every one of `taken` (in any order).
std::vector<ByteRange> Without(const std::vector<ByteRange>& ranges, std::vector<ByteRange> taken) {
  std::sort(taken.begin(), taken.end(),
            [](const ByteRange& a, const ByteRange& b) { return a.offset < b.offset; });
  std::vector<ByteRange> rest;
  std::size_t t = 0;
  for (const ByteRange& r : ranges) {
    std::int64_t at = r.offset;
    const std::int64_t end = r.offset + r.count;
    // Taken ranges that end before this one are of no use to the later ones either.
    while (t < taken.size() && taken[t].offset + taken[t].count <= at) ++t;
    // A taken range can reach over several of the given ranges, so the inner loop uses its own
    // index and leaves t alone. The range {10, 10} with {12, 3} taken leaves {10, 2} and {15, 5}.
    for (std::size_t u = t; u < taken.size() && taken[u].offset < end && at < end; ++u) {
      if (taken[u].offset > at) rest.push_back({at, taken[u].offset - at});
      at = std::max(at, taken[u].offset + taken[u].count);
    }
    if (at < end) rest.push_back({at, end - at});
  }
  return rest;
}

std::string Counted(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

const std::vector<ImportSpan>& ImportSpans() {
  // Built on the first call and shared from then on; iterators from SpanAtOrAfter may be compared
  // with ImportSpans().end() only because both come from this one vector.
  static const std::vector<ImportSpan> spans = MakeImportSpans();
  return spans;
}

std::vector<ByteRange> ChangedRanges(std::string_view before, std::string_view after) {
  // The indexing below has no bounds check of its own and depends on both images having the full
  // patch length.
  CheckPatchImage(before);
  CheckPatchImage(after);
  std::vector<ByteRange> changed;
  for (const ImportSpan& span : ImportSpans()) {
    for (std::int64_t i = 0; i < span.count; ++i) {
      const std::size_t at = static_cast<std::size_t>(span.patch_offset + i);
      if (before[at] == after[at]) continue;
      const std::int64_t offset = span.archive_offset + i;
      // Joining goes by archive offset, so a run may cross from one span into the next even where
      // their bytes lie apart in the patch: changes at 4 and 5 become {4, 2}.
      if (!changed.empty() && changed.back().offset + changed.back().count == offset) {
        ++changed.back().count;
      } else {
        changed.push_back({offset, 1});
      }
    }
  }
  return changed;
}

PatchedText ReadPatchedText(std::string_view image, ArchiveBytes* outside, std::int64_t offset,
                            std::int64_t limit) {
  CheckPatchImage(image);
  // Most entries are short: the reads outside the regions start small and grow.
  constexpr std::int64_t kFirstChunk = 1024;
  constexpr std::int64_t kMaxChunk = 256 * 1024;
  std::int64_t chunk_size = kFirstChunk;
  PatchedText result;
  std::string chunk;
  std::int64_t at = offset;
  // Progress is measured as a distance from the start, because offset + limit would overflow with
  // the default limit of INT64_MAX.
  while (!result.terminated && at - offset < limit) {
    const std::int64_t room = limit - (at - offset);
    const auto span = SpanAtOrAfter(at);
    if (span != ImportSpans().end() && span->archive_offset <= at) {
      const std::int64_t n = std::min(span->archive_offset + span->count - at, room);
      result.terminated = TakeUntilZero(
          result.text, image.data() + span->patch_offset + (at - span->archive_offset),
          static_cast<std::size_t>(n));
      at += n;
      continue;
    }
    // Set before the test for an archive, so that a comparison of two patches also records that
    // the text ran out of the regions.
    result.leaves_regions = true;
    if (!outside) break;
    // Up to the next region, where the image takes over again.
    std::int64_t n = std::min(chunk_size, room);
    // Successive reads ask for 1024, 2048, 4096 bytes and so on up to 256 KiB, less where the
    // limit or the next region comes first.
    chunk_size = std::min(chunk_size * 2, kMaxChunk);
    if (span != ImportSpans().end()) n = std::min(n, span->archive_offset - at);
    chunk.resize(static_cast<std::size_t>(n));
    const std::size_t got = outside->ReadAt(at, chunk.data(), chunk.size());
    result.terminated = TakeUntilZero(result.text, chunk.data(), got);
    if (got < chunk.size()) break;  // the end of the archive
    at += n;
  }
  return result;
}

std::vector<CatalogueEntry> CatalogueEntries(std::string_view catalogue_bytes,
                                             const std::string& file_name) {
  std::vector<CatalogueEntry> records;
  CatalogueReader reader(catalogue_bytes, file_name);
  while (!reader.AtEnd()) {
    const CatalogueFields fields = reader.NextFields();
    // Parsed for every record, so a malformed position raises an error even in a record that a
    // later one of the same name replaces.
    const std::int32_t position = ParsePosition(fields.position, fields.line, file_name);
    records.push_back({Cp1252ToUtf8(fields.name), position});
  }
  // Only the last record of a name is found by it.
  std::vector<CatalogueEntry> entries;
  // The set holds views of the names in records, which must therefore stay unchanged while it is
  // in use; entries receives copies. Records A at 1, B at 5, A at 9 are walked backwards, dropping
  // the first A, and come out as B at 5, A at 9.
  std::unordered_set<std::string_view> seen;
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    if (seen.insert(it->name).second) entries.push_back(*it);
  }
  std::reverse(entries.begin(), entries.end());
  return entries;
}

PatchDiff DiffImages(std::string_view before, std::string_view after,
                     const std::vector<CatalogueEntry>& entries, ArchiveBytes* outside) {
  PatchDiff diff;
  const std::vector<ByteRange> changed = ChangedRanges(before, after);
  if (changed.empty()) return diff;
  std::vector<ByteRange> owned;  // the bytes of the changed entries, before and after

  for (const CatalogueEntry& entry : entries) {
    if (entry.position < 1) continue;
    const std::int64_t first = std::int64_t{entry.position} - 1;
    if (!outside && !InsideRegions(first)) continue;  // not in a patch
    // An entry changes only when a changed byte lies within its text or is its terminator, so
    // only as far as the first changed byte at or after it need be read to know.
    const auto next = std::partition_point(changed.begin(), changed.end(), [&](const ByteRange& r) {
      return r.offset + r.count <= first;
    });
    if (next == changed.end()) continue;
    // With an entry at offset 100 and the next change at 120, reach is 20. Fewer than 20 bytes of
    // text mean that it ended before the change; exactly 20 mean that the changed byte is its next
    // byte or its terminator. Reading one version is enough, as both agree up to there. An entry
    // that starts on a changed byte has reach 0 and is always compared.
    const std::int64_t reach = std::max(first, next->offset) - first;
    if (ReadPatchedText(before, outside, first, reach).text.size() <
        static_cast<std::size_t>(reach)) {
      continue;
    }
    EntryChange change{entry.name, entry.position, InsideRegions(first),
                       ReadPatchedText(before, outside, first),
                       ReadPatchedText(after, outside, first)};
    if (change.before == change.after) continue;
    // Both lengths count: when a text shrinks from 10 bytes to 6, the changed bytes behind the new
    // terminator still belong to the old version, which covers 11 bytes with its own.
    owned.push_back({first, change.before.extent()});
    owned.push_back({first, change.after.extent()});
    diff.entries.push_back(std::move(change));
  }
  diff.outside_entries = Without(changed, std::move(owned));
  return diff;
}

std::vector<std::string> EntryLines(std::string_view text) {
  static constexpr std::string_view kLoneCr = "\xE2\x90\x8D";  // U+240D
  static constexpr std::string_view kLoneLf = "\xE2\x90\x8A";  // U+240A
  std::vector<std::string> lines;
  std::string line;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') continue;
    AppendCp1252AsUtf8(line, text.substr(start, i - start));
    start = i + 1;
    // The pair is taken as one line end and its LF skipped. "a\r\nb\rc" gives "a" with a line
    // feed, then "b", the CR sign and "c" as one line without a line feed, since a lone CR does
    // not split.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      lines.push_back(std::move(line) + '\n');
      line.clear();
      start = ++i + 1;
    } else {
      line += c == '\r' ? kLoneCr : kLoneLf;
    }
  }
  AppendCp1252AsUtf8(line, text.substr(start));
  // Text that ends in CRLF adds no empty last line, and empty text gives no lines at all.
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

std::string EntryTextDiff(std::string_view before, std::string_view after) {
  return UnifiedDiff(EntryLines(before), EntryLines(after));
}

std::string DiffSummary(const PatchDiff& diff) {
  if (diff.empty()) return kNothingWouldChange;
  // Two entries and one leftover range of five bytes read "2 entries and 5 bytes in 1 range
  // outside every entry would change"; a part with nothing to count is left out.
  std::string summary;
  if (!diff.entries.empty()) summary = Counted(diff.entries.size(), "entry", "entries");
  if (!diff.outside_entries.empty()) {
    std::int64_t bytes = 0;
    for (const ByteRange& r : diff.outside_entries) bytes += r.count;
    if (!summary.empty()) summary += " and ";
    summary += Counted(bytes, "byte", "bytes") + " in " +
               Counted(static_cast<std::int64_t>(diff.outside_entries.size()), "range", "ranges") +
               " outside every entry";
  }
  return summary + " would change";
}

PatchDiff DiffPatchWithArchive(const std::string& patch_path, const std::string& gob_path,
                               const std::string& catalogue_path, std::string_view refusal_tail,
                               const ReadOptions& read) {
  WriteOptions options;
  options.lock_wait_ms = read.lock_wait_ms;
  options.journal_folder = read.journal_folder;
  PatchImport import(patch_path, gob_path, File::Mode::Read, std::move(options), refusal_tail);
  const std::vector<CatalogueEntry> entries =
      CatalogueEntries(ReadWholeFile(catalogue_path), catalogue_path);
  FileBytes archive(import.archive(),
                    import.pending_rollback() ? &*import.pending_rollback() : nullptr);
  // FileBytes reads on demand, so the archive has to stay open until this call returns.
  PatchDiff diff = DiffImages(import.regions(), import.patch(), entries, &archive);
  diff.pending_rollback = import.pending();
  import.archive().Close();
  return diff;
}

PatchDiff DiffPatches(const std::string& before_path, const std::string& after_path,
                      const std::string& catalogue_path) {
  const std::string before = ReadPatchFile(before_path);
  const std::string after = ReadPatchFile(after_path);
  const std::vector<CatalogueEntry> entries =
      CatalogueEntries(ReadWholeFile(catalogue_path), catalogue_path);
  // Without an archive, entries that start outside the regions are skipped, and the others are
  // compared only as far as the regions reach.
  return DiffImages(before, after, entries, nullptr);
}

}  // namespace fenwold
