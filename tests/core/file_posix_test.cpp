// The file layer's identity and length on POSIX systems: exactly what the system reports, the
// same by any path that leads to the file, and its journal's name independent of the device
// number (which changes when the same disk is attached again).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/archive_writer.h"
#include "platform/file.h"
#include "platform/file_identity.h"
#include "support/fixtures.h"

namespace fenwold {
namespace {

TEST(PosixFile, IdentityIsWhatTheSystemReportsByAnyPath) {
  test::TempDir dir;
  const std::string path = dir.File("fenwold_pc.gob");
  test::MakeSparseFile(path, 5'000'000'123);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  File file(path, File::Mode::Read);
  const FileIdentity id = IdentityOf(file);
  EXPECT_EQ(id.device, static_cast<std::uint64_t>(st.st_dev));
  EXPECT_EQ(id.index_low, static_cast<std::uint64_t>(st.st_ino));
  EXPECT_EQ(file.Size(), 5'000'000'123);

  ASSERT_EQ(::symlink(path.c_str(), dir.File("link.gob").c_str()), 0);
  ASSERT_EQ(::link(path.c_str(), dir.File("hard.gob").c_str()), 0);
  for (const std::string& other :
       {path, dir.File("link.gob"), dir.File("hard.gob"), dir.File(".") + "/./fenwold_pc.gob"}) {
    EXPECT_EQ(IdentityOf(other), id) << other;
    EXPECT_EQ(JournalPathFor(other, dir.File("journal")),
              JournalPathFor(path, dir.File("journal")));
  }
  // Named by what survives another device number: the device is not in the name.
  FileIdentity renumbered = id;
  renumbered.device ^= 0x10;
  EXPECT_EQ(JournalName(renumbered), JournalName(id));
  // A file made anew in its place is another file, even should it get the same number.
  if (id.birth_ns != 0) {
    FileIdentity reborn = id;
    reborn.birth_ns += 1;
    EXPECT_NE(JournalName(reborn), JournalName(id));
  }
}

}  // namespace
}  // namespace fenwold
