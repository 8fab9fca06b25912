// The rasterizer (see screen.h).
#include "display/screen.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Draws a screen from a template, which says where and how, and a parameter set, which says what.
// SCREENrasterize finds the template by id and passes both to _screenRasterize, which walks rows
// of four items and calls the FONT functions for those switched on. Column 0 of a row holds the
// data that bar labels, vector labels and highlights in the same row refer to. A linked parameter
// set is drawn last, over the first.
int16_t s16(int v) { return static_cast<int16_t>(v); }

struct Resolved {
  int x;
  int y;
  ScreenItem e;  // the item whose fields are used
};

Resolved resolve(const ScreenTemplate& t, int row, int col) {
  const ScreenItem& item = t.rows[row * 4 + col];
  // A relative item takes everything but its kind from the row 0 item in the same column and adds
  // its own x and y as an offset: a base at (10, 20) with an item of (0, 12) lands at (10, 32).
  if (item.flags != SCREEN_RELATIVE) return {item.x, item.y, item};
  const ScreenItem& base = t.rows[col];
  ScreenItem e = base;
  e.kind = item.kind;
  return {base.x + item.x, base.y + item.y, e};
}

void print_vector(int x, int y, int length, uint32_t flags, const ScreenVectorData& v, RasterMap* r, int* tip) {
  *tip = 0;
  // A zero scale would divide by zero, so nothing is drawn and the tip stays 0. Otherwise length
  // 40, value 50 and scale 100 give a tip of 20, and value -50 gives -20.
  if (v.full_scale == 0) return;
  const int32_t full = std::abs(v.full_scale);
  const int32_t value = std::clamp(v.value, -full, full);
  *tip = static_cast<int>(static_cast<int64_t>(length) * value / v.full_scale);
  FONTdrawVector(x, y, v.angle, *tip, flags, r);
}

void highlight(const ScreenTemplate& t, const ScreenParams& p, int row, int col, RasterMap* r) {
  const auto* text = static_cast<const char*>(p.data[row * 4]);
  const auto* first = static_cast<const ScreenHighlightData*>(p.data[row * 4 + col]);
  if (text == nullptr || first == nullptr) return;
  const Resolved c0 = resolve(t, row, 0);
  int count = 1;
  // A length item in the next column widens the highlight from one character to its count, if that
  // is 1 to 100. Column 3 is excluded because the next index belongs to the following row.
  if ((col == 1 || col == 2) && p.attributes[row * 4 + col + 1] != 0 &&
      t.rows[row * 4 + col + 1].kind == SCREEN_LENGTH && p.data[row * 4 + col + 1] != nullptr) {
    const int n = static_cast<const ScreenLengthData*>(p.data[row * 4 + col + 1])->count;
    if (n >= 1 && n <= 100) count = n;
  }
  const uint32_t flags = c0.e.flags | static_cast<uint32_t>(p.attributes[row * 4] & ~1);
  Rectangle previous{0, 0, -1, -1};
  for (int k = 0; k < count; ++k) {
    const Rectangle rect = FONTgetCharacterRectangle(c0.x, c0.y, flags, c0.e.font, c0.e.size, text, first->first + k);
    // A second XOR on the same rectangle would undo the highlight, so a repeat of the previous one
    // is skipped.
    if (rect == previous) continue;
    FONTsetRectangleToValue(FONT_XOR, rect, r);
    previous = rect;
  }
}

}  // namespace

Rectangle _screenPrintBar(int x, int y, uint32_t flags, const ScreenItem& item, const ScreenBarData& bar,
                          RasterMap* r) {
  const int width = std::abs(item.size);
  const int height = item.height;
  Rectangle rect{s16(x), s16(y), s16(height), s16(width)};
  const int64_t full = bar.full_scale;
  if (full == 0) return rect;
  const bool bipolar = item.size < 0;
  int64_t value = bar.value;
  if (bipolar)
    value = std::clamp<int64_t>(value, -std::abs(full), std::abs(full));
  else
    value = std::clamp<int64_t>(value, 0, std::max<int64_t>(full, 0));
  if (item.extra == 0 && (flags & FONT_BAR_FRAME) != 0) FONTdrawRectangle(flags, rect, r, 1);
  const int m = item.font;
  const bool vertical = (flags & FONT_BAR_VERTICAL) != 0;
  const int origin = vertical ? y : x;
  const int extent = vertical ? height : width;
  // A two-way bar (negative size) starts in the middle and has half the extent for each direction.
  // At x 10, width 100, full scale 50 and value -25, start is 60 and length -25, so it fills 35 to
  // 60.
  const int start = bipolar ? origin + extent / 2 : origin;
  const int length = static_cast<int>(value * extent / (bipolar ? 2 * full : full));
  const int end = start + length;
  // With m nonzero only a mark m wide at the value's end is drawn, not the whole bar. Near the
  // origin it is pushed inside: origin 10, end 11 and m 3 would start at 8 and become 10 to 13.
  int a = 0, b = 0;
  if (length < 0) {
    a = end;
    b = m != 0 ? end + m : start;
  } else if (m != 0) {
    a = end - m;
    b = end;
    if (a < origin) {
      a = origin;
      b = origin + m;
    }
  } else {
    a = start;
    b = end;
  }
  // Values grow upward but y grows downward, so the span is mirrored inside the bar: with y 20 and
  // height 100, a 20 and b 70 become 70 to 120, the lower half.
  if (vertical)
    rect = Rectangle{s16(x), s16(2 * y + height - b), s16(b - a), s16(width)};
  else
    rect = Rectangle{s16(a), s16(y), s16(height), s16(b - a)};
  if (item.extra == 0) {
    if ((flags & FONT_OUTLINE) != 0)
      FONTdrawRectangle(flags, rect, r, 0);
    else
      FONTsetRectangleToValue(flags, rect, r);
  }
  return rect;
}

void _screenDrawGraph(uint32_t flags, Rectangle rect, const ScreenGraphData& g, RasterMap* r) {
  if (g.count < 2 || g.count > 4000 || g.x == nullptr || g.y == nullptr) return;
  if (g.x_max <= g.x_min || g.y_max <= g.y_min) return;
  const int64_t dx = static_cast<int64_t>(g.x_max) - g.x_min;
  const int64_t dy = static_cast<int64_t>(g.y_max) - g.y_min;
  auto px = [&](int k) {
    return static_cast<int>(rect.x + (static_cast<int64_t>(g.x[k]) - g.x_min) * rect.width / dx);
  };
  // Flips y: for height 100 and a range of 0 to 50, value 50 lands on the top edge and 0 on the
  // bottom.
  auto py = [&](int k) {
    return static_cast<int>(rect.y + rect.height * (static_cast<int64_t>(g.y_min) - g.y[k]) / dy + rect.height);
  };
  auto inside = [&](int x, int y) {
    return x >= rect.x && x <= rect.x + rect.width && y >= rect.y && y <= rect.y + rect.height;
  };
  for (int k = 1; k < g.count; ++k) {
    const int x0 = px(k - 1), y0 = py(k - 1), x1 = px(k), y1 = py(k);
    // A segment with either end outside is left out whole, not clipped.
    if (inside(x0, y0) && inside(x1, y1)) FONTdrawLine(x0, y0, x1, y1, flags, r);
  }
}

const ScreenTemplate* _screenFindTempl(int32_t id) {
  for (const ScreenTemplate* t : screenTemplPList) {
    if (t == nullptr) return nullptr;
    if (t->id == id) return t;
  }
  return nullptr;
}

int SCREENgetNumParams(int32_t id) {
  const ScreenTemplate* t = _screenFindTempl(id);
  return t == nullptr ? 0 : t->rowCount;
}

void _screenRasterize(const ScreenParams* p, const ScreenTemplate* t, RasterMap* r) {
  if (p == nullptr || t == nullptr || r == nullptr) return;
  const int rows = std::min<int>(t->rowCount, static_cast<int>(SCREEN_MAX_ITEMS / 4));
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < 4; ++col) {
      const int i = row * 4 + col;
      if (p->attributes[i] == 0) continue;
      // Bit 0 is removed so that an attribute of 1 shows the item without adding a drawing flag.
      const uint32_t attr = static_cast<uint32_t>(p->attributes[i]) & ~1u;
      const Resolved item = resolve(*t, row, col);
      const ScreenItem& e = item.e;
      const uint32_t flags = attr | e.flags;
      const void* data = p->data[i];
      if (data != nullptr) {
        switch (e.kind) {
          case SCREEN_TEXT:
            FONTprintString(item.x, item.y, flags, r, e.font, e.size, static_cast<const char*>(data));
            break;
          case SCREEN_BAR:
            _screenPrintBar(item.x, item.y, flags, e, *static_cast<const ScreenBarData*>(data), r);
            break;
          case SCREEN_BAR_TEXT: {
            const auto* bar = static_cast<const ScreenBarData*>(p->data[row * 4]);
            Rectangle b{0, 0, 0, 0};
            if (bar != nullptr) {
              const Resolved c0 = resolve(*t, row, 0);
              b = _screenPrintBar(c0.x, c0.y, c0.e.flags | attr, c0.e, *bar, r);
            }
            // b is the filled part of the bar, so the label follows its end as the value changes;
            // without bar data b is zero and adds nothing.
            FONTprintString(item.x + b.x + b.width, item.y + b.y + b.height, flags, r, e.font, e.size,
                            static_cast<const char*>(data));
            break;
          }
          case SCREEN_VECTOR: {
            int tip = 0;
            print_vector(item.x, item.y, e.size, flags, *static_cast<const ScreenVectorData*>(data), r, &tip);
            break;
          }
          case SCREEN_VECTOR_TEXT: {
            const auto* v = static_cast<const ScreenVectorData*>(p->data[row * 4]);
            if (col != 1 || v == nullptr) break;
            const Resolved c0 = resolve(*t, row, 0);
            int tip = 0;
            print_vector(c0.x, c0.y, c0.e.size + e.size, flags, *v, r, &tip);
            if (v->full_scale != 0)
              FONTprintAtVector(c0.x, c0.y, v->angle, tip, flags, r, static_cast<const char*>(data), e.font);
            break;
          }
          case SCREEN_HIGHLIGHT: highlight(*t, *p, row, col, r); break;
          case SCREEN_CIRCLE_DATA: {
            const auto* c = static_cast<const ScreenCircleData*>(data);
            FONTdrawCircle(item.x, item.y, e.size, c->start, c->end, e.extra, flags, r);
            break;
          }
          case SCREEN_GRAPH:
            _screenDrawGraph(flags, {s16(item.x), s16(item.y), e.height, e.size},
                             *static_cast<const ScreenGraphData*>(data), r);
            break;
          default: break;
        }
        // Items with data end here, so the fixed shapes below are drawn only when their data
        // pointer is null.
        continue;
      }
      switch (e.kind) {
        case SCREEN_CIRCLE: FONTdrawCircle(item.x, item.y, e.size, 2 * e.height, 2 * e.font, e.extra, flags, r); break;
        case SCREEN_LINE: FONTdrawLine(item.x, item.y, e.size, e.height, flags, r); break;
        case SCREEN_FRAME: FONTdrawRectangle(flags, {s16(item.x), s16(item.y), e.height, e.size}, r, 0); break;
        case SCREEN_FILL: FONTsetRectangleToValue(flags, {s16(item.x), s16(item.y), e.height, e.size}, r); break;
        default: break;
      }
    }
  }
}

void SCREENrasterize(const ScreenParams* p, RasterMap* r) {
  if (p == nullptr) return;
  const ScreenTemplate* t = _screenFindTempl(p->id);
  if (t == nullptr) return;
  _screenRasterize(p, t, r);
  // Only one link is followed, because _screenRasterize ignores links, so a circular chain cannot
  // loop. An unknown linked id draws nothing.
  if (t->linked != nullptr) _screenRasterize(t->linked, _screenFindTempl(t->linked->id), r);
}
