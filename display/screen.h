// Screen templates and the rasterizer.
//
// A template is a fixed layout of items in rows of four (texts, bars,
// vectors, circles, lines, rectangles, graphs); a screen record supplies per
// item the data to draw and whether it is shown. `SCREENrasterize` finds the
// record's template by id and draws the shown items with the primitives of
// font.h, then the template's linked record, if any.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "display/font.h"

// Item kinds.
enum ScreenItemKind : int32_t {
  SCREEN_TEXT = 0,
  SCREEN_BAR = 1,
  SCREEN_BAR_TEXT = 2,
  SCREEN_VECTOR = 3,
  SCREEN_VECTOR_TEXT = 4,
  SCREEN_HIGHLIGHT = 5,
  SCREEN_LENGTH = 6,
  SCREEN_CIRCLE = 7,
  SCREEN_LINE = 8,
  SCREEN_CIRCLE_DATA = 9,
  SCREEN_FRAME = 10,
  SCREEN_FILL = 11,
  SCREEN_GRAPH = 12,
};

// The flags value that marks a relative item: its x and y are added to
// those of row 0's item in the same column, whose other fields it takes.
inline constexpr uint32_t SCREEN_RELATIVE = 0x8000;

struct ScreenItem {
  int32_t kind;
  uint8_t x;
  uint8_t y;
  int16_t size;
  uint8_t height;
  uint8_t font;
  uint8_t extra;
  uint32_t flags;
};

inline constexpr std::size_t SCREEN_MAX_ITEMS = 140;  // 35 rows of four

// A screen record: per item (row x 4 + column) the data and the attribute
// (0 not drawn; bit 0 shown, the other bits ORed into the item's flags).
struct ScreenParams {
  int32_t id;
  std::array<const void*, SCREEN_MAX_ITEMS> data;
  std::array<int32_t, SCREEN_MAX_ITEMS> attributes;
};

struct ScreenTemplate {
  int32_t id;
  int32_t rowCount;
  ScreenParams* linked;    // drawn after this one (null: none)
  const ScreenItem* rows;  // rowCount x 4 items
};

// Data records by kind.
struct ScreenBarData {
  int32_t value;
  int32_t full_scale;
};
struct ScreenVectorData {
  int32_t value;
  int32_t full_scale;
  int32_t angle;
};
struct ScreenGraphData {
  int32_t x_min;
  int32_t x_max;
  int32_t y_min;
  int32_t y_max;
  int32_t count;
  const int32_t* x;
  const int32_t* y;
};
struct ScreenCircleData {
  int32_t start;
  int32_t end;
};
struct ScreenHighlightData {
  int32_t first;
};
struct ScreenLengthData {
  int32_t count;
};

// Template ids of the build.
inline constexpr int32_t SCREEN_ID_ONE_PARA = 0;
inline constexpr int32_t SCREEN_ID_TWO_PARA = 1;
inline constexpr int32_t SCREEN_ID_THREE_PARA = 2;
inline constexpr int32_t SCREEN_ID_FOUR_PARA = 3;
inline constexpr int32_t SCREEN_ID_UPDATE_TIME = 7;
inline constexpr int32_t SCREEN_ID_TWO_UPDATE_TIME = 8;
inline constexpr int32_t SCREEN_ID_THREE_UPDATE_TIME = 9;
inline constexpr int32_t SCREEN_ID_MESSAGE = 12;
inline constexpr int32_t SCREEN_ID_HARMONICS = 14;
inline constexpr int32_t SCREEN_ID_VECTORS = 15;
inline constexpr int32_t SCREEN_ID_STATUS = 16;
inline constexpr int32_t SCREEN_ID_SELECT = 17;
inline constexpr int32_t SCREEN_ID_EDIT = 18;
inline constexpr int32_t SCREEN_ID_TWO_LINE_DIALOG = 21;
inline constexpr int32_t SCREEN_ID_NAMEPLATE = 22;
inline constexpr int32_t SCREEN_ID_HARMONICS_FIXED = 24;
inline constexpr int32_t SCREEN_ID_SPLASH = 25;
inline constexpr int32_t SCREEN_ID_EVENT_LOG = 27;
inline constexpr int32_t SCREEN_ID_THREE_LINE = 33;
inline constexpr int32_t SCREEN_ID_DISK_SIM = 40;
inline constexpr int32_t SCREEN_ID_THREE_DATE_TIME = 41;
inline constexpr int32_t SCREEN_ID_PATENT_INFO = 42;

// The harmonics chart: 64 vertical bars, 2 pixels wide, 40 high, 3 pixels
// apart from x 24.
inline constexpr int SCREEN_HARMONIC_BARS = 64;
inline constexpr int SCREEN_HARMONIC_X0 = 24;
inline constexpr int SCREEN_HARMONIC_PITCH = 3;
inline constexpr int SCREEN_HARMONIC_TOP = 8;
inline constexpr int SCREEN_HARMONIC_HEIGHT = 40;

inline constexpr std::size_t SCREEN_TEMPLATE_SLOTS = 50;
// The templates, ended by a null entry.
extern const std::array<const ScreenTemplate*, SCREEN_TEMPLATE_SLOTS> screenTemplPList;
// The splash screen's record (template 25): item (0, 0) the picture, item
// (0, 1) the status line, shown only while the splash is drawn; with the
// status line hidden it is the blank start-up screen.
extern ScreenParams startupScreen;
// The record of template 24 that template 14 links.
extern ScreenParams& harmonicsFixed;

const ScreenTemplate* _screenFindTempl(int32_t id);
// Row count of the template with that id (0 when there is none).
int SCREENgetNumParams(int32_t id);
void _screenRasterize(const ScreenParams* params, const ScreenTemplate* templ, RasterMap* raster);
void SCREENrasterize(const ScreenParams* params, RasterMap* raster);

// The rectangle a bar covers (drawn unless the item's extra is set).
Rectangle _screenPrintBar(int x, int y, uint32_t flags, const ScreenItem& item, const ScreenBarData& bar,
                          RasterMap* raster);
void _screenDrawGraph(uint32_t flags, Rectangle rect, const ScreenGraphData& graph, RasterMap* raster);
