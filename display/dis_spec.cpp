// The special data screens: harmonics charts, the vector diagram, the event
// log, the two name plates, the disk simulator, date and time, and the
// information pages. Each fills its record, clears the raster, rasterizes
// the record and ends with the status bar, which shows the raster.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "display/dis.h"
#include "display/dis_dat.h"
#include "display/dis_fmt.h"
#include "display/dis_read.h"
#include "display/font.h"
#include "display/screen.h"
#include "framework/elc.h"
#include "framework/evl.h"
#include "framework/fac.h"
#include "framework/vynutil.h"
#include "host/battery.h"
#include "measure/harmonics.h"

using disread::copy_text;
using disread::Read;

// Persists between draws so that each log record is examined once. It holds record numbers rather
// than record contents, so shown entries are read from the log again on each draw.
DisEventLogStatus eventLogStatus{};

namespace {

constexpr std::size_t N = DIS_DAT_TEXT_SIZE;

// The records hold pointers, not copies, so each text they point to must be complete before this
// call. The raster is cleared first because the rasterizer draws over what is there, and the
// status bar goes last because it is what shows the raster.
void finish(ScreenParams& record, const DisFormat& format) {
  FONTfillRasterMap(0, &DISPDRVscreen);
  SCREENrasterize(&record, &DISPDRVscreen);
  DIS_DAT_DrawStatusBar(format, &DISPDRVscreen, 0);
}

// A record is addressed as rows of four columns, so row 2, column 1 is slot 9. The pointer is
// stored as it is: the data must stay in place until the record has been rasterized.
void set(ScreenParams& record, std::size_t row, std::size_t col, const void* data, bool shown = true) {
  record.data[row * 4 + col] = data;
  record.attributes[row * 4 + col] = shown ? 1 : 0;
}

// Both ends are inclusive: rows 1 to 4 clear slots 4 to 19. Drawing functions call this first
// because the records are static and would otherwise keep entries of an earlier draw.
void hide_rows(ScreenParams& record, std::size_t first, std::size_t last) {
  for (std::size_t i = first * 4; i < (last + 1) * 4; ++i) {
    record.data[i] = nullptr;
    record.attributes[i] = 0;
  }
}

// ---- harmonics --------------------------------------------------------------

constexpr int kFirstBar = 1, kLastBar = 62;
// Bar k sits at index k here and at slot k of the record, so index 0 is unused by the screen.
std::array<ScreenBarData, SCREEN_HARMONIC_BARS> harmonicsBarArray{};
char harmonicsTop[N], harmonicsMiddle[N], harmonicsThd[N];
ScreenParams harmonics = [] {
  ScreenParams p{};
  p.id = SCREEN_ID_HARMONICS;
  for (int k = kFirstBar; k <= kLastBar; ++k) {
    p.data[static_cast<std::size_t>(k)] = &harmonicsBarArray[static_cast<std::size_t>(k)];
    p.attributes[static_cast<std::size_t>(k)] = 1;
  }
  // Slots 68 and 69 are switched on here but get their data only at draw time, from the caller's
  // letter and number.
  for (std::size_t i : {64, 65, 66, 68, 69, 70, 72, 73}) p.attributes[i] = 1;
  p.data[64] = harmonicsTop;
  p.data[65] = harmonicsMiddle;
  p.data[66] = "0%";
  p.data[70] = "HARMONICS";
  p.data[72] = "THD:";
  p.data[73] = harmonicsThd;
  return p;
}();

// ---- vector diagram -----------------------------------------------------------

struct VectorInfo {
  // Zero keeps the vector out of the diagram, the text rows and the search for the largest
  // magnitude.
  int32_t shown;
  float magnitude;
  float angle;
  // Room for five characters and the terminator, enough for "V" with a two-letter pair; snprintf
  // cuts anything longer.
  char label[6];
};
// Indexed like the channels of phase_data: 0 to 2 are voltages, 4 to 6 are currents, and 3 is
// skipped throughout.
std::array<VectorInfo, 7> dis_dat_vectorInfo{};
std::array<ScreenVectorData, 6> vectorArray{};
// Indexed like dis_dat_vectorInfo. These handles go to the unit selection in place of a source
// register, since the magnitudes come from phase_data and not from a register read.
constexpr std::array<uint16_t, 7> fakeHandles = {0x5800, 0x5800, 0x5800, 0, 0x5808, 0x5808, 0x5808};
constexpr uint16_t kDeltaVectorType = 36853;
constexpr uint16_t kVoltsMode = 0x7800;
constexpr std::size_t kFirstTextRow = 7;
struct VectorTexts {
  char magnitude[N];
  char angle[N];
  char unit[N];
};
std::array<VectorTexts, 6> vectorTexts{};
ScreenParams vectorScreen = [] {
  ScreenParams p{};
  p.id = SCREEN_ID_VECTORS;
  return p;
}();

// Closes the gap at index 3: 0, 1, 2 stay and 4, 5, 6 become 3, 4, 5, giving the six diagram rows.
// These end at slot 23, just before the circle in slot 24; the text rows start at slot 28.
int dis_dat_getVectorIndex(int k) { return k < 3 ? k : k - 1; }

// ---- event log -------------------------------------------------------------------

constexpr uint16_t kEventLog = 0x1000;
constexpr uint8_t kDiagnosticPriority = 255;
struct EventTexts {
  char date[N];
  char time[N];
  char cause[N];
  char effect[N];
};
// One set of texts for each of the four rows below the headings; row j uses element j - 1.
std::array<EventTexts, 4> eventTexts{};
ScreenParams eventLogScreen = [] {
  ScreenParams p{};
  p.id = SCREEN_ID_EVENT_LOG;
  p.data[0] = "DATE";
  p.data[1] = "TIME";
  p.data[2] = "EVENT";
  p.data[3] = "CODE";
  for (std::size_t i = 0; i < 4; ++i) p.attributes[i] = 1;
  return p;
}();

// The table is searched from front to back, so its order is free, but its size of 60 must follow
// when entries are added.
struct DiagDescription {
  uint32_t code;
  const char* text;
};
// clang-format off
constexpr std::array<DiagDescription, 60> diagDisc = {{
    {124, "FILESYS:  124"},  {125, "FILESYS:  125"},   {126, "FILESYS:  126"},  {151, "UPG: 151"},
    {152, "UPG: 152"},       {153, "UPG: 153"},        {154, "UPG: 154"},       {160, "UPG:  160"},
    {161, "UPG:  161"},      {162, "UPG:  162"},       {165, "UPG:  165"},      {166, "UPG:  166"},
    {167, "UPG:  167"},      {170, "UPG:  170"},       {171, "UPG:  171"},      {172, "UPG:  172"},
    {180, "FACCONFIG:  180"}, {181, "FACCONFIG: 181"}, {182, "FACCONFIG: 182"}, {183, "FACCONFIG: 183"},
    {192, "FLASHSTAT:  192"}, {198, "FLASHSTAT: 198"}, {199, "FLASHSTAT:  199"}, {200, "DMA: 200"},
    {201, "QCALC: 201"},     {221, "CALC: 221"},       {222, "CALC: 222"},      {224, "CALC: 224"},
    {225, "CALC: 225"},      {226, "CALC: 226"},       {227, "CALC: 227"},      {228, "CALC:228"},
    {229, "CALC: 229"},      {230, "CALC: 230"},       {231, "CALC: 231"},      {232, "CALC: 232"},
    {233, "CALC: 233"},      {234, "CALC: 234"},       {235, "HARM:235"},       {270, "HARM:270"},
    {300, "STACKWARE: 300"}, {400, "DISPLAY: 400"},    {500, "DIAB: 500"},      {501, "MMU: 501"},
    {600, "PWRMAN: 600"},    {700, "I2CIO: 700"},      {705, "I2COPT: 705"},    {9000, "DIAG: 9000"},
    {9001, "DIAG: 9001"},    {9002, "DIAG: 9002"},     {9003, "DIAG: 9003"},    {9004, "DIAG: 9004"},
    {9005, "DIAG: 9005"},    {9006, "DIAG: 9006"},     {9007, "DIAG: 9007"},    {9008, "DIAG: 9008"},
    {9009, "DIAG: 9009"},    {9010, "DIAG: 9010"},     {9011, "DIAG: 9011"},    {9012, "DIAG: 9012"},
}};
// clang-format on

// ---- name plates --------------------------------------------------------------

constexpr uint16_t kOwner = FAC_OWNER_HANDLE, kTag1 = FAC_OWNER_HANDLE + 1, kTag2 = FAC_OWNER_HANDLE + 2;
constexpr uint16_t kDiagNumber = 23599;
constexpr uint16_t kSubInterval = 28852, kSubIntervals = 28868, kSyncMode = 31780, kThermalInterval = 28900;
constexpr uint16_t kPtPrimary = 0x7000, kPtSecondary = 0x7001, kCtPrimary = 0x7002, kCtSecondary = 0x7003;
constexpr double kWyeFactor = 16;
constexpr double kDeltaFactor = 16.627687752661224;
// Ten rows with two value columns each. The labels in column 0 are constants and need no buffer,
// and the single value in column 3 has plateDiag.
std::array<std::array<char, N>, 20> plateTexts{};  // row x 2 + value column - 1
char plateDiag[N];
// Both name plates share this record: the first uses rows 5 to 9, the second rows 0 to 4, and each
// hides the other's rows before drawing.
ScreenParams nameplateScreen = [] {
  ScreenParams p{};
  p.id = SCREEN_ID_NAMEPLATE;
  return p;
}();
constexpr const char* kPlate2Labels[5] = {"DMD TYPE", "CONFIG", "UPDATE", "SYNC", "MAX(kW)"};
constexpr const char* kPlate1Labels[5] = {"OWNER", "TAG 1", "TAG 2", "FW REV, FEATURE SET", "BATTERY LIFE"};
// Valid for rows 0 to 9 and columns 1 and 2 only. Row 9, column 1 is element 18; column 0 has no
// buffer and would give the element before the row's own.
char* plate_text(std::size_t row, std::size_t col) { return plateTexts[row * 2 + col - 1].data(); }

// ---- disk simulator, date and time, information pages ----------------------------

constexpr uint32_t kCalibrationPulserClass = 574;
char DiskSimLabel[33];
char diskValue[N];
// Each mark is a two-point line with both x values equal, so it stands upright from y 0 to 10. The
// graph records point at these arrays, so assigning new x values moves the marks.
std::array<int32_t, 2> diskMark_xArray1{}, diskMark_xArray2{};
constexpr std::array<int32_t, 2> diskMark_yArray = {0, 10};
ScreenGraphData diskMark1{0, 100, 0, 10, 2, diskMark_xArray1.data(), diskMark_yArray.data()};
ScreenGraphData diskMark2{0, 100, 0, 10, 2, diskMark_xArray2.data(), diskMark_yArray.data()};
ScreenParams diskSimulatorScreen = [] {
  ScreenParams p{};
  p.id = SCREEN_ID_DISK_SIM;
  p.data[0] = DiskSimLabel;
  p.data[1] = diskValue;
  p.data[4] = &diskMark1;
  p.data[5] = &diskMark2;
  for (std::size_t i : {0, 1, 2, 4, 5}) p.attributes[i] = 1;
  return p;
}();

char dateText[N], timeText[N];
ScreenParams datetime_screen = [] {
  ScreenParams p{};
  p.id = SCREEN_ID_THREE_DATE_TIME;
  return p;
}();

ScreenParams patent_page(bool second) {
  ScreenParams p{};
  p.id = SCREEN_ID_PATENT_INFO;
  p.data[0] = "Covered by one or more of the following patents:";
  p.attributes[0] = 1;
  if (second) {
    p.data[1] = "Other patents pending.";
    p.attributes[1] = 1;
  }
  static constexpr const char* kNumbers[2][9] = {
      {"TLM-0001", "TLM-0002", "TLM-0003", "TLM-0004", "TLM-0005", "TLM-0006", "TLM-0007", "TLM-0008", "TLM-0009"},
      {"TLM-0010", "TLM-0011", "TLM-0012", "TLM-0013", "TLM-0014", "TLM-0015", "TLM-0016", "TLM-0017", "TLM-0018"}};
  // The nine numbers fill rows 1 to 3, three to a row, below the heading. For example k = 5 goes
  // to slot 4 * (1 + 1) + 2 = 10, which is row 2, column 2.
  for (std::size_t k = 0; k < 9; ++k) {
    const std::size_t i = 4 * (1 + k / 3) + k % 3;
    p.data[i] = kNumbers[second ? 1 : 0][k];
    p.attributes[i] = 1;
  }
  return p;
}
ScreenParams patentInfoScreen1 = patent_page(false);
ScreenParams patentInfoScreen2 = patent_page(true);

// Leaves *out untouched when the read fails, so the caller must test the result or preset the
// value. A successful reply is narrowed to 16 bits.
bool read_u16(uint16_t handle, uint16_t method, uint32_t* out) {
  Read r(handle, method);
  if (r.ok) *out = AnyData_CastTo_UINT16(&r.a);
  return r.ok != 0;
}

// Wraps a computed number as a float register value so that it gets the same grouping and decimal
// sign as measured ones. The divisor is 1 and there is no source handle; text must hold N bytes.
void format_fixed(char* text, double value, int decimals, const DisFormat& format) {
  AnyData v = AnyData_Make(ADT_FLOAT, 0);
  AnyData_Set_Float(&v, static_cast<float>(value));
  DIS_DAT_ProcessAnyData(&v, format, text, N, 1, decimals, 1, 0, 0);
}

}  // namespace

void DIS_DAT_DrawHarmonicsScreen(uint16_t base, const DisFormat& format, const char* letter, const char* number) {
  int32_t max = 0;
  for (int k = kFirstBar; k <= kLastBar; ++k) {
    Read r(static_cast<uint16_t>(base + k), VYN_READ_VALUE);
    // Bars are kept in hundredths of a percent, so 4.25 becomes 425. A failed read or a reply that
    // is no number draws as an empty bar instead of stopping the screen.
    const int32_t v = r.ok && DIS_DAT_IsNumber(&r.a) ? DIS_DAT_ToInt(r.f() * 100.0) : 0;
    harmonicsBarArray[static_cast<std::size_t>(k)].value = v;
    max = std::max(max, v);
  }
  Read thd(static_cast<uint16_t>(base + 63), VYN_READ_VALUE);
  if (thd.ok) {
    // The limit of 10 keeps the text to nine characters, and the percent sign is appended only
    // when the number has at most seven.
    DIS_DAT_ProcessAnyData(&thd.a, format, harmonicsThd, 10, 1, 1, 1, 0, static_cast<uint16_t>(base + 63));
    DIS_DAT_AppendPercentSymbol(harmonicsThd, 10, '%');
  } else {
    copy_text(harmonicsThd, N, "N/A");
  }
  // The scale is the next whole 10 % strictly above the tallest bar: 425 gives 1000, labelled
  // "10%" and "5%", while exactly 1000 gives 2000, labelled "20%" and "10%". With all bars at zero
  // it is still 1000, so the bars have no zero scale.
  const int32_t full = (max / 1000) * 1000 + 1000;
  for (ScreenBarData& bar : harmonicsBarArray) bar.full_scale = full;
  std::snprintf(harmonicsTop, N, "%d%%", full / 100);
  std::snprintf(harmonicsMiddle, N, "%d%%", full / 200);
  // Only the pointers are kept, so the caller's texts must outlive the rasterizing in finish.
  harmonics.data[68] = letter;
  harmonics.data[69] = number;
  finish(harmonics, format);
}

void DIS_DAT_DrawVectorScreen(const DisFormat& format) {
  Read mode(kVoltsMode, disread::kReadEnum);
  // Without the voltage mode the labels cannot be chosen, so the screen stays blank except for the
  // status bar.
  if (!mode.ok) {
    FONTfillRasterMap(0, &DISPDRVscreen);
    DIS_DAT_DrawStatusBar(format, &DISPDRVscreen, 0);
    return;
  }
  const uint32_t voltsMode = mode.u();
  Read type(kDeltaVectorType, disread::kReadEnum);
  // A failed read counts as type 0, which in a delta mode selects the reduced diagram with two
  // voltages and two currents.
  const uint32_t displayType = type.ok ? type.u() : 0;
  const bool delta = voltsMode == 1 || voltsMode == 7;
  // Which slots are used depends on the mode and the magnitudes, so the whole record is rebuilt on
  // each draw.
  vectorScreen.attributes.fill(0);
  vectorScreen.data.fill(nullptr);
  vectorScreen.attributes[24] = 1;  // the circle
  dis_dat_vectorInfo = {};
  for (int k = 0; k < 7; ++k) {
    if (k == 3) continue;
    VectorInfo& e = dis_dat_vectorInfo[static_cast<std::size_t>(k)];
    e.shown = 1;
    e.magnitude = phase_data[k];
    // phase_data holds the magnitudes first and the angles HARM_NUM_CHANNELS elements later, both
    // in the same channel order.
    e.angle = phase_data[HARM_NUM_CHANNELS + k];
    // Channels 4 to 6 map back to phases 0 to 2, so a current gets the letter of its phase. Only
    // voltages in a delta mode are named by a pair.
    const int phase = k < 3 ? k : k - 4;
    const char* name =
        delta && k < 3 ? DIS_DAT_DeltaPair(format.phaseLabels, phase) : DIS_DAT_PhaseLetter(format.phaseLabels, phase);
    std::snprintf(e.label, sizeof e.label, "%s%s", k < 3 ? "V" : "I", name != nullptr ? name : "");
  }
  // This form drops the second voltage and the second current. It must run before place, which
  // scales by the shown vectors only.
  if (delta && displayType == 0) {
    dis_dat_vectorInfo[1].shown = 0;
    dis_dat_vectorInfo[5].shown = 0;
    VectorInfo& v3 = dis_dat_vectorInfo[2];
    // Measuring the pair in the opposite direction turns the vector by half a circle: 270 becomes
    // 450 and wraps to 90. The label's two letters are swapped below to match, so "CA" reads
    // "VAC".
    v3.angle = std::fmod(v3.angle + 180.0F, 360.0F);
    const char* pair = DIS_DAT_DeltaPair(format.phaseLabels, 2);
    const char reversed[3] = {pair[1], pair[0], '\0'};
    std::snprintf(v3.label, sizeof v3.label, "V%s", reversed);
  }
  // Scales one group of three against its own largest shown magnitude, since volts and amperes
  // have no common scale. The factor sets the group's longest arrow: 1100 for voltages and 900 for
  // currents, so the two groups stay distinguishable.
  auto place = [&](int first, double factor) {
    float m = 0;
    for (int k = first; k < first + 3; ++k)
      if (dis_dat_vectorInfo[static_cast<std::size_t>(k)].shown != 0)
        m = std::max(m, dis_dat_vectorInfo[static_cast<std::size_t>(k)].magnitude);
    // With no positive magnitude a divisor of 1000 avoids dividing by zero; all-zero vectors then
    // come out as 0 and stay hidden.
    if (!(m > 0)) m = 1000;
    for (int k = first; k < first + 3; ++k) {
      const VectorInfo& e = dis_dat_vectorInfo[static_cast<std::size_t>(k)];
      if (e.shown == 0) continue;
      // For voltages with a largest of 120, a 60 gives 500 and then 550. A 5 gives 41 and then 45,
      // which is not above 50, so its arrow and label are hidden.
      int32_t v = DIS_DAT_ToInt(e.magnitude / m * 1000);
      v = DIS_DAT_ToInt(v * factor);
      const auto row = static_cast<std::size_t>(dis_dat_getVectorIndex(k));
      vectorArray[row] = ScreenVectorData{v, 500, DIS_DAT_ToInt(e.angle)};
      set(vectorScreen, row, 0, &vectorArray[row], v > 50);
      set(vectorScreen, row, 1, e.label, v > 50);
      // Visibility was decided above from the true length, so this must follow it. A short but
      // visible arrow is lengthened to 500: with a largest voltage of 120, a 40 gives 366 and is
      // drawn at 500.
      if (v < 500) vectorArray[row].value = 500;
    }
  };
  place(0, 1.1);
  place(4, 0.9);
  // Text rows are filled without gaps: the row advances only for a shown vector, unlike the
  // diagram rows, which are fixed per channel. A vector whose arrow is too short to draw still
  // gets its text row.
  std::size_t row = kFirstTextRow;
  for (int k : {0, 1, 2, 4, 5, 6}) {
    const VectorInfo& e = dis_dat_vectorInfo[static_cast<std::size_t>(k)];
    if (e.shown == 0) continue;
    VectorTexts& t = vectorTexts[row - kFirstTextRow];
    AnyData value = AnyData_Make(ADT_FLOAT, 0);
    AnyData_Set_Float(&value, e.magnitude);
    const DisUnits u =
        dis_dat_getScaleAndUnits(fakeHandles[static_cast<std::size_t>(k)], 0, &value, format, DIS_DAT_CurrentScreen());
    // Guards the division: a divisor of practically zero gives "N/A" in place of an infinite
    // number.
    if (std::fabs(u.divisor) >= 1e-9)
      DIS_DAT_GenerateString(t.magnitude, e.magnitude / u.divisor, 6, u.decimals, u.digits, u.truncate, format);
    else
      copy_text(t.magnitude, N, "N/A");
    // The angle borrows the magnitude's format, limited to one decimal and three integer digits,
    // enough for a full circle.
    DIS_DAT_GenerateString(t.angle, e.angle, 6, u.decimals != 0 ? 1 : 0, std::min(u.digits, 3), u.truncate, format);
    copy_text(t.unit, N, u.unit);
    set(vectorScreen, row, 0, e.label);
    set(vectorScreen, row, 1, t.magnitude);
    set(vectorScreen, row, 2, t.unit);
    set(vectorScreen, row, 3, t.angle);
    ++row;
  }
  finish(vectorScreen, format);
}

// Null for an unlisted code; the event log then prints the bare number.
const char* DIS_DAT_FindDiagDescription(uint32_t code) {
  for (const DiagDescription& d : diagDisc)
    if (d.code == code) return d.text;
  return nullptr;
}

namespace {

// The same AnyData carries the record number in and the record out, so it is prepared afresh for
// each read. False covers both a failed read and a reply that does not unpack as an entry.
bool read_event(uint32_t number, EVL_Entry* entry) {
  AnyBuffer<EVL_ENTRY_BUFFER> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  AnyData_Set_UINT32_POINT(&a, number);
  if (!Map2(kEventLog, VYN_READ_VALUE, &a, REQUESTER_FRONT_PANEL)) return false;
  return EVL_Get_Entry(&a, entry);
}

// Examines every record the log holds that was not examined before, once
// each, the oldest held included.
void scan_event_log(uint32_t next, uint32_t depth) {
  DisEventLogStatus& s = eventLogStatus;
  // Records are numbered upward and next is the number the coming record will get. With next 500
  // and depth 200 the oldest held is 300; a log that is not yet full starts at 0.
  const uint32_t oldest = next > depth ? next - depth : 0;
  // A next number below the one already reached means that the numbering started again, so the
  // earlier finds are dropped and the held records scanned anew. Otherwise, if more records
  // arrived than the log holds, the overwritten ones are skipped.
  if (next < s.nextRecord) {
    s.nextRecord = oldest;
    s.count = 0;
  } else if (s.nextRecord < oldest) {
    s.nextRecord = oldest;
  }
  for (; s.nextRecord < next; ++s.nextRecord) {
    EVL_Entry entry{};
    // Unreadable records and other priorities are passed over, and the position still moves on, so
    // they are not tried again at the next draw.
    if (!read_event(s.nextRecord, &entry) || entry.record.priority != kDiagnosticPriority) continue;
    // Shifts from the back so that no number is overwritten before it is copied; the newest find
    // lands in front and the fifth drops out. The count keeps growing past four, which is how the
    // screen knows that there are more.
    for (std::size_t k = 3; k > 0; --k) s.newest[k] = s.newest[k - 1];
    s.newest[0] = s.nextRecord;
    ++s.count;
  }
}

}  // namespace

void DIS_DAT_DrawErrorLog(const DisFormat& format) {
  // Row 0 keeps its headings from the static initializer.
  hide_rows(eventLogScreen, 1, 4);
  Read next(kEventLog, disread::kReadEventPosition);
  Read depth(ELC_DEPTH_HANDLE, VYN_READ_VALUE);
  // If either read fails the scan is left out, and the finds of earlier draws are still shown.
  if (next.ok && depth.ok) scan_event_log(next.u(), depth.u());
  // Exactly four finds fill all four rows. From five on, the three newest are listed and the last
  // row carries the notice.
  std::size_t rows = eventLogStatus.count;
  if (rows > 4) {
    rows = 3;
    set(eventLogScreen, 4, 0, "ADDITIONAL LOGS - READ THROUGH COMMS");
  }
  for (std::size_t j = 1; j <= rows; ++j) {
    EVL_Entry entry{};
    // A find can have left the log since it was scanned, so the read may fail; that row then shows
    // only the message.
    if (!read_event(eventLogStatus.newest[j - 1], &entry)) {
      set(eventLogScreen, j, 0, "LOG NOT AVAILABLE");
      continue;
    }
    EventTexts& t = eventTexts[j - 1];
    // Log times are UTC and must be shifted before formatting, because the shift can change the
    // date as well.
    const uint32_t local = DIS_DAT_AdjustToLocalTime(entry.record.time.seconds, format);
    DIS_DAT_FormatTime(t.time, t.date, local, format);
    set(eventLogScreen, j, 0, t.date);
    set(eventLogScreen, j, 1, t.time);
    const AnyData& cause = entry.record.cause_value;
    // A cause that is no text leaves its column hidden, as the rows were cleared above.
    if (cause.type == ADT_UINT8_ARRAY && cause.v.ptr != nullptr) {
      copy_text(t.cause, N, static_cast<const char*>(cause.v.ptr));
      set(eventLogScreen, j, 2, t.cause);
    }
    const AnyData& effect = entry.record.effect_value;
    if (effect.type == ADT_UINT8_ARRAY) {
      if (effect.v.ptr != nullptr) {
        copy_text(t.effect, N, static_cast<const char*>(effect.v.ptr));
        set(eventLogScreen, j, 3, t.effect);
      }
    } else if (DIS_DAT_IsNumber(&effect)) {
      // A numeric effect is shown as its table text, for example 235 as "HARM:235"; an unlisted
      // code such as 42 appears as "42".
      const uint32_t code = AnyData_CastTo_UINT32(&effect);
      const char* description = DIS_DAT_FindDiagDescription(code);
      if (description != nullptr)
        copy_text(t.effect, N, description);
      else
        std::snprintf(t.effect, N, "%d", static_cast<int>(code));
      set(eventLogScreen, j, 3, t.effect);
    }
  }
  finish(eventLogScreen, format);
}

void DIS_DAT_DrawNameplate1(const DisFormat& format) {
  hide_rows(nameplateScreen, 0, 4);
  constexpr uint16_t handles[4] = {kOwner, kTag1, kTag2, FAC_REVISION_HANDLE};
  bool revisionRead = false;
  for (std::size_t k = 0; k < 5; ++k) {
    char* value = plate_text(5 + k, 1);
    // The slot gets the buffer's address now and the text later, so emptying it here is enough to
    // make a failed read show as blank.
    value[0] = '\0';
    set(nameplateScreen, 5 + k, 0, kPlate1Labels[k]);
    set(nameplateScreen, 5 + k, 1, value);
    // The fifth row is no register; its battery value is filled in further down.
    if (k == 4) continue;
    Read r(handles[k], VYN_READ_VALUE);
    if (r.ok) copy_text(value, N, r.text());
    if (k == 3) revisionRead = r.ok != 0;
  }
  // Revision and feature set share the value's 60 bytes: what does not fit
  // is cut.
  Read features(FAC_FEATURE_SET_HANDLE, VYN_READ_VALUE);
  if (revisionRead && features.ok && features.text() != nullptr) {
    char* value = plate_text(8, 1);
    // The text is at most 59 characters long, so N - used is at least 1 and snprintf always has
    // room for the terminator.
    const std::size_t used = std::strlen(value);
    std::snprintf(value + used, N - used, ", %s", features.text());
  }
  char* battery = plate_text(9, 1);
  format_fixed(battery, BATT_getPercentLifeRemaining(), 1, format);
  DIS_DAT_AppendPercentSymbol(battery, N, '%');
  copy_text(plateDiag, N, "N/A");
  Read diag(kDiagNumber, VYN_READ_VALUE);
  // The pair is printed only for a reply of exactly this type; for others "N/A" stays.
  if (diag.ok && diag.a.type == ADT_INT32_PTR)
    std::snprintf(plateDiag, N, "%d/%d", diag.i(), static_cast<int>(FAC_getFacCalTemp()));
  set(nameplateScreen, 9, 2, "DIAG NUM");
  set(nameplateScreen, 9, 3, plateDiag);
  finish(nameplateScreen, format);
}

void DIS_DAT_DrawNameplate2(const DisFormat& format) {
  // Static and cleared only at start, so a failed read of the sync mode leaves the text of the
  // previous draw, or blank at first.
  static char syncText[N] = "";
  hide_rows(nameplateScreen, 5, 9);
  for (std::size_t row = 0; row < 5; ++row) {
    set(nameplateScreen, row, 0, kPlate2Labels[row]);
    for (std::size_t col = 1; col <= 2; ++col) {
      plate_text(row, col)[0] = '\0';
      set(nameplateScreen, row, col, plate_text(row, col));
    }
  }
  set(nameplateScreen, 0, 1, "BLOCK/SLIDING");
  set(nameplateScreen, 0, 2, "THERMAL");
  // Presets for the reads below, which overwrite them only on success.
  copy_text(plate_text(1, 1), N, "N/A");
  copy_text(plate_text(2, 1), N, "N/A");
  uint32_t sub = 0, count = 0;
  if (read_u16(kSubInterval, VYN_READ_VALUE, &sub)) {
    // Intervals are held in seconds: 900 with a count of 2 gives "15 minutes " for the update and
    // "15 min x 2 per" for the configuration. If only the count fails, the update is still shown.
    std::snprintf(plate_text(2, 1), N, "%u minutes ", sub / 60);
    if (read_u16(kSubIntervals, VYN_READ_VALUE, &count))
      std::snprintf(plate_text(1, 1), N, "%u min x %u per", sub / 60, count);
  }
  Read sync(kSyncMode, disread::kReadEnum);
  if (sync.ok) copy_text(syncText, N, sync.u() == 0 ? "INTERNAL" : sync.u() == 1 ? "EXTERNAL" : "N/A");
  set(nameplateScreen, 3, 1, syncText);
  uint32_t thermal = 0;
  copy_text(plate_text(1, 2), N, "N/A");
  if (read_u16(kThermalInterval, VYN_READ_VALUE, &thermal))
    std::snprintf(plate_text(1, 2), N, "%u minutes", thermal / 60);
  copy_text(plate_text(2, 2), N, "1 second");
  copy_text(plate_text(3, 2), N, "N/A");
  char* power = plate_text(4, 1);
  copy_text(power, N, "N/A");
  Read mode(kVoltsMode, disread::kReadEnum);
  Read ptp(kPtPrimary, VYN_READ_VALUE), ctp(kCtPrimary, VYN_READ_VALUE);
  Read pts(kPtSecondary, VYN_READ_VALUE), cts(kCtSecondary, VYN_READ_VALUE);
  // A secondary of 0 leaves the ratio undefined: "N/A".
  if (mode.ok && ptp.ok && ctp.ok && pts.ok && cts.ok && pts.d() != 0 && cts.d() != 0) {
    // The product of the current and voltage transformer ratios: 200/5 and 14400/120 give 40 * 120
    // = 4800. In a mode of the first group that makes 4800 * 16 = 76800.
    const double ratio = ctp.d() / cts.d() * (ptp.d() / pts.d());
    switch (mode.u()) {
      case 0:
      case 3:
      case 4:
      case 6: format_fixed(power, ratio * kWyeFactor, 2, format); break;
      case 1:
      case 7: format_fixed(power, ratio * kDeltaFactor, 2, format); break;
      // Other modes have no factor here, so the preset "N/A" remains.
      default: break;
    }
  }
  // Both demand columns show the same maximum, so the copy must come after the switch has settled
  // the text.
  copy_text(plate_text(4, 2), N, power);
  finish(nameplateScreen, format);
}

void DIS_DAT_DrawDiskSimulator(const DisFormat& format) {
  const uint32_t screen = DIS_DAT_CurrentScreen();
  Read inputs(static_cast<uint16_t>(DIS_DAT_FIRST_SCREEN_HANDLE + screen), VYN_READ_INPUT_HANDLES);
  // Handle 0 stands for no source; a failed read gives the same, and the value text then stays
  // blank.
  const uint16_t source1 = inputs.ok ? AnyData_Get_UINT16_ARRAY_Element(&inputs.a, 1) : 0;
  const uint16_t source2 = inputs.ok ? AnyData_Get_UINT16_ARRAY_Element(&inputs.a, 2) : 0;
  double v = 0, full = 0;
  uint32_t direction = 0;
  diskValue[0] = '\0';
  if (source1 != 0) {
    Read value(source1, VYN_READ_VALUE);
    if (value.ok) {
      Read units(DIS_setup_handle(static_cast<uint16_t>(screen), DIS_SETUP_SOURCE_UNITS), disread::kReadEnum);
      // Comes before the number is taken, since choosing the units can replace the value by its
      // magnitude.
      const DisUnits u = dis_dat_getScaleAndUnits(source1, units.ok ? units.u() : 0, &value.a, format, screen);
      // The undivided register value is kept for the disk position, because the full scale is also
      // read undivided; only the text uses the divisor.
      v = DIS_DAT_IsNumber(&value.a) ? value.d() : 0;
      DIS_DAT_ProcessAnyData(&value.a, format, diskValue, N, u.divisor, u.decimals, u.digits, u.truncate, source1);
    }
  }
  DIS_DAT_Get_Label(DiskSimLabel, sizeof DiskSimLabel, source1, screen, 0);
  // By default the second source gives the full scale and there is no direction. When the first
  // source belongs to a calibration pulser, that module's setup registers supply both instead.
  uint16_t fullScale = source2, directionRegister = 0;
  const uint16_t owner = source1 != 0 ? VYNUTIL_GetParentHandle(source1) : 0;
  if (owner != 0 && VYNUTIL_VYNReadClass(owner) == kCalibrationPulserClass) {
    Read setups(owner, VYN_READ_SETUP_HANDLES);
    fullScale = setups.ok ? AnyData_Get_UINT16_ARRAY_Element(&setups.a, 2) : 0;
    directionRegister = setups.ok ? AnyData_Get_UINT16_ARRAY_Element(&setups.a, 3) : 0;
  }
  if (fullScale != 0) {
    Read r(fullScale, VYN_READ_VALUE);
    if (r.ok) full = r.d();
    if (directionRegister != 0) {
      Read d(directionRegister, disread::kReadEnum);
      if (d.ok) direction = d.u();
    }
  }
  int32_t d = 0;
  // A missing, zero or negative full scale leaves the mark at 0 and avoids the division.
  if (full > 0) {
    // The position is a rounded percentage regardless of sign: 376 of 1000 gives 37.6 + 0.5, cut
    // to 38. Direction 1 runs the other way, giving 62.
    d = DIS_DAT_ToInt(std::fabs(v) / full * 100 + 0.5);
    if (direction == 1) d = 100 - d;
  }
  diskMark_xArray1 = {d, d};
  // The second line stands one step to the left, which makes the mark two steps wide; at the left
  // edge both lines fall on 0.
  diskMark_xArray2 = d < 1 ? std::array<int32_t, 2>{0, 0} : std::array<int32_t, 2>{d - 1, d - 1};
  finish(diskSimulatorScreen, format);
}

void DIS_DAT_DrawDateAndTime(const DisFormat& format, int date, int time) {
  hide_rows(datetime_screen, 0, 2);
  DIS_DAT_UpdateTime(timeText, dateText, format);
  // With both wanted, the time goes in the top row and the date in the bottom row; a single one
  // goes in the middle. With neither flag set the time is shown.
  if (date != 0 && time != 0) {
    set(datetime_screen, 0, 1, timeText);
    set(datetime_screen, 2, 1, dateText);
  } else {
    set(datetime_screen, 1, 1, date != 0 ? dateText : timeText);
  }
  finish(datetime_screen, format);
}

// Pages 0 and 1 are the patent pages and any other number gives the startup screen. No format is
// passed in, so the status bar uses the shared DIS_format.
void DIS_DAT_DrawPatentScreen(int page) {
  FONTfillRasterMap(0, &DISPDRVscreen);
  if (page == 0)
    SCREENrasterize(&patentInfoScreen1, &DISPDRVscreen);
  else if (page == 1)
    SCREENrasterize(&patentInfoScreen2, &DISPDRVscreen);
  else
    SCREENrasterize(&startupScreen, &DISPDRVscreen);
  DIS_DAT_DrawStatusBar(DIS_format, &DISPDRVscreen, 0);
}
