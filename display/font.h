// Bitmap fonts and the drawing primitives of the panel.
//
// Coordinates are pixels, x to the right and y down, (0, 0) the top-left of
// the raster; integer arithmetic truncates toward zero. Every primitive
// clips to its raster: rows outside it and columns left of x = -800 or past
// its bytes are never touched.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "display/dispdrv.h"

// One glyph: `rows` rows of `bytes_per_row` bytes (most significant bit
// leftmost), `top` rows below the top of the line, `advance` pixels wide.
struct Glyph {
  uint8_t rows;
  uint8_t bytes_per_row;
  uint8_t advance;
  uint8_t top;
  const uint8_t* bits;
};

inline constexpr std::size_t FONT_GLYPHS = 256;

// A font: point size, line height, a third metric the drawing does not use,
// descent, and a glyph per character code (null: the code draws nothing).
struct Font {
  int16_t point_size;
  int16_t height;
  int16_t third;
  int16_t descent;
  int16_t zero;
  const std::array<const Glyph*, FONT_GLYPHS>* glyphs;
};

struct FontFile {
  int16_t count;
  const Font* fonts;
};

inline constexpr int FONT_COUNT = 13;
extern const FontFile font_file;
extern const FontFile* _font_current_font_file;

struct Rectangle {
  int16_t x;
  int16_t y;
  int16_t height;
  int16_t width;
  bool operator==(const Rectangle&) const = default;
};

// Drawing flags.
inline constexpr uint32_t FONT_SET = 0x1;          // rectangles: OR
inline constexpr uint32_t FONT_XOR = 0x2;          // rectangles and text: XOR
inline constexpr uint32_t FONT_CLEAR_FIRST = 0x4;  // text and copies
inline constexpr uint32_t FONT_REVERSE_ROWS = 0x8;
inline constexpr uint32_t FONT_BASELINE = 0x10;
inline constexpr uint32_t FONT_RIGHT = 0x20;
inline constexpr uint32_t FONT_TOP = 0x40;
inline constexpr uint32_t FONT_BOTTOM = 0x80;
inline constexpr uint32_t FONT_HCENTRE = 0x100;
inline constexpr uint32_t FONT_VCENTRE = 0x200;
inline constexpr uint32_t FONT_BAR_FRAME = 0x400;
inline constexpr uint32_t FONT_BAR_VERTICAL = 0x800;
inline constexpr uint32_t FONT_INVERT_TEXT = 0x1000;
inline constexpr uint32_t FONT_OUTLINE = 0x4000;  // bars: outline; circles: spokes
inline constexpr uint32_t FONT_DITHER = 0x10000;
inline constexpr uint32_t FONT_DASH_MASK = 0x30000;
inline constexpr uint32_t FONT_DOUBLE = 0x40000;

// The most characters one print walks, and the widest area a copy moves.
inline constexpr std::size_t FONT_MAX_CHARS = 128;
inline constexpr int FONT_MAX_COPY_WIDTH = 800;

// Tables.
extern const std::array<uint8_t, 256> FONT_character_lookup_table;
extern const std::array<int16_t, 360> _fontSinArray;
extern const std::array<uint8_t, 256> FONTbitreverseTable;

// Sine and cosine in thousandths, of whole degrees.
int FONTsin(int angle);
int FONTcos(int angle);

// The index of the font nearest the point size (the smaller at equal
// distance).
int _fontGetNumFontFromSize(int point_size);
const Font& FONT_font(int index);
// Resolves the caret escapes ("^^", "^hh") and the character lookup into
// `out` (at most out_size - 1 characters, terminated); the length.
std::size_t _fontRemapString(const char* in, char* out, std::size_t out_size);

// Every byte of the map's data.
void FONTfillRasterMap(uint8_t value, RasterMap* map);

void FONTsetRectangleToValue(uint32_t flags, Rectangle rect, RasterMap* raster);
void FONTdrawRectangle(uint32_t flags, Rectangle rect, RasterMap* raster, int distance);

Rectangle FONTprintString(int x, int y, uint32_t flags, RasterMap* raster, int point_size, int width_limit,
                          const char* text);
Rectangle FONTgetStringRectangle(int x, int y, uint32_t flags, int point_size, int width_limit, const char* text);
// One character's rectangle, counted from the end (0 = the last character);
// an index beyond the text gives the first.
Rectangle FONTgetCharacterRectangle(int x, int y, uint32_t flags, int point_size, int width_limit, const char* text,
                                    int index);

void FONTdrawLine(int x0, int y0, int x1, int y1, uint32_t flags, RasterMap* raster);
void FONTdrawVector(int x, int y, int angle, int length, uint32_t flags, RasterMap* raster);
void FONTprintAtVector(int x, int y, int angle, int length, uint32_t flags, RasterMap* raster, const char* text,
                       int point_size);
void FONTdrawCircle(int x, int y, int radius, int start, int end, int step, uint32_t flags, RasterMap* raster);
// The end point of a vector of that angle and length (the panel's pixels are
// taller than wide: the vertical scale is 1600 instead of 1000).
void FONT_vectorEnd(int x, int y, int angle, int length, int* end_x, int* end_y);

Rectangle FONTcopyRasterMap(int x, int y, uint32_t flags, const RasterMap* source, RasterMap* destination);
Rectangle FONTcopyRasterArea(int x, int y, uint32_t flags, Rectangle source_rect, const RasterMap* source,
                             RasterMap* destination);
void FONTbitreverseRasterMap(RasterMap* map);
