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

inline constexpr char kPathSeparator =
    static_cast<char>(std::filesystem::path::preferred_separator);

// The path with the platform's separator throughout: on Windows every '/' becomes '\', so that a
// path made of the user's folder and a file name is shown with one kind of separator. Unchanged
// elsewhere.
inline std::string WithNativeSeparators(std::string path) {
  if constexpr (kPathSeparator != '/') {
    for (char& c : path) {
      if (c == '/') c = kPathSeparator;
    }
  }
  return path;
}

// `name` inside `folder`, joined with the platform's separator unless the folder ends in one,
// with the platform's separators throughout (WithNativeSeparators).
inline std::string JoinPath(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string path = folder;
  if (path.back() != '/' && path.back() != kPathSeparator) path += kPathSeparator;
  return WithNativeSeparators(path + std::string(name));
}

}  // namespace fenwold
