#include "win32_window/wide_text.h"

#include "text/utf8.h"

namespace fenwold {

// The core's UTF-8 is always well formed; a malformed name from elsewhere shows its bytes one by
// one rather than nothing.
std::wstring Wide(std::string_view utf8) {
  try {
    return WideFromEntry(FromUtf8(utf8));
  } catch (const std::exception&) {
    std::wstring bytes;
    for (const char c : utf8) bytes += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return bytes;
  }
}

std::string Utf8(std::wstring_view wide) { return ToUtf8(EntryFromWide(wide)); }

namespace {

template <typename Out, typename In>
Out MarkLoneBreaks(In text) {
  Out out(text.size(), 0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<wchar_t>(text[i]);
    if (c == L'\r' && (i + 1 == text.size() || text[i + 1] != u'\n')) c = kShownCr;
    if (c == L'\n' && (i == 0 || text[i - 1] != u'\r')) c = kShownLf;
    out[i] = static_cast<typename Out::value_type>(c);
  }
  return out;
}

template <typename Out, typename In>
Out UnmarkBreaks(In box) {
  Out out(box.size(), 0);
  for (std::size_t i = 0; i < box.size(); ++i) {
    auto c = static_cast<wchar_t>(box[i]);
    if (c == kShownCr) c = L'\r';
    if (c == kShownLf) c = L'\n';
    out[i] = static_cast<typename Out::value_type>(c);
  }
  return out;
}

}  // namespace

std::wstring BoxFromEntry(std::u16string_view text) { return MarkLoneBreaks<std::wstring>(text); }
std::u16string EntryFromBox(std::wstring_view box) { return UnmarkBreaks<std::u16string>(box); }

}  // namespace fenwold
