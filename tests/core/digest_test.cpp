#include "archive/digest.h"

#include <gtest/gtest.h>

#include <string>

namespace fenwold {
namespace {

// The published function's values, for inputs that end in each of its tails (bytes, a 4-byte
// word, 8-byte words) with and without whole 32-byte steps before them.
TEST(Digest64, GivesThePublishedValues) {
  const struct {
    std::string bytes;
    std::uint64_t digest;
  } cases[] = {
      {"", 0xEF46DB3751D8E999ull},
      {"a", 0xD24EC4F1A98C6E5Bull},
      {"abc", 0x44BC2CF5AD770999ull},
      {"Nobody inspects the spammish repetition", 0xFBCEA83C8A378BF1ull},
      {"0123456789abcdef0123456789abcdef0", 0xE87684F08D6D0816ull},
  };
  for (const auto& c : cases) EXPECT_EQ(Digest64Of(c.bytes), c.digest) << c.bytes;
}

TEST(Digest64, PartsOfAnyLengthsComeToTheWhole) {
  std::string bytes(300, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + 7);
  const std::uint64_t whole = Digest64Of(bytes);
  for (const std::size_t first : {0, 1, 31, 32, 33, 100}) {
    for (const std::size_t second : {0, 5, 32, 64, 150}) {
      Digest64 digest;
      const std::string_view all(bytes);
      digest.Add(all.substr(0, first));
      digest.Add(all.substr(first, second));
      digest.Add(all.substr(first + second));
      EXPECT_EQ(digest.Result(), whole) << first << " " << second;
    }
  }
  bytes[150] ^= 1;
  EXPECT_NE(Digest64Of(bytes), whole);
}

}  // namespace
}  // namespace fenwold
