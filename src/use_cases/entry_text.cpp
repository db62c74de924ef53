/*
 * Encodes text as an entry's Windows-1252 bytes and words the errors for a zero inside it. The
 * refusals only build an Error; throwing it is left to the caller, as EncodeEntryText shows.
 */
#include "use_cases/entry_text.h"

#include "text/codepage.h"
#include "wording/texts.h"

namespace fenwold {

std::string EncodeEntryText(std::u16string_view text) {
  // Checked before encoding, while the position still counts UTF-16 units, which TextPlace needs.
  if (const std::size_t zero = text.find(u'\0'); zero != std::u16string_view::npos) {
    throw ZeroCharacterRefusal(text, zero);
  }
  return EncodeCp1252(text);
}

Error ZeroCharacterRefusal(std::u16string_view text, std::size_t at) {
  return Error(kErrInvalidCall, "The character U+0000 at " + TextPlace(text, at) +
                                    " would end the entry there: an entry's text cannot hold a "
                                    "zero character");
}

Error ZeroByteRefusal(std::uint64_t offset) {
  return Error(kErrInvalidCall, "The input holds a zero byte at byte offset " +
                                    std::to_string(offset) +
                                    "; an entry's text ends at its first zero byte, so it cannot "
                                    "hold one" +
                                    kNothingWritten);
}

}  // namespace fenwold
