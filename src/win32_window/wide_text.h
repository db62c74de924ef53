// UTF-8 and the wide characters of the Windows API (UTF-16, as the core's entry text).
#pragma once

#include <string>
#include <string_view>

namespace fenwold {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

inline std::wstring WideFromEntry(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}
inline std::u16string EntryFromWide(std::wstring_view text) {
  return std::u16string(text.begin(), text.end());
}

// The entry text box shows a CRLF as a line break, and a lone CR or a lone LF, which the system's
// edit box keeps but draws as nothing, as the symbol for it:
//   entry lone CR <-> U+240D (SYMBOL FOR CARRIAGE RETURN) in the box
//   entry lone LF <-> U+240A (SYMBOL FOR LINE FEED) in the box
// Neither symbol is a character of the code page, so no entry text holds one and the mapping is
// one-to-one, character for character: offsets and lengths are the same on both sides. Read
// back, the two symbols always stand for the characters, whether they were shown for them or
// pasted or typed: a pasted U+240D becomes a lone CR byte when saved, as in the Qt window. A CR
// or LF that reaches the box itself (an edit that splits a CRLF) reads back as itself.
inline constexpr wchar_t kShownCr = 0x240D;
inline constexpr wchar_t kShownLf = 0x240A;
// The clipboard's text is entry text too: copied, the symbols go as the characters they stand
// for; pasted, lone CRs and LFs come in as the symbols.
std::wstring BoxFromEntry(std::u16string_view text);
std::u16string EntryFromBox(std::wstring_view box);

}  // namespace fenwold
