#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <random>
#include <vector>

#include "patch/patch_file.h"
#include "patch/regions.h"
#include "patch/transfer.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/path.h"
#include "support/fixtures.h"
#include "support/system_calls.h"

namespace fenwold {
namespace {

// The archive offsets a patch carries, as inclusive 0-based ranges.
struct Range {
  // Both ends belong to the range, so its length is last - first + 1: for kRangeB, 0x18713FF -
  // 0x1870FFF + 1 = 1025 bytes.
  std::int64_t first, last;
};
// 30801 bytes, but 30816 in the patch: the 15 full blocks and the tail overlap at 15 places, and
// each overlapped byte is stored twice.
constexpr Range kRangeA{0x187A000, 0x1881850};
// Lies below kRangeA in the archive yet follows it in the patch, so patch order is not archive
// order.
constexpr Range kRangeB{0x1870FFF, 0x18713FF};
// 188417 bytes, stored as 92 blocks of 2049 = 188508 bytes; the 91 extra ones are the bytes that
// neighbouring blocks share.
constexpr Range kRangeC{0x21500000, 0x2152E000};
// Longer than the minimum, so the ordinary tests also cover an archive that goes on past the
// required size. The short-archive test cuts it to one byte below the minimum.
constexpr std::int64_t kArchiveSize = kMinArchiveSize + 4096;

// The patch layout block by block, written out: A0..A14, the A tail, B, C0..C91, back to back.
struct LayoutBlock {
  const char* name;
  std::int64_t patch_offset;    // 0-based offset of the block's first byte in the patch
  std::int64_t length;          // bytes
  std::int64_t archive_offset;  // 0-based offset of the block's first byte in the archive
};
// Full blocks hold 2049 bytes but start only 2048 (0x800) apart in the archive, so the last byte
// of one is the first byte of the next. A0 covers 0x187A000 to 0x187A800 and A1 starts at
// 0x187A800, while in the patch they sit at 0 and 2049 without overlap. The A tail is shorter, 81
// bytes, to end exactly at 0x1881850. The numbers are spelled out and not computed, so that an
// error in the tested arithmetic cannot repeat itself here.
constexpr LayoutBlock kLayout[] = {
    {"A0", 0, 2049, 0x187A000},        {"A1", 2049, 2049, 0x187A800},
    {"A2", 4098, 2049, 0x187B000},     {"A3", 6147, 2049, 0x187B800},
    {"A4", 8196, 2049, 0x187C000},     {"A5", 10245, 2049, 0x187C800},
    {"A6", 12294, 2049, 0x187D000},    {"A7", 14343, 2049, 0x187D800},
    {"A8", 16392, 2049, 0x187E000},    {"A9", 18441, 2049, 0x187E800},
    {"A10", 20490, 2049, 0x187F000},   {"A11", 22539, 2049, 0x187F800},
    {"A12", 24588, 2049, 0x1880000},   {"A13", 26637, 2049, 0x1880800},
    {"A14", 28686, 2049, 0x1881000},   {"A-tail", 30735, 81, 0x1881800},
    {"B", 30816, 1025, 0x1870FFF},     {"C0", 31841, 2049, 0x21500000},
    {"C1", 33890, 2049, 0x21500800},   {"C2", 35939, 2049, 0x21501000},
    {"C3", 37988, 2049, 0x21501800},   {"C4", 40037, 2049, 0x21502000},
    {"C5", 42086, 2049, 0x21502800},   {"C6", 44135, 2049, 0x21503000},
    {"C7", 46184, 2049, 0x21503800},   {"C8", 48233, 2049, 0x21504000},
    {"C9", 50282, 2049, 0x21504800},   {"C10", 52331, 2049, 0x21505000},
    {"C11", 54380, 2049, 0x21505800},  {"C12", 56429, 2049, 0x21506000},
    {"C13", 58478, 2049, 0x21506800},  {"C14", 60527, 2049, 0x21507000},
    {"C15", 62576, 2049, 0x21507800},  {"C16", 64625, 2049, 0x21508000},
    {"C17", 66674, 2049, 0x21508800},  {"C18", 68723, 2049, 0x21509000},
    {"C19", 70772, 2049, 0x21509800},  {"C20", 72821, 2049, 0x2150A000},
    {"C21", 74870, 2049, 0x2150A800},  {"C22", 76919, 2049, 0x2150B000},
    {"C23", 78968, 2049, 0x2150B800},  {"C24", 81017, 2049, 0x2150C000},
    {"C25", 83066, 2049, 0x2150C800},  {"C26", 85115, 2049, 0x2150D000},
    {"C27", 87164, 2049, 0x2150D800},  {"C28", 89213, 2049, 0x2150E000},
    {"C29", 91262, 2049, 0x2150E800},  {"C30", 93311, 2049, 0x2150F000},
    {"C31", 95360, 2049, 0x2150F800},  {"C32", 97409, 2049, 0x21510000},
    {"C33", 99458, 2049, 0x21510800},  {"C34", 101507, 2049, 0x21511000},
    {"C35", 103556, 2049, 0x21511800}, {"C36", 105605, 2049, 0x21512000},
    {"C37", 107654, 2049, 0x21512800}, {"C38", 109703, 2049, 0x21513000},
    {"C39", 111752, 2049, 0x21513800}, {"C40", 113801, 2049, 0x21514000},
    {"C41", 115850, 2049, 0x21514800}, {"C42", 117899, 2049, 0x21515000},
    {"C43", 119948, 2049, 0x21515800}, {"C44", 121997, 2049, 0x21516000},
    {"C45", 124046, 2049, 0x21516800}, {"C46", 126095, 2049, 0x21517000},
    {"C47", 128144, 2049, 0x21517800}, {"C48", 130193, 2049, 0x21518000},
    {"C49", 132242, 2049, 0x21518800}, {"C50", 134291, 2049, 0x21519000},
    {"C51", 136340, 2049, 0x21519800}, {"C52", 138389, 2049, 0x2151A000},
    {"C53", 140438, 2049, 0x2151A800}, {"C54", 142487, 2049, 0x2151B000},
    {"C55", 144536, 2049, 0x2151B800}, {"C56", 146585, 2049, 0x2151C000},
    {"C57", 148634, 2049, 0x2151C800}, {"C58", 150683, 2049, 0x2151D000},
    {"C59", 152732, 2049, 0x2151D800}, {"C60", 154781, 2049, 0x2151E000},
    {"C61", 156830, 2049, 0x2151E800}, {"C62", 158879, 2049, 0x2151F000},
    {"C63", 160928, 2049, 0x2151F800}, {"C64", 162977, 2049, 0x21520000},
    {"C65", 165026, 2049, 0x21520800}, {"C66", 167075, 2049, 0x21521000},
    {"C67", 169124, 2049, 0x21521800}, {"C68", 171173, 2049, 0x21522000},
    {"C69", 173222, 2049, 0x21522800}, {"C70", 175271, 2049, 0x21523000},
    {"C71", 177320, 2049, 0x21523800}, {"C72", 179369, 2049, 0x21524000},
    {"C73", 181418, 2049, 0x21524800}, {"C74", 183467, 2049, 0x21525000},
    {"C75", 185516, 2049, 0x21525800}, {"C76", 187565, 2049, 0x21526000},
    {"C77", 189614, 2049, 0x21526800}, {"C78", 191663, 2049, 0x21527000},
    {"C79", 193712, 2049, 0x21527800}, {"C80", 195761, 2049, 0x21528000},
    {"C81", 197810, 2049, 0x21528800}, {"C82", 199859, 2049, 0x21529000},
    {"C83", 201908, 2049, 0x21529800}, {"C84", 203957, 2049, 0x2152A000},
    {"C85", 206006, 2049, 0x2152A800}, {"C86", 208055, 2049, 0x2152B000},
    {"C87", 210104, 2049, 0x2152B800}, {"C88", 212153, 2049, 0x2152C000},
    {"C89", 214202, 2049, 0x2152C800}, {"C90", 216251, 2049, 0x2152D000},
    {"C91", 218300, 2049, 0x2152D800},
};
// 15 full A blocks, the A tail, B and 92 C blocks: 15 + 1 + 1 + 92 = 109.
static_assert(std::size(kLayout) == 109);

// Runs at compile time through the static_assert below, so a mistyped patch offset or length stops
// the build. It adds up the lengths and expects each block to start at the sum so far: 0, 2049,
// 4098 and so on, up to 30816 + 1025 + 188508 = 220349. Archive offsets are not covered here; the
// tests compare those.
constexpr bool LayoutIsBackToBack() {
  std::int64_t next = 0;
  for (const LayoutBlock& block : kLayout) {
    if (block.patch_offset != next) return false;
    next += block.length;
  }
  return next == 220349;
}
static_assert(LayoutIsBackToBack());

// Gives the same bytes for the same seed on every platform, since the standard fixes the output of
// mt19937.
std::string Pattern(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  // The values run from 1 to 255, never 0, so a pattern byte always differs from the zeros of an
  // untouched sparse file.
  for (char& c : s) c = static_cast<char>(rng() % 255 + 1);
  return s;
}

// Holds one temporary folder with one archive in it. SetUp fills the archive afresh for each test,
// so a test may damage it freely.
class Patch : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the PutBytes calls, which fill parts of it. The archive is about 559 MB
    // long, and as a sparse file it needs disk space for little more than the bytes written below.
    test::MakeSparseFile(gob_, kArchiveSize);
    // Region bytes plus 16 bytes on each side, so a write one byte too far shows.
    unsigned seed = 1;
    // Each region gets its own seed, so bytes copied from the wrong region do not match. The
    // pattern begins 16 bytes early, which puts its byte 16 at r.first and its last 16 bytes
    // behind r.last.
    for (const Range& r : {kRangeA, kRangeB, kRangeC}) {
      test::PutBytes(gob_, r.first - 16, Pattern(r.last - r.first + 1 + 32, seed++));
    }
    test::PutBytes(gob_, 0, "start");
  }
  void TearDown() override {
    // The hook is global and some tests leave theirs set. Cleared here, it can neither fail
    // operations of the next test nor be called after the locals it captured by reference are
    // gone.
    SetFaultHook(nullptr);
    // Runs after each test, so a handle left open on an error path fails the very test that caused
    // it.
    EXPECT_EQ(OpenFileCount(), 0);
  }
  // The archive with its three regions zeroed: what must not change under an import.
  std::string DigestOutsideRegions(const std::string& path) {
    const std::string copy = dir_.File("outside.gob");
    // Makes the copy start out empty, so that no earlier content can show through where nothing is
    // written.
    test::WriteAll(copy, "");
    test::MakeSparseFile(copy, test::SizeOf(path));
    for (const Range& r : {kRangeA, kRangeB, kRangeC}) {
      // Copy the 16 guard bytes each side; the range itself stays zero in the copy.
      test::PutBytes(copy, r.first - 16, test::GetBytes(path, r.first - 16, 16));
      test::PutBytes(copy, r.last + 1, test::GetBytes(path, r.last + 1, 16));
    }
    test::PutBytes(copy, 0, test::GetBytes(path, 0, 16));
    const std::string digest = test::Digest(copy);
    // Removed before returning, so that the copy does not turn up in a later listing by Files().
    std::filesystem::remove(PathFromUtf8(copy));
    return digest;
  }
  std::string Export(const std::string& target) {
    ExportPatch(gob_, target);
    return test::ReadAll(target);
  }
  void Import(const std::string& patch) { ImportPatch(patch, gob_); }
  // Directory iteration has no defined order, hence the sort. Callers compare with lists in byte
  // order, where a leading dot comes before letters. Subfolders are listed by name but not
  // entered.
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(PathFromUtf8(dir_.path()))) {
      // Hidden names too: a temporary file left behind would be one.
      names.push_back(Utf8FromPath(e.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempDir dir_;
  // Declared after dir_ because its initialiser uses dir_, and members are initialised in the
  // order of their declaration.
  std::string gob_ = dir_.File("fenwold_pc.gob");
};

TEST(PatchLayout, BlocksAreTheDesignedTable) {
  const auto& blocks = PatchBlocks();
  for (std::size_t i = 0; i < std::size(kLayout); ++i) {
    SCOPED_TRACE(kLayout[i].name);
    // A0 begins at offset 0x187A000, for example, so its position must be 0x187A001.
    EXPECT_EQ(blocks[i].archive_position, kLayout[i].archive_offset + 1);  // positions are 1-based
    EXPECT_EQ(blocks[i].patch_offset, kLayout[i].patch_offset);
    EXPECT_EQ(blocks[i].length, kLayout[i].length);
  }
}

TEST_F(Patch, ExportHoldsEveryBlockOfTheLayoutAndChangesNoArchiveByte) {
  const std::string digest = test::Digest(gob_);
  const std::string patch = Export(dir_.File("out.cfg"));
  // An ASSERT, since the code below indexes up to 220348 and substr throws when its start lies
  // past the end; a short patch has to end the test here.
  ASSERT_EQ(patch.size(), 220349u);
  for (const LayoutBlock& block : kLayout) {
    SCOPED_TRACE(block.name);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two binary strings of up to
    // 2049 bytes.
    EXPECT_TRUE(patch.substr(block.patch_offset, block.length) ==
                test::GetBytes(gob_, block.archive_offset, block.length));
  }
  // The edges of the layout, as the bytes stored twice and the ends of the regions.
  EXPECT_EQ(patch[2048], patch[2049]);
  EXPECT_EQ(patch[30734], patch[30735]);
  EXPECT_EQ(patch[218299], patch[218300]);
  // The last byte of the A tail: 30735 + 81 - 1 = 30815. The lines after it take the first and
  // last byte of B and the last byte of C91 in the same way.
  EXPECT_EQ(patch[30815], test::GetBytes(gob_, 0x1881850, 1)[0]);
  EXPECT_EQ(patch[30816], test::GetBytes(gob_, 0x1870FFF, 1)[0]);
  EXPECT_EQ(patch[31840], test::GetBytes(gob_, 0x18713FF, 1)[0]);
  EXPECT_EQ(patch[220348], test::GetBytes(gob_, 0x2152E000, 1)[0]);
  EXPECT_EQ(test::Digest(gob_), digest);
}

TEST_F(Patch, ImportWritesOnlyTheRegionsAndTheLaterSharedByteWins) {
  const std::string outside = DigestOutsideRegions(gob_);
  std::string patch = Pattern(220349, 99);
  // An exported patch holds equal values in the two copies of a shared byte. Here they are made to
  // differ, so that the archive shows which copy was written last.
  patch[2048] = 'x';
  patch[2049] = 'y';
  patch[30734] = 'p';
  patch[30735] = 'q';
  patch[218299] = 'm';
  patch[218300] = 'n';
  test::WriteAll(dir_.File("in.cfg"), patch);
  // What each region must hold afterwards: the blocks laid down in patch order, so that of two
  // neighbours the later one's copy of their shared byte stays.
  std::vector<std::string> expected;
  // Starts from the current archive contents, so a byte that no block covers would be expected to
  // stay as it was.
  for (const Range& r : {kRangeA, kRangeB, kRangeC}) {
    expected.push_back(test::GetBytes(gob_, r.first, r.last - r.first + 1));
  }
  for (const LayoutBlock& block : kLayout) {
    const Range ranges[] = {kRangeA, kRangeB, kRangeC};
    for (std::size_t i = 0; i < 3; ++i) {
      // Picks the region by the block's first byte alone, which is enough because no block reaches
      // beyond its region. A1 goes to index 0x187A800 - 0x187A000 = 2048 of the first string and
      // so overwrites the last byte that A0 put there.
      if (block.archive_offset >= ranges[i].first && block.archive_offset <= ranges[i].last) {
        expected[i].replace(block.archive_offset - ranges[i].first, block.length,
                            patch.substr(block.patch_offset, block.length));
      }
    }
  }
  Import(dir_.File("in.cfg"));
  // patch[2048] = 'x' from A0 and patch[2049] = 'y' from A1 both belong to this offset; A1 comes
  // later in the patch, so 'y' stays.
  EXPECT_EQ(test::GetBytes(gob_, 0x187A800, 1), "y");
  EXPECT_EQ(test::GetBytes(gob_, 0x1881800, 1), "q");
  EXPECT_EQ(test::GetBytes(gob_, 0x2152D800, 1), "n");
  std::size_t i = 0;
  for (const Range& r : {kRangeA, kRangeB, kRangeC}) {
    // The increment happens in the condition, before the message is built, so a failure prints 1
    // for region A, 2 for B and 3 for C.
    EXPECT_TRUE(test::GetBytes(gob_, r.first, r.last - r.first + 1) == expected[i++]) << i;
  }
  EXPECT_EQ(DigestOutsideRegions(gob_), outside);
  EXPECT_EQ(test::SizeOf(gob_), kArchiveSize);
}

// Holds although shared bytes are written twice, because an export stores the same value in both
// copies.
TEST_F(Patch, ExportThenImportLeavesTheArchiveUnchanged) {
  const std::string digest = test::Digest(gob_);
  Export(dir_.File("p.cfg"));
  Import(dir_.File("p.cfg"));
  EXPECT_EQ(test::Digest(gob_), digest);
}

// An older file of any length gives way to the whole new patch and keeps its permissions; nothing
// else is left in the folder.
TEST_F(Patch, ExportReplacesAnExistingFileWhole) {
  const std::string target = dir_.File("old.cfg");
  const std::string fresh = Export(dir_.File("fresh.cfg"));
  // Empty, shorter, equally long and longer than a patch. With 500000 bytes, an export that wrote
  // over the old file without cutting it would leave a tail of 'z'.
  for (const std::size_t size : {0u, 1000u, 220349u, 500000u}) {
    SCOPED_TRACE(size);
    test::WriteAll(target, std::string(size, 'z'));
    namespace fs = std::filesystem;
    fs::permissions(PathFromUtf8(target),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Read back and not assumed, since a platform may not keep each of the requested permission
    // bits.
    const fs::perms before = fs::status(PathFromUtf8(target)).permissions();
    EXPECT_TRUE(Export(target) == fresh);
    EXPECT_EQ(fs::status(PathFromUtf8(target)).permissions(), before);
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"fenwold_pc.gob", "fresh.cfg", "old.cfg"}));
}

// The archive is reached by its own path, a hard link, a path with "/./" in it and, where
// possible, a symlink. Comparing path strings would catch only the first; the others require
// finding out that both names lead to the same file.
TEST_F(Patch, ExportRefusesTheArchiveItselfByAnyName) {
  std::filesystem::create_hard_link(PathFromUtf8(gob_), PathFromUtf8(dir_.File("hard.cfg")));
  std::vector<std::string> targets = {gob_, dir_.File("hard.cfg"),
                                      dir_.path() + "/./fenwold_pc.gob"};
  std::vector<std::string> files = {"fenwold_pc.gob", "hard.cfg"};
  const bool with_symlink = test::MakeSymlink(gob_, dir_.File("link.cfg"));
  if (with_symlink) {
    targets.push_back(dir_.File("link.cfg"));
    // Appending keeps the list sorted, as the comparison with Files() needs: "link.cfg" comes
    // after "hard.cfg".
    files.push_back("link.cfg");
  }
  const std::string digest = test::Digest(gob_);
  for (const std::string& target : targets) {
    try {
      Export(target);
      ADD_FAILURE() << target;
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), kErrPatchIsArchive) << target;
    }
    EXPECT_EQ(test::Digest(gob_), digest);
    EXPECT_EQ(test::SizeOf(gob_), kArchiveSize);
    EXPECT_EQ(Files(), files);
  }
  if (with_symlink) {
    // The link itself must survive too: replacing it with a regular file would leave the archive's
    // digest unchanged and go unnoticed above.
    EXPECT_TRUE(std::filesystem::is_symlink(PathFromUtf8(dir_.File("link.cfg"))));
  }
}

TEST_F(Patch, ExportThroughASymlinkReplacesTheFileItNames) {
  test::WriteAll(dir_.File("real.cfg"), "old");
  // The link text is relative, so it counts from the folder of the link, not from the working
  // directory of the test.
  if (!test::MakeSymlink("real.cfg", dir_.File("alias.cfg"))) GTEST_SKIP() << test::kNoSymlinks;
  Export(dir_.File("alias.cfg"));
  EXPECT_EQ(test::SizeOf(dir_.File("real.cfg")), 220349);
  EXPECT_TRUE(std::filesystem::is_symlink(PathFromUtf8(dir_.File("alias.cfg"))));
}

TEST_F(Patch, ExportThroughADanglingSymlinkCreatesTheFileItNames) {
  // Only the last part of the link's destination is missing. The folder has to exist, as an export
  // into a missing folder fails with kErrFileNotFound.
  std::filesystem::create_directory(PathFromUtf8(dir_.File("sub")));
  if (!test::MakeSymlink("sub/new.cfg", dir_.File("dangling.cfg"))) {
    GTEST_SKIP() << test::kNoSymlinks;
  }
  Export(dir_.File("dangling.cfg"));
  EXPECT_EQ(test::SizeOf(dir_.File("sub/new.cfg")), 220349);
  EXPECT_TRUE(std::filesystem::is_symlink(PathFromUtf8(dir_.File("dangling.cfg"))));
}

TEST_F(Patch, ExportErrorsNameTheChosenFile) {
  const std::string target = dir_.File("no/such/folder/x.cfg");
  try {
    Export(target);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), kErrFileNotFound);
    // The message must quote the path just as the caller passed it, so that users recognise the
    // file they chose.
    EXPECT_NE(e.description().find("'" + target + "'"), std::string::npos) << e.description();
    EXPECT_EQ(e.description().find(".part-"), std::string::npos) << e.description();
  }
}

TEST_F(Patch, ExportRefusesATargetThatIsNotARegularFile) {
  std::vector<std::string> targets = {dir_.File("folder.cfg")};
  std::vector<std::string> files = {"fenwold_pc.gob", "folder.cfg"};
  const bool fifo = test::MakeFifo(dir_.File("fifo.cfg"));  // none on Windows
  if (fifo) {
    targets.push_back(dir_.File("fifo.cfg"));
    // Goes between the two names to keep byte order: "fe" < "fi" < "fo". Files() returns a sorted
    // list and is compared with this one below.
    files.insert(files.begin() + 1, "fifo.cfg");
  }
  std::filesystem::create_directory(PathFromUtf8(dir_.File("folder.cfg")));
  // (Never /dev/null here: should the refusal break, a test run as root would replace it.)
  for (const std::string& target : targets) {
    try {
      Export(target);
      ADD_FAILURE() << target;
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), kErrNotRegularFile);
      EXPECT_NE(e.description().find("'" + target + "' is not a regular file"), std::string::npos)
          << e.description();
    }
  }
  if (fifo) {
    // Still a FIFO, so the export did not put a regular file in its place. Opening a FIFO for
    // writing normally waits for a reader, so an export that tried it could hang here.
    EXPECT_TRUE(std::filesystem::is_fifo(PathFromUtf8(dir_.File("fifo.cfg"))));
  }
  EXPECT_EQ(Files(), files);
}

TEST_F(Patch, ExportTemporariesHaveShortNamesAndStaleOnesAreRemoved) {
  const std::string stale = dir_.File(".fenwold-tmp-99999-0");
  const std::string fresh = dir_.File(".fenwold-tmp-99998-0");
  test::WriteAll(stale, "left by a killed export");
  test::WriteAll(fresh, "an export running now");
  // Only the age tells the two leftovers apart: the one dated 48 hours back must go, while the one
  // written just now may belong to a running export and must stay.
  std::filesystem::last_write_time(
      PathFromUtf8(stale), std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
  // Common file systems allow 255 bytes for a name. A temporary name made by adding more than 5
  // bytes to this one would be too long, so the export has to use a short name of its own.
  const std::string name = std::string(246, 'n') + ".cfg";  // 250 bytes, near the name limit
  Export(dir_.File(name));
  EXPECT_EQ(test::SizeOf(dir_.File(name)), 220349);
  EXPECT_EQ(Files(), (std::vector<std::string>{".fenwold-tmp-99998-0", "fenwold_pc.gob", name}));
}

TEST_F(Patch, ExportIntoAReadOnlyFolderSaysWhy) {
  // Root, for instance, may write to a folder whatever its permission bits say, and then the
  // expected refusal would not come.
  if (!test::PermissionsBind()) GTEST_SKIP() << "folder permissions do not bind here";
  namespace fs = std::filesystem;
  const std::string target = JoinPath(dir_.File("ro"), "keep.cfg");
  fs::create_directory(PathFromUtf8(dir_.File("ro")));
  // The file itself may be written; only its folder may not. The error therefore has to name the
  // folder as the cause.
  test::WriteAll(target, "writable");
  // Takes away just the write bits. Reading and searching remain, so the export can still reach
  // the file inside.
  fs::permissions(PathFromUtf8(dir_.File("ro")),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  try {
    Export(target);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), kErrPermissionDenied);
    EXPECT_NE(e.description().find("the folder '" + dir_.File("ro") + "' of '" + target +
                                   "' may not be written"),
              std::string::npos)
        << e.description();
  }
  // Given back before the test ends, because deleting an entry of a folder needs write permission
  // on that folder.
  fs::permissions(PathFromUtf8(dir_.File("ro")), fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(test::ReadAll(target), "writable");
}

TEST_F(Patch, AFailedFolderFlushAfterAnExportIsAFailure) {
  const std::string folder = dir_.path();
  // Fails the flush of the folder but not that of the patch file, whose path differs. The folder
  // name is captured by value, since the hook stays set until TearDown, after this function's
  // locals are gone.
  SetFaultHook([folder](FileOp op, const std::string& path) {
    return op == FileOp::Flush && path == folder;
  });
  try {
    Export(dir_.File("new.cfg"));
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_NE(e.description().find("was written, but its folder could not be flushed"),
              std::string::npos)
        << e.description();
  }
}

TEST_F(Patch, ShortArchiveIsRefusedBeforeAnythingIsWritten) {
  test::MakeSparseFile(gob_, kMinArchiveSize - 1);
  const std::string digest = test::Digest(gob_);
  test::WriteAll(dir_.File("p.cfg"), Pattern(220349, 5));
  test::WriteAll(dir_.File("old.cfg"), "an older patch");
  // The empty string at the end selects the import, so one loop covers a new target, an existing
  // target and the other direction.
  for (const std::string& target : {dir_.File("new.cfg"), dir_.File("old.cfg"), std::string()}) {
    try {
      // The cast to void gives both branches of the conditional the same type, as Import returns
      // nothing.
      target.empty() ? Import(dir_.File("p.cfg")) : (void)Export(target);
      ADD_FAILURE() << target;
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), kErrArchiveTooShort);
      EXPECT_NE(e.description().find(gob_), std::string::npos);
    }
  }
  EXPECT_EQ(test::Digest(gob_), digest);
  EXPECT_EQ(test::SizeOf(gob_), kMinArchiveSize - 1);
  EXPECT_EQ(test::ReadAll(dir_.File("old.cfg")), "an older patch");
  EXPECT_EQ(Files(), (std::vector<std::string>{"fenwold_pc.gob", "old.cfg", "p.cfg"}));
}

TEST_F(Patch, FailedExportLeavesNoPatchAndTheOldTargetIntact) {
  const std::string target = dir_.File("keep.cfg");
  test::WriteAll(target, "precious");
  // op is the kind of operation to fail and n says which one of that kind, counted from 1: {Open,
  // 2} lets the first open succeed and fails the second.
  const struct {
    FileOp op;
    int n;
  } faults[] = {{FileOp::Read, 50}, {FileOp::Write, 1}, {FileOp::Flush, 1}, {FileOp::Open, 2}};
  for (const auto& f : faults) {
    int seen = 0;
    // Counts only operations of the chosen kind and fails exactly one, so the clean-up after the
    // failure can work normally. The lambda refers to seen and f of this pass and must be removed
    // before the pass ends.
    SetFaultHook([&](FileOp op, const std::string&) { return op == f.op && ++seen == f.n; });
    EXPECT_THROW(Export(target), Error);
    SetFaultHook(nullptr);
    EXPECT_EQ(test::ReadAll(target), "precious");
    EXPECT_EQ(Files(), (std::vector<std::string>{"fenwold_pc.gob", "keep.cfg"}));
    EXPECT_EQ(OpenFileCount(), 0);
  }
}

// The device fails in the middle of the k-th block's write, after part of it reached the archive:
// every block already written and that part are put back, exactly. A failed flush too.
TEST_F(Patch, FailedImportAfterSomeBlocksRestoresTheArchive) {
  if (!test::SystemCallSeam::Supported()) GTEST_SKIP() << "no system call seam here";
  const std::string digest = test::Digest(gob_);
  test::WriteAll(dir_.File("p.cfg"), Pattern(220349, 7));
  // Block k is entry k - 1 of kLayout: 1 is A0, with no complete block before it, 2 is A1, 16 the
  // A tail, 17 is B, 60 is C42 and 109 is C91, where 108 finished blocks have to be put back.
  for (int k : {1, 2, 16, 17, 60, 109}) {
    {
      // Confined to this inner scope, so that the seam is gone before the digest reads the
      // archive.
      test::SystemCallSeam seam;
      seam.FailWritePartway(gob_, k, 1000);
      EXPECT_THROW(Import(dir_.File("p.cfg")), Error) << k;
    }
    EXPECT_EQ(test::Digest(gob_), digest) << k;
    EXPECT_EQ(OpenFileCount(), 0);
  }
  int flushes = 0;
  SetFaultHook([&](FileOp op, const std::string& path) {
    // The path is tested first, so flushes of other files do not count. Only the archive's first
    // flush fails; a later one, such as after putting the old bytes back, goes through.
    return path == gob_ && op == FileOp::Flush && ++flushes == 1;
  });
  EXPECT_THROW(Import(dir_.File("p.cfg")), Error);
  SetFaultHook(nullptr);
  EXPECT_EQ(test::Digest(gob_), digest);
}

// A patch of the wrong size, a missing one or a folder is refused before the archive is looked
// at, even one too short for the regions.
TEST_F(Patch, ImportRefusesAnythingButAPatchOfExactlyThePatchSize) {
  const std::string short_gob = dir_.File("short.gob");
  // Ends 100 bytes into region A. If the archive were checked first, these cases would report its
  // length and not the patch.
  test::MakeSparseFile(short_gob, 0x187A000 + 100);
  std::filesystem::create_directory(PathFromUtf8(dir_.File("folder.cfg")));
  const struct {
    std::string patch;
    std::int64_t size;  // bytes written to the patch first; -1 for none
    int number;         // 0: any error that names the patch
  } cases[] = {
      {dir_.File("p.cfg"), 220348, kErrWrongFileSize},
      {dir_.File("p.cfg"), 220350, kErrWrongFileSize},
      {dir_.File("p.cfg"), 0, kErrWrongFileSize},
      {dir_.File("none.cfg"), -1, kErrFileNotFound},
      {dir_.File("folder.cfg"), -1, 0},
  };
  // Each case runs against a full archive and a short one, and the same error is expected from
  // both.
  for (const std::string& gob : {gob_, short_gob}) {
    const std::string digest = test::Digest(gob);
    for (const auto& c : cases) {
      SCOPED_TRACE(gob + " " + c.patch + " " + std::to_string(c.size));
      if (c.size >= 0) test::WriteAll(c.patch, std::string(c.size, 'a'));
      try {
        ImportPatch(c.patch, gob);
        ADD_FAILURE();
      } catch (const Error& e) {
        if (c.number != 0) {
          EXPECT_EQ(e.number(), c.number) << e.description();
        }
        EXPECT_NE(e.description().find(c.patch), std::string::npos) << e.description();
      }
      EXPECT_EQ(test::Digest(gob), digest);
    }
  }
  EXPECT_EQ(test::SizeOf(short_gob), 0x187A000 + 100);
}

}  // namespace
}  // namespace fenwold
