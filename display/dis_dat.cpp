// The data screens: the screen table, the display messages outside setup
// mode, the parameter and timestamp screens and the status bar.
#include "display/dis_dat.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "display/dis.h"
#include "display/dis_fmt.h"
#include "display/dis_read.h"
#include "display/dis_tsk.h"
#include "display/font.h"
#include "display/screen.h"
#include "framework/dia_shared.h"
#include "storage/filesys_status.h"

using disread::copy_text;
using disread::Read;

// The options part is refreshed by DIS_DAT_ReadDOPSetup, the scale indexes and phase labels by
// DIS_DAT_ReadScaleValues. Draws take these cached settings and don't read the option registers
// again.
DisFormat DIS_format{1, 0, 0, 0, 1, {2, 2, 2, 2}, {1, 1, 1, 1}, {0, 0, 0}, 1.0F, 0};
DisState DIS_state{0, 0, 1, 0, 0};
// Armed by status_test_mode. When it runs out, DIS_TSK_FlashTest posts code 21, which blanks the
// test label.
KernelTimer DIS_TSK_flashTestVar{DIS_TSK_FlashTest, nullptr, 0};

namespace {

constexpr uint32_t kShow = 0x8000;
constexpr uint32_t kAllFlags = 0xFFFFFFFF;
constexpr uint32_t kAllSegments = 25;
constexpr std::size_t kTitleSize = 101;
constexpr uint32_t kFlashPeriod = 500;

// Display Options registers and their change bits.
constexpr uint16_t kPfSymbol = 31753, kGrouping = 31754, kDateFormat = 31755, kDstOptions = 31756;
constexpr uint16_t kVoltsRes = 31757, kCurrentRes = 31758, kPowerRes = 31759;
constexpr uint16_t kDisplayScale = 30689, kScalingMode = 32389;
// Power Meter registers.
constexpr uint16_t kPowerMeter = 256;
constexpr uint16_t kPtPrimary = 0x7000, kCtPrimary = 0x7002, kPhaseLabels = 30725;
constexpr uint16_t kVoltsMode = 0x7800, kPhaseRotation = 0x7804, kPhaseReversal = 0x6000;
constexpr uint16_t kFirstVoltage = 0x5800, kFirstDeltaVoltage = 0x5804, kFirstQuadrant = 0x61FB;
// Demand of the first Sliding Window Demand module.
constexpr uint16_t kSubInterval = 0x70B4, kTimeLeft = 0x5EDE;

// Cached setup of one screen. While valid is 0 the other fields may be stale or half updated, and
// DIS_DAT_DrawDataScreen reads them again before use. Of handles, just the first
// DIS_DAT_NumScreenHandles(type) entries are refreshed by a read.
struct ScreenData {
  uint32_t type;
  char title[kTitleSize];
  std::array<uint16_t, 4> handles;
  std::array<uint32_t, 4> units;
  uint32_t valid;
};
// Indexed by screen number, which is the module handle minus DIS_DAT_FIRST_SCREEN_HANDLE.
std::array<ScreenData, DIS_DAT_NUM_SCREENS> dis_dat_screenData{};

// Status-bar items.
enum : std::size_t {
  // These numbers index both statusScreen.data and statusScreen.attributes, so they must match the
  // layout of the status template.
  kTime = 0,
  kDate = 1,
  kScaled = 2,
  kPhase1 = 4,
  kPhase2 = 5,
  kPhase3 = 6,
  kQuadrant = 8,
  kMode = 9,
  kDemandBar = 12,
  kEoi = 13,
  kDemandTime = 14,
  kTestTime = 16,
  kTestLabel = 17,
  kDelta1 = 20,
  kDelta2 = 21,
  // Bound of the clearing loop in DIS_DAT_DrawStatusBar. It must stay above the highest item
  // number, or an item keeps its text from an earlier draw.
  kStatusItems = 24,
};

// Rows are label sets, columns are phases. Column 3 is null on purpose: DIS_DAT_CheckPhase returns
// 3 for a phase without voltage, which then gets no letter.
constexpr const char* DIS_DAT_phase[6][4] = {{"A", "B", "C", nullptr}, {"R", "S", "T", nullptr},
                                             {"X", "Y", "Z", nullptr}, {"R", "Y", "B", nullptr},
                                             {"R", "W", "B", nullptr}, {"1", "2", "3", nullptr}};
// Column 4 is the null entry that DIS_DAT_CheckDeltaPhase selects for a pair without voltage.
constexpr const char* DIS_DAT_deltaPhase[6][5] = {{"AB", "CA", "BC", "BC", nullptr}, {"RS", "TR", "ST", "ST", nullptr},
                                                  {"XY", "ZX", "YZ", "YZ", nullptr}, {"RY", "BR", "YB", "YB", nullptr},
                                                  {"RW", "BR", "WB", "WB", nullptr}, {"12", "31", "23", "23", nullptr}};
// The row of a phase-label set (an unknown set reads as RST, the fallback).
int phase_row(int labels) { return labels >= 0 && labels <= 5 ? labels : 1; }
constexpr const char* DIS_DAT_quadrant[5] = {"Q1", "Q2", "Q3", "Q4", nullptr};
// Indexed by DIS_TSK_GetTestMode. Entry 0 is not used for drawing, because mode 0 takes the
// status_test_mode branch instead.
constexpr const char* DIS_DAT_modeStrings[4] = {nullptr, "NORM", "ALT", nullptr};

// Shared by DIS_DAT_DrawStatusBar and the code 21 handler; both clear the attributes before they
// turn on the items they want.
ScreenParams statusScreen = [] {
  ScreenParams p{};
  p.id = SCREEN_ID_STATUS;
  return p;
}();
ScreenBarData demandBar{0, 1};
// statusScreen keeps pointers to these buffers and not copies, so they need static lifetime and
// can't become locals of the functions that fill them.
char statusTime[DIS_DAT_TEXT_SIZE], statusDate[DIS_DAT_TEXT_SIZE], demandText[DIS_DAT_TEXT_SIZE];
char temperatureText[DIS_DAT_TEXT_SIZE], testTimeText[DIS_DAT_TEXT_SIZE];
// True when the next offline draw is due to show the error text. Being online sets it back to
// true, so a new outage starts with the error and not with the time.
bool firstTimeThrough = true;

// The parameter screens: one to four rows {label, value, unit}, then one to
// three pairs of rows with the time of the last update.
std::array<ScreenParams, 7> DIS_templates = [] {
  std::array<ScreenParams, 7> t{};
  // The order is part of the contract with draw_parameter_screen: n sources use index n - 1
  // without timestamps and n + 3 with them.
  constexpr int32_t ids[7] = {SCREEN_ID_ONE_PARA,         SCREEN_ID_TWO_PARA,    SCREEN_ID_THREE_PARA,
                              SCREEN_ID_FOUR_PARA,        SCREEN_ID_UPDATE_TIME, SCREEN_ID_TWO_UPDATE_TIME,
                              SCREEN_ID_THREE_UPDATE_TIME};
  for (std::size_t k = 0; k < t.size(); ++k) {
    t[k].id = ids[k];
    const int rows = SCREENgetNumParams(ids[k]);
    // A row takes four slots, of which fill_source and clear_row use the first three: label, value
    // and unit.
    for (int i = 0; i < rows * 4; ++i) t[k].attributes[static_cast<std::size_t>(i)] = 1;
  }
  return t;
}();
constexpr char kUpdatedAt[] = "Updated at:";

// Per-source texts, reused by every draw.
struct SourceTexts {
  char label[DIS_DAT_TEXT_SIZE];
  char value[DIS_DAT_TEXT_SIZE];
  char unit[DIS_DAT_TEXT_SIZE];
  char date[DIS_DAT_TEXT_SIZE];
  char time[DIS_DAT_TEXT_SIZE];
};
// Indexed by source, not by row. The templates hold pointers into these texts, so two sources of a
// screen must not share an entry.
std::array<SourceTexts, 4> sourceTexts{};

// How many input handles a screen type shows. Type 33 has two handles although it isn't drawn as a
// parameter screen; an unlisted type has none.
int DIS_DAT_NumScreenHandles(uint32_t type) {
  switch (type) {
    case 0:
    case 10:
    case 27:
    case 31: return 1;
    case 3:
    case 11:
    case 28:
    case 33: return 2;
    case 4:
    case 12:
    case 29: return 3;
    case 5:
    case 30: return 4;
    default: return 0;
  }
}

bool is_scaling_type(uint32_t type) { return type >= 27 && type <= 31; }

// Returns -1 for a failed read. The 64-bit result keeps that apart from the whole uint32_t range,
// so callers can test for v >= 0.
int64_t read_enum(uint16_t handle) {
  Read r(handle, disread::kReadEnum);
  return r.ok ? static_cast<int64_t>(r.u()) : -1;
}

// Stops at the first failed read and leaves the entry partly updated; read_screen then marks it
// not valid.
bool dis_dat_readDisSetup(uint32_t i) {
  ScreenData& s = dis_dat_screenData[i];
  const auto instance = static_cast<uint16_t>(i);
  Read type(DIS_setup_handle(instance, DIS_SETUP_SCREEN_TYPE), disread::kReadEnum);
  if (!type.ok) return false;
  s.type = type.u();
  Read title(DIS_setup_handle(instance, DIS_SETUP_SCREEN_TITLE), VYN_READ_VALUE);
  if (!title.ok) return false;
  copy_text(s.title, sizeof s.title, title.text());
  for (uint16_t k = 0; k < 4; ++k) {
    Read units(DIS_setup_handle(instance, static_cast<uint16_t>(DIS_SETUP_SOURCE_UNITS + k)), disread::kReadEnum);
    if (!units.ok) return false;
    s.units[k] = units.u();
  }
  return true;
}

bool DIS_DAT_ReadDISHandles(uint32_t i) {
  ScreenData& s = dis_dat_screenData[i];
  const int n = DIS_DAT_NumScreenHandles(s.type);
  Read inputs(static_cast<uint16_t>(DIS_DAT_FIRST_SCREEN_HANDLE + i), VYN_READ_INPUT_HANDLES);
  if (!inputs.ok) return false;
  // Elements of the input array are counted from 1, hence k + 1.
  for (int k = 0; k < n; ++k)
    s.handles[static_cast<std::size_t>(k)] = AnyData_Get_UINT16_ARRAY_Element(&inputs.a, static_cast<uint32_t>(k + 1));
  return true;
}

bool read_screen(uint32_t i) {
  // The order matters: DIS_DAT_ReadDISHandles takes the number of handles from the type that
  // dis_dat_readDisSetup has just stored. A failed setup read skips the handles.
  const bool ok = dis_dat_readDisSetup(i) && DIS_DAT_ReadDISHandles(i);
  dis_dat_screenData[i].valid = ok ? 1 : 0;
  return ok;
}

uint32_t DIS_DAT_FindNextValidDisplay() {
  for (uint32_t i = 0; i < DIS_DAT_NUM_SCREENS; ++i)
    if (dis_dat_screenData[i].valid != 0) return i;
  // Screen 0 is also the answer when no screen is valid. DIS_DAT_DrawDataScreen then tries to read
  // it again and falls back to the blank screen.
  return 0;
}

uint32_t DIS_DAT_ReadPOWSetupCount() {
  Read r(kPowerMeter, VYN_READ_SETUP_COUNT);
  return r.ok ? r.u() : 0;
}

void DIS_DAT_ReadScaleValues() {
  Read pt(kPtPrimary, VYN_READ_VALUE);
  Read ct(kCtPrimary, VYN_READ_VALUE);
  const double ptPrimary = pt.ok ? pt.d() : 1;
  const double ctPrimary = ct.ok ? ct.d() : 1;
  DIS_format.scaleIndex[DIS_KIND_VOLTS] = DIS_DAT_NormalizeScale(ptPrimary);
  DIS_format.scaleIndex[DIS_KIND_CURRENT] = DIS_DAT_NormalizeScale(ctPrimary);
  // Power is counted in kW, hence the division by 1000. With primaries of 14400 and 200 the
  // product is 14400 * 200 * 3 / 1000 = 8640, which gives index 1 (MW), while volts get index 1
  // (kV) and current index 0 (A).
  DIS_format.scaleIndex[DIS_KIND_POWER] = DIS_DAT_NormalizeScale(ptPrimary * ctPrimary * 3 / 1000);
  const int64_t labels = read_enum(kPhaseLabels);
  DIS_format.phaseLabels = labels >= 0 ? phase_row(static_cast<int>(labels)) : 1;
}

void DIS_DAT_PollScaleValues() {
  // The branch that polls leaves the countdown at 1, so after DIS_DAT_Init has set it to 1 the
  // setup count is read on each call. A larger value would delay the poll by that many calls less
  // one.
  if (DIS_state.pollCountdown != 1) {
    --DIS_state.pollCountdown;
    return;
  }
  const uint32_t count = DIS_DAT_ReadPOWSetupCount();
  // The scale registers are read again just when the count has moved. A failed count read yields
  // 0, which also counts as a change if the stored count was not 0.
  if (count != DIS_state.powSetupCount) {
    DIS_state.powSetupCount = count;
    DIS_DAT_ReadScaleValues();
  }
}

// The scaling factor a scaling screen multiplies each divisor by.
double DIS_DAT_ReadScaleFactor() {
  const double scale = DIS_format.displayScale;
  // The result goes into the divisor, so mode 1 multiplies the shown value and mode 0 divides it.
  // With a scale of 10 in mode 1 the factor is 0.1, and a reading of 50 with divisor 1 shows as
  // 500. A scale of 0 in mode 0 gives a zero divisor, which DIS_DAT_ProcessAnyData turns into
  // "N/A".
  return DIS_format.scalingMode == 1 ? 1.0 / scale : scale;
}

void clear_row(ScreenParams& record, std::size_t row) {
  for (std::size_t c = 0; c < 3; ++c) record.data[row * 4 + c] = nullptr;
}

// One source of a parameter screen into its row; true when the value was read.
bool fill_source(ScreenParams& record, std::size_t row, std::size_t k, uint32_t screen, bool scaling, double factor,
                 uint32_t* stamp) {
  const ScreenData& s = dis_dat_screenData[screen];
  SourceTexts& t = sourceTexts[k];
  // The template is shared by screens with the same number of sources. Without this, a source that
  // can't be read would show the value and unit of an earlier draw.
  clear_row(record, row);
  bool read = false;
  const uint16_t handle = s.handles[k];
  if (handle != 0) {
    Read value(handle, VYN_READ_VALUE);
    if (value.ok) {
      read = true;
      // This must come before the value is formatted: for a power factor it may replace the value
      // by its magnitude, because the unit text then carries the sign.
      DisUnits u = dis_dat_getScaleAndUnits(handle, s.units[k], &value.a, DIS_format, screen);
      if (scaling) u.divisor *= factor;
      if (u.unit != nullptr) {
        copy_text(t.unit, sizeof t.unit, u.unit);
        record.data[row * 4 + 2] = t.unit;
      }
      DIS_DAT_ProcessAnyData(&value.a, DIS_format, t.value, sizeof t.value, u.divisor, u.decimals, u.digits, u.truncate,
                             handle);
      record.data[row * 4 + 1] = t.value;
      if (stamp != nullptr) {
        Read time(handle, VYN_READ_TIMESTAMP);
        TimeStamp ts{};
        // The type and the pointer are checked before the copy. If either fails, the stamp is 0
        // but the function still returns true, since the value itself was read.
        if (time.ok && time.a.type == ADT_TIMESTAMP_PTR && AnyData_CastTo_VoidPtr(&time.a) != nullptr) {
          std::memcpy(&ts, AnyData_CastTo_VoidPtr(&time.a), sizeof ts);
          *stamp = DIS_DAT_AdjustToLocalTime(ts.seconds, DIS_format);
        } else {
          *stamp = 0;
        }
      }
    }
  }
  // The label is set even when the handle is 0 or the read failed, so the row still names its
  // source.
  DIS_DAT_Get_Label(t.label, sizeof t.label, handle, screen, static_cast<int>(k));
  record.data[row * 4] = t.label;
  return read;
}

void draw_parameter_screen(uint32_t screen, bool timestamps) {
  const ScreenData& s = dis_dat_screenData[screen];
  const int n = DIS_DAT_NumScreenHandles(s.type);
  const bool scaling = is_scaling_type(s.type);
  const double factor = scaling ? DIS_DAT_ReadScaleFactor() : 1;
  // Three sources without timestamps take index 2, two sources with timestamps take index 5. The
  // types that DIS_DAT_DrawDataScreen sends here have 1 to 4 sources, or 1 to 3 with timestamps; a
  // count of 0 would index before the array.
  ScreenParams& record = DIS_templates[static_cast<std::size_t>(timestamps ? n + 3 : n - 1)];
  for (int k = 0; k < n; ++k) {
    const auto source = static_cast<std::size_t>(k);
    if (!timestamps) {
      fill_source(record, source, source, screen, scaling, factor, nullptr);
      continue;
    }
    uint32_t stamp = 0;
    // A source takes two rows: source 1 has its value in row 2 and its update time in row 3.
    const std::size_t row = 2 * source + 1;
    SourceTexts& t = sourceTexts[source];
    clear_row(record, row);
    if (fill_source(record, 2 * source, source, screen, scaling, factor, &stamp)) {
      DIS_DAT_FormatTime(t.time, t.date, stamp, DIS_format);
    } else {
      copy_text(t.time, sizeof t.time, "-");
      copy_text(t.date, sizeof t.date, "-");
    }
    record.data[row * 4] = kUpdatedAt;
    record.data[row * 4 + 1] = t.date;
    record.data[row * 4 + 2] = t.time;
  }
  // The raster is cleared first and the status bar comes last, because DIS_DAT_DrawStatusBar also
  // sends the finished raster to the panel.
  FONTfillRasterMap(0, &DISPDRVscreen);
  SCREENrasterize(&record, &DISPDRVscreen);
  DIS_DAT_DrawStatusBar(DIS_format, &DISPDRVscreen, scaling ? 1 : 0);
}

// Fills the raster without showing it; the status bar drawn after it by the caller does that.
void draw_blank_screen() {
  FONTfillRasterMap(0, &DISPDRVscreen);
  SCREENrasterize(&startupScreen, &DISPDRVscreen);
}

// The screen type's harmonics channel: base handle, letter and phase
// number (-1: the fourth current).
struct HarmonicsChannel {
  uint32_t type;
  uint16_t base;
  const char* letter;
  int phase;
};
// Types 16 and 21 are not listed here nor in the switch of DIS_DAT_DrawDataScreen, so they draw
// nothing.
constexpr std::array<HarmonicsChannel, 7> kHarmonicsChannels = {{{13, 0x5900, "V", 0},
                                                                 {14, 0x5942, "V", 1},
                                                                 {15, 0x5984, "V", 2},
                                                                 {17, 0x59C6, "I", 0},
                                                                 {18, 0x5A09, "I", 1},
                                                                 {19, 0x5A4C, "I", 2},
                                                                 {20, 0x5A8F, "I", -1}}};

void DIS_DAT_DrawDataScreen() {
  const uint32_t screen = DIS_state.currentScreen;
  ScreenData& s = dis_dat_screenData[screen];
  // A screen dropped by DIS_DAT_ReloadDIS or code 18 is read again here, at its next draw and not
  // when the change arrives.
  if (s.valid == 0 && !read_screen(screen)) {
    draw_blank_screen();
    DIS_DAT_DrawStatusBar(DIS_format, &DISPDRVscreen, 0);
    return;
  }
  for (const HarmonicsChannel& c : kHarmonicsChannels) {
    if (c.type != s.type) continue;
    // The phase number becomes a letter or digit of the configured label set. The fourth current
    // has no phase and is always "4".
    const char* number = c.phase < 0 ? "4" : DIS_DAT_phase[phase_row(DIS_format.phaseLabels)][c.phase];
    DIS_DAT_DrawHarmonicsScreen(c.base, DIS_format, c.letter, number);
    return;
  }
  switch (s.type) {
    case 0:
    case 3:
    case 4:
    case 5:
    case 27:
    case 28:
    case 29:
    case 30: draw_parameter_screen(screen, false); break;
    case 10:
    case 11:
    case 12:
    case 31: draw_parameter_screen(screen, true); break;
    case 22: DIS_DAT_DrawVectorScreen(DIS_format); break;
    case 23: DIS_DAT_DrawNameplate1(DIS_format); break;
    case 24: DIS_DAT_DrawNameplate2(DIS_format); break;
    // This pattern is shown directly, without a status bar that would overwrite part of it.
    case kAllSegments:
      FONTfillRasterMap(0xFF, &DISPDRVscreen);
      DISPDRVshowBuffer(&DISPDRVscreen);
      break;
    case 26: DIS_DAT_DrawErrorLog(DIS_format); break;
    case 33: DIS_DAT_DrawDiskSimulator(DIS_format); break;
    case 34: DIS_DAT_DrawDateAndTime(DIS_format, 1, 0); break;
    case 35: DIS_DAT_DrawDateAndTime(DIS_format, 0, 1); break;
    case 36: DIS_DAT_DrawDateAndTime(DIS_format, 1, 1); break;
    default: break;  // no screen: the panel keeps its raster
  }
}

// Guards the periodic status bar, the label flash and the dialog status bar, which would otherwise
// draw over the full pattern.
bool current_is_all_segments() { return dis_dat_screenData[DIS_state.currentScreen].type == kAllSegments; }

bool in_range(uint32_t handle) {
  // The upper bound is exclusive: with 90 screens the valid handles run from 0x1D00 to 0x1D59.
  return handle >= DIS_DAT_FIRST_SCREEN_HANDLE && handle < DIS_DAT_FIRST_SCREEN_HANDLE + DIS_DAT_NUM_SCREENS;
}

// Keeps the pointer and not the text, so the data must still exist when the template is
// rasterized.
void show(std::size_t item, const void* data) {
  statusScreen.data[item] = data;
  statusScreen.attributes[item] = 1;
}

double magnitude_of(uint16_t handle) {
  Read r(handle, VYN_READ_VALUE);
  // A failed read or a value that isn't a number counts as 0, so the phase checks treat it as
  // having no voltage.
  return r.ok && DIS_DAT_IsNumber(&r.a) ? std::fabs(r.d()) : 0;
}

// Both checks return a column of their label table: the phase's own, or the null column at the
// end.
int DIS_DAT_CheckPhase(int i) { return magnitude_of(static_cast<uint16_t>(kFirstVoltage + i)) > 0 ? i : 3; }
int DIS_DAT_CheckDeltaPhase(int i) { return magnitude_of(static_cast<uint16_t>(kFirstDeltaVoltage + i)) > 0 ? i : 4; }

void status_time_and_date(const DisFormat& format) {
  const bool online = FILESYS_getFilesysOnlineStatus() == 1;
  // The message is split over the two fields, which together spell "ERR: FILESYS OFFLINE".
  if (!online && firstTimeThrough) {
    copy_text(statusTime, sizeof statusTime, "ERR: FIL");
    copy_text(statusDate, sizeof statusDate, "ESYS OFFLINE");
  } else {
    DIS_DAT_UpdateTime(statusTime, statusDate, format);
  }
  // Offline, the error texts and the time take turns.
  firstTimeThrough = online || !firstTimeThrough;
  show(kTime, statusTime);
  show(kDate, statusDate);
}

void status_demand() {
  show(kMode, DIS_DAT_modeStrings[DIS_TSK_GetTestMode()]);
  // Defaults for the case that either demand register can't be read: an empty bar, "N/A" and no
  // EOI mark.
  demandBar = ScreenBarData{0, 1};
  copy_text(demandText, sizeof demandText, "N/A");
  const void* eoi = nullptr;
  Read sub(kSubInterval, VYN_READ_VALUE);
  Read left(kTimeLeft, VYN_READ_VALUE);
  if (sub.ok && left.ok) {
    const uint32_t remaining = left.u();
    if (DIS_DAT_FormatDemandTime(demandText, remaining)) eoi = "EOI";
    // The bar is the elapsed part of the subinterval: with a length of 900 and 300 left it stands
    // at 600 of 900.
    demandBar = ScreenBarData{static_cast<int32_t>(sub.u() - remaining), static_cast<int32_t>(sub.u())};
  }
  show(kDemandBar, &demandBar);
  show(kEoi, eoi);
  show(kDemandTime, demandText);
}

void status_test_mode() {
  const auto temperature = AnyData_CastTo_INT16(&DIA_Main_Board_Temp);
  // The literal is split because a hex escape takes as many hex digits as follow it: "\xBAc" in
  // one piece would be read as a single, longer escape.
  std::snprintf(temperatureText, sizeof temperatureText,
                "%3d\xBA"
                "c",
                temperature);
  // 125 left gives "2:05".
  std::snprintf(testTimeText, sizeof testTimeText, "%d:%02d", testModeTimeRemaining / 60, testModeTimeRemaining % 60);
  show(kMode, temperatureText);
  show(kTestTime, testTimeText);
  show(kTestLabel, "TEST:");
  // Arms the timer anew after the label is turned on. Its code 21 blanks the label, the next
  // status bar brings it back, and so the label flashes.
  cjtmwrite(&DIS_TSK_flashTestVar, kFlashPeriod);
}

}  // namespace

void DIS_DAT_FactoryInit() { eventLogStatus = DisEventLogStatus{}; }

// Resets just the count, whereas DIS_DAT_FactoryInit resets the whole status.
void DIS_DAT_ClearEventLogs() { eventLogStatus.count = 0; }

void DIS_DAT_ReadDOPSetup(uint32_t flags) {
  // Reads one option if its change bit is set. An unreadable register puts the fallback in place
  // and doesn't keep the old value.
  auto field = [&](uint32_t bit, uint16_t handle, int32_t fallback, int32_t* out) {
    if ((flags & bit) == 0) return;
    const int64_t v = read_enum(handle);
    *out = v >= 0 ? static_cast<int32_t>(v) : fallback;
  };
  field(0x10, kPfSymbol, 1, &DIS_format.pfSymbol);
  field(0x20, kGrouping, 0, &DIS_format.grouping);
  field(0x40, kDateFormat, 0, &DIS_format.dateFormat);
  field(0x80, kDstOptions, 0, &DIS_format.dstOption);
  constexpr uint32_t bits[3] = {0x100, 0x200, 0x400};
  constexpr uint16_t handles[3] = {kVoltsRes, kCurrentRes, kPowerRes};
  for (std::size_t k = 0; k < 3; ++k) {
    if ((flags & bits[k]) == 0) continue;
    // One register holds both numbers. A value of 6 gives 6 % 4 = 2 decimals and 6 / 4 + 2 = 3
    // digits.
    const int64_t v = read_enum(handles[k]);
    DIS_format.decimals[k] = v >= 0 ? DIS_DAT_Decifer_DOP_Res(static_cast<uint32_t>(v)) : 2;
    DIS_format.digits[k] = v >= 0 ? DIS_DAT_Decifer_DOP_Digit(static_cast<uint32_t>(v)) : 1;
  }
  if ((flags & 0x10000) != 0) {
    Read scale(kDisplayScale, VYN_READ_VALUE);
    DIS_format.displayScale = scale.ok ? scale.f() : 1.0F;
  }
  if ((flags & 0x40000) != 0) {
    const int64_t mode = read_enum(kScalingMode);
    DIS_format.scalingMode = mode == 1 ? 1 : 0;
  }
  // The kind for other values has no register here, so its resolution is fixed at two decimals and
  // one digit.
  DIS_format.decimals[DIS_KIND_OTHER] = 2;
  DIS_format.digits[DIS_KIND_OTHER] = 1;
  DIS_state.formatLoaded = 1;
}

void DIS_DAT_Init() {
  // The screens are read first because DIS_DAT_FindNextValidDisplay below depends on their valid
  // marks.
  for (uint32_t i = 0; i < DIS_DAT_NUM_SCREENS; ++i) read_screen(i);
  DIS_DAT_ReadDOPSetup(kAllFlags);
  DIS_DAT_ReadScaleValues();
  DIS_state.currentScreen = DIS_DAT_FindNextValidDisplay();
  DIS_state.powSetupCount = DIS_DAT_ReadPOWSetupCount();
  DIS_state.pollCountdown = 1;
  DIS_state.statusAlternation = 0;
}

void DIS_DAT_HandleEvent(const DispMessage& m) {
  // DIS_DAT_ReloadDOP just clears this mark; the registers are read here when the next message
  // arrives.
  if (DIS_state.formatLoaded == 0) DIS_DAT_ReadDOPSetup(kAllFlags);
  switch (m.code) {
    case 0:
      if (!current_is_all_segments())
        DIS_DAT_DrawStatusBar(DIS_format, &DISPDRVscreen,
                              is_scaling_type(dis_dat_screenData[DIS_state.currentScreen].type) ? 1 : 0);
      break;
    case 12:
    case 14:
    case 20: DIS_DAT_DrawDataScreen(); break;
    case 13:
      // The poll comes before the draw so that changed scales or phase labels already apply to
      // this picture.
      DIS_DAT_PollScaleValues();
      DIS_DAT_DrawDataScreen();
      break;
    case 18:
      if (!in_range(m.handle)) break;
      // Flags other than Show mean that the setup has changed, so the cached entry is dropped.
      // This runs before the Show part: with flags 0x8001 the entry is invalidated, the screen is
      // then selected and its draw reads the new setup.
      if ((m.flags & ~kShow) != 0) {
        const uint32_t i = m.handle - DIS_DAT_FIRST_SCREEN_HANDLE;
        dis_dat_screenData[i].valid = 0;
        if (i == DIS_state.currentScreen) DIS_state.currentScreen = DIS_DAT_FindNextValidDisplay();
      }
      if ((m.flags & kShow) != 0) {
        DIS_state.currentScreen = m.handle - DIS_DAT_FIRST_SCREEN_HANDLE;
        // A scaling screen thus begins with "SCALED VALUES" and not with the time, if its status
        // bar isn't hidden.
        DIS_state.statusAlternation = 0;
        DIS_DAT_DrawDataScreen();
      }
      break;
    case 19: DIS_DAT_ReadDOPSetup(m.flags); break;
    case 21:
      if (current_is_all_segments()) break;
      // With the other attributes at 0, just the test label is enabled. Its six blanks cover the
      // five characters of "TEST:".
      statusScreen.attributes.fill(0);
      show(kTestLabel, "      ");
      SCREENrasterize(&statusScreen, &DISPDRVscreen);
      DISPDRVshowBuffer(&DISPDRVscreen);
      break;
    case 33:
      // Selects without drawing; the new screen appears with the next draw message.
      if (in_range(m.handle)) DIS_state.currentScreen = m.handle - DIS_DAT_FIRST_SCREEN_HANDLE;
      break;
    default: break;
  }
}

void DIS_DAT_HandleDOPChange(const DispMessage& m) { DIS_DAT_ReadDOPSetup(m.flags); }

void DIS_DAT_ReloadDOP() { DIS_state.formatLoaded = 0; }

void DIS_DAT_ReloadDIS(uint16_t handle) {
  // Leaves the current screen as it is. A handle outside the screen range is ignored.
  if (in_range(handle)) dis_dat_screenData[handle - DIS_DAT_FIRST_SCREEN_HANDLE].valid = 0;
}

void DIS_DAT_DrawStatusBar(const DisFormat& format, RasterMap* raster, int scaling) {
  const uint32_t screen = DIS_state.currentScreen;
  const bool hidden = read_enum(DIS_setup_handle(static_cast<uint16_t>(screen), DIS_SETUP_STATUS_BAR)) == 1;
  for (std::size_t k = 0; k < kStatusItems; ++k) {
    statusScreen.attributes[k] = 0;
    statusScreen.data[k] = nullptr;
  }
  if (!hidden) {
    // With the status bar enabled, a scaling screen alternates between this text and the time and
    // date, one step per draw. Other screens show the time and date whatever the alternation value
    // is.
    if (DIS_state.statusAlternation == 0 && scaling == 1)
      show(kScaled, "SCALED VALUES");
    else
      status_time_and_date(format);
    DIS_state.statusAlternation = DIS_state.statusAlternation == 0 ? 1 : 0;
  }
  // An unreadable mode or rotation becomes -1 in read_enum and is treated as 0 here.
  const int64_t voltsMode = std::max<int64_t>(read_enum(kVoltsMode), 0);
  const int64_t rotation = std::max<int64_t>(read_enum(kPhaseRotation), 0);
  Read reversal(kPhaseReversal, VYN_READ_VALUE);
  const bool reversalOn = reversal.ok && AnyData_CastTo_Boolean(&reversal.a) != 0;
  // True when exactly one of two things holds: the rotation setting isn't 0, or the reversal flag
  // is on. Rotation 0 with the flag on is reversed; rotation 1 with the flag on is not.
  const bool reversed = (rotation == 0) != !reversalOn;
  const int labels = phase_row(format.phaseLabels);
  if (voltsMode == 1 || voltsMode == 7) {
    int f = DIS_DAT_CheckDeltaPhase(0);
    int g = DIS_DAT_CheckDeltaPhase(1);
    if (reversed) {
      if (f <= 3) f += 2;
      if (g <= 3) g += 2;
    }
    show(kDelta1, DIS_DAT_deltaPhase[labels][f > 4 ? 4 : f]);
    show(kDelta2, DIS_DAT_deltaPhase[labels][g > 4 ? 4 : g]);
  } else {
    int second = DIS_DAT_CheckPhase(1);
    int third = DIS_DAT_CheckPhase(2);
    // The swap follows the voltage checks, so a missing phase stays blank in its swapped place.
    // With all three present, set ABC reads A, C, B.
    if (reversed) std::swap(second, third);
    show(kPhase1, DIS_DAT_phase[labels][DIS_DAT_CheckPhase(0)]);
    show(kPhase2, DIS_DAT_phase[labels][second]);
    show(kPhase3, DIS_DAT_phase[labels][third]);
  }
  const char* quadrant = DIS_DAT_quadrant[4];
  // The first quadrant flag that is on wins. If none is on or readable, the item stays null.
  for (uint16_t q = 0; q < 4; ++q) {
    Read r(static_cast<uint16_t>(kFirstQuadrant + q), VYN_READ_VALUE);
    if (r.ok && AnyData_CastTo_Boolean(&r.a) != 0) {
      quadrant = DIS_DAT_quadrant[q];
      break;
    }
  }
  show(kQuadrant, quadrant);
  // A hidden status bar loses the time, mode and demand items, but the phases and the quadrant
  // above are still drawn.
  if (!hidden) {
    if (DIS_TSK_GetTestMode() != 0)
      status_demand();
    else
      status_test_mode();
  }
  SCREENrasterize(&statusScreen, raster);
  DISPDRVshowBuffer(raster);
}

void DIS_DAT_ApplyStatusBar(RasterMap* raster) {
  // Scaling is passed as 0, so a dialog shows the time and date and not "SCALED VALUES", even over
  // a scaling screen.
  if (!current_is_all_segments()) DIS_DAT_DrawStatusBar(DIS_format, raster, 0);
}

uint32_t DIS_DAT_CurrentScreen() { return DIS_state.currentScreen; }

char DIS_DAT_GetPhaseIndicator(int index) {
  DIS_DAT_PollScaleValues();
  // Index 3 must be refused as well: that column is null, and the return below reads through the
  // pointer.
  if (index < 0 || index > 2) return '?';
  return DIS_DAT_phase[phase_row(DIS_format.phaseLabels)][index][0];
}

const char* DIS_DAT_PhaseLetter(int labels, int i) {
  return i >= 0 && i <= 3 ? DIS_DAT_phase[phase_row(labels)][i] : nullptr;
}

const char* DIS_DAT_DeltaPair(int labels, int i) {
  return i >= 0 && i <= 4 ? DIS_DAT_deltaPhase[phase_row(labels)][i] : nullptr;
}

bool DIS_DAT_FormatDemandTime(char* text, uint32_t left) {
  const uint32_t minutes = left / 60;
  // 605 seconds give "10m" and 125 give "2:05m". The buffer must hold DIS_DAT_TEXT_SIZE
  // characters.
  if (minutes > 9)
    std::snprintf(text, DIS_DAT_TEXT_SIZE, "%um", minutes);
  else
    std::snprintf(text, DIS_DAT_TEXT_SIZE, "%u:%02um", minutes, left % 60);
  // The EOI mark goes with exactly one second left, not with zero.
  return left == 1;
}

int DIS_DAT_GetGroupInfo() { return DIS_format.grouping; }

// The timer callback just posts a message; the drawing is done when DIS_DAT_HandleEvent receives
// it.
void DIS_TSK_FlashTest(void*) { Send_To_Display(21); }
