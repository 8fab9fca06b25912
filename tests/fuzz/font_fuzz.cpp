// Texts that reach the panel from outside (labels, titles, units written by
// clients) through the caret escapes, the character lookup and the text
// layout, printed with any flags, size, width limit and position into the
// panel raster; and the same bytes as a screen record's texts.
//
// Input: 2 bytes x, 1 byte y, 4 bytes flags, 1 byte point size, 2 bytes
// width limit, then the text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "display/font.h"
#include "display/screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 10) return 0;
  const int x = static_cast<int16_t>(data[0] | (data[1] << 8));
  const int y = static_cast<int8_t>(data[2]);
  uint32_t flags = 0;
  std::memcpy(&flags, data + 3, sizeof flags);
  const int point_size = data[7];
  const int width_limit = static_cast<int16_t>(data[8] | (data[9] << 8));
  const std::string text(reinterpret_cast<const char*>(data + 10), size - 10);

  std::array<uint8_t, DISP_RASTER_BYTES> bytes{};
  RasterMap raster{DISP_ROWS, DISP_BYTES_PER_ROW, DISP_WIDTH, 1, bytes.data(), static_cast<int16_t>(bytes.size())};
  FONTprintString(x, y, flags, &raster, point_size, width_limit, text.c_str());
  FONTgetCharacterRectangle(x, y, flags, point_size, width_limit, text.c_str(), width_limit);
  FONTprintAtVector(x, y, width_limit, point_size, flags, &raster, text.c_str(), point_size);

  // Every text item of one template (chosen by the point-size byte), shown
  // with the fuzzed attribute.
  std::size_t templates = 0;
  while (templates < screenTemplPList.size() && screenTemplPList[templates] != nullptr) ++templates;
  if (const ScreenTemplate* t = screenTemplPList[static_cast<std::size_t>(point_size) % templates]) {
    ScreenParams p{};
    p.id = t->id;
    for (int i = 0; i < t->rowCount * 4 && i < static_cast<int>(SCREEN_MAX_ITEMS); ++i)
      if (t->rows[i].kind == SCREEN_TEXT) {
        p.data[i] = text.c_str();
        p.attributes[i] = static_cast<int32_t>(flags | 1);
      }
    SCREENrasterize(&p, &raster);
  }
  return 0;
}
