// The small text helpers: escaping for messages, whole numbers from the command line, close names.
#include "text/text.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "text/near_names.h"

namespace fenwold {
namespace {

TEST(EscapeControls, WritesOutWhatCouldDriveATerminalAndNothingElse) {
  const struct {
    std::string text, escaped;
  } cases[] = {
      {"plain, caf\xC3\xA9, \xE2\x82\xAC 5, C:\\Games\\x",
       "plain, caf\xC3\xA9, \xE2\x82\xAC 5, C:\\Games\\x"},
      {std::string("\0\x01\t\n\r\x1b\x7f", 7), "\\x00\\x01\\x09\\x0a\\x0d\\x1b\\x7f"},
      {"\xC2\x80\xC2\x9B\xC2\x9F\xC2\xA0", "\\u0080\\u009b\\u009f\xC2\xA0"},  // C1, then NBSP
      {"\xE2\x80\xAE\xE2\x81\xA6\xE2\x80\xA8", "\\u202e\\u2066\\u2028"},      // reorder, break
      {"\x9B"
       "2J \xC3 \xE0\x80\x80 \xED\xA0\x80",
       "\\x9b2J \\xc3 \\xe0\\x80\\x80 \\xed\\xa0\\x80"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // beyond the BMP, whole
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.escaped);
    EXPECT_EQ(EscapeControls(c.text), c.escaped);
    EXPECT_EQ(EscapeControls(c.escaped), c.escaped);  // escaping twice changes nothing more
  }
}

TEST(ParseWholeNumber, TakesDigitsInRangeOnly) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const struct {
    const char* text;
    std::uint64_t max;
    std::optional<std::uint64_t> value;
  } cases[] = {
      {"18446744073709551615", kMax, kMax},
      {"0042", 100, 42},
      {"18446744073709551616", kMax, {}},
      {"99999999999999999999", kMax, {}},
      {"101", 100, {}},
      {"0", 100, {}},
      {"", 100, {}},
      {"-1", 100, {}},
      {"+1", 100, {}},
      {" 1", 100, {}},
      {"1 ", 100, {}},
      {"0x10", 100, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseWholeNumber(c.text, 1, c.max), c.value);
  }
}

TEST(NearNames, CaseAloneFirstThenTheFewestEdits) {
  const std::vector<std::string> catalogue = {"Graphics",          "graphics ", "Sound", "Sounds",
                                              "\xC3\x89t\xC3\xA9", "Network",   "Sound"};
  const struct {
    std::string wanted;
    std::vector<std::string> near;
  } cases[] = {
      {"Grahpics", {"Graphics", "graphics "}},  // a swap; a swap and a space
      {"GRAPHICS", {"Graphics", "graphics "}},
      {"sound", {"Sound", "Sounds"}},                // the duplicate once
      {"\xC3\xA9T\xC3\x89", {"\xC3\x89t\xC3\xA9"}},  // the letters of Windows-1252 beyond ASCII
      {"Netwokr", {"Network"}},
      {"Snd", {}},
      {"Xylophone", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wanted);
    NearNames near(c.wanted);
    for (const std::string& name : catalogue) near.Consider(name);
    EXPECT_EQ(near.Best(), c.near);
  }
  NearNames few("Sound", 1);
  for (const std::string& name : catalogue) few.Consider(name);
  EXPECT_EQ(few.Best(), std::vector<std::string>{"Sound"});
  EXPECT_EQ(QuotedChoices({"A", "B", "C"}), "'A', 'B' or 'C'");
}

}  // namespace
}  // namespace fenwold
