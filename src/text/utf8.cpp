/*
 * Converts UTF-8 to UTF-16 in two ways: one gives up on malformed input, the other goes on
 * sequence by sequence and replaces bad bytes singly.
 */
#include "text/utf8.h"

#include "platform/error.h"
#include "text/codepage.h"

namespace fenwold {

std::u16string FromUtf8(std::string_view text) {
  std::u16string out;
  if (const std::optional<std::size_t> bad = DecodeUtf8(text, out)) {
    throw Error(kErrInvalidCall,
                "Invalid UTF-8 at byte offset " + std::to_string(*bad) + " of the input");
  }
  return out;
}

std::size_t AppendFromUtf8OrCp1252(std::string_view bytes, bool at_end, std::u16string& out) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const Utf8Sequence sequence = ReadUtf8Sequence(bytes.substr(i));
    // Stopping here leaves i at the sequence's first byte, so the returned count excludes it and
    // the caller can pass those bytes again with the next ones.
    if (sequence.cut_short && !at_end) break;
    if (sequence.length == 0) {
      out += ByteToChar(static_cast<unsigned char>(bytes[i]));
      // Only one byte is skipped, so a valid character right after it survives: E9 41 gives
      // U+00E9, then 'A'.
      ++i;
      continue;
    }
    AppendUtf16(out, sequence.code);
    i += sequence.length;
  }
  return i;
}

}  // namespace fenwold
