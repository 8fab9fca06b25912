// The drawing primitives and their tables, independent of the shipped
// glyphs (fixture fonts where a glyph's size matters).
#include "display/font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/raster.h"

namespace {

using rastertest::FixtureFont;
using rastertest::Raster;

std::string remap(const char* in) {
  char out[256];
  _fontRemapString(in, out, sizeof out);
  return out;
}

TEST(FontTables, CaretEscapesAndTheCharacterLookup) {
  EXPECT_EQ(remap("A^42C"), "ABC");
  EXPECT_EQ(remap("^^"), "^");
  EXPECT_EQ(remap("^4"), "^4");
  EXPECT_EQ(remap("^00"), "^00");
  EXPECT_EQ(remap("^4g"), "^4g");
  EXPECT_EQ(remap("x^"), "x^");
  // Code page 437 to ISO 8859-1: 0x80 C cedilla, 0xF8 the degree sign.
  EXPECT_EQ(static_cast<uint8_t>(remap("^80")[0]), 199);
  EXPECT_EQ(static_cast<uint8_t>(remap("^f8")[0]), 176);
  int changed = 0;
  for (int c = 0; c < 256; ++c) {
    const uint8_t to = FONT_character_lookup_table[c];
    if (c < 128) {
      EXPECT_EQ(to, c);
    } else {
      EXPECT_GE(to, 158) << c;
    }
    if (to != c) ++changed;
  }
  EXPECT_EQ(changed, 48);
}

TEST(FontTables, SineTableAndAngles) {
  EXPECT_EQ(FONTsin(0), 0);
  EXPECT_EQ(FONTsin(30), 500);
  EXPECT_EQ(FONTsin(90), 1000);
  EXPECT_EQ(FONTsin(180), 0);
  EXPECT_EQ(FONTsin(270), -999);
  EXPECT_EQ(FONTsin(210), -499);
  EXPECT_EQ(FONTcos(0), 1000);
  EXPECT_EQ(FONTcos(90), 0);
  EXPECT_EQ(FONTsin(-90), FONTsin(270));
  EXPECT_EQ(FONTsin(-3601), 0);
  EXPECT_EQ(FONTsin(725), FONTsin(5));
  for (int a = 0; a <= 180; ++a) EXPECT_EQ(_fontSinArray[a], std::lround(1000 * std::sin(a * M_PI / 180))) << a;
  EXPECT_EQ(FONTbitreverseTable[0x01], 0x80);
  EXPECT_EQ(FONTbitreverseTable[0xC4], 0x23);
}

TEST(FontTables, FontChoiceByPointSize) {
  const auto size_of = [](int requested) { return FONT_font(_fontGetNumFontFromSize(requested)).point_size; };
  EXPECT_EQ(size_of(12), 12);
  EXPECT_EQ(size_of(19), 16);  // 3 from 16 and from 22: the smaller
  EXPECT_EQ(size_of(1000), 200);
  EXPECT_EQ(size_of(0), 6);
  EXPECT_EQ(size_of(-5), 6);
  EXPECT_EQ(FONT_font(99).point_size, 6);
  EXPECT_EQ(font_file.count, 13);
}

TEST(FontText, WidthLimitAndTheCharacterCut) {
  FixtureFont font(9, 6);
  Raster r;
  const Rectangle rect = FONTprintString(0, 10, 0, &r.map, 12, 20, "ABC");
  EXPECT_EQ(rect.width, 18);
  EXPECT_EQ(r.row(10, 0, 19), "##################..");
  // At most 128 characters of 1-pixel glyphs.
  FixtureFont narrow(1, 1);
  Raster wide;
  FONTprintString(0, 10, 0, &wide.map, 12, 0, std::string(200, 'x').c_str());
  EXPECT_EQ(wide.count(), 128);
  // Index 0 is the last character.
  const Rectangle last = FONTgetCharacterRectangle(0, 10, 0, 12, 0, "1234", 0);
  EXPECT_EQ(last.x, 3);
  EXPECT_EQ(last.width, 1);
  EXPECT_EQ(FONTgetCharacterRectangle(0, 10, 0, 12, 0, "1234", 9).x, 0);
}

TEST(FontText, JustificationAndClippingAtTheLeftEdge) {
  FixtureFont font(4, 3);
  Raster r;
  // Right edge at x 2: the first glyph lies at -9 to -6 and is not drawn,
  // nothing left of x 0 is touched.
  FONTprintString(2, 5, FONT_RIGHT, &r.map, 12, 0, "abc");
  EXPECT_EQ(r.row(5, 0, 6), "###....");
  Raster c;
  const Rectangle centred = FONTprintString(100, 5, FONT_HCENTRE | FONT_TOP, &c.map, 12, 0, "ab");
  EXPECT_EQ(centred.x, 97);
  EXPECT_EQ(centred.y, 5);
  // Far left of the raster: nothing drawn, no fault.
  Raster far;
  FONTprintString(-700, 5, 0, &far.map, 12, 0, "abc");
  EXPECT_EQ(far.count(), 0);
  // A code without a glyph draws nothing and takes no room.
  Raster empty;
  EXPECT_EQ(FONTprintString(0, 5, 0, &empty.map, 12, 0, "^01").width, 0);
  EXPECT_EQ(empty.count(), 0);
}

TEST(FontRectangles, EdgeCases) {
  Raster r;
  FONTsetRectangleToValue(FONT_SET, {10, 5, 0, 3}, &r.map);  // height 0: the first row
  EXPECT_EQ(r.count(), 3);
  EXPECT_TRUE(r.at(10, 5));
  Raster below;
  FONTsetRectangleToValue(FONT_SET, {0, 100, 4, 2}, &below.map);  // wholly below: the last row
  EXPECT_EQ(below.count(), 2);
  EXPECT_TRUE(below.at(1, 64));
  Raster above;
  FONTsetRectangleToValue(FONT_SET, {0, -10, 4, 2}, &above.map);
  EXPECT_EQ(above.count(), 0);
  Raster left;
  FONTsetRectangleToValue(FONT_SET, {-800, 0, 1, 803}, &left.map);
  EXPECT_EQ(left.row(0, 0, 3), "###.");
  Raster right;
  FONTsetRectangleToValue(FONT_SET, {245, 0, 1, 30}, &right.map);
  EXPECT_EQ(right.count(), 3);
  // XOR and clear, dithered.
  Raster x;
  FONTsetRectangleToValue(FONT_SET | FONT_DITHER, {0, 0, 2, 8}, &x.map);
  EXPECT_EQ(x.bytes[0], 0x55);
  EXPECT_EQ(x.bytes[31], 0xAA);
  FONTsetRectangleToValue(FONT_XOR, {0, 0, 1, 8}, &x.map);
  EXPECT_EQ(x.bytes[0], 0xAA);
  FONTsetRectangleToValue(0, {0, 0, 2, 4}, &x.map);
  EXPECT_EQ(x.bytes[0], 0x0A);
  // A frame one pixel outside.
  Raster f;
  FONTdrawRectangle(FONT_SET, {10, 10, 3, 4}, &f.map, 1);
  EXPECT_EQ(f.row(9, 9, 14), "######");
  EXPECT_EQ(f.row(10, 9, 14), "#....#");
  EXPECT_EQ(f.row(13, 9, 14), "######");
}

TEST(FontLines, EndsDashesAndTheDrawingRange) {
  Raster r;
  FONTdrawLine(0, 0, 5, 0, FONT_SET, &r.map);  // the end point is not plotted
  EXPECT_EQ(r.row(0, 0, 6), "#####..");
  Raster zero;
  FONTdrawLine(3, 3, 3, 3, FONT_SET, &zero.map);  // length 0: the pixel right of the start
  EXPECT_EQ(zero.count(), 1);
  EXPECT_TRUE(zero.at(4, 3));
  Raster dashed;
  FONTdrawLine(0, 0, 12, 0, FONT_SET | 0x20000, &dashed.map);  // period 2: counts 2, 3, 6, 7, 10, 11
  EXPECT_EQ(dashed.row(0, 0, 11), ".##..##..##.");
  Raster out;
  FONTdrawLine(-501, 0, 10, 0, FONT_SET, &out.map);
  FONTdrawLine(0, 0, 501, 0, FONT_SET, &out.map);
  FONTdrawLine(0, 0, 10, 501, FONT_SET, &out.map);
  EXPECT_EQ(out.count(), 0);
  Raster edge;
  FONTdrawLine(-500, 10, 500, 10, FONT_SET, &edge.map);
  EXPECT_EQ(edge.count(), DISP_WIDTH);
  Raster twice;
  FONTdrawLine(0, 0, 0, 4, FONT_SET | FONT_DOUBLE, &twice.map);  // vertical: doubled in x
  EXPECT_EQ(twice.row(2, 0, 2), "##.");
  Raster vec;
  int ex = 0, ey = 0;
  FONT_vectorEnd(100, 30, 90, 32, &ex, &ey);
  EXPECT_EQ(ex, 100);
  EXPECT_EQ(ey, 10);  // 32 x 1000 / 1600
  FONT_vectorEnd(100, 30, 180, 10, &ex, &ey);
  EXPECT_EQ(ex, 90);
}

TEST(FontCopies, RasterCopiesAndBitReversal) {
  Raster src;
  FONTsetRectangleToValue(FONT_SET, {0, 0, 1, 3}, &src.map);
  RasterMap small{2, 1, 8, 1, src.bytes.data(), 2};
  Raster dst;
  FONTcopyRasterMap(-1, 1, FONT_REVERSE_ROWS, &small, &dst.map);
  EXPECT_EQ(dst.row(2, 0, 3), "##..");
  Raster area;
  FONTcopyRasterArea(240, 0, 0, {0, 0, 1, 900}, &src.map, &area.map);
  EXPECT_EQ(area.row(0, 239, 244), ".###..");
  FONTbitreverseRasterMap(&small);
  EXPECT_EQ(src.bytes[0], 0x07);
}

}  // namespace
