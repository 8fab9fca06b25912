// The rasterizer over fixture templates, and golden pictures of the fonts,
// the splash, dialogs and the harmonics chart.
#include "display/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "display/dis_dlg.h"
#include "display/dispdrv.h"
#include "support/golden.h"
#include "support/harmonics_chart.h"
#include "support/panel.h"
#include "support/raster.h"

namespace {

using rastertest::Raster;

constexpr ScreenItem fill(int x, int y, int w, int h) {
  return {SCREEN_FILL,
          static_cast<uint8_t>(x),
          static_cast<uint8_t>(y),
          static_cast<int16_t>(w),
          static_cast<uint8_t>(h),
          0,
          0,
          FONT_SET};
}

ScreenParams record(int32_t id) {
  ScreenParams p{};
  p.id = id;
  return p;
}

TEST(Rasterizer, ShownItemsStaticKindsAndRelativeItems) {
  // Row 0: a text in column 0 and a filled rectangle in column 1; row 3: a
  // text relative to row 0's.
  // clang-format off
  const std::array<ScreenItem, 16> rows = {{
      {SCREEN_TEXT, 10, 20, 0, 0, 12, 0, 0}, fill(100, 0, 4, 2), {}, {},
      {}, {}, {}, {},
      {}, {}, {}, {},
      {SCREEN_TEXT, 0, 28, 0, 0, 0, 0, SCREEN_RELATIVE}, {}, {}, {},
  }};
  // clang-format on
  const ScreenTemplate t{77, 4, nullptr, rows.data()};
  rastertest::FixtureFont font(3, 2);
  Raster r;
  ScreenParams p = record(77);
  p.attributes[0] = 1;  // shown, but no data: nothing
  p.attributes[1] = 1;  // a static kind: drawn without data
  _screenRasterize(&p, &t, &r.map);
  EXPECT_EQ(r.count(), 8);
  Raster rel;
  p.attributes[1] = 0;
  p.attributes[12] = 1;
  p.data[12] = "a";
  _screenRasterize(&p, &t, &rel.map);
  EXPECT_TRUE(rel.at(10, 48));  // row 0's (10, 20) plus (0, 28), row 0's font
  EXPECT_EQ(rel.count(), 6);
  // Attribute bits beyond bit 0 join the item's flags: 0x1000 inverts.
  Raster inv;
  p.attributes[12] = 1 | FONT_INVERT_TEXT;
  _screenRasterize(&p, &t, &inv.map);
  EXPECT_FALSE(inv.at(10, 48));
  EXPECT_EQ(inv.count(), 4 * 3 - 6);
  // An id not in the list draws nothing.
  Raster none;
  ScreenParams unknown = record(5);
  unknown.attributes.fill(1);
  SCREENrasterize(&unknown, &none.map);
  EXPECT_EQ(none.count(), 0);
  EXPECT_EQ(_screenFindTempl(5), nullptr);
  EXPECT_EQ(SCREENgetNumParams(SCREEN_ID_HARMONICS), 19);
  int listed = 0;
  for (const ScreenTemplate* tp : screenTemplPList) listed += tp != nullptr ? 1 : 0;
  EXPECT_EQ(listed, 22);
}

TEST(Rasterizer, BipolarAndVerticalBars) {
  const ScreenItem bipolar{SCREEN_BAR, 0, 0, -40, 3, 0, 0, FONT_SET};
  Raster left;
  Rectangle rect = _screenPrintBar(10, 5, FONT_SET, bipolar, {-100, 100}, &left.map);
  EXPECT_EQ(rect, (Rectangle{10, 5, 3, 20}));
  EXPECT_EQ(left.row(5, 9, 31), ".####################..");
  Raster middle;
  rect = _screenPrintBar(10, 5, FONT_SET, bipolar, {0, 100}, &middle.map);
  EXPECT_EQ(middle.row(5, 28, 32), "..#..");
  EXPECT_EQ(middle.count(), 3);
  Raster clipped;
  _screenPrintBar(10, 5, FONT_SET, bipolar, {500, 100}, &clipped.map);
  EXPECT_EQ(clipped.row(6, 29, 51), ".####################..");
  // Vertical: grows from the bottom of its box; a quarter of 40 rows.
  const ScreenItem vertical{SCREEN_BAR, 0, 0, 2, 40, 0, 0, FONT_SET | FONT_BAR_VERTICAL};
  Raster up;
  rect = _screenPrintBar(24, 8, FONT_SET | FONT_BAR_VERTICAL, vertical, {25, 100}, &up.map);
  EXPECT_EQ(rect, (Rectangle{24, 38, 10, 2}));
  EXPECT_FALSE(up.at(24, 37));
  EXPECT_TRUE(up.at(25, 47));
  EXPECT_EQ(up.count(), 20);
  // Full scale 0 draws nothing; a measured bar (extra) only measures.
  Raster nothing;
  _screenPrintBar(0, 0, FONT_SET, vertical, {5, 0}, &nothing.map);
  const ScreenItem measured{SCREEN_BAR, 0, 0, 10, 2, 0, 1, FONT_SET};
  EXPECT_EQ(_screenPrintBar(0, 0, FONT_SET, measured, {5, 10}, &nothing.map).width, 5);
  EXPECT_EQ(nothing.count(), 0);
}

TEST(Rasterizer, GraphsDrawOnlyWhatTheyCan) {
  const std::array<int32_t, 2> xs = {0, 100};
  const std::array<int32_t, 2> ys = {0, 10};
  Raster r;
  _screenDrawGraph(FONT_SET, {10, 10, 10, 100}, {0, 100, 0, 10, 2, xs.data(), ys.data()}, &r.map);
  EXPECT_GT(r.count(), 0);
  EXPECT_TRUE(r.at(10, 20));  // the first point, y minimum at the bottom
  for (const ScreenGraphData& g :
       {ScreenGraphData{0, 100, 0, 10, 1, xs.data(), ys.data()}, ScreenGraphData{0, 100, 5, 5, 2, xs.data(), ys.data()},
        ScreenGraphData{7, 7, 0, 10, 2, xs.data(), ys.data()}, ScreenGraphData{0, 100, 0, 10, 2, nullptr, ys.data()},
        ScreenGraphData{0, 100, 0, 10, 4001, xs.data(), ys.data()}}) {
    Raster none;
    _screenDrawGraph(FONT_SET, {10, 10, 10, 100}, g, &none.map);
    EXPECT_EQ(none.count(), 0);
  }
  // A segment with a point outside the rectangle is left out.
  const std::array<int32_t, 2> beyond = {0, 200};
  Raster out;
  _screenDrawGraph(FONT_SET, {10, 10, 10, 100}, {0, 100, 0, 10, 2, beyond.data(), ys.data()}, &out.map);
  EXPECT_EQ(out.count(), 0);
}

// ---- golden pictures ----------------------------------------------------------

TEST(GoldenRasters, EachFont) {
  for (int i = 0; i < FONT_COUNT - 1; ++i) {
    const Font& f = FONT_font(i);
    Raster r;
    FONTprintString(2, f.height - f.descent, 0, &r.map, f.point_size, 0, "Panel 0123456789 -+.,:%");
    FONTprintString(2, 2 * f.height - f.descent, 0, &r.map, f.point_size, 0, "AVkWh qyg 1~000,0 ^b0C ^e1^80");
    if (3 * f.height <= DISP_ROWS)
      FONTprintString(2, 3 * f.height - f.descent, FONT_INVERT_TEXT, &r.map, f.point_size, 0, "MAX: 9.XXX ~");
    golden::expect_matches(r, "font_" + std::to_string(f.point_size));
  }
}

TEST(GoldenRasters, SplashAndDialogs) {
  DISPDRV_showSplashScreen("Initializing        ");
  Raster splash;
  std::copy_n(DISPDRVscreen.data, DISP_RASTER_BYTES, splash.bytes.begin());
  golden::expect_matches(splash, "splash");
  // Dialogs end with the status bar of a started panel.
  paneltest::Panel panel;
  FrameworkLock lock;
  for (uint32_t code : {11u, 15u, 16u, 17u, 26u, 31u}) {
    DIS_DLG_HandleDialogEvent(code, code == 11 ? "5" : code == 31 ? "ignored" : nullptr);
    Raster r;
    std::copy_n(DISPDRVscreen.data, DISP_RASTER_BYTES, r.bytes.begin());
    golden::expect_matches(r, "dialog_" + std::to_string(code));
  }
  // Codes outside the table leave the panel as it is.
  const std::string before(DISPDRVscreen.data, DISPDRVscreen.data + DISP_RASTER_BYTES);
  DIS_DLG_HandleDialogEvent(12, "x");
  DIS_DLG_HandleDialogEvent(99, nullptr);
  EXPECT_EQ(std::string(DISPDRVscreen.data, DISPDRVscreen.data + DISP_RASTER_BYTES), before);
  EXPECT_STREQ(DIS_DLG_find(31)->second, "LOCKED OUT");
}

TEST(GoldenRasters, HarmonicsChart) {
  const rastertest::HarmonicsChart chart;
  Raster r;
  SCREENrasterize(&chart.record, &r.map);
  // Bar k stands at x 24 + 3 k; order 3 (k 2) is the tallest after the
  // fundamental.
  EXPECT_TRUE(r.at(24 + 3 * 2, 47));
  EXPECT_FALSE(r.at(24 + 3 * 2 + 2, 47));
  golden::expect_matches(r, "harmonics");
}

}  // namespace
