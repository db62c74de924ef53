// The settings store on POSIX systems: the INI file that QSettings keeps for an application,
// "<config folder>/<app>/<app>.ini", read and written here without Qt. Values are read with the
// rules QSettings writes them by (quotes, backslash escapes, "@@" for a leading "@") and written so
// that it reads them back; every other line of the file is left as it was.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/settings_internal.h"
#include "platform/settings_store.h"
#include "platform/unicode.h"

namespace fenwold {
namespace {

std::string ConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  std::string folder = home && home[0] ? home : "";
  if (folder.empty()) {
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) folder = user->pw_dir;
  }
  return folder + "/.config";
}

std::string IniPath(const std::string& root, const std::string& app) {
  return JoinPath(JoinPath(root, app), app + ".ini");
}

std::string_view Trim(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr char kHex[] = "0123456789abcdef";

// The controls that QSettings writes as a letter after a backslash, both ways.
constexpr std::pair<char, char> kLetterEscapes[] = {
    {'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'}, {'v', '\v'},
};

std::optional<char> ControlOfLetter(char letter) {
  for (const auto& [l, control] : kLetterEscapes) {
    if (l == letter) return control;
  }
  return std::nullopt;
}

std::optional<char> LetterOfControl(char control) {
  for (const auto& [letter, c] : kLetterEscapes) {
    if (c == control) return letter;
  }
  return std::nullopt;
}

// A value as QSettings takes it from the file: pieces split at unquoted commas, each unquoted
// piece trimmed, escapes resolved, an unquoted ';' starting a comment. More than one piece is a
// list, which reads as no text.
std::string UnescapeValue(std::string_view raw) {
  std::vector<std::string> pieces(1);
  bool quoted = false;
  bool piece_quoted = false;
  std::size_t i = 0;
  auto end_piece = [&] {
    if (!piece_quoted) {
      std::string& p = pieces.back();
      while (!p.empty() && (p.back() == ' ' || p.back() == '\t')) p.pop_back();
    }
  };
  while (i < raw.size()) {
    const char c = raw[i++];
    if (c == '"') {
      quoted = !quoted;
      piece_quoted = true;
    } else if (c == '\\' && i < raw.size()) {
      const char e = raw[i++];
      if (const std::optional<char> control = ControlOfLetter(e)) {
        pieces.back() += *control;
      } else if (e == 'x') {
        unsigned code = 0;
        while (i < raw.size() && HexDigit(raw[i]) >= 0) code = code * 16 + HexDigit(raw[i++]);
        AppendUtf8(pieces.back(), code & 0xFFFF);
      } else if (e >= '0' && e <= '7') {
        unsigned code = static_cast<unsigned>(e - '0');
        while (i < raw.size() && raw[i] >= '0' && raw[i] <= '7') {
          code = code * 8 + (raw[i++] - '0');
        }
        AppendUtf8(pieces.back(), code & 0xFFFF);
      } else {
        pieces.back() += e;  // \" \\ \' \? and the rest stand for themselves
      }
    } else if (!quoted && c == ';') {
      break;
    } else if (!quoted && c == ',') {
      end_piece();
      pieces.emplace_back();
      piece_quoted = false;
      while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t')) ++i;
    } else {
      pieces.back() += c;
    }
  }
  end_piece();
  if (pieces.size() != 1) return {};
  const std::string& value = pieces.front();
  if (value.starts_with("@@")) return value.substr(1);
  if (value.starts_with("@ByteArray(") && value.ends_with(')')) {
    return value.substr(11, value.size() - 12);
  }
  return value;
}

// The value as QSettings writes it.
std::string EscapeValue(const std::string& text) {
  const std::string value = !text.empty() && text.front() == '@' ? '@' + text : text;
  std::string out;
  bool needs_quotes = false;
  bool escape_next_if_digit = false;
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (ch == ';' || ch == ',' || ch == '=') needs_quotes = true;
    if (escape_next_if_digit && HexDigit(ch) >= 0) {
      out += "\\x";
      out += kHex[c >> 4 & 0xF];
      out += kHex[c & 0xF];
      continue;
    }
    escape_next_if_digit = false;
    if (const std::optional<char> letter = LetterOfControl(ch)) {
      out += '\\';
      out += *letter;
    } else if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (c <= 0x1F) {
      out += "\\x";
      if (c >> 4) out += kHex[c >> 4];
      out += kHex[c & 0xF];
      escape_next_if_digit = true;
    } else {
      out += ch;  // UTF-8 passes as it is
    }
  }
  if (needs_quotes || (!out.empty() && (out.front() == ' ' || out.back() == ' '))) {
    out = '"' + out + '"';
  }
  return out;
}

struct Line {
  std::string_view text;
  std::size_t begin, end;  // the line's bytes in the file, its line break not included
};

std::vector<Line> SplitLines(const std::string& bytes) {
  std::vector<Line> lines;
  std::size_t begin = 0;
  while (begin < bytes.size()) {
    std::size_t end = bytes.find('\n', begin);
    if (end == std::string::npos) end = bytes.size();
    std::size_t stop = end;
    if (stop > begin && bytes[stop - 1] == '\r') --stop;
    lines.push_back({std::string_view(bytes).substr(begin, stop - begin), begin, stop});
    begin = end + 1;
  }
  return lines;
}

bool IsSection(std::string_view line, std::string_view* name) {
  line = Trim(line);
  if (line.size() < 2 || line.front() != '[') return false;
  const std::size_t close = line.find(']');
  if (close == std::string_view::npos) return false;
  *name = Trim(line.substr(1, close - 1));
  return true;
}

bool IsKey(std::string_view line, std::string_view key, std::string_view* value) {
  line = Trim(line);
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos || Trim(line.substr(0, equals)) != key) return false;
  *value = Trim(line.substr(equals + 1));
  return true;
}

// Where in the file the value lies: the span of its line, or, when it is missing, where a new line
// belongs (the end of its section, or the end of the file with no such section).
struct Place {
  bool found = false;
  bool section_found = false;
  std::size_t begin = 0, end = 0;
  std::string_view value;
};

Place Find(const std::string& bytes, std::string_view section, std::string_view key) {
  Place place;
  place.begin = place.end = bytes.size();
  bool in_section = false;
  for (const Line& line : SplitLines(bytes)) {
    std::string_view name;
    if (IsSection(line.text, &name)) {
      in_section = name == section;
      if (in_section) {
        place.section_found = true;
        place.begin = place.end = line.end;
      }
      continue;
    }
    if (!in_section) continue;
    std::string_view value;
    if (IsKey(line.text, key, &value)) {
      place.found = true;  // the last one counts, as in QSettings
      place.begin = line.begin;
      place.end = line.end;
      place.value = value;
    } else if (!place.found && !Trim(line.text).empty()) {
      place.begin = place.end = line.end;
    }
  }
  return place;
}

std::string ReadIfThere(const std::string& path) {
  if (!PathExists(path)) return {};
  return ReadWholeFile(path);
}

}  // namespace

UserSettingsStore::UserSettingsStore() : root_(ConfigFolder()) {}

std::string UserSettingsStore::Read(const std::string& app, const std::string& section,
                                    const std::string& key) {
  try {
    const std::string bytes = ReadIfThere(IniPath(root_, app));
    const Place place = Find(bytes, section, key);
    return place.found ? UnescapeValue(place.value) : std::string();
  } catch (const Error&) {
    return {};  // an unreadable store reads as one without the value
  }
}

void UserSettingsStore::Write(const std::string& app, const std::string& section,
                              const std::string& key, const std::string& value) {
  const std::string path = IniPath(root_, app);
  std::error_code ec;
  std::filesystem::create_directories(PathFromUtf8(JoinPath(root_, app)), ec);
  try {
    std::string bytes = ReadIfThere(path);
    const Place place = Find(bytes, section, key);
    const std::string line = key + "=" + EscapeValue(value);
    if (place.found) {
      bytes.replace(place.begin, place.end - place.begin, line);
    } else if (place.section_found) {
      bytes.insert(place.end, "\n" + line);
    } else {
      if (!bytes.empty() && bytes.back() != '\n') bytes += '\n';
      if (!bytes.empty()) bytes += '\n';
      bytes += "[" + section + "]\n" + line + "\n";
    }
    ReplacingFile out(path);
    out.WriteAt(0, bytes.data(), bytes.size());
    out.Commit();
  } catch (const Error& e) {
    settings_internal::ThrowNotWritten(path, e);
  }
}

std::string ProgramFolder() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return Utf8FromPath(exe.parent_path());
}

}  // namespace fenwold
