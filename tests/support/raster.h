// A panel-sized raster for drawing tests, with pixel access, and a fixture
// font file whose glyphs are plain boxes of a chosen advance.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "display/font.h"

namespace rastertest {

struct Raster {
  std::array<uint8_t, DISP_RASTER_BYTES> bytes{};
  RasterMap map{DISP_ROWS, DISP_BYTES_PER_ROW, DISP_WIDTH, 1, bytes.data(), static_cast<int16_t>(DISP_RASTER_BYTES)};
  bool at(int x, int y) const { return (bytes[y * DISP_BYTES_PER_ROW + x / 8] & (0x80 >> (x % 8))) != 0; }
  int count() const {
    int n = 0;
    for (uint8_t b : bytes)
      for (int k = 0; k < 8; ++k) n += (b >> k) & 1;
    return n;
  }
  // Set pixels of one row, as a string of '#' and '.' from x0 to x1.
  std::string row(int y, int x0, int x1) const {
    std::string s;
    for (int x = x0; x <= x1; ++x) s += at(x, y) ? '#' : '.';
    return s;
  }
};

// A one-font file: every code from 32 to 127 a solid box `advance` pixels
// wide and `rows` high on the baseline (line height rows + 2, descent 2).
class FixtureFont {
 public:
  FixtureFont(int advance, int rows) {
    for (uint8_t& b : bits_) b = 0xFF;
    glyph_ = Glyph{static_cast<uint8_t>(rows), 2, static_cast<uint8_t>(advance), 0, bits_.data()};
    for (int c = 32; c < 128; ++c) table_[c] = &glyph_;
    font_ = Font{12, static_cast<int16_t>(rows + 2), 0, 2, 0, &table_};
    file_ = FontFile{1, &font_};
    saved_ = _font_current_font_file;
    _font_current_font_file = &file_;
  }
  ~FixtureFont() { _font_current_font_file = saved_; }
  FixtureFont(const FixtureFont&) = delete;
  FixtureFont& operator=(const FixtureFont&) = delete;

 private:
  std::array<uint8_t, 64> bits_{};
  Glyph glyph_{};
  std::array<const Glyph*, FONT_GLYPHS> table_{};
  Font font_{};
  FontFile file_{};
  const FontFile* saved_ = nullptr;
};

}  // namespace rastertest
