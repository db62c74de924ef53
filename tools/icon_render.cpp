// Renders the program icon, a dark red ball on a transparent background, as a PNG of a given
// size, for the desktop icon theme. The drawing is tools/ball_drawing.h's, which the Windows icon
// is made from too.
#include <QImage>
#include <cstdio>
#include <cstdlib>

#include "ball_drawing.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: icon_render SIZE OUT.png\n");
    return 2;
  }
  const int size = std::atoi(argv[1]);
  if (size < 8 || size > 1024) return 2;
  const std::vector<std::uint32_t> pixels = fenwold::tools::DrawBall(size);
  QImage image(size, size, QImage::Format_ARGB32);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      image.setPixel(x, y, pixels[static_cast<std::size_t>(y) * size + x]);
    }
  }
  return image.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
