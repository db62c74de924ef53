// What only Windows has: UTF-16 names, other spellings of one file (8.3 names, case, hard links)
// and sharing modes held by other programs.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "archive/archive.h"
#include "archive/archive_writer.h"
#include "patch/patch_file.h"
#include "patch/regions.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/path.h"
#include "support/fixtures.h"

namespace fenwold {
namespace {

// Converts in two passes: the first call has no output buffer and returns the number of UTF-16
// units, the second fills a string of that size. The input length is passed explicitly, so no
// terminator is counted in n. For empty input the API returns 0 and the result is an empty string.
std::wstring Wide(const std::string& utf8) {
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string Utf8(const std::wstring& wide) {
  // The last two arguments, default character and used-default flag, must stay null: the API
  // rejects them for CP_UTF8.
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                        nullptr, nullptr);
  return utf8;
}

// Removes a folder and everything in it, by a \\?\ path past the classic length limit.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
  // The search handle stays open while children are removed, and must be closed before
  // RemoveDirectoryW, which could not finish removing a folder that is still being listed.
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      // The listing also names the folder itself and its parent, which are not children to delete.
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      // Subfolders are emptied first, because RemoveDirectoryW removes only an empty folder.
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path);
      } else {
        ::DeleteFileW(path.c_str());
      }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
  }
  ::RemoveDirectoryW(folder.c_str());
}

// Another program's handle on a file, with the sharing it allows others.
class HeldFile {
 public:
  // OPEN_EXISTING never creates the file. A failed open doesn't throw but leaves
  // INVALID_HANDLE_VALUE, so a test must assert held() before relying on the lock.
  HeldFile(const std::string& path, DWORD access, DWORD share)
      : handle_(::CreateFileW(Wide(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldFile() {
    if (held()) ::CloseHandle(handle_);
  }
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

class WindowsFiles : public ::testing::Test {
 protected:
  void MakeArchive(const std::string& path) {
    test::MakeSparseFile(path, kMinArchiveSize);
    // Entry positions count from 1 and file offsets from 0: the text put at offset 99 is read back
    // as entry 100. The zero byte ends the entry. The block position on the next line is lowered
    // by 1 for the same reason.
    test::PutBytes(path, 99, std::string("[Sound]\r\nVolume=7") + '\0');
    test::PutBytes(path, PatchBlocks()[0].archive_position - 1, "region bytes");
  }

  test::TempDir dir_;
  // Must stay declared after dir_, since members are initialised in declaration order.
  std::string gob_ = dir_.File("fenwold_pc.gob");
};

TEST_F(WindowsFiles, NamesOutsideAsciiWork) {
  const std::string folder = dir_.File("Spiele \xC3\xBC\xC3\x9F \xE3\x83\x95\xE3\x82\xA1");
  std::filesystem::create_directory(PathFromUtf8(folder));
  const std::string gob = JoinPath(folder, "fenwold_pc.gob");
  MakeArchive(gob);
  // Looks the file up through Wide rather than PathFromUtf8, so a name garbled on creation is not
  // found here.
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(Wide(gob))));

  CheckGOB(gob);
  EXPECT_EQ(FileLength(gob), kMinArchiveSize);
  {
    // The scope closes the writer before the export opens the archive.
    ArchiveWriter writer(gob, WriteOptions{});
    EXPECT_EQ(ReadEntry(writer.archive(), 100), "[Sound]\r\nVolume=7");
    WriteEntry(writer, 100, "[Sound]\r\nVolume=9");
  }
  const std::string patch = JoinPath(folder, "r\xC3\xA9glages \xE2\x82\xAC.cfg");
  ExportPatch(gob, patch);
  EXPECT_EQ(test::SizeOf(patch), kPatchSize);
  ImportPatch(patch, gob);
  File archive(gob, File::Mode::Read);
  EXPECT_EQ(ReadEntry(archive, 100), "[Sound]\r\nVolume=9");
}

TEST_F(WindowsFiles, ALongPathWorks) {
  std::string folder = dir_.path();
  // Folders are made one level at a time, as create_directory makes only the last component. Each
  // turn adds at least 40 characters, ending beyond the classic limit of 260.
  while (folder.size() < 300) {
    folder = JoinPath(folder, std::string(40, 'd'));
    std::filesystem::create_directory(std::filesystem::path(L"\\\\?\\" + Wide(folder)));
  }
  const std::string gob = JoinPath(folder, "fenwold_pc.gob");
  {
    File created(gob, File::Mode::CreateNew);
    created.SetLength(kMinArchiveSize);
    // The length 5 covers "long" and the zero that ends the entry.
    created.WriteAt(99, "long\0", 5);
  }
  CheckGOB(gob);
  {
    File archive(gob, File::Mode::Read);
    EXPECT_EQ(ReadEntry(archive, 100), "long");
  }
  RemoveTree(L"\\\\?\\" + Wide(dir_.File(std::string(40, 'd'))));  // past the fixture's limit
}

TEST_F(WindowsFiles, TheArchiveByAnotherSpellingIsRefusedAsExportTarget) {
  MakeArchive(gob_);
  const std::string hard = dir_.File("hard.cfg");
  ASSERT_TRUE(::CreateHardLinkW(Wide(hard).c_str(), Wide(gob_).c_str(), nullptr));
  std::vector<std::string> targets = {hard, dir_.File("FENWOLD_PC.GOB"),
                                      dir_.File("Fenwold_Pc.Gob")};
  wchar_t short_name[MAX_PATH];
  const DWORD n = ::GetShortPathNameW(Wide(gob_).c_str(), short_name, MAX_PATH);
  ASSERT_GT(n, 0u);
  const std::string short_path = Utf8(std::wstring(short_name, n));
  // Where the volume keeps no 8.3 names, the call returns the long name, and the target would only
  // repeat the archive's own path.
  if (short_path != gob_) targets.push_back(short_path);

  const std::string before = test::Digest(gob_);
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    try {
      ExportPatch(gob_, target);
      ADD_FAILURE() << "exported onto the archive";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), kErrPatchIsArchive);
    }
    // Checked after each target, so a failure is traced to the spelling that changed the archive.
    EXPECT_EQ(test::Digest(gob_), before);
    EXPECT_EQ(test::SizeOf(gob_), kMinArchiveSize);
  }
}

TEST_F(WindowsFiles, ViewingWorksWhileAnotherProgramReadsTheArchive) {
  MakeArchive(gob_);
  // FILE_SHARE_READ lets others open the file for reading only, so viewing and exporting must not
  // ask for write access.
  const HeldFile game(gob_, GENERIC_READ, FILE_SHARE_READ);
  ASSERT_TRUE(game.held());
  File archive(gob_, File::Mode::Read);
  EXPECT_EQ(ReadEntry(archive, 100), "[Sound]\r\nVolume=7");
  ExportPatch(gob_, dir_.File("p.cfg"));
  EXPECT_EQ(test::GetBytes(dir_.File("p.cfg"), 0, 12), "region bytes");
}

TEST_F(WindowsFiles, AWriteFailsCleanlyWhileAnotherProgramDeniesWriteSharing) {
  MakeArchive(gob_);
  const std::string patch = dir_.File("p.cfg");
  ExportPatch(gob_, patch);
  // Makes the patch differ from the archive, so that the import further down has bytes to write.
  test::PutBytes(patch, 0, "changed");
  const std::string before = test::Digest(gob_);

  const HeldFile game(gob_, GENERIC_READ, FILE_SHARE_READ);
  ASSERT_TRUE(game.held());
  // Taken as a baseline: the same count after both failures shows that neither left a file open.
  const int opened_before = OpenFileCount();
  try {
    ArchiveWriter writer(gob_, WriteOptions{});
    WriteEntry(writer, 100, "[Sound]\r\nVolume=0");
    ADD_FAILURE() << "the archive was opened for writing";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), kErrPermissionDenied);
    EXPECT_NE(e.description().find("'" + gob_ + "'"), std::string::npos) << e.description();
    // Error 32 is Windows' sharing violation, which must reach the user together with the file's
    // name.
    EXPECT_NE(e.description().find("(Windows error 32)"), std::string::npos) << e.description();
  }
  EXPECT_THROW(ImportPatch(patch, gob_), Error);
  EXPECT_EQ(OpenFileCount(), opened_before);
  EXPECT_EQ(test::Digest(gob_), before);
}

// A 32-bit program cannot hold a file of 2 GB or more: reading one whole (a catalogue named by
// mistake, say) is refused, naming the file, never read cut short.
TEST_F(WindowsFiles, AFileTooLargeToHoldIsRefusedWhenReadWhole) {
  if (sizeof(void*) != 4) GTEST_SKIP() << "a 64-bit program holds such a file";
  const std::string large = dir_.File("large.txt");
  // Cut to 32 bits, this length would be 10, and a reader that truncated it would return ten bytes
  // as if they were the whole file.
  test::MakeSparseFile(large, (std::int64_t{1} << 32) + 10);  // its length past 32 bits
  try {
    ReadWholeFile(large);
    ADD_FAILURE() << "read";
  } catch (const Error& e) {
    EXPECT_NE(e.description().find("'" + large + "'"), std::string::npos) << e.description();
  }
  EXPECT_EQ(OpenFileCount(), 0);
}

}  // namespace
}  // namespace fenwold
