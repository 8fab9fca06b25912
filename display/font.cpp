// The drawing primitives (see font.h).
#include "display/font.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/ravo_interfaces.h"

namespace {

// Code page 437 characters that ISO 8859-1 also has, at their ISO 8859-1
// codes; every other code stands for itself.
constexpr std::array<uint8_t, 256> make_lookup() {
  std::array<uint8_t, 256> t{};
  // Codes not overridden below, such as 158 and 159, keep this identity mapping.
  for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i);
  constexpr uint8_t from128[] = {199, 252, 233, 226, 228, 224, 229, 231, 234, 235, 232, 239, 238, 236, 196,
                                 197, 201, 230, 198, 244, 246, 242, 251, 249, 255, 214, 220, 162, 163, 165};
  for (int i = 0; i < 30; ++i) t[128 + i] = from128[i];
  constexpr uint8_t from160[] = {225, 237, 243, 250, 241, 209};
  for (int i = 0; i < 6; ++i) t[160 + i] = from160[i];
  t[170] = 172;
  t[171] = 189;
  t[172] = 188;
  t[173] = 161;
  t[174] = 171;
  t[175] = 187;
  t[225] = 223;
  t[230] = 181;
  t[237] = 248;
  t[241] = 177;
  t[246] = 247;
  t[248] = 176;
  return t;
}

constexpr std::array<uint8_t, 256> make_bitreverse() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    uint8_t r = 0;
    // Bit b moves to bit 7 - b, so 0x06 becomes 0x60.
    for (int b = 0; b < 8; ++b)
      if ((i >> b) & 1) r = static_cast<uint8_t>(r | (0x80 >> b));
    t[i] = r;
  }
  return t;
}

std::array<int16_t, 360> make_sine() {
  std::array<int16_t, 360> t{};
  for (int a = 0; a < 360; ++a) {
    const double v = std::round(1000.0 * std::sin(a * M_PI / 180.0));
    // Entries above 180 degrees are raised by one and so lie one nearer zero than the rounded
    // sine: 210 holds -499 and 270 holds -999, while 90 holds 1000.
    t[a] = static_cast<int16_t>(a <= 180 ? v : v + 1);
  }
  t[180] = 0;
  return t;
}

// Gives -1 for anything else, including the terminating zero, which lets _fontRemapString stop
// looking ahead at the end of the text.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Rounds to the nearest integer with halves away from zero, the same on both sides: 2400 / 1600
// gives 2 and -2400 / 1600 gives -2. The divisor must be positive.
int round_div(int64_t n, int64_t d) { return static_cast<int>(n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d)); }

bool inside_rows(const RasterMap* r, int y) { return y >= 0 && y < r->rows; }
// The right-hand clip limit is every bit the row's bytes hold, which may be more than the map's
// width.
int raster_columns(const RasterMap* r) { return r->bytes_per_row * 8; }

// The checkerboard of dithered drawing: even rows 0x55, odd rows 0xAA.
bool dither_pixel(int x, int y) {
  // Together the two patterns select the pixels whose x + y is odd.
  const uint8_t pattern = (y & 1) == 0 ? 0x55 : 0xAA;
  return (pattern & (0x80 >> (x & 7))) != 0;
}

uint8_t* pixel_byte(RasterMap* r, int x, int y) { return r->data + y * r->bytes_per_row + x / 8; }

// Sets, inverts or clears one pixel that lies inside the raster.
void apply_pixel(RasterMap* r, int x, int y, uint32_t flags) {
  // This test must come before pixel_byte, which computes its address without any check.
  if (x < 0 || x >= raster_columns(r) || !inside_rows(r, y)) return;
  // Pixels off the checkerboard stay as they are, even when the operation is a clear.
  if ((flags & FONT_DITHER) != 0 && !dither_pixel(x, y)) return;
  uint8_t* byte = pixel_byte(r, x, y);
  const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
  // FONT_SET wins when both bits are given, and with neither the pixel is cleared. That is why
  // callers pass flags of 0 to erase a rectangle.
  if ((flags & FONT_SET) != 0)
    *byte = static_cast<uint8_t>(*byte | bit);
  else if ((flags & FONT_XOR) != 0)
    *byte = static_cast<uint8_t>(*byte ^ bit);
  else
    *byte = static_cast<uint8_t>(*byte & ~bit);
}

bool get_pixel(const RasterMap* r, int x, int y) {
  // Outside the raster everything reads as blank, so copying from beyond the source draws nothing
  // there.
  if (x < 0 || x >= r->bytes_per_row * 8 || y < 0 || y >= r->rows) return false;
  return (r->data[y * r->bytes_per_row + x / 8] & (0x80 >> (x & 7))) != 0;
}

// A glyph row ORed (XORed with 0x2) into the raster over the advance.
void _fontPutRowInBitmap(int x, int y, const uint8_t* row, const Glyph& g, uint32_t flags, RasterMap* r) {
  if (!inside_rows(r, y)) return;
  // The advance may be wider than the stored row. With an advance of 10 and one byte per row only
  // 8 bits are read, not the start of the next row.
  const int bits = std::min<int>(g.advance, g.bytes_per_row * 8);
  // Here FONT_XOR wins over FONT_SET, the reverse of apply_pixel, so just one of them is passed
  // on.
  const uint32_t mode = (flags & FONT_XOR) != 0 ? FONT_XOR : FONT_SET;
  for (int px = 0; px < bits; ++px)
    if ((row[px / 8] & (0x80 >> (px & 7))) != 0) apply_pixel(r, x + px, y, mode | (flags & FONT_DITHER));
}

void _fontPrintChar(int x, int y, const Glyph& g, const Font& f, uint32_t flags, RasterMap* r) {
  if (g.bits == nullptr) return;
  int top = g.top;
  // With FONT_BASELINE a glyph that would reach into the descent is raised to end above it. For
  // height 16, descent 4, top 8 and 6 rows, 14 exceeds 12 and top becomes 6.
  if ((flags & FONT_BASELINE) != 0 && top + g.rows > f.height - f.descent)
    top = std::max(0, f.height - f.descent - g.rows);
  // Row height - descent - 1 of the line lands exactly on y, so y names the last row above the
  // descent. string_rect uses the same offset and must change together with this one.
  for (int row = 0; row < g.rows; ++row)
    _fontPutRowInBitmap(x, y + top + row + f.descent - f.height + 1, g.bits + row * g.bytes_per_row, g, flags, r);
}

// The cast matters where char is signed: codes from 128 up would otherwise index before the table.
const Glyph* glyph_of(const Font& f, char c) { return (*f.glyphs)[static_cast<uint8_t>(c)]; }
int advance_of(const Font& f, char c) {
  const Glyph* g = glyph_of(f, c);
  return g == nullptr ? 0 : g->advance;
}
// Each of the two ends a line by itself, so "\r\n" advances two lines.
bool is_line_end(char c) { return c == '\n' || c == '\r'; }

// One laid-out character: where it goes, or that it starts a new line.
struct Placed {
  int x;  // offset from the start of its line
  int line;
  // False for a line end as well as for a character beyond the width limit.
  bool drawn;
};

// Walks the remapped text as a print does (at most 128 characters): each
// character that fits the width limit is placed; the first that does not
// ends its line.
template <typename Visit>
void walk(const Font& f, const char* text, std::size_t n, int width_limit, Visit visit) {
  // A limit of 0 stands for 1000 pixels, not for no room at all.
  const int limit = width_limit == 0 ? 1000 : width_limit;
  int used = 0;
  int line = 0;
  bool line_full = false;
  for (std::size_t i = 0; i < n && i < FONT_MAX_CHARS; ++i) {
    const char c = text[i];
    if (is_line_end(c)) {
      ++line;
      used = 0;
      line_full = false;
      // The line end is reported on the line it opens, so a trailing newline adds an empty line to
      // the measured height.
      visit(i, Placed{0, line, false});
      continue;
    }
    const int adv = advance_of(f, c);
    // An exact fit is allowed. With a limit of 20 and advances of 8, two characters are placed and
    // the third fails because 8 > 4. line_full then also rejects narrower characters until the
    // next line end.
    if (line_full || adv > limit - used) {
      line_full = true;
      visit(i, Placed{used, line, false});
      continue;
    }
    visit(i, Placed{used, line, true});
    used += adv;
  }
}

struct Layout {
  int width = 0;
  int lines = 1;
};

Layout measure(const Font& f, const char* text, std::size_t n, int width_limit) {
  Layout l;
  // One entry more than the characters walked, because 128 line ends lead to line number 128.
  std::array<int, FONT_MAX_CHARS + 1> widths{};
  walk(f, text, n, width_limit, [&](std::size_t i, Placed p) {
    l.lines = p.line + 1;
    // Each drawn character overwrites the entry with its own right edge, so the last one on a line
    // leaves that line's width.
    if (p.drawn) widths[p.line] = p.x + advance_of(f, text[i]);
  });
  for (int w : widths) l.width = std::max(l.width, w);
  if (width_limit > 0) l.width = std::min(l.width, width_limit);
  return l;
}

int line_step(const Font& f, uint32_t flags) {
  // For height 16 and descent 4 lines are 13 rows apart instead of 16. The rectangle height uses
  // this same step, so measuring and printing agree.
  return (flags & FONT_BASELINE) != 0 ? f.height - f.descent + 1 : f.height;
}

Rectangle string_rect(int x, int y, const Font& f, uint32_t flags, const Layout& l) {
  return Rectangle{static_cast<int16_t>(x), static_cast<int16_t>(y + f.descent - f.height + 1),
                   static_cast<int16_t>(line_step(f, flags) * l.lines), static_cast<int16_t>(l.width)};
}

// Justifies (x, y) by the flags; the rectangle at the new position.
Rectangle justify(int* x, int* y, const Font& f, uint32_t flags, const Layout& l) {
  const Rectangle r = string_rect(*x, *y, f, flags, l);
  // With x = 100 and a width of 30, FONT_RIGHT starts at 71 so that the last column is 100, and
  // FONT_HCENTRE starts at 86. FONT_RIGHT takes precedence.
  if ((flags & FONT_RIGHT) != 0)
    *x = *x - r.width + 1;
  else if ((flags & FONT_HCENTRE) != 0)
    *x = *x - r.width / 2 + 1;
  // r.y - y is the fixed distance from y to the top of the text. For height 16, descent 4 and y =
  // 50 the top is 39; FONT_TOP moves y to 61, which puts the top on 50. FONT_BOTTOM puts the last
  // row on the given y instead.
  if ((flags & FONT_TOP) != 0)
    *y = 2 * *y - r.y;
  else if ((flags & FONT_BOTTOM) != 0)
    *y = 2 * *y - r.y - r.height + 1;
  else if ((flags & FONT_VCENTRE) != 0)
    *y = *y + (*y - r.y) / 2;
  return string_rect(*x, *y, f, flags, l);
}

struct Remapped {
  // Holds 511 characters and the terminator, more than the 128 that walk visits.
  std::array<char, 512> text{};
  std::size_t n = 0;
  explicit Remapped(const char* in) { n = _fontRemapString(in, text.data(), text.size()); }
};

}  // namespace

const std::array<uint8_t, 256> FONT_character_lookup_table = make_lookup();
// make_sine is not constexpr, so this table may be filled only during static initialisation.
// Initialisers in other translation units must not rely on it.
const std::array<int16_t, 360> _fontSinArray = make_sine();
const std::array<uint8_t, 256> FONTbitreverseTable = make_bitreverse();
// Both the size search and FONT_font read through this pointer, so an index is meaningful only
// while it stays unchanged.
const FontFile* _font_current_font_file = &font_file;

int FONTsin(int angle) {
  // Adding ten turns handles angles down to -3600: -90 becomes 3510, which is 270 modulo 360.
  // Anything lower yields 0.
  if (angle < 0) angle += 3600;
  if (angle < 0) return 0;
  return _fontSinArray[static_cast<std::size_t>(angle % 360)];
}

int FONTcos(int angle) {
  if (angle < 0) angle += 3600;
  if (angle < 0) return 0;
  // The cosine is the sine 90 degrees ahead, so it shares the table's one-off in the negative
  // half: FONTcos(180) is -999.
  return _fontSinArray[static_cast<std::size_t>((angle + 90) % 360)];
}

int _fontGetNumFontFromSize(int point_size) {
  const FontFile& file = *_font_current_font_file;
  int best = 0;
  for (int i = 1; i < file.count; ++i) {
    const int d_best = std::abs(file.fonts[best].point_size - point_size);
    const int d = std::abs(file.fonts[i].point_size - point_size);
    // The strict comparison keeps the earlier font on a tie. The search starts from font 0, so the
    // file must hold at least one.
    if (d < d_best) best = i;
  }
  return best;
}

const Font& FONT_font(int index) {
  const FontFile& file = *_font_current_font_file;
  if (index < 0 || index >= file.count) index = 0;
  return file.fonts[index];
}

std::size_t _fontRemapString(const char* in, char* out, std::size_t out_size) {
  std::size_t n = 0;
  if (out_size == 0) return 0;
  // Null input counts as empty text, and the n + 1 keeps a place for the terminator.
  for (std::size_t i = 0; in != nullptr && in[i] != '\0' && n + 1 < out_size; ++i) {
    char c = in[i];
    if (c == '^') {
      if (in[i + 1] == '^') {
        ++i;
      } else if (hex_digit(in[i + 1]) >= 0 && hex_digit(in[i + 2]) >= 0) {
        const int v = hex_digit(in[i + 1]) * 16 + hex_digit(in[i + 2]);
        // "^41" gives 65, but "^00" would put a terminator inside the text, so there the caret and
        // both zeros are kept as plain characters.
        if (v != 0) {
          c = static_cast<char>(v);
          i += 2;
        }
      }
    }
    // Escaped codes go through the lookup too: "^81" is 129 and comes out as 252.
    out[n++] = static_cast<char>(FONT_character_lookup_table[static_cast<uint8_t>(c)]);
  }
  out[n] = '\0';
  return n;
}

void FONTfillRasterMap(uint8_t value, RasterMap* map) {
  // A negative size must be refused here, because the cast below would turn it into a huge length.
  if (map == nullptr || map->data == nullptr || map->size <= 0) return;
  FONTfillRasterMap(value, map->data, static_cast<std::size_t>(map->size));
}

void FONTsetRectangleToValue(uint32_t flags, Rectangle rect, RasterMap* r) {
  if (r == nullptr || r->data == nullptr || r->rows <= 0) return;
  int y0 = rect.y;
  int y1 = rect.height > 0 ? rect.y + rect.height - 1 : rect.y;
  // A rectangle wholly above the raster has to stop here, since the clamp would pull it onto row
  // 0.
  if (y1 < 0) return;
  y0 = std::clamp(y0, 0, r->rows - 1);
  y1 = std::clamp(y1, 0, r->rows - 1);
  const int x0 = std::max<int>(rect.x, 0);
  // Like a height, a width of 0 or less covers the first column.
  const int x1 = std::min(rect.width > 0 ? rect.x + rect.width - 1 : static_cast<int>(rect.x), raster_columns(r) - 1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) apply_pixel(r, x, y, flags);
}

void FONTdrawRectangle(uint32_t flags, Rectangle rect, RasterMap* r, int d) {
  // Rectangle holds 16-bit members, and brace initialisation does not accept an int without a
  // cast.
  const auto s16 = [](int v) { return static_cast<int16_t>(v); };
  const int16_t across = s16(rect.width + 2 * d - 2);
  const int16_t down = s16(rect.height + 2 * d);
  // The sides own the corners and the horizontal edges stop one pixel short of them, so FONT_XOR
  // does not flip a corner back. A 20 by 8 rectangle at (10, 10) with d = 2 gets sides at columns
  // 8 and 31 over rows 8 to 19, and edges over columns 9 to 30.
  FONTsetRectangleToValue(flags, {s16(rect.x - d + 1), s16(rect.y - d), 1, across}, r);
  FONTsetRectangleToValue(flags, {s16(rect.x - d + 1), s16(rect.y + d + rect.height - 1), 1, across}, r);
  FONTsetRectangleToValue(flags, {s16(rect.x - d), s16(rect.y - d), down, 1}, r);
  FONTsetRectangleToValue(flags, {s16(rect.x + d + rect.width - 1), s16(rect.y - d), down, 1}, r);
}

Rectangle FONTgetStringRectangle(int x, int y, uint32_t flags, int point_size, int width_limit, const char* text) {
  const Font& f = FONT_font(_fontGetNumFontFromSize(point_size));
  const Remapped s(text);
  // The same remapping, measuring and justifying as in FONTprintString, so both return the same
  // rectangle for the same arguments.
  return justify(&x, &y, f, flags, measure(f, s.text.data(), s.n, width_limit));
}

Rectangle FONTprintString(int x, int y, uint32_t flags, RasterMap* r, int point_size, int width_limit,
                          const char* text) {
  const Font& f = FONT_font(_fontGetNumFontFromSize(point_size));
  const Remapped s(text);
  // justify also moves x and y, and the drawing below depends on the moved values.
  const Rectangle rect = justify(&x, &y, f, flags, measure(f, s.text.data(), s.n, width_limit));
  if (r == nullptr || r->data == nullptr) return rect;
  if ((flags & FONT_CLEAR_FIRST) != 0) FONTsetRectangleToValue(0, rect, r);
  const int step = line_step(f, flags);
  walk(f, s.text.data(), s.n, width_limit, [&](std::size_t i, Placed p) {
    const Glyph* g = glyph_of(f, s.text[i]);
    if (p.drawn && g != nullptr) _fontPrintChar(x + p.x, y + p.line * step, *g, f, flags, r);
  });
  // Inverting has to follow the glyphs, because it flips text and background together.
  if ((flags & FONT_INVERT_TEXT) != 0) FONTsetRectangleToValue(FONT_XOR, rect, r);
  return rect;
}

Rectangle FONTgetCharacterRectangle(int x, int y, uint32_t flags, int point_size, int width_limit, const char* text,
                                    int index) {
  const Font& f = FONT_font(_fontGetNumFontFromSize(point_size));
  const Remapped s(text);
  const Rectangle whole = justify(&x, &y, f, flags, measure(f, s.text.data(), s.n, width_limit));
  // Must use the same cap as walk, or the wanted character might never be visited.
  const std::size_t n = std::min(s.n, FONT_MAX_CHARS);
  if (n == 0) return Rectangle{whole.x, whole.y, static_cast<int16_t>(line_step(f, flags)), 0};
  // With 5 characters, index 0 selects position 4 and index 4 selects position 0. A negative index
  // also gives the first character.
  const std::size_t wanted = index < 0 || static_cast<std::size_t>(index) >= n ? 0 : n - 1 - index;
  Rectangle out{whole.x, whole.y, static_cast<int16_t>(line_step(f, flags)), 0};
  walk(f, s.text.data(), s.n, width_limit, [&](std::size_t i, Placed p) {
    if (i != wanted) return;
    out.x = static_cast<int16_t>(x + p.x);
    out.y = static_cast<int16_t>(whole.y + p.line * line_step(f, flags));
    out.width = static_cast<int16_t>(p.drawn ? advance_of(f, s.text[i]) : 0);
  });
  return out;
}

namespace {

void _fontDrawLine(int x0, int y0, int x1, int y1, uint32_t flags, RasterMap* r) {
  if (x0 < -500 || x1 > 500 || y0 < -500 || y1 > 500) return;
  const int period = static_cast<int>((flags & FONT_DASH_MASK) >> 16);
  // The dash bits include FONT_DITHER, so they are removed before plotting or a dashed line would
  // be dithered as well.
  const uint32_t plot_flags = flags & ~FONT_DASH_MASK;
  const int dx = std::abs(x1 - x0);
  const int dy = std::abs(y1 - y0);
  const int sx = x1 - x0 < 0 ? -1 : 1;
  const int sy = y1 - y0 < 0 ? -1 : 1;
  int x = x0;
  int y = y0;
  int acc = 0;
  int count = 0;
  auto plot = [&] {
    ++count;
    // Period 1 draws every other pixel. Period 2 skips pixel 1, draws 2 and 3, skips 4 and 5, and
    // so on.
    if (period != 0 && (count / period) % 2 == 0) return;
    FONTsetRectangleToValue(plot_flags, {static_cast<int16_t>(x), static_cast<int16_t>(y), 1, 1}, r);
  };
  // Steps along the major axis; the minor one steps when the accumulator
  // reaches the major extent.
  auto run = [&](int steps, int add, int limit, int& minor, int minor_step, int& major, int major_step) {
    // The minor axis moves before the pixel is plotted and the end point is left out: (0, 0) to
    // (4, 2) plots (0, 0), (1, 1), (2, 1) and (3, 2).
    for (int i = 0; i < steps; ++i) {
      acc += add;
      if (acc >= limit) {
        acc -= limit;
        minor += minor_step;
      }
      plot();
      major += major_step;
    }
  };
  if (dy < dx)
    run(dx, dy, dx, y, sy, x, sx);
  else
    run(std::max(dy, 1), dx, dy, x, sx, y, sy);
}

}  // namespace

void FONTdrawLine(int x0, int y0, int x1, int y1, uint32_t flags, RasterMap* r) {
  if (r == nullptr || r->data == nullptr) return;
  _fontDrawLine(x0, y0, x1, y1, flags, r);
  if ((flags & FONT_DOUBLE) == 0) return;
  const int dx = std::abs(x1 - x0);
  const int dy = std::abs(y1 - y0);
  // Steep lines are doubled one column to the right, flat and diagonal ones one row down. The x0
  // == x1 test comes first because it guards the division by dx.
  if (x0 == x1 || dy * 100 / dx > 100)
    _fontDrawLine(x0 + 1, y0, x1 + 1, y1, flags, r);
  else
    _fontDrawLine(x0, y0 + 1, x1, y1 + 1, flags, r);
}

// The sine part is subtracted because y grows downwards. A length of 80 reaches 80 columns at 0
// degrees but 50 rows up at 90, as 80000 / 1600 is 50.
void FONT_vectorEnd(int x, int y, int angle, int length, int* end_x, int* end_y) {
  *end_x = x + round_div(static_cast<int64_t>(length) * FONTcos(angle), 1000);
  *end_y = y - round_div(static_cast<int64_t>(length) * FONTsin(angle), 1600);
}

void FONTdrawVector(int x, int y, int angle, int length, uint32_t flags, RasterMap* r) {
  int ex = 0, ey = 0;
  FONT_vectorEnd(x, y, angle, length, &ex, &ey);
  FONTdrawLine(x, y, ex, ey, flags, r);
}

void FONTprintAtVector(int x, int y, int angle, int length, uint32_t flags, RasterMap* r, const char* text,
                       int point_size) {
  int ex = 0, ey = 0;
  FONT_vectorEnd(x, y, angle, length, &ex, &ey);
  // Text at an end point left of or below the start is aligned so that it extends away from the
  // vector.
  if (ex < x) flags |= FONT_RIGHT;
  if (ey > y) flags |= FONT_TOP;
  FONTprintString(ex, ey, flags, r, point_size, 0, text);
}

void FONTdrawCircle(int x, int y, int radius, int start, int end, int step, uint32_t flags, RasterMap* r) {
  // A step of 0 or less would keep the loop from advancing to its end.
  if (step <= 0) step = 1;
  // More than one turn would revisit the same angles, and with FONT_XOR that would erase what was
  // drawn.
  if (end - start > 360) end = start + 360;
  for (int angle = start; angle < end; angle += step) {
    int px = 0, py = 0;
    FONT_vectorEnd(x, y, angle, radius, &px, &py);
    if ((flags & FONT_OUTLINE) != 0)
      FONTdrawLine(x, y, px, py, flags, r);
    else
      FONTdrawLine(px, py, px, py, flags, r);
  }
}

namespace {

// One source row ORed (XORed with 0x2) into the destination at (x, y).
void copy_row(const RasterMap* src, int src_x, int src_y, int width, int x, int y, uint32_t flags, RasterMap* dst) {
  const uint32_t mode = (flags & FONT_XOR) != 0 ? FONT_XOR : FONT_SET;
  for (int i = 0; i < width; ++i)
    if (get_pixel(src, src_x + i, src_y)) apply_pixel(dst, x + i, y, mode);
}

}  // namespace

Rectangle FONTcopyRasterMap(int x, int y, uint32_t flags, const RasterMap* src, RasterMap* dst) {
  // src is read before any check and must not be null; only its data may be. The width is the
  // map's own, so padding bits at the end of a row are not copied.
  Rectangle rect{static_cast<int16_t>(x), static_cast<int16_t>(y), src->rows, src->width};
  if (dst == nullptr || dst->data == nullptr || src->data == nullptr) return rect;
  if ((flags & FONT_CLEAR_FIRST) != 0) FONTsetRectangleToValue(0, rect, dst);
  for (int i = 0; i < src->rows; ++i) {
    const int from = (flags & FONT_REVERSE_ROWS) != 0 ? src->rows - 1 - i : i;
    copy_row(src, 0, from, src->width, x, y + i, flags, dst);
  }
  return rect;
}

Rectangle FONTcopyRasterArea(int x, int y, uint32_t flags, Rectangle area, const RasterMap* src, RasterMap* dst) {
  const int width = std::clamp<int>(area.width, 0, FONT_MAX_COPY_WIDTH);
  Rectangle rect{static_cast<int16_t>(x), static_cast<int16_t>(y), area.height, static_cast<int16_t>(width)};
  if (dst == nullptr || dst->data == nullptr || src->data == nullptr) return rect;
  // The scratch row holds the widest area from bit 0 on.
  std::array<uint8_t, FONT_MAX_COPY_WIDTH / 8> scratch{};
  // Wraps the scratch bytes as a one-row raster, so that apply_pixel and copy_row work on them
  // unchanged.
  RasterMap row{1,
                static_cast<int16_t>(scratch.size()),
                static_cast<int16_t>(width),
                1,
                scratch.data(),
                static_cast<int16_t>(scratch.size())};
  if ((flags & FONT_CLEAR_FIRST) != 0) FONTsetRectangleToValue(0, rect, dst);
  for (int i = 0; i < area.height; ++i) {
    const int from = (flags & FONT_REVERSE_ROWS) != 0 ? area.y + area.height - 1 - i : area.y + i;
    // Only set pixels are written below, so bits of the previous row would otherwise remain.
    // Gathering a whole row before copy_row also keeps a sideways shift within one raster from
    // rereading pixels it has just drawn.
    scratch.fill(0);
    for (int c = 0; c < width; ++c)
      if (get_pixel(src, area.x + c, from)) apply_pixel(&row, c, 0, FONT_SET);
    copy_row(&row, 0, 0, width, x, y + i, flags, dst);
  }
  return rect;
}

void FONTbitreverseRasterMap(RasterMap* map) {
  if (map == nullptr || map->data == nullptr) return;
  // Mirrors the pixels within each byte and leaves the byte order alone; a second call restores
  // the map.
  for (int i = 0; i < map->size; ++i) map->data[i] = FONTbitreverseTable[map->data[i]];
}
