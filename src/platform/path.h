// Paths as the program holds them: UTF-8 text on every platform. std::filesystem reads a narrow
// string in the system's own narrow encoding, which on Windows is not UTF-8, so every path
// handed to it goes through these.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace fenwold {

inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

// `name` inside `folder`, joined with the platform's separator unless the folder ends in one.
inline std::string JoinPath(const std::string& folder, std::string_view name) {
  constexpr char kSeparator = static_cast<char>(std::filesystem::path::preferred_separator);
  if (folder.empty()) return std::string(name);
  const char last = folder.back();
  if (last == '/' || last == kSeparator) return folder + std::string(name);
  return folder + kSeparator + std::string(name);
}

}  // namespace fenwold
