// Converts the window's XPM drawings into the files a Windows resource script takes, at build
// time, so that both windows show the same drawings from one source:
//
//   xpm2win bmp IN.xpm OUT.bmp   a 4-bit bitmap in the standard 16-colour palette (every colour of
//                                the drawing must be one of the 16; nothing is transparent)
//   xpm2win ico IN.xpm OUT.ico   an 8-bit icon with the drawing's colours; "None" is transparent
//
// Only the XPM the drawings use is read: one character per pixel, "c #RRGGBB" or "c None".
// Standard library only; it runs on the build machine.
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

// The standard 16-colour palette, in its usual order.
constexpr std::array<std::uint32_t, 16> kStandard16 = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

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

// Always writes `size` entries of four bytes, filling up with black, because the headers and
// offsets count on the full table.
void PutPalette(std::string& out, const std::vector<std::uint32_t>& colours, int size) {
  for (int i = 0; i < size; ++i) {
    const std::uint32_t c = i < static_cast<int>(colours.size()) ? colours[i] : 0;
    // Transparent pixels are stored as black; in an icon the mask, not this colour, makes them
    // see-through.
    const std::uint32_t rgb = c == kTransparent ? 0 : c;
    out += static_cast<char>(rgb & 0xFF);  // blue, green, red, reserved
    out += static_cast<char>((rgb >> 8) & 0xFF);
    out += static_cast<char>((rgb >> 16) & 0xFF);
    out += '\0';
  }
}

// Rounds the row's bits up to whole 32-bit words: 10 pixels at 4 bits are 40 bits, so two words, 8
// bytes.
int RowBytes(int width, int bits) { return ((width * bits + 31) / 32) * 4; }

// Rows bottom first, each padded to four bytes.
std::string PixelRows(const Drawing& d, const std::vector<int>& palette_index, int bits) {
  std::string rows;
  const int row_bytes = RowBytes(d.width, bits);
  for (int y = d.height - 1; y >= 0; --y) {
    std::string row(static_cast<std::size_t>(row_bytes), '\0');
    for (int x = 0; x < d.width; ++x) {
      // Translates the drawing's colour number into the number used by the palette being written.
      const int value = palette_index[static_cast<std::size_t>(d.pixels[y * d.width + x])];
      if (bits == 8) {
        row[x] = static_cast<char>(value);
      } else {
        // Two pixels share a byte, the left one in the high half: values 9 and 12 give 0x9C. The
        // row starts zeroed, so OR is enough.
        const int shift = (x % 2 == 0) ? 4 : 0;
        row[x / 2] = static_cast<char>(row[x / 2] | (value << shift));
      }
    }
    rows += row;
  }
  return rows;
}

// Maps each colour to its exact match in the standard palette. The whole colour table is checked,
// so an unlisted colour fails even if no pixel uses it, and so does "None".
std::string Bitmap16(const Drawing& d) {
  std::vector<int> palette_index;
  for (const std::uint32_t colour : d.colours) {
    int found = -1;
    for (std::size_t i = 0; i < kStandard16.size(); ++i) {
      if (kStandard16[i] == colour) found = static_cast<int>(i);
    }
    if (found < 0) throw std::runtime_error("a colour outside the standard 16-colour palette");
    palette_index.push_back(found);
  }
  const std::string rows = PixelRows(d, palette_index, 4);
  const std::vector<std::uint32_t> palette(kStandard16.begin(), kStandard16.end());
  // File header, info header and palette come before the pixels: 14 + 40 + 64 = 118 bytes.
  const std::uint32_t offset = 14 + 40 + 16 * 4;
  std::string out = "BM";
  Put32(out, offset + static_cast<std::uint32_t>(rows.size()));
  Put32(out, 0);
  Put32(out, offset);
  PutInfoHeader(out, d.width, d.height, 4, static_cast<std::uint32_t>(rows.size()), 16);
  PutPalette(out, palette, 16);
  return out + rows;
}

// The palette is the drawing's own colour list in its own order, so the index mapping is the
// identity. The limit of 256 keeps each index within one byte.
std::string Icon256(const Drawing& d) {
  if (d.colours.size() > 256) throw std::runtime_error("more than 256 colours");
  std::vector<int> palette_index;
  for (std::size_t i = 0; i < d.colours.size(); ++i) palette_index.push_back(static_cast<int>(i));
  const std::string colour_rows = PixelRows(d, palette_index, 8);
  // The AND mask: 1 where the background shows through.
  std::string mask_rows;
  const int mask_bytes = RowBytes(d.width, 1);
  for (int y = d.height - 1; y >= 0; --y) {
    std::string row(static_cast<std::size_t>(mask_bytes), '\0');
    for (int x = 0; x < d.width; ++x) {
      if (d.colours[static_cast<std::size_t>(d.pixels[y * d.width + x])] == kTransparent) {
        // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
        row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
      }
    }
    mask_rows += row;
  }
  std::string image;
  // The doubled height covers the colour rows and the mask rows after them: a 32-row icon states
  // 64.
  PutInfoHeader(image, d.width, d.height * 2, 8,
                static_cast<std::uint32_t>(colour_rows.size() + mask_rows.size()), 256);
  PutPalette(image, d.colours, 256);
  image += colour_rows;
  image += mask_rows;

  std::string out;
  Put16(out, 0);  // ICONDIR
  Put16(out, 1);  // an icon
  Put16(out, 1);  // one image
  // A size of 256 becomes 0 in this byte, which the icon format reads as 256.
  out += static_cast<char>(d.width);
  out += static_cast<char>(d.height);
  out += '\0';  // 256 colours
  out += '\0';
  Put16(out, 1);  // planes
  Put16(out, 8);  // bits
  Put32(out, static_cast<std::uint32_t>(image.size()));
  // The image follows the 6-byte directory and its single 16-byte entry, at offset 22.
  Put32(out, 6 + 16);
  return out + image;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s bmp|ico IN.xpm OUT\n", argv[0]);
    return 2;
  }
  try {
    const std::string kind = argv[1];
    const Drawing drawing = ReadXpm(argv[2]);
    std::string bytes;
    if (kind == "bmp") {
      bytes = Bitmap16(drawing);
    } else if (kind == "ico") {
      bytes = Icon256(drawing);
    } else {
      throw std::runtime_error("unknown output kind " + kind);
    }
    // Opened only once the conversion has succeeded, so a bad drawing leaves an existing output
    // file untouched.
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the test below also catches write errors that appear only
    // then.
    out.close();
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "xpm2win: %s: %s\n", argv[2], e.what());
    return 1;
  }
  return 0;
}
