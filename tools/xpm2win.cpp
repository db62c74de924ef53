// Converts the window's drawings into the files a Windows resource script takes, at build time,
// so that both windows show the same drawings from one source:
//
//   xpm2win bmp IN.xpm OUT.bmp   a 32-bit bitmap with an alpha channel: "None" in the drawing is
//                                transparent, every other colour opaque (the window scales it to
//                                the display and lays it over the button's face)
//   xpm2win ico OUT.ico          the program icon (tools/ball_drawing.h) at 16, 24, 32 and 48
//                                pixels as 32-bit images with alpha, and at 256 as a PNG image
//
// Only the XPM the drawings use is read: one character per pixel, "c #RRGGBB" or "c None".
// The standard library and zlib only; it runs on the build machine.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ball_drawing.h"

namespace {

// One parsed picture, the only thing passed from the reader to the two writers. ReadXpm ensures
// that pixels holds exactly width * height entries and that each is a valid index into colours, so
// the writers look up pixel (x, y) at y * width + x without checks of their own.
struct Drawing {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> colours;  // 0x00RRGGBB, or kTransparent
  std::vector<int> pixels;             // indices into colours, top row first
};

// Six hex digits reach at most 0xFFFFFF, so the set top byte keeps this marker apart from every
// real colour, black included.
constexpr std::uint32_t kTransparent = 0xFF000000;

// Collects what stands between double quotes, in file order, and skips all other text. Escapes and
// C comments get no special treatment: a quote always opens or closes a string.
std::vector<std::string> QuotedStrings(const std::string& text) {
  std::vector<std::string> strings;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '"') continue;
    const std::size_t end = text.find('"', i + 1);
    if (end == std::string::npos) throw std::runtime_error("unterminated string");
    strings.push_back(text.substr(i + 1, end - i - 1));
    // Continue after the closing quote, or it would be taken as the start of another string.
    i = end;
  }
  return strings;
}

Drawing ReadXpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<std::string> strings = QuotedStrings(text);
  if (strings.empty()) throw std::runtime_error(path + ": no XPM header");
  Drawing drawing;
  int colour_count = 0;
  int chars_per_pixel = 0;
  std::istringstream header(strings[0]);
  header >> drawing.width >> drawing.height >> colour_count >> chars_per_pixel;
  // The count check makes the indexing below valid: a header "32 32 4 1" needs 1 + 4 + 32 = 37
  // strings. Extra strings are ignored.
  if (!header || chars_per_pixel != 1 || drawing.width <= 0 || drawing.height <= 0 ||
      static_cast<int>(strings.size()) < 1 + colour_count + drawing.height) {
    throw std::runtime_error(path + ": not a one-character-per-pixel XPM");
  }
  std::map<char, int> index_of;
  for (int i = 0; i < colour_count; ++i) {
    const std::string& line = strings[1 + i];
    // The search starts at 1 because character 0 is the pixel's own symbol, which may be a space.
    // In ". c #800000" the key is found at 1 and the value begins at 4, giving 0x800000.
    const std::size_t c = line.find(" c ", 1);
    if (line.empty() || c == std::string::npos) throw std::runtime_error(path + ": bad colour");
    const std::string value = line.substr(c + 3);
    std::uint32_t colour = kTransparent;
    if (value != "None") {
      if (value.size() != 7 || value[0] != '#') throw std::runtime_error(path + ": bad colour");
      colour = static_cast<std::uint32_t>(std::stoul(value.substr(1), nullptr, 16));
    }
    // The map value is the position the colour takes in colours. If a symbol is defined twice, the
    // later definition wins, and both colours stay in the list so that positions still match.
    index_of[line[0]] = i;
    drawing.colours.push_back(colour);
  }
  for (int y = 0; y < drawing.height; ++y) {
    const std::string& row = strings[1 + colour_count + y];
    if (static_cast<int>(row.size()) != drawing.width) throw std::runtime_error(path + ": bad row");
    for (const char c : row) {
      const auto found = index_of.find(c);
      if (found == index_of.end()) throw std::runtime_error(path + ": unknown pixel");
      drawing.pixels.push_back(found->second);
    }
  }
  return drawing;
}

// Low byte first, whatever the build machine's byte order: 0x1234 becomes 34 12. Bits above the
// sixteenth are dropped.
void Put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// BITMAPINFOHEADER; `height` is the stored height (an icon stores twice its height).
void PutInfoHeader(std::string& out, int width, int height, int bits, std::uint32_t image_size,
                   int palette_size) {
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(width));
  // A positive height says that rows are stored bottom first, which is how PixelRows writes them.
  Put32(out, static_cast<std::uint32_t>(height));
  Put16(out, 1);
  Put16(out, static_cast<unsigned>(bits));
  Put32(out, 0);  // BI_RGB
  Put32(out, image_size);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, static_cast<std::uint32_t>(palette_size));
  Put32(out, 0);
}

// Rounds the row's bits up to whole 32-bit words: 10 pixels at 4 bits are 40 bits, so two words, 8
// bytes.
int RowBytes(int width, int bits) { return ((width * bits + 31) / 32) * 4; }

// 0xAARRGGBB pixels, top row first, as the rows of a 32-bit bitmap: bottom row first, each pixel
// blue, green, red, alpha.
std::string Rows32(const std::vector<std::uint32_t>& pixels, int width, int height) {
  std::string rows;
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) Put32(rows, pixels[static_cast<std::size_t>(y) * width + x]);
  }
  return rows;
}

std::vector<std::uint32_t> Pixels(const Drawing& d) {
  std::vector<std::uint32_t> pixels;
  for (const int index : d.pixels) {
    const std::uint32_t colour = d.colours[static_cast<std::size_t>(index)];
    pixels.push_back(colour == kTransparent ? 0 : 0xFF000000 | colour);
  }
  return pixels;
}

std::string Bitmap32(const Drawing& d) {
  const std::string rows = Rows32(Pixels(d), d.width, d.height);
  const std::uint32_t offset = 14 + 40;
  std::string out = "BM";
  Put32(out, offset + static_cast<std::uint32_t>(rows.size()));
  Put32(out, 0);
  Put32(out, offset);
  PutInfoHeader(out, d.width, d.height, 32, static_cast<std::uint32_t>(rows.size()), 0);
  return out + rows;
}

// One image of an icon as a bitmap: the colour rows with alpha, then the AND mask (1 where the
// background shows through), for programs that do not read the alpha.
std::string IconBitmap(const std::vector<std::uint32_t>& pixels, int size) {
  std::string mask_rows;
  const int mask_bytes = RowBytes(size, 1);
  for (int y = size - 1; y >= 0; --y) {
    std::string row(static_cast<std::size_t>(mask_bytes), '\0');
    for (int x = 0; x < size; ++x) {
      if ((pixels[static_cast<std::size_t>(y) * size + x] >> 24) < 128) {
        row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
      }
    }
    mask_rows += row;
  }
  const std::string colour_rows = Rows32(pixels, size, size);
  std::string image;
  PutInfoHeader(image, size, size * 2, 32,
                static_cast<std::uint32_t>(colour_rows.size() + mask_rows.size()), 0);
  return image + colour_rows + mask_rows;
}

void PutBig32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void PngChunk(std::string& png, const char* type, const std::string& data) {
  PutBig32(png, static_cast<std::uint32_t>(data.size()));
  const std::string typed = type + data;
  png += typed;
  PutBig32(png, static_cast<std::uint32_t>(
                    crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size())));
}

// One image of an icon as a PNG file (8-bit RGBA), as large icons are stored.
std::string IconPng(const std::vector<std::uint32_t>& pixels, int size) {
  std::string raw;
  for (int y = 0; y < size; ++y) {
    raw += '\0';  // no filter
    for (int x = 0; x < size; ++x) {
      const std::uint32_t p = pixels[static_cast<std::size_t>(y) * size + x];
      raw += static_cast<char>((p >> 16) & 0xFF);
      raw += static_cast<char>((p >> 8) & 0xFF);
      raw += static_cast<char>(p & 0xFF);
      raw += static_cast<char>(p >> 24);
    }
  }
  uLongf packed_size = compressBound(raw.size());
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9) != Z_OK) {
    throw std::runtime_error("cannot compress the PNG image");
  }
  packed.resize(packed_size);
  std::string header;
  PutBig32(header, static_cast<std::uint32_t>(size));
  PutBig32(header, static_cast<std::uint32_t>(size));
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits a channel, RGBA
  std::string png = "\x89PNG\r\n\x1a\n";
  PngChunk(png, "IHDR", header);
  PngChunk(png, "IDAT", packed);
  PngChunk(png, "IEND", "");
  return png;
}

std::string BallIcon() {
  constexpr int kSizes[] = {16, 24, 32, 48, 256};
  std::vector<std::string> images;
  for (const int size : kSizes) {
    const std::vector<std::uint32_t> pixels = fenwold::tools::DrawBall(size);
    images.push_back(size >= 256 ? IconPng(pixels, size) : IconBitmap(pixels, size));
  }
  std::string out;
  Put16(out, 0);  // ICONDIR
  Put16(out, 1);  // an icon
  Put16(out, static_cast<unsigned>(images.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const int size = kSizes[i];
    out += static_cast<char>(size >= 256 ? 0 : size);  // 0 stands for 256
    out += static_cast<char>(size >= 256 ? 0 : size);
    out += '\0';  // no palette
    out += '\0';
    Put16(out, 1);   // planes
    Put16(out, 32);  // bits
    Put32(out, static_cast<std::uint32_t>(images[i].size()));
    Put32(out, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const std::string& image : images) out += image;
  return out;
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::string kind = argc > 1 ? argv[1] : "";
  if (!((kind == "bmp" && argc == 4) || (kind == "ico" && argc == 3))) {
    std::fprintf(stderr, "usage: %s bmp IN.xpm OUT.bmp | ico OUT.ico\n", argv[0]);
    return 2;
  }
  const char* output = argv[argc - 1];
  try {
    const std::string bytes = kind == "bmp" ? Bitmap32(ReadXpm(argv[2])) : BallIcon();
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error(std::string("cannot write ") + output);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "xpm2win: %s: %s\n", argc == 4 ? argv[2] : output, e.what());
    return 1;
  }
  return 0;
}
