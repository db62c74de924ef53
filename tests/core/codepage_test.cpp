#include "text/codepage.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "platform/error.h"
#include "support/cp1252_reference.h"
#include "support/fixtures.h"
#include "text/utf8.h"

namespace fenwold {
namespace {

TEST(CodePage, EveryNonZeroByteRoundTripsToOneDistinctCharacter) {
  const std::string bytes = test::AllNonZeroBytes();
  const std::u16string text = DecodeCp1252(bytes);
  ASSERT_EQ(text.size(), bytes.size());
  EXPECT_EQ(EncodeCp1252(text), bytes);
  EXPECT_EQ(std::u16string(text.begin(), text.end()).find(u'\0'), std::u16string::npos);
  for (std::size_t i = 0; i < text.size(); ++i) {
    for (std::size_t j = i + 1; j < text.size(); ++j) ASSERT_NE(text[i], text[j]) << i << " " << j;
  }
}

// Every byte of 0x80..0x9F and a spot check of the rest against the code page's published table,
// each way, and through the one-pass conversion to UTF-8 that the tool and the list use.
TEST(CodePage, BytesAreThePublishedCharactersBothWays) {
  std::vector<test::Cp1252Mapping> cases(std::begin(test::kCp1252High),
                                         std::end(test::kCp1252High));
  cases.insert(cases.end(), std::begin(test::kCp1252Spots), std::end(test::kCp1252Spots));
  for (const test::Cp1252Mapping& c : cases) {
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int(c.byte));
    const std::string byte(1, static_cast<char>(c.byte));
    EXPECT_EQ(int(ByteToChar(c.byte)), int(c.character));
    EXPECT_EQ(DecodeCp1252(byte), std::u16string(1, c.character));
    EXPECT_EQ(Cp1252ToUtf8(byte), ToUtf8(std::u16string(1, c.character)));
    EXPECT_EQ(EncodeCp1252(std::u16string(1, c.character)), byte);
  }
}

// Decoding goes through long texts many bytes at a time; a byte of any kind at any offset, runs
// and tail included, must still come out as its own character.
TEST(CodePage, EveryByteDecodesAsItselfAtEveryOffsetOfALongText) {
  for (const unsigned char byte : {0x41, 0x7F, 0x80, 0x8D, 0x9F, 0xA0, 0xE9, 0xFF}) {
    for (std::size_t at = 0; at < 100; ++at) {
      std::string bytes(100, 'x');
      bytes[at] = static_cast<char>(byte);
      std::u16string expected(100, u'x');
      expected[at] = ByteToChar(byte);
      ASSERT_EQ(DecodeCp1252(bytes), expected) << int(byte) << " at " << at;
      ASSERT_EQ(Cp1252ToUtf8(bytes), ToUtf8(expected)) << int(byte) << " at " << at;
    }
  }
  // Every byte value across the slices in which long texts are decoded.
  std::string long_bytes(10000, '\0');
  std::u16string long_expected(long_bytes.size(), u'\0');
  for (std::size_t i = 0; i < long_bytes.size(); ++i) {
    long_bytes[i] = static_cast<char>((i * 7) % 256);
    long_expected[i] = ByteToChar(static_cast<unsigned char>(long_bytes[i]));
  }
  EXPECT_EQ(DecodeCp1252(long_bytes), long_expected);
  // Decoding into a string that held a longer text keeps nothing of it.
  std::u16string reused(300, u'?');
  DecodeCp1252("\x80\x9F" + std::string(40, 'a'), reused);
  EXPECT_EQ(reused, u"\u20AC\u0178" + std::u16string(40, u'a'));
}

TEST(CodePage, UnmappableCharacterIsNamedWithLineAndColumn) {
  const struct {
    std::u16string text;
    const char* expected;
  } cases[] = {
      {u"ab\u0100", "U+0100 at line 1, column 3"},
      {u"x\r\ny\u2603", "U+2603 at line 2, column 2"},
      {u"a\rb\nc\r\n\u0394", "U+0394 at line 4, column 1"},
      {u"\U0001F600", "U+1F600 at line 1, column 1"},
      {u"\U0001F600\u0394", "U+1F600 at line 1, column 1"},
      {u"€\u0081\u0082", "U+0082 at line 1, column 3"},  // C1 0x82 is not a code-page char
  };
  for (const auto& c : cases) {
    try {
      EncodeCp1252(c.text);
      ADD_FAILURE() << c.expected;
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), kErrOverflow);
      EXPECT_NE(e.description().find(c.expected), std::string::npos) << e.description();
    }
  }
}

TEST(Utf8, RoundTripAndRejection) {
  const std::u16string text = DecodeCp1252(test::AllNonZeroBytes()) + u"\U0001F600";
  EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
  for (const std::string bad :
       {"\xC3", "\xC0\x80", "\xED\xA0\x80", "\xF8\x88\x80\x80\x80", "a\x80"}) {
    EXPECT_THROW(FromUtf8(bad), Error) << bad;
  }
}

// The strict converter names where the bytes stop being UTF-8: the start of the sequence.
TEST(Utf8, StrictNamesTheOffsetOfTheFirstMalformedSequence) {
  const struct {
    std::string bytes;
    std::size_t offset;
  } cases[] = {
      {"ab\x80", 2},
      {"\xC3\xA9\xC3", 2},
      {"x\xC0\x80", 1},
      {"\xF4\x90\x80\x80", 0},
      {"\xE2\x82\xACz\xED\xB0\x80", 4},
  };
  for (const auto& c : cases) {
    try {
      FromUtf8(c.bytes);
      ADD_FAILURE() << c.bytes;
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), kErrInvalidCall);
      EXPECT_EQ(e.description(),
                "Invalid UTF-8 at byte offset " + std::to_string(c.offset) + " of the input");
    }
  }
}

// What a console shows: UTF-8 as its characters, a stray byte as its Windows-1252 character, and
// a sequence cut at the end of a piece kept for the next one unless the piece is the last.
TEST(Utf8, ShowingTakesStrayBytesAsTheCodePageAndWaitsForACutSequence) {
  const struct {
    std::string bytes;
    bool at_end;
    std::u16string shown;
    std::size_t used;
  } cases[] = {
      {"caf\xC3\xA9", false, u"caf\u00E9", 5},
      {"\x80\x9F", false, u"\u20AC\u0178", 2},
      {"a\xE2\x82", false, u"a", 1},
      {"a\xE2\x82", true, u"a\u00E2\u201A", 3},
      {"\xF0\x9F\x98\x80", false, u"\U0001F600", 4},
      {"\xED\xA0\x80", true, u"\u00ED\u00A0\u20AC", 3},
      {"\xC3(", false, u"\u00C3(", 2},
  };
  for (const auto& c : cases) {
    std::u16string shown = u">";
    EXPECT_EQ(AppendFromUtf8OrCp1252(c.bytes, c.at_end, shown), c.used) << c.bytes;
    EXPECT_EQ(shown, u">" + c.shown) << c.bytes;
  }
}

}  // namespace
}  // namespace fenwold
