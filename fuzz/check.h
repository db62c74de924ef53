// The property checks of the fuzz targets: a broken property aborts, so libFuzzer keeps the input
// as a crash and the replay run fails on it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fenwold::fuzz {

[[noreturn]] inline void Violation(std::string_view property, std::string_view detail = {}) {
  std::fprintf(stderr, "fuzz property broken: %.*s\n", static_cast<int>(property.size()),
               property.data());
  if (!detail.empty()) {
    std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
  }
  std::abort();
}

inline void Require(bool holds, std::string_view property, std::string_view detail = {}) {
  if (!holds) Violation(property, detail);
}

}  // namespace fenwold::fuzz
