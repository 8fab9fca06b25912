// The 22 screen templates of the panel (248 x 65 pixels; the status bar
// takes the bottom line, y 57 to 64).
#include "display/screen.h"

namespace {

constexpr uint32_t CENTRE = FONT_HCENTRE;
constexpr uint32_t RIGHT = FONT_RIGHT;

constexpr ScreenItem text(int x, int y, int font, uint32_t flags = 0, int width = 0) {
  return {SCREEN_TEXT,
          static_cast<uint8_t>(x),
          static_cast<uint8_t>(y),
          static_cast<int16_t>(width),
          0,
          static_cast<uint8_t>(font),
          0,
          flags};
}
constexpr ScreenItem relative(int32_t kind, int dx, int dy) {
  return {kind, static_cast<uint8_t>(dx), static_cast<uint8_t>(dy), 0, 0, 0, 0, SCREEN_RELATIVE};
}
constexpr ScreenItem none() { return {}; }
constexpr ScreenItem item(int32_t kind, int x, int y, int size, int height, int font, int extra, uint32_t flags) {
  return {kind,
          static_cast<uint8_t>(x),
          static_cast<uint8_t>(y),
          static_cast<int16_t>(size),
          static_cast<uint8_t>(height),
          static_cast<uint8_t>(font),
          static_cast<uint8_t>(extra),
          flags};
}

// Parameter screens: per source a row {label, value, unit}.
// clang-format off
constexpr ScreenItem kOnePara[] = {
    text(4, 14, 11), text(206, 42, 22, RIGHT), text(210, 42, 11), none(),
};
// clang-format on
constexpr ScreenItem kTwoPara[] = {
    text(4, 20, 11), text(196, 20, 16, RIGHT), text(200, 20, 11), none(),
    text(4, 44, 11), text(196, 44, 16, RIGHT), text(200, 44, 11), none(),
};
// Rows 1 and 2 sit 16 pixels below row 0, with row 0's fonts and flags.
// clang-format off
constexpr ScreenItem kThreePara[] = {
    text(4, 14, 10), text(196, 14, 13, RIGHT), text(200, 14, 10), none(),
    relative(SCREEN_TEXT, 0, 16), relative(SCREEN_TEXT, 0, 16), relative(SCREEN_TEXT, 0, 16), none(),
    relative(SCREEN_TEXT, 0, 32), relative(SCREEN_TEXT, 0, 32), relative(SCREEN_TEXT, 0, 32), none(),
};
constexpr ScreenItem kFourPara[] = {
    text(4, 11, 9), text(196, 11, 10, RIGHT), text(200, 11, 9), none(),
    relative(SCREEN_TEXT, 0, 13), relative(SCREEN_TEXT, 0, 13), relative(SCREEN_TEXT, 0, 13), none(),
    relative(SCREEN_TEXT, 0, 26), relative(SCREEN_TEXT, 0, 26), relative(SCREEN_TEXT, 0, 26), none(),
    relative(SCREEN_TEXT, 0, 39), relative(SCREEN_TEXT, 0, 39), relative(SCREEN_TEXT, 0, 39), none(),
};
// With time stamps: per source {label, value, unit} and {"Updated at:",
// date, time}.
constexpr ScreenItem kUpdateTime[] = {
    text(4, 12, 11), text(206, 36, 22, RIGHT), text(210, 36, 11), none(),
    text(4, 52, 8), text(80, 52, 8), text(160, 52, 8), none(),
};
constexpr ScreenItem kTwoUpdateTime[] = {
    text(4, 11, 10), text(196, 11, 12, RIGHT), text(200, 11, 10), none(),
    text(4, 21, 7), text(80, 21, 7), text(160, 21, 7), none(),
    text(4, 38, 10), text(196, 38, 12, RIGHT), text(200, 38, 10), none(),
    text(4, 48, 7), text(80, 48, 7), text(160, 48, 7), none(),
};
constexpr ScreenItem kThreeUpdateTime[] = {
    text(4, 8, 8), text(196, 8, 8, RIGHT), text(200, 8, 8), none(),
    text(12, 16, 6), text(80, 16, 6), text(160, 16, 6), none(),
    text(4, 26, 8), text(196, 26, 8, RIGHT), text(200, 26, 8), none(),
    text(12, 34, 6), text(80, 34, 6), text(160, 34, 6), none(),
    text(4, 44, 8), text(196, 44, 8, RIGHT), text(200, 44, 8), none(),
    text(12, 52, 6), text(80, 52, 6), text(160, 52, 6), none(),
};
// One centred message line.
constexpr ScreenItem kMessage[] = {
    text(124, 32, 15, CENTRE), none(), none(), none(),
};
// The status bar on the bottom line.
constexpr ScreenItem kStatus[] = {
    text(0, 63, 6), text(48, 63, 6), text(0, 63, 6), none(),
    text(109, 63, 6), text(117, 63, 6), text(125, 63, 6), none(),
    text(138, 63, 6), text(155, 63, 6), none(), none(),
    item(SCREEN_BAR, 187, 58, 16, 5, 0, 0, FONT_SET | FONT_BAR_FRAME), text(187, 63, 6), text(208, 63, 6), none(),
    text(212, 63, 6), text(183, 63, 6), none(), none(),
    text(106, 63, 6), text(121, 63, 6), none(), none(),
};
// Setup menu: a title and three lines, the middle one highlighted.
constexpr ScreenItem kSelect[] = {
    text(124, 11, 11, CENTRE), none(), none(), none(),
    text(8, 25, 10), none(), none(), none(),
    text(8, 38, 10, FONT_INVERT_TEXT, 232), none(), none(), none(),
    text(8, 51, 10), none(), none(), none(),
};
// Register edit: label, value with its cursor, minimum and maximum, hint.
constexpr ScreenItem kEdit[] = {
    text(124, 11, 11, CENTRE), none(), none(), none(),
    text(124, 27, 13, CENTRE), item(SCREEN_HIGHLIGHT, 0, 0, 0, 0, 0, 0, 0), item(SCREEN_LENGTH, 0, 0, 0, 0, 0, 0, 0),
    none(),
    text(4, 45, 8), text(244, 45, 8, RIGHT), none(), none(),
    text(124, 54, 6, CENTRE), none(), none(), none(),
    text(4, 36, 7), text(244, 36, 7, RIGHT), none(), none(),
};
// Dialogs: a title and two lines, centred.
constexpr ScreenItem kTwoLineDialog[] = {
    text(120, 17, 15, CENTRE), none(), none(), none(),
    text(120, 36, 11, CENTRE), text(120, 48, 11, CENTRE), none(), none(),
};
// Name plates: rows 0 to 4 for plate 2, 5 to 9 for plate 1, on the same
// lines.
constexpr ScreenItem kNameplate[] = {
    text(2, 8, 7), text(88, 8, 7), text(170, 8, 7), none(),
    text(2, 18, 7), text(88, 18, 7), text(170, 18, 7), none(),
    text(2, 28, 7), text(88, 28, 7), text(170, 28, 7), none(),
    text(2, 38, 7), text(88, 38, 7), text(170, 38, 7), none(),
    text(2, 48, 7), text(88, 48, 7), text(170, 48, 7), none(),
    text(2, 8, 7), text(100, 8, 7), none(), none(),
    text(2, 18, 7), text(100, 18, 7), none(), none(),
    text(2, 28, 7), text(100, 28, 7), none(), none(),
    text(2, 38, 7), text(100, 38, 7), none(), none(),
    text(2, 48, 7), text(100, 48, 7), text(170, 48, 7), text(226, 48, 7),
};
// The splash: the picture centred at (120, 40) and the status line
// right-justified at (200, 60) within 240 pixels, its area cleared first.
constexpr ScreenItem kSplash[] = {
    text(120, 40, 200, CENTRE), text(200, 60, 10, RIGHT | FONT_CLEAR_FIRST, 240), none(), none(),
};
// Event log: headings and four events.
constexpr ScreenItem kEventLog[] = {
    text(2, 8, 7), text(62, 8, 7), text(110, 8, 7), text(176, 8, 7),
    text(2, 19, 6), text(62, 19, 6), text(110, 19, 6), text(176, 19, 6),
    text(2, 30, 6), text(62, 30, 6), text(110, 30, 6), text(176, 30, 6),
    text(2, 41, 6), text(62, 41, 6), text(110, 41, 6), text(176, 41, 6),
    text(2, 52, 6), text(62, 52, 6), text(110, 52, 6), text(176, 52, 6),
};
// Three centred lines.
constexpr ScreenItem kThreeLine[] = {
    text(124, 16, 11, CENTRE), none(), none(), none(),
    text(124, 32, 11, CENTRE), none(), none(), none(),
    text(124, 48, 11, CENTRE), none(), none(), none(),
};
// Disk simulator: label, value and a frame; two graph marks in the frame.
constexpr ScreenItem kDiskSim[] = {
    text(124, 12, 10, CENTRE), text(124, 29, 12, CENTRE), item(SCREEN_FRAME, 20, 36, 208, 12, 0, 0, FONT_SET),
    none(),
    item(SCREEN_GRAPH, 21, 37, 206, 10, 0, 0, FONT_SET), item(SCREEN_GRAPH, 21, 37, 206, 10, 0, 0, FONT_SET), none(),
    none(),
};
// Date, time, or both: column 1 of rows 0 to 2.
constexpr ScreenItem kThreeDateTime[] = {
    none(), text(124, 18, 13, CENTRE), none(), none(),
    none(), text(124, 34, 13, CENTRE), none(), none(),
    none(), text(124, 50, 13, CENTRE), none(), none(),
};
// Patent information: the heading (and a note beside it), then nine
// numbers in three rows of three.
constexpr ScreenItem kPatentInfo[] = {
    text(2, 8, 6), text(2, 17, 6), none(), none(),
    text(10, 29, 8), text(90, 29, 8), text(170, 29, 8), none(),
    text(10, 40, 8), text(90, 40, 8), text(170, 40, 8), none(),
    text(10, 51, 8), text(90, 51, 8), text(170, 51, 8), none(),
};
// clang-format on
// Vector diagram: six vectors from the centre (60, 30) with their labels
// at the tips, the circle, and six rows of text on the right.
constexpr ScreenItem vector_row() { return item(SCREEN_LENGTH, 60, 30, 20, 0, 0, 0, FONT_SET); }
constexpr ScreenItem vector_tip() { return item(SCREEN_VECTOR_TEXT, 0, 0, 4, 0, 6, 0, FONT_SET); }
// clang-format off
constexpr ScreenItem kVectors[] = {
    vector_row(), vector_tip(), none(), none(),
    vector_row(), vector_tip(), none(), none(),
    vector_row(), vector_tip(), none(), none(),
    vector_row(), vector_tip(), none(), none(),
    vector_row(), vector_tip(), none(), none(),
    vector_row(), vector_tip(), none(), none(),
    item(SCREEN_CIRCLE, 60, 30, 26, 0, 180, 6, FONT_SET), none(), none(), none(),
    text(130, 9, 6), text(190, 9, 6, RIGHT), text(194, 9, 6), text(244, 9, 6, RIGHT),
    text(130, 17, 6), text(190, 17, 6, RIGHT), text(194, 17, 6), text(244, 17, 6, RIGHT),
    text(130, 25, 6), text(190, 25, 6, RIGHT), text(194, 25, 6), text(244, 25, 6, RIGHT),
    text(130, 33, 6), text(190, 33, 6, RIGHT), text(194, 33, 6), text(244, 33, 6, RIGHT),
    text(130, 41, 6), text(190, 41, 6, RIGHT), text(194, 41, 6), text(244, 41, 6, RIGHT),
    text(130, 49, 6), text(190, 49, 6, RIGHT), text(194, 49, 6), text(244, 49, 6, RIGHT),
};
// clang-format on

// The harmonics chart: 16 rows of four bars, then the scale texts (top,
// middle, "0%"), the channel (letter, number, "HARMONICS") and the THD.
constexpr auto kHarmonics = [] {
  std::array<ScreenItem, 19 * 4> rows{};
  for (int k = 0; k < SCREEN_HARMONIC_BARS; ++k)
    rows[k] = item(SCREEN_BAR, SCREEN_HARMONIC_X0 + SCREEN_HARMONIC_PITCH * k, SCREEN_HARMONIC_TOP, 2,
                   SCREEN_HARMONIC_HEIGHT, 0, 0, FONT_SET | FONT_BAR_VERTICAL);
  rows[64] = text(21, 13, 6, RIGHT);
  rows[65] = text(21, 31, 6, RIGHT);
  rows[66] = text(21, 48, 6, RIGHT);
  rows[68] = text(24, 6, 6);
  rows[69] = text(30, 6, 6);
  rows[70] = text(38, 6, 6);
  rows[72] = text(150, 6, 6);
  rows[73] = text(172, 6, 6);
  return rows;
}();
// Its fixed part: the axes, a tick per ten orders and the order labels.
constexpr auto kHarmonicsFixed = [] {
  std::array<ScreenItem, 5 * 4> rows{};
  const int bottom = SCREEN_HARMONIC_TOP + SCREEN_HARMONIC_HEIGHT;
  rows[0] = item(SCREEN_LINE, 22, SCREEN_HARMONIC_TOP, 22, bottom + 1, 0, 0, FONT_SET);
  rows[1] = item(SCREEN_LINE, 22, bottom, 217, bottom, 0, 0, FONT_SET);
  const int orders[7] = {1, 10, 20, 30, 40, 50, 60};
  for (int i = 0; i < 7; ++i) {
    const int x = SCREEN_HARMONIC_X0 + SCREEN_HARMONIC_PITCH * orders[i];
    rows[4 + i] = item(SCREEN_LINE, x, bottom + 1, x, bottom + 2, 0, 0, FONT_SET);
    rows[12 + i] = text(x + 1, 56, 6, CENTRE);
  }
  return rows;
}();

constexpr const char* kOrderLabels[7] = {"1", "10", "20", "30", "40", "50", "60"};

constinit ScreenParams harmonicsFixedRecord = [] {
  ScreenParams p{};
  p.id = SCREEN_ID_HARMONICS_FIXED;
  for (int i = 0; i < 7; ++i) {
    p.attributes[4 + i] = 1;
    p.attributes[12 + i] = 1;
    p.data[12 + i] = kOrderLabels[i];
  }
  p.attributes[0] = 1;
  p.attributes[1] = 1;
  return p;
}();

template <std::size_t N>
constexpr ScreenTemplate templ(int32_t id, const ScreenItem (&rows)[N], ScreenParams* linked = nullptr) {
  static_assert(N % 4 == 0);
  return {id, static_cast<int32_t>(N / 4), linked, rows};
}

constexpr ScreenTemplate _screenOnePara = templ(SCREEN_ID_ONE_PARA, kOnePara);
constexpr ScreenTemplate _screenTwoPara = templ(SCREEN_ID_TWO_PARA, kTwoPara);
constexpr ScreenTemplate _screenThreePara = templ(SCREEN_ID_THREE_PARA, kThreePara);
constexpr ScreenTemplate _screenFourPara = templ(SCREEN_ID_FOUR_PARA, kFourPara);
constexpr ScreenTemplate _screenUpdateTime = templ(SCREEN_ID_UPDATE_TIME, kUpdateTime);
constexpr ScreenTemplate _screenTwoUpdateTime = templ(SCREEN_ID_TWO_UPDATE_TIME, kTwoUpdateTime);
constexpr ScreenTemplate _screenThreeUpdateTime = templ(SCREEN_ID_THREE_UPDATE_TIME, kThreeUpdateTime);
constexpr ScreenTemplate _screenMessage = templ(SCREEN_ID_MESSAGE, kMessage);
constexpr ScreenTemplate _screenStatus = templ(SCREEN_ID_STATUS, kStatus);
constexpr ScreenTemplate _screenSelect = templ(SCREEN_ID_SELECT, kSelect);
constexpr ScreenTemplate _screenEdit = templ(SCREEN_ID_EDIT, kEdit);
constexpr ScreenTemplate _screenSetupTwolineDialog = templ(SCREEN_ID_TWO_LINE_DIALOG, kTwoLineDialog);
constexpr ScreenTemplate _screenNameplate = templ(SCREEN_ID_NAMEPLATE, kNameplate);
constinit const ScreenTemplate _screenHarmonics63{SCREEN_ID_HARMONICS, 19, &harmonicsFixedRecord, kHarmonics.data()};
constexpr ScreenTemplate _screenFixedHarmonics63{SCREEN_ID_HARMONICS_FIXED, 5, nullptr, kHarmonicsFixed.data()};
constexpr ScreenTemplate _screenVectorParams = templ(SCREEN_ID_VECTORS, kVectors);
constexpr ScreenTemplate _screenSplash = templ(SCREEN_ID_SPLASH, kSplash);
constexpr ScreenTemplate _screenEventLog = templ(SCREEN_ID_EVENT_LOG, kEventLog);
constexpr ScreenTemplate _screenThreeDateTime = templ(SCREEN_ID_THREE_DATE_TIME, kThreeDateTime);
constexpr ScreenTemplate _screenDiskSim = templ(SCREEN_ID_DISK_SIM, kDiskSim);
constexpr ScreenTemplate _screenThreeLine = templ(SCREEN_ID_THREE_LINE, kThreeLine);
constexpr ScreenTemplate _screenPatentInfo = templ(SCREEN_ID_PATENT_INFO, kPatentInfo);

}  // namespace

ScreenParams& harmonicsFixed = harmonicsFixedRecord;

// clang-format off
constinit const std::array<const ScreenTemplate*, SCREEN_TEMPLATE_SLOTS> screenTemplPList = {
    &_screenOnePara,        &_screenTwoPara,       &_screenThreePara,        &_screenFourPara,
    &_screenUpdateTime,     &_screenTwoUpdateTime, &_screenThreeUpdateTime,  &_screenMessage,
    &_screenStatus,         &_screenSelect,        &_screenEdit,             &_screenSetupTwolineDialog,
    &_screenNameplate,      &_screenHarmonics63,   &_screenFixedHarmonics63, &_screenVectorParams,
    &_screenSplash,         &_screenEventLog,      &_screenThreeDateTime,    &_screenDiskSim,
    &_screenThreeLine,      &_screenPatentInfo,    nullptr,
};
// clang-format on
