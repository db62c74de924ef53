#include "patch/patch_diff.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "patch/patch_file.h"
#include "patch/regions.h"
#include "patch/transfer.h"
#include "platform/error.h"
#include "support/fixtures.h"
#include "wording/texts.h"

namespace fenwold {
namespace {

constexpr std::int64_t kA = 0x187A000;  // the first archive offset of each region
constexpr std::int64_t kB = 0x1870FFF;
constexpr std::int64_t kC = 0x21500000;
constexpr std::int64_t kAEnd = 0x1881851;  // one past the last offset of region A

// An archive of zero bytes, a little longer than the regions need, but for those a test puts in.
class FakeArchive : public ArchiveBytes {
 public:
  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t n) override {
    ++reads;
    std::size_t got = 0;
    for (; got < n && offset + static_cast<std::int64_t>(got) < kSize; ++got) {
      const auto it = bytes.find(offset + static_cast<std::int64_t>(got));
      buffer[got] = it == bytes.end() ? '\0' : it->second;
    }
    return got;
  }
  void Put(std::int64_t offset, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
      bytes[offset + static_cast<std::int64_t>(i)] = text[i];
  }
  static constexpr std::int64_t kSize = kMinArchiveSize + 16;
  std::map<std::int64_t, char> bytes;
  int reads = 0;
};

// Puts text at an archive offset of an image, in every block that holds each byte.
void PutInImage(std::string& image, std::int64_t archive_offset, std::string_view text) {
  for (const PatchBlock& block : PatchBlocks()) {
    const std::int64_t first = block.archive_position - 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const std::int64_t at = archive_offset + static_cast<std::int64_t>(i);
      if (at >= first && at < first + block.length) {
        image[static_cast<std::size_t>(block.patch_offset + (at - first))] = text[i];
      }
    }
  }
}

std::string EmptyImage() { return std::string(static_cast<std::size_t>(kPatchSize), '\0'); }

TEST(ImportSpans, AreWhatTheImportWritesLast) {
  // Every distinct region byte once, none twice.
  std::int64_t total = 0;
  const auto& spans = ImportSpans();
  for (std::size_t i = 0; i < spans.size(); ++i) {
    total += spans[i].count;
    if (i > 0) {
      EXPECT_GE(spans[i].archive_offset, spans[i - 1].archive_offset + spans[i - 1].count);
    }
  }
  EXPECT_EQ(total, 30801 + 1025 + 188417);

  // Import a patch of distinct bytes for real and read the archive back through the spans.
  test::TempDir dir;
  const std::string gob = dir.File("fenwold_pc.gob");
  test::MakeSparseFile(gob, kMinArchiveSize);
  std::mt19937 rng(7);
  std::string image(static_cast<std::size_t>(kPatchSize), '\0');
  for (char& c : image) c = static_cast<char>(rng() % 255 + 1);
  {
    File archive(gob, File::Mode::ReadWrite);
    ImportRegions(image, archive);
  }
  for (const ImportSpan& span : spans) {
    SCOPED_TRACE(span.archive_offset);
    EXPECT_EQ(test::GetBytes(gob, span.archive_offset, static_cast<std::size_t>(span.count)),
              image.substr(static_cast<std::size_t>(span.patch_offset),
                           static_cast<std::size_t>(span.count)));
  }
}

TEST(ChangedRanges, FollowTheLaterBlockOfASharedByte) {
  const struct {
    const char* what;
    std::vector<std::int64_t> patch_offsets;  // bytes set to 'x' in the second image
    std::vector<ByteRange> expected;
  } cases[] = {
      {"nothing", {}, {}},
      {"A0's copy of the byte it shares with A1", {2048}, {}},
      {"A1's copy of it", {2049}, {{0x187A800, 1}}},
      {"A14's copy of the byte it shares with the tail", {30734}, {}},
      {"the tail's copy", {30735}, {{0x1881800, 1}}},
      {"C91's copy of the byte it shares with C90", {218300}, {{0x2152D800, 1}}},
      {"neighbours across a block edge are joined", {2047, 2049, 2050}, {{0x187A7FF, 3}}},
      {"first and last byte of B", {30816, 31840}, {{kB, 1}, {0x18713FF, 1}}},
      {"ascending archive order, B before A", {0, 30816}, {{kB, 1}, {kA, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string after = EmptyImage();
    for (const std::int64_t at : c.patch_offsets) after[static_cast<std::size_t>(at)] = 'x';
    EXPECT_EQ(ChangedRanges(EmptyImage(), after), c.expected);
  }
  EXPECT_THROW(ChangedRanges(EmptyImage(), "short"), Error);
}

TEST(ReadPatchedText, TakesRegionBytesFromTheImageAndTheRestFromTheArchive) {
  std::string image = EmptyImage();
  FakeArchive archive;
  PutInImage(image, kA + 10, std::string("inside"));
  PutInImage(image, kAEnd - 3, "end");  // runs into the archive's bytes after region A
  archive.Put(kAEnd, "-beyond");
  archive.Put(kAEnd - 3, "OLD");  // hidden by the image
  archive.Put(FakeArchive::kSize - 4, "last");
  const std::string long_text(5000, 'y');  // more than one read's worth
  archive.Put(0x100, long_text);

  const struct {
    const char* what;
    std::int64_t offset;
    bool with_archive;
    std::int64_t limit;
    PatchedText expected;
  } cases[] = {
      {"inside a region", kA + 10, true, INT64_MAX, {"inside", true, false}},
      {"out of the region into the archive",
       kAEnd - 3,
       true,
       INT64_MAX,
       {"end-beyond", true, true}},
      {"out of the region without an archive", kAEnd - 3, false, INT64_MAX, {"end", false, true}},
      {"to the end of the archive", FakeArchive::kSize - 4, true, INT64_MAX, {"last", false, true}},
      {"cut at a limit", kA + 10, true, 3, {"ins", false, false}},
      {"a long text outside the regions", 0x100, true, INT64_MAX, {long_text, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadPatchedText(image, c.with_archive ? &archive : nullptr, c.offset, c.limit),
              c.expected);
  }
  // The later block decides a shared byte here too.
  std::string shared = EmptyImage();
  shared[2047] = 'a';
  shared[2048] = 'b';  // A0's copy of 0x187A800
  shared[2049] = 'c';  // A1's copy, the one imported
  EXPECT_EQ(ReadPatchedText(shared, nullptr, kA + 2047).text, "ac");
}

TEST(CatalogueEntries, EachNameOnceAtItsLastRecord) {
  const std::vector<CatalogueEntry> entries =
      CatalogueEntries("One,10\r\n\"Two, too\",20\r\nOne,30\r\nCaf\xE9,40\r\n", "List.txt");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "Two, too");
  EXPECT_EQ(entries[0].position, 20);
  EXPECT_EQ(entries[1].name, "One");
  EXPECT_EQ(entries[1].position, 30);
  EXPECT_EQ(entries[2].name, "Caf\xC3\xA9");
  EXPECT_THROW(CatalogueEntries("Bad,x\r\n", "List.txt"), Error);
}

class DiffImagesTest : public ::testing::Test {
 protected:
  // The same entry texts in both images and in the archive.
  void Put(std::int64_t offset, std::string_view text) {
    const std::string terminated = std::string(text) + '\0';
    PutInImage(before_, offset, terminated);
    PutInImage(after_, offset, terminated);
    archive_.Put(offset, terminated);
  }
  std::vector<std::string> Names(const PatchDiff& diff) {
    std::vector<std::string> names;
    for (const EntryChange& e : diff.entries) names.push_back(e.name);
    return names;
  }

  std::string before_ = EmptyImage(), after_ = EmptyImage();
  FakeArchive archive_;
  std::vector<CatalogueEntry> entries_ = {
      {"Unchanged", static_cast<std::int32_t>(kA + 50 + 1)},
      {"First", static_cast<std::int32_t>(kA + 1)},
      {"Edited", static_cast<std::int32_t>(kA + 101)},
      {"Into A", static_cast<std::int32_t>(kA - 3 + 1)},  // starts outside, runs into region A
      {"Grows", static_cast<std::int32_t>(kC + 1)},
      {"Runs out", static_cast<std::int32_t>(kAEnd - 4 + 1)},
      {"Shrinks", static_cast<std::int32_t>(kC + 200 + 1)},
      {"Unset", 0},
  };
};

TEST_F(DiffImagesTest, NamesTheEntriesWhoseBytesChangeAndTheRestAsRanges) {
  Put(kA, "same");
  Put(kA + 50, "keep");
  Put(kA + 100, "old text");
  archive_.Put(kA - 3, "out");  // "Into A" reads "out" then region A's "same"
  Put(kC, "ab");
  Put(kAEnd - 4, "tai");  // its terminator is region A's last byte
  PutInImage(after_, kA + 100, "new text");
  PutInImage(after_, kA + 1, "A");         // "Into A" and "First" both hold it
  PutInImage(after_, kC + 2, "cd");        // over "Grows"'s terminator
  PutInImage(after_, kAEnd - 1, "X");      // "Runs out" loses its terminator
  PutInImage(after_, kC + 5000, "stray");  // no entry there
  Put(kC + 200, "ab");
  PutInImage(after_, kC + 201, std::string("\0zz", 3));  // ends sooner; one 'z' is in no entry

  const PatchDiff with_archive = DiffImages(before_, after_, entries_, &archive_);
  EXPECT_EQ(Names(with_archive), (std::vector<std::string>{"First", "Edited", "Into A", "Grows",
                                                           "Runs out", "Shrinks"}));
  EXPECT_EQ(with_archive.outside_entries, (std::vector<ByteRange>{{kC + 203, 1}, {kC + 5000, 5}}));
  const EntryChange& grows = with_archive.entries[3];
  EXPECT_EQ(grows.before.text, "ab");
  EXPECT_EQ(grows.after.text, "abcd");
  const EntryChange& runs_out = with_archive.entries[4];
  EXPECT_TRUE(runs_out.starts_inside);
  EXPECT_FALSE(runs_out.before.leaves_regions);
  EXPECT_TRUE(runs_out.after.leaves_regions);
  EXPECT_EQ(runs_out.after.text, "taiX");  // the archive's zero after region A ends it
  EXPECT_TRUE(runs_out.after.terminated);
  EXPECT_FALSE(with_archive.entries[2].starts_inside);

  // Between two patches an entry that starts outside the regions is not in either.
  const PatchDiff patches = DiffImages(before_, after_, entries_, nullptr);
  EXPECT_EQ(Names(patches),
            (std::vector<std::string>{"First", "Edited", "Grows", "Runs out", "Shrinks"}));
  EXPECT_EQ(patches.entries[3].after.text, "taiX");
  EXPECT_FALSE(patches.entries[3].after.terminated);
  EXPECT_EQ(patches.outside_entries, with_archive.outside_entries);
}

TEST_F(DiffImagesTest, SameImagesReadNothingFromTheArchive) {
  Put(kA, "same");
  const PatchDiff diff = DiffImages(before_, after_, entries_, &archive_);
  EXPECT_TRUE(diff.empty());
  EXPECT_EQ(archive_.reads, 0);
  EXPECT_EQ(DiffSummary(diff), kNothingWouldChange);
}

TEST(DiffSummary, CountsEntriesAndStrayBytes) {
  PatchDiff diff;
  diff.outside_entries = {{10, 4}};
  EXPECT_EQ(DiffSummary(diff), "4 bytes in 1 range outside every entry would change");
  diff.entries.resize(1);
  EXPECT_EQ(DiffSummary(diff), "1 entry and 4 bytes in 1 range outside every entry would change");
  diff.outside_entries.clear();
  diff.entries.resize(2);
  EXPECT_EQ(DiffSummary(diff), "2 entries would change");
}

TEST(EntryLines, EndAtCrLfAndShowLoneLineEnds) {
  EXPECT_EQ(EntryLines(""), std::vector<std::string>{});
  EXPECT_EQ(EntryLines("a\r\nb\r\n"), (std::vector<std::string>{"a\n", "b\n"}));
  EXPECT_EQ(EntryLines("a\r\nb"), (std::vector<std::string>{"a\n", "b"}));
  EXPECT_EQ(EntryLines("a\nb\rc\r\r\n"), (std::vector<std::string>{"a\xE2\x90\x8A"
                                                                   "b\xE2\x90\x8D"
                                                                   "c\xE2\x90\x8D\n"}));
  EXPECT_EQ(EntryLines("\x80 \xE9\r\n"), (std::vector<std::string>{"\xE2\x82\xAC \xC3\xA9\n"}));
  // A change of line end alone shows in the text diff.
  EXPECT_NE(EntryTextDiff("a\r\nb", "a\nb"), "");
  EXPECT_NE(EntryTextDiff("a\r\n", "a"), "");
}

}  // namespace
}  // namespace fenwold
