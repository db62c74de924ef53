// Renders the program icon, a dark red ball on a transparent background, as a PNG of a given
// size, for the desktop icon theme (the window itself uses its 32x32 resource).
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: icon_render SIZE OUT.png\n");
    return 2;
  }
  const int size = std::atoi(argv[1]);
  if (size < 8 || size > 1024) return 2;
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF ball(size * 0.06, size * 0.06, size * 0.88, size * 0.88);
  QRadialGradient shade(ball.center() - QPointF(size * 0.15, size * 0.15), size * 0.55);
  shade.setColorAt(0.0, QColor(230, 90, 90));
  shade.setColorAt(0.35, QColor(160, 20, 20));
  shade.setColorAt(1.0, QColor(70, 0, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(shade);
  p.drawEllipse(ball);
  p.end();
  return image.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
