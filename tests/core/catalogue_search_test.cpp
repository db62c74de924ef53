// Where "List.txt" is looked for: beside the program, in the user's configuration folder, beside
// the archive, in that order.
#include "catalogue/catalogue_search.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/path.h"
#include "platform/user_config.h"
#include "support/fixtures.h"

namespace fenwold {
namespace {

using Paths = std::vector<std::string>;

// The places are plain strings here and need not exist. A place that comes up twice is listed
// once, at its earlier rank: with the program in "/opt/fw/" and the archive in "/opt/fw",
// "/opt/fw/List.txt" appears first and not again third. A blank archive path adds no place, while
// a bare file name adds "List.txt" with no folder before it.
TEST(CatalogueSearch, TheOrderIsProgramThenUserConfigThenArchiveFolder) {
  const struct {
    const char* what;
    std::string program, config, gob;
    Paths expected;
  } cases[] = {
      {"all three",
       "/opt/fw",
       "/home/u/.config/Fenwold",
       "/games/fw/fenwold_pc.gob",
       {"/opt/fw/List.txt", "/home/u/.config/Fenwold/List.txt", "/games/fw/List.txt"}},
      {"no archive chosen",
       "/opt/fw",
       "/home/u/.config/Fenwold",
       "  ",
       {"/opt/fw/List.txt", "/home/u/.config/Fenwold/List.txt"}},
      {"no configuration folder",
       "/opt/fw",
       "",
       "/games/fw/fenwold_pc.gob",
       {"/opt/fw/List.txt", "/games/fw/List.txt"}},
      {"the archive beside the program",
       "/opt/fw/",
       "/c",
       "/opt/fw/fenwold_pc.gob",
       {"/opt/fw/List.txt", "/c/List.txt"}},
      {"an archive named without a folder",
       "/opt/fw",
       "/c",
       "fenwold_pc.gob",
       {"/opt/fw/List.txt", "/c/List.txt", "List.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // With the platform's separator throughout (on Windows '\\', the folders' '/' included).
    Paths expected;
    for (const std::string& path : c.expected) expected.push_back(WithNativeSeparators(path));
    EXPECT_EQ(CatalogueSearchPaths(c.program, c.config, c.gob), expected);
  }
}

// The files are made from the last place to the first, so each new one has to win over those still
// lying in the later places.
TEST(CatalogueSearch, TheFirstOrdinaryFileIsTheCatalogue) {
  test::TempDir dir;
  for (const char* folder : {"program", "config", "archive"}) {
    std::filesystem::create_directory(dir.File(folder));
  }
  // The archive itself is never created: only the folder part of its path matters to the search.
  const Paths paths = CatalogueSearchPaths(dir.File("program"), dir.File("config"),
                                           dir.File("archive") + "/fenwold_pc.gob");
  EXPECT_EQ(FindCatalogue(paths), std::nullopt);
  test::WriteAll(dir.File("archive/List.txt"), "A,1\r\n");
  EXPECT_EQ(FindCatalogue(paths), dir.File("archive/List.txt"));
  test::WriteAll(dir.File("config/List.txt"), "A,1\r\n");
  EXPECT_EQ(FindCatalogue(paths), dir.File("config/List.txt"));
  // A folder of that name is no catalogue: the next place counts.
  std::filesystem::create_directory(dir.File("program/List.txt"));
  EXPECT_EQ(FindCatalogue(paths), dir.File("config/List.txt"));
  // The empty folder has to go first, since a file cannot be written under a name that a folder
  // holds.
  std::filesystem::remove(dir.File("program/List.txt"));
  test::WriteAll(dir.File("program/List.txt"), "A,1\r\n");
  EXPECT_EQ(FindCatalogue(paths), dir.File("program/List.txt"));
}

// Sets an environment variable for one scope, unset when `value` is null.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    // The old value is copied before Set runs, because changing the environment can invalidate the
    // pointer that getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  // Scopes on the same variable must nest: each puts back what it found, so the inner one has to
  // end first.
  ~ScopedVariable() { Set(old_ ? old_->c_str() : nullptr); }

 private:
  void Set(const char* value) {
#ifdef _WIN32
    ::_putenv_s(name_, value ? value : "");  // an empty value removes the variable
#else
    value ? ::setenv(name_, value, 1) : ::unsetenv(name_);
#endif
  }

  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  // Empty when the variable was not set, which makes the destructor remove it again.
  std::optional<std::string> old_;
};

#ifdef _WIN32
TEST(UserConfigFolder, IsTheFenwoldFolderInAppData) {
  const ScopedVariable app_data("APPDATA", "C:\\Users\\u\\AppData\\Roaming");
  EXPECT_EQ(UserConfigFolder(), "C:\\Users\\u\\AppData\\Roaming\\Fenwold");
  // This scope saves the value set by `app_data` and ends before it. The second call must read the
  // environment afresh to give an empty folder.
  const ScopedVariable unset("APPDATA", nullptr);
  EXPECT_EQ(UserConfigFolder(), "");
}
#else
TEST(UserConfigFolder, FollowsXdgConfigHomeElseTheHomeFolder) {
  const struct {
    const char* xdg;
    const char* home;
    const char* expected;
  } cases[] = {
      {"/xdg", "/home/u", "/xdg/Fenwold"},
      {"/xdg/", "/home/u", "/xdg/Fenwold"},
      {nullptr, "/home/u", "/home/u/.config/Fenwold"},
      {"", "/home/u", "/home/u/.config/Fenwold"},
      {"relative/xdg", "/home/u", "/home/u/.config/Fenwold"},  // invalid, so ignored
      {nullptr, nullptr, ""},
  };
  for (const auto& c : cases) {
    // A null pointer cannot be made into a std::string, so unset variables are spelled out.
    SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + ", " + (c.home ? c.home : "(unset)"));
    // Both variables are set or removed for every case, so the values of the machine running the
    // test never reach the result.
    const ScopedVariable xdg("XDG_CONFIG_HOME", c.xdg);
    const ScopedVariable home("HOME", c.home);
    EXPECT_EQ(UserConfigFolder(), c.expected);
  }
}
#endif

}  // namespace
}  // namespace fenwold
