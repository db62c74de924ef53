// The start-up reading made ahead on a thread of its own: the Load that takes it answers as one
// that reads the file then, the lookups after it see every later change, and a reading that
// does not fit or failed is left for the Load to make itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/read_ahead.h"
#include "platform/error.h"
#include "platform/file.h"
#include "support/fixtures.h"

namespace fenwold {
namespace {

using Names = std::vector<std::string>;

Names NamesOf(const CatalogueNames& names) {
  Names out;
  for (std::size_t i = 0; i < names.size(); ++i) out.push_back(names[i]);
  return out;
}

class CatalogueReadAheadTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetFaultHook(nullptr);
    EXPECT_EQ(OpenFileCount(), 0);
  }
  // Counts the reads of the catalogue from here on.
  void CountReads() {
    SetFaultHook([this](FileOp op, const std::string& path) {
      if (op == FileOp::Read && path == path_) ++reads_;
      return false;
    });
  }
  test::TempDir dir_;
  std::string path_ = dir_.File("List.txt");
  int reads_ = 0;
};

// The names, the lookups and their errors are those of a Load that reads the file, and the Load
// reads nothing more; a change made after the reading is seen by the first lookup.
TEST_F(CatalogueReadAheadTest, TheLoadTakesTheReadingAndTheLookupsSeeLaterChanges) {
  test::WriteAll(path_, "a,1\r\n\"b, quoted\",2\r\na,3\r\nbad,x\r\n");
  CatalogueReadAhead ahead(path_);
  ahead.Take("");  // another path: only waits for the reading
  CatalogueLookup lookup;
  CountReads();
  EXPECT_EQ(NamesOf(lookup.Load(path_, ahead)), (Names{"a", "b, quoted", "a", "bad"}));
  EXPECT_EQ(reads_, 0);
  CatalogueLookup fresh;
  EXPECT_EQ(NamesOf(fresh.Load(path_)), (Names{"a", "b, quoted", "a", "bad"}));
  // The bad position is every lookup's error, as after a Load that read the file.
  EXPECT_THROW(lookup.Find(path_, "a"), Error);
  EXPECT_THROW(fresh.Find(path_, "a"), Error);

  test::WriteAll(path_, "a,1\r\n\"b, quoted\",2\r\na,3\r\n");
  EXPECT_EQ(lookup.Find(path_, "a"), 3);
  EXPECT_EQ(lookup.Find(path_, "b, quoted"), 2);
  test::WriteAll(path_, "a,7\r\n");
  EXPECT_EQ(lookup.Find(path_, "a"), 7);
  EXPECT_FALSE(lookup.Find(path_, "b, quoted"));
  // Handed over once: a second Load reads the file.
  reads_ = 0;
  EXPECT_EQ(NamesOf(lookup.Load(path_, ahead)), (Names{"a"}));
  EXPECT_GT(reads_, 0);
}

// The reading counts as made when the read-ahead made it: a file whose times lie close to that
// moment has its bytes compared by the lookups, one whose times lie long before it is trusted by
// its stamp. The lookup's own clock is long past both.
TEST_F(CatalogueReadAheadTest, TheReadingIsDatedByTheReadAhead) {
  test::WriteAll(path_, "a,1\r\nb,2\r\n");
  const std::int64_t later = WallClockNs() + 10 * CatalogueLookup::kRacyWindowNs;
  for (const bool recent : {true, false}) {
    SCOPED_TRACE(recent);
    CatalogueReadAhead ahead(path_, [&] { return recent ? WallClockNs() : later; });
    CatalogueLookup lookup([&] { return later; });
    lookup.Load(path_, ahead);
    reads_ = 0;
    CountReads();
    EXPECT_EQ(lookup.Find(path_, "b"), 2);
    EXPECT_EQ(reads_ > 0, recent);
    SetFaultHook(nullptr);
  }
}

// A reading of another path is not taken; one that failed (no file yet, a record that cannot be
// read, a fault) is dropped, and the Load meets the file as it is by then.
TEST_F(CatalogueReadAheadTest, AReadingThatDoesNotFitOrFailedIsLeftToTheLoad) {
  const std::string other = dir_.File("Other.txt");
  test::WriteAll(other, "other,1\r\n");
  test::WriteAll(path_, "mine,1\r\n");
  {
    CatalogueReadAhead ahead(other);
    CatalogueLookup lookup;
    EXPECT_EQ(NamesOf(lookup.Load(path_, ahead)), (Names{"mine"}));
    EXPECT_EQ(lookup.Find(path_, "mine"), 1);
  }
  {
    RemoveFile(path_);
    CatalogueReadAhead ahead(path_);
    ahead.Take("");  // waits for the reading, which finds no file
    test::WriteAll(path_, "late,1\r\n");
    CatalogueLookup lookup;
    EXPECT_EQ(NamesOf(lookup.Load(path_, ahead)), (Names{"late"}));
  }
  {
    test::WriteAll(path_, "a,1\r\n\"open quote,2\r\n");
    CatalogueReadAhead ahead(path_);
    CatalogueLookup lookup;
    CatalogueLookup fresh;
    std::string expected;
    try {
      fresh.Load(path_);
    } catch (const Error& e) {
      expected = e.description();
    }
    ASSERT_FALSE(expected.empty());
    try {
      lookup.Load(path_, ahead);
      ADD_FAILURE() << "the Load read a catalogue that cannot be read";
    } catch (const Error& e) {
      EXPECT_EQ(e.description(), expected);
    }
  }
  {
    test::WriteAll(path_, "a,1\r\n");
    SetFaultHook(
        [this](FileOp op, const std::string& path) { return op == FileOp::Read && path == path_; });
    CatalogueReadAhead ahead(path_);
    ahead.Take("");
    SetFaultHook(nullptr);
    CatalogueLookup lookup;
    EXPECT_EQ(NamesOf(lookup.Load(path_, ahead)), (Names{"a"}));
  }
}

}  // namespace
}  // namespace fenwold
