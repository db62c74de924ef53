// The file layer's identity and length on POSIX systems, read without the file's times: they must
// be exactly what stat reports, since a journal is named after the identity and an existing one
// must still be found under its name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "archive/journal.h"
#include "platform/file.h"
#include "support/fixtures.h"

namespace fenwold {
namespace {

TEST(PosixFile, IdentityAndLengthAreWhatStatReports) {
  test::TempDir dir;
  const std::string path = dir.File("fenwold_pc.gob");
  test::MakeSparseFile(path, 5'000'000'123);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  const FileId expected{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
  File file(path, File::Mode::Read);
  EXPECT_EQ(file.Id(), expected);
  EXPECT_EQ(FileIdOf(path), expected);
  EXPECT_EQ(file.Size(), 5'000'000'123);
  char name[64];
  std::snprintf(name, sizeof name, "/%016llx-%016llx.journal",
                static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  EXPECT_EQ(JournalPathFor(path, dir.File("journal")), dir.File("journal") + name);
}

}  // namespace
}  // namespace fenwold
