// What Windows reads from the built programs before it runs them: the version information that
// Explorer and the SmartScreen prompt show, and the manifest (long paths, the window's DPI
// awareness). Every program names one product and one vendor.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// Widens byte by byte with no decoding, so the paths and expected strings passed in must be ASCII.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

struct Program {
  const char* path;
  // Decides which way the last two manifest checks go: true requires the DPI and common-controls
  // entries, false requires their absence.
  bool window;
};

// A file whose version block can't be read gives a marker text, which a failed comparison then
// prints; a missing name gives an empty string.
std::wstring VersionString(const std::wstring& path, const wchar_t* name) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return L"(no version information)";
  std::vector<char> block(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return L"(unreadable)";
  void* value = nullptr;
  UINT length = 0;
  // Only this language and code page table is searched; a string stored under another one comes
  // back empty.
  const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  if (!VerQueryValueW(block.data(), key.c_str(), &value, &length) || length == 0) return L"";
  // The value points into the local block, so it is copied into the returned string before the
  // block is freed.
  return static_cast<const wchar_t*>(value);
}

std::string Manifest(const std::wstring& path) {
  // Mapped as data, so none of the program's code runs.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return {};
  std::string text;
  if (HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
    if (HGLOBAL loaded = LoadResource(module, found)) {
      // The resource has no terminating null, so its length comes from SizeofResource, and the
      // copy must be made before FreeLibrary unmaps it.
      text.assign(static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found));
    }
  }
  FreeLibrary(module);
  return text;
}

TEST(WindowsPrograms, CarryOneProductNameVendorAndCopyrightAndAManifest) {
  std::vector<Program> programs{{FENWOLD_CFG_PATH, false}};
#ifdef FENWOLD_EDITOR_PATH
  programs.push_back({FENWOLD_EDITOR_PATH, true});
#endif
  for (const Program& program : programs) {
    SCOPED_TRACE(program.path);
    const std::wstring path = Wide(program.path);
    EXPECT_EQ(VersionString(path, L"ProductName"), Wide(FENWOLD_PRODUCT_NAME));
    EXPECT_EQ(VersionString(path, L"CompanyName"), Wide(FENWOLD_VENDOR));
    EXPECT_EQ(VersionString(path, L"LegalCopyright"), Wide(FENWOLD_COPYRIGHT));
    EXPECT_EQ(VersionString(path, L"ProductVersion"), Wide(FENWOLD_VERSION));
    EXPECT_NE(VersionString(path, L"FileDescription"), L"");

    const std::string manifest = Manifest(path);
    EXPECT_NE(manifest.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/"
                            "WindowsSettings\">true</longPathAware>"),
              std::string::npos)
        << manifest;
    // The pointer size is this test's own: 4 bytes expects x86, otherwise amd64, so the test must
    // be built for the same architecture as the programs.
    EXPECT_NE(manifest.find(sizeof(void*) == 4 ? "processorArchitecture=\"x86\""
                                               : "processorArchitecture=\"amd64\""),
              std::string::npos);
    // Compared for equality, so a console program that carries the entry fails just as a window
    // program without it does.
    EXPECT_EQ(manifest.find("PerMonitorV2") != std::string::npos, program.window);
    EXPECT_EQ(manifest.find("Microsoft.Windows.Common-Controls") != std::string::npos,
              program.window);
  }
}

}  // namespace
