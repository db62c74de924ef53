// The program icon, a dark red ball on a transparent background, drawn at any size in plain C++
// so that the build machine's two converters draw the same picture: icon_render (the PNG files of
// the desktop's icon theme) and xpm2win (the images of the Windows icon).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace fenwold::tools {

// Straight (not premultiplied) 0xAARRGGBB pixels, top row first.
inline std::vector<std::uint32_t> DrawBall(int size) {
  struct Stop {
    double at, r, g, b;
  };
  // Light at the upper left, darkest at the rim.
  constexpr Stop kStops[] = {{0.0, 230, 90, 90}, {0.35, 160, 20, 20}, {1.0, 70, 0, 0}};
  const double s = size;
  const double centre = s * 0.5;
  const double radius = s * 0.44;
  const double light_x = centre - s * 0.15;
  const double light_y = centre - s * 0.15;
  const double spread = s * 0.55;
  constexpr int kSamples = 4;  // per side of a pixel, for the smooth rim
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size) * size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double r = 0, g = 0, b = 0, covered = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double px = x + (sx + 0.5) / kSamples;
          const double py = y + (sy + 0.5) / kSamples;
          if (std::hypot(px - centre, py - centre) > radius) continue;
          const double t = std::min(1.0, std::hypot(px - light_x, py - light_y) / spread);
          std::size_t i = 1;
          while (i + 1 < std::size(kStops) && t > kStops[i].at) ++i;
          const Stop& a = kStops[i - 1];
          const Stop& z = kStops[i];
          const double f = std::clamp((t - a.at) / (z.at - a.at), 0.0, 1.0);
          r += a.r + (z.r - a.r) * f;
          g += a.g + (z.g - a.g) * f;
          b += a.b + (z.b - a.b) * f;
          covered += 1;
        }
      }
      if (covered == 0) continue;
      const auto channel = [&](double sum) {
        return static_cast<std::uint32_t>(std::lround(sum / covered)) & 0xFF;
      };
      const auto alpha =
          static_cast<std::uint32_t>(std::lround(255.0 * covered / (kSamples * kSamples)));
      pixels[static_cast<std::size_t>(y) * size + x] =
          (alpha << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b);
    }
  }
  return pixels;
}

}  // namespace fenwold::tools
