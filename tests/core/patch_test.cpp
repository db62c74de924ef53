#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "ground/error.h"
#include "ground/file.h"
#include "patch/patch_file.h"
#include "patch/regions.h"
#include "patch/transfer.h"
#include "support/fixtures.h"

namespace fenwold {
namespace {

// The archive offsets a patch carries, as inclusive 0-based ranges.
struct Range {
  std::int64_t first, last;
};
constexpr Range kRangeA{0x187A000, 0x1881850};
constexpr Range kRangeB{0x1870FFF, 0x18713FF};
constexpr Range kRangeC{0x21500000, 0x2152E000};
constexpr std::int64_t kArchiveSize = kMinArchiveSize + 4096;

std::string Pattern(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() % 255 + 1);
  return s;
}

class Patch : public ::testing::Test {
 protected:
  void SetUp() override {
    test::MakeSparseFile(gob_, kArchiveSize);
    // Region bytes plus 16 bytes on each side, so a write one byte too far shows.
    unsigned seed = 1;
    for (const Range& r : {kRangeA, kRangeB, kRangeC}) {
      test::PutBytes(gob_, r.first - 16, Pattern(r.last - r.first + 1 + 32, seed++));
    }
    test::PutBytes(gob_, 0, "start");
  }
  void TearDown() override {
    SetFaultHook(nullptr);
    EXPECT_EQ(OpenFileCount(), 0);
  }
  // The archive with its three regions zeroed: what must not change under an import.
  std::string DigestOutsideRegions(const std::string& path) {
    const std::string copy = dir_.File("outside.gob");
    test::WriteAll(copy, "");
    test::MakeSparseFile(copy, test::SizeOf(path));
    for (const Range& r : {kRangeA, kRangeB, kRangeC}) {
      // Copy the 16 guard bytes each side; the range itself stays zero in the copy.
      test::PutBytes(copy, r.first - 16, test::GetBytes(path, r.first - 16, 16));
      test::PutBytes(copy, r.last + 1, test::GetBytes(path, r.last + 1, 16));
    }
    test::PutBytes(copy, 0, test::GetBytes(path, 0, 16));
    const std::string digest = test::Digest(copy);
    ::unlink(copy.c_str());
    return digest;
  }
  std::string Export(const std::string& target) {
    ExportPatch(gob_, target);
    return test::ReadAll(target);
  }
  void Import(const std::string& patch) { ImportPatch(patch, gob_); }
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir_.path().c_str());
    while (dirent* e = ::readdir(d)) {
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempDir dir_;
  std::string gob_ = dir_.File("fenwold_pc.gob");
};

TEST(PatchLayout, BlocksAreTheDesignedTable) {
  const auto& b = PatchBlocks();
  const struct {
    int index;
    std::int64_t position, patch_offset;
    std::int32_t length;
  } rows[] = {
      {0, 0x187A001, 0, 2049},      {14, 0x1881001, 28686, 2049},  {15, 0x1881801, 30735, 81},
      {16, 0x1871000, 30816, 1025}, {17, 0x21500001, 31841, 2049}, {108, 0x2152D801, 218300, 2049},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(b[r.index].archive_position, r.position) << r.index;
    EXPECT_EQ(b[r.index].patch_offset, r.patch_offset) << r.index;
    EXPECT_EQ(b[r.index].length, r.length) << r.index;
  }
  for (int k = 0; k < 15; ++k) EXPECT_EQ(b[k].archive_position, 0x187A000 + 2048 * k + 1);
  for (int k = 0; k < 92; ++k) EXPECT_EQ(b[17 + k].archive_position, 0x21500000 + 2048 * k + 1);
}

TEST_F(Patch, ExportIsTheRegionsAsAStreamWithSharedBytesTwice) {
  const std::string patch = Export(dir_.File("out.cfg"));
  ASSERT_EQ(patch.size(), 220349u);
  // Rebuild the stream independently from the ranges and the 2048-byte stride.
  std::string expected;
  // A byte at a multiple of 2048 past a region's start ends one block and starts the next,
  // unless it is the region's last byte.
  auto stream = [&](const Range& r, bool strided) {
    const std::string bytes = test::GetBytes(gob_, r.first, r.last - r.first + 1);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      expected += bytes[i];
      if (strided && i > 0 && i % 2048 == 0 && i + 1 < bytes.size()) expected += bytes[i];
    }
  };
  stream(kRangeA, true);
  stream(kRangeB, false);
  stream(kRangeC, true);
  ASSERT_EQ(expected.size(), 220349u);
  EXPECT_TRUE(expected == patch);
  // The spot checks of the layout.
  EXPECT_EQ(patch[2048], patch[2049]);
  EXPECT_EQ(patch[30734], patch[30735]);
  EXPECT_EQ(patch[218299], patch[218300]);
  EXPECT_EQ(patch[30815], test::GetBytes(gob_, 0x1881850, 1)[0]);
  EXPECT_EQ(patch[30816], test::GetBytes(gob_, 0x1870FFF, 1)[0]);
  EXPECT_EQ(patch[31840], test::GetBytes(gob_, 0x18713FF, 1)[0]);
}

TEST_F(Patch, ImportWritesOnlyTheRegionsAndTheLaterSharedByteWins) {
  const std::string outside = DigestOutsideRegions(gob_);
  std::string patch = Pattern(220349, 99);
  patch[2048] = 'x';
  patch[2049] = 'y';
  patch[30734] = 'p';
  patch[30735] = 'q';
  patch[218299] = 'm';
  patch[218300] = 'n';
  test::WriteAll(dir_.File("in.cfg"), patch);
  Import(dir_.File("in.cfg"));
  EXPECT_EQ(test::GetBytes(gob_, 0x187A800, 1), "y");
  EXPECT_EQ(test::GetBytes(gob_, 0x1881800, 1), "q");
  EXPECT_EQ(test::GetBytes(gob_, 0x2152D800, 1), "n");
  EXPECT_EQ(test::GetBytes(gob_, kRangeB.first, 1025), patch.substr(30816, 1025));
  EXPECT_EQ(DigestOutsideRegions(gob_), outside);
  EXPECT_EQ(test::SizeOf(gob_), kArchiveSize);
  // Exporting now gives the patch with every shared pair made equal to its later byte.
  std::string normalised = patch;
  for (const PatchBlock& block : PatchBlocks()) {
    if (block.patch_offset > 0 && block.patch_offset != 30816 && block.patch_offset != 31841) {
      normalised[block.patch_offset - 1] = normalised[block.patch_offset];
    }
  }
  EXPECT_TRUE(Export(dir_.File("again.cfg")) == normalised);
}

TEST_F(Patch, ExportThenImportLeavesTheArchiveUnchanged) {
  const std::string digest = test::Digest(gob_);
  Export(dir_.File("p.cfg"));
  Import(dir_.File("p.cfg"));
  EXPECT_EQ(test::Digest(gob_), digest);
}

TEST_F(Patch, ExportReplacesAnExistingFileWhole) {
  const std::string target = dir_.File("old.cfg");
  test::WriteAll(target, std::string(500000, 'z'));
  Export(target);
  EXPECT_EQ(test::SizeOf(target), 220349);
  EXPECT_EQ(Files(), (std::vector<std::string>{"fenwold_pc.gob", "old.cfg"}));
}

TEST_F(Patch, ExportRefusesTheArchiveItselfByAnyName) {
  ASSERT_EQ(::symlink(gob_.c_str(), dir_.File("link.cfg").c_str()), 0);
  ASSERT_EQ(::link(gob_.c_str(), dir_.File("hard.cfg").c_str()), 0);
  const std::string digest = test::Digest(gob_);
  for (const std::string& target :
       {gob_, dir_.File("link.cfg"), dir_.File("hard.cfg"), dir_.path() + "/./fenwold_pc.gob"}) {
    try {
      Export(target);
      ADD_FAILURE() << target;
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), kErrPatchIsArchive) << target;
    }
    EXPECT_EQ(test::Digest(gob_), digest);
    EXPECT_EQ(test::SizeOf(gob_), kArchiveSize);
  }
}

TEST_F(Patch, ExportThroughASymlinkReplacesTheFileItNames) {
  test::WriteAll(dir_.File("real.cfg"), "old");
  ASSERT_EQ(::symlink("real.cfg", dir_.File("alias.cfg").c_str()), 0);
  Export(dir_.File("alias.cfg"));
  EXPECT_EQ(test::SizeOf(dir_.File("real.cfg")), 220349);
  char buf[64] = {};
  EXPECT_GT(::readlink(dir_.File("alias.cfg").c_str(), buf, sizeof buf), 0);
}

TEST_F(Patch, ExportThroughADanglingSymlinkCreatesTheFileItNames) {
  ::mkdir(dir_.File("sub").c_str(), 0755);
  ASSERT_EQ(::symlink("sub/new.cfg", dir_.File("dangling.cfg").c_str()), 0);
  Export(dir_.File("dangling.cfg"));
  EXPECT_EQ(test::SizeOf(dir_.File("sub/new.cfg")), 220349);
  char buf[64] = {};
  EXPECT_GT(::readlink(dir_.File("dangling.cfg").c_str(), buf, sizeof buf), 0);
}

TEST_F(Patch, ExportErrorsNameTheChosenFile) {
  const std::string target = dir_.File("no/such/folder/x.cfg");
  try {
    Export(target);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), kErrFileNotFound);
    EXPECT_NE(e.description().find("'" + target + "'"), std::string::npos) << e.description();
    EXPECT_EQ(e.description().find(".part-"), std::string::npos) << e.description();
  }
}

TEST_F(Patch, ShortArchiveIsRefusedBeforeAnythingIsWritten) {
  test::MakeSparseFile(gob_, kMinArchiveSize - 1);
  const std::string digest = test::Digest(gob_);
  test::WriteAll(dir_.File("p.cfg"), Pattern(220349, 5));
  for (int which = 0; which < 2; ++which) {
    try {
      which == 0 ? (void)Export(dir_.File("new.cfg")) : Import(dir_.File("p.cfg"));
      ADD_FAILURE();
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), kErrArchiveTooShort);
      EXPECT_NE(e.description().find(gob_), std::string::npos);
    }
  }
  EXPECT_EQ(test::Digest(gob_), digest);
  EXPECT_FALSE(test::Exists(dir_.File("new.cfg")));
}

TEST_F(Patch, FailedExportLeavesNoPatchAndTheOldTargetIntact) {
  const std::string target = dir_.File("keep.cfg");
  test::WriteAll(target, "precious");
  const struct {
    FileOp op;
    int n;
  } faults[] = {{FileOp::Read, 50}, {FileOp::Write, 1}, {FileOp::Flush, 1}, {FileOp::Open, 2}};
  for (const auto& f : faults) {
    int seen = 0;
    SetFaultHook([&](FileOp op, const std::string&) { return op == f.op && ++seen == f.n; });
    EXPECT_THROW(Export(target), Error);
    SetFaultHook(nullptr);
    EXPECT_EQ(test::ReadAll(target), "precious");
    EXPECT_EQ(Files(), (std::vector<std::string>{"fenwold_pc.gob", "keep.cfg"}));
    EXPECT_EQ(OpenFileCount(), 0);
  }
}

TEST_F(Patch, FailedImportAfterSomeBlocksRestoresTheArchive) {
  const std::string digest = test::Digest(gob_);
  test::WriteAll(dir_.File("p.cfg"), Pattern(220349, 7));
  for (int k : {1, 2, 16, 17, 60, 109}) {
    int writes = 0;
    SetFaultHook(
        [&](FileOp op, const std::string&) { return op == FileOp::Write && ++writes == k; });
    EXPECT_THROW(Import(dir_.File("p.cfg")), Error) << k;
    SetFaultHook(nullptr);
    EXPECT_EQ(test::Digest(gob_), digest) << k;
    EXPECT_EQ(OpenFileCount(), 0);
  }
  int flushes = 0;
  SetFaultHook(
      [&](FileOp op, const std::string&) { return op == FileOp::Flush && ++flushes == 1; });
  EXPECT_THROW(Import(dir_.File("p.cfg")), Error);
  SetFaultHook(nullptr);
  EXPECT_EQ(test::Digest(gob_), digest);
}

TEST_F(Patch, ImportReadsAPatchOfExactlyThePatchSize) {
  const std::string digest = test::Digest(gob_);
  for (std::size_t size : {220348u, 220350u, 0u}) {
    test::WriteAll(dir_.File("p.cfg"), std::string(size, 'a'));
    EXPECT_THROW(Import(dir_.File("p.cfg")), Error) << size;
    EXPECT_EQ(test::Digest(gob_), digest);
  }
}

}  // namespace
}  // namespace fenwold
