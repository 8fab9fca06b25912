/*
 * Turns register values into the texts shown on the panel: numbers with unit and resolution,
 * labels, times and dates. For a value, the unit, divisor, decimals and digits are settled first,
 * either from the screen's explicit unit setting or by following the register back to its source.
 * The value is then divided, fitted to the field width and given its grouping marks. Settings come
 * in through the caller's format and through register reads, and failed reads fall back to
 * defaults or "N/A". The unit step may change the value's sign, so it has to run before the value
 * is formatted.
 */
#include "display/dis_fmt.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "display/dis.h"
#include "display/dis_read.h"
#include "framework/clk.h"
#include "framework/timeutil.h"
#include "framework/vynutil.h"

namespace {

using disread::copy_text;
using disread::Read;

// The value is divided by divisor before it is shown with text. Power and energy start at kilo, so
// kW has divisor 1 and MW has 1e3.
struct UnitEntry {
  const char* text;
  double divisor;
};

// Units 1 to 30 of the unit enumeration, then the power-factor texts
// (negative, then positive, each in PF-symbol order), "Hz", "%" and blank.
// clang-format off
constexpr std::array<UnitEntry, 39> dis_dat_unitData = {{
    {"V", 1},      {"kV", 1e3},    {"MV", 1e6},    {"A", 1},      {"kA", 1e3},    {"MA", 1e6},    {"kW", 1},
    {"MW", 1e3},   {"GW", 1e6},    {"kVAR", 1},    {"MVAR", 1e3}, {"GVAR", 1e6},  {"kVA", 1},     {"MVA", 1e3},
    {"GVA", 1e6},  {"Vh", 1},      {"kVh", 1e3},   {"MVh", 1e6},  {"Ah", 1},      {"kAh", 1e3},   {"MAh", 1e6},
    {"kWh", 1},    {"MWh", 1e3},   {"GWh", 1e6},   {"kVARh", 1},  {"MVARh", 1e3}, {"GVARh", 1e6}, {"kVAh", 1},
    {"MVAh", 1e3}, {"GVAh", 1e6},  {"LG", 1},      {"", 1},       {"IND", 1},     {"LD", 1},      {"", 1},
    {"CAP", 1},    {"Hz", 1},      {"%", 100},     {"", 1},
}};
// clang-format on
constexpr int kNegativePf = 30;
constexpr int kPositivePf = 33;
constexpr int kHz = 36;
constexpr int kPercent = 37;
constexpr int kBlank = 38;
// First entry of each family of three, automatic units (per hour: + 15).
constexpr int kVoltsFamily = 0;
constexpr int kAmpsFamily = 3;
constexpr int kWattsFamily = 6;
constexpr int kVarsFamily = 9;
constexpr int kVaFamily = 12;
// Distance from a unit to its hourly form in the table: kW is entry 6 and kWh is entry 21.
// Reordering the table breaks this and the family constants.
constexpr int kPerHour = 15;

constexpr uint32_t kSwdClass = 508;
constexpr uint32_t kTdmClass = 509;
constexpr uint32_t kIntClass = 510;
constexpr uint32_t kMinClass = 511;
constexpr uint32_t kMaxClass = 512;
// Bounds the walk through the owners, so that a chain which loops or stops advancing still ends.
constexpr int kOwnerSteps = 10;
constexpr double kHourlyDivisor = 3600;
constexpr double kSmallestDivisor = 1e-9;
constexpr std::size_t kBooleanTextMax = 32;

double pow10(int n) { return std::pow(10.0, n); }

// |x| truncated to p decimals: representation noise just below a decimal
// (0.29 x 100 = 28.999...) does not cost the last digit.
double truncate_decimals(double x, int p) {
  const double scale = pow10(p);
  const double scaled = std::fabs(x) * scale;
  const double nearest = std::nearbyint(scaled);
  // 1.999 to two decimals: 199.9 is too far from 200 to be noise, so it is floored to 199 and
  // gives 1.99. The tolerance grows with the number, as rounding errors do.
  const double t = std::fabs(scaled - nearest) <= 1e-9 * std::fmax(1.0, scaled) ? nearest : std::floor(scaled);
  return std::copysign(t / scale, x);
}

// Digits of the integer part of x >= 0.
int integer_digits(double x) {
  if (!std::isfinite(x)) return 400;  // beyond any width: the exponent form
  const double whole = std::floor(x);
  // A value below 1 has no integer digits, so 0.5 counts as 0 and not as 1.
  if (whole < 1) return 0;
  char buffer[400];
  return std::snprintf(buffer, sizeof buffer, "%.0f", whole);
}

UnitEntry entry(int index) { return dis_dat_unitData[static_cast<std::size_t>(index)]; }

void set_magnitude(AnyData* value) {
  if (value == nullptr || !DIS_DAT_IsNumber(value)) return;
  // The magnitude passes through float, so it has float precision whatever type the value had.
  const float magnitude = std::fabs(AnyData_CastTo_Float(value));
  if (AnyData_IsPointerTag(value->type)) {
    if (AnyData_CastTo_VoidPtr(value) == nullptr) return;
    AnyData_Set_Float_Point(value, magnitude);
  } else {
    AnyData_Set_Float(value, magnitude);
  }
}

bool is_negative(const AnyData* value) { return DIS_DAT_IsNumber(value) && AnyData_CastTo_Double(value) < 0; }

// Automatic units: unit text, divisor and kind by the register reached
// through the owner chain.
void automatic_units(uint16_t handle, AnyData* value, const DisFormat& format, DisUnits* out) {
  int perHour = 0;
  uint16_t h = handle;
  // Steps back from a derived register to the one it was computed from. Demand, minimum and
  // maximum modules keep the unit of their first input, so the walk goes on there; another class
  // of owner ends it.
  for (int step = 0; step < kOwnerSteps; ++step) {
    const uint16_t owner = VYNUTIL_GetParentHandle(h);
    const uint32_t cls = VYNUTIL_VYNReadClass(owner);
    if (cls == kSwdClass || cls == kTdmClass || cls == kMinClass || cls == kMaxClass) {
      h = DIS_DAT_FindFirstInputHandle(h);
      continue;
    }
    // An Integrator is passed once at most: a second one would no longer be a plain per-hour unit.
    if (cls != kIntClass || perHour != 0) break;
    // The Integrator's first setup register is its "Divisor".
    Read setups(owner, VYN_READ_SETUP_HANDLES);
    if (!setups.ok) break;
    Read divisor(AnyData_Get_UINT16_ARRAY_Element(&setups.a, 1), VYN_READ_VALUE);
    // Just a divisor of 3600, the seconds of an hour, turns kW into kWh. With another divisor the
    // walk stops at the Integrator's output, and a register outside the ranges below gets no unit.
    if (!divisor.ok || divisor.d() != kHourlyDivisor) break;
    h = DIS_DAT_FindFirstInputHandle(h);
    perHour = 1;
  }
  out->kind = DIS_KIND_OTHER;
  out->divisor = 1;
  out->unit = nullptr;
  auto scaled = [&](int kind, int family) {
    // With scale index 1, a power register takes entry 6 + 1, "MW", and behind an Integrator entry
    // 7 + 15 = 22, "MWh". Both divide by 1e3.
    const int index = format.scaleIndex[kind];
    out->kind = kind;
    out->divisor = DIS_DAT_CalculateScale(index);
    out->unit = entry(family + index + (perHour != 0 ? kPerHour : 0)).text;
  };
  const int pf = format.pfSymbol >= 0 && format.pfSymbol <= 2 ? format.pfSymbol : 1;
  if (h >= 0x5800 && h <= 0x5807) {
    scaled(DIS_KIND_VOLTS, kVoltsFamily);
  } else if ((h >= 0x5808 && h <= 0x580B) || h == 0x5826) {
    scaled(DIS_KIND_CURRENT, kAmpsFamily);
  } else if (h >= 0x580C && h <= 0x580F) {
    scaled(DIS_KIND_POWER, kWattsFamily);
  } else if (h >= 0x5810 && h <= 0x5813) {
    scaled(DIS_KIND_POWER, kVarsFamily);
  } else if (h >= 0x5814 && h <= 0x5817) {
    scaled(DIS_KIND_POWER, kVaFamily);
  } else if (h >= 0x5818 && h <= 0x581B) {
    if (perHour != 0 || !DIS_DAT_IsNumber(value)) return;
    if (!is_negative(value)) {
      out->unit = entry(kPositivePf + pf).text;
    } else {
      out->unit = entry(kNegativePf + pf).text;
      // Symbols 0 and 2 have a text that tells the sign, so the minus is removed. Symbol 1 has a
      // blank text and keeps it.
      if (pf != 1) set_magnitude(value);
    }
  } else if (h >= 0x581C && h <= 0x581F) {
    if (perHour == 0) out->unit = entry(kPositivePf + pf).text;
  } else if (h >= 0x5820 && h <= 0x5823) {
    if (perHour == 0) out->unit = entry(kNegativePf + pf).text;
  } else if (h == 0x5827) {
    if (perHour == 0) out->unit = entry(kHz).text;
  }
}

void explicit_units(uint32_t s, AnyData* value, DisUnits* out) {
  int index = kBlank;
  if (s <= 30) {
    // Settings count from 1, table entries from 0: setting 8 is entry 7, "MW".
    index = static_cast<int>(s) - 1;
  } else if (s == 31 || s == 32) {
    if (!DIS_DAT_IsNumber(value)) {
      index = kBlank;
    } else if (is_negative(value)) {
      set_magnitude(value);
      // Setting 31 selects the LG and LD texts, 32 selects IND and CAP. The sign moves from the
      // number into the text.
      index = s == 31 ? kNegativePf : kNegativePf + 2;
    } else {
      index = s == 31 ? kPositivePf : kPositivePf + 2;
    }
  } else if (s == 33) {
    index = kHz;
  } else if (s == 34) {
    index = kPercent;
  }
  // Units come in threes: settings 1 to 3 and 16 to 18 are volts and volt-hours (groups 0 and 5),
  // 4 to 6 and 19 to 21 are current (groups 1 and 6), and the rest up to 30 are power. The kind
  // picks the default resolution later.
  const uint32_t group = (s - 1) / 3;
  if (s >= 31)
    out->kind = DIS_KIND_OTHER;
  else if (group == 0 || group == 5)
    out->kind = DIS_KIND_VOLTS;
  else if (group == 1 || group == 6)
    out->kind = DIS_KIND_CURRENT;
  else
    out->kind = DIS_KIND_POWER;
  out->unit = entry(index).text;
  out->divisor = entry(index).divisor;
}

// An enumerated setup register of the screen, -1 when it cannot be read.
int64_t screen_enum(uint32_t screen, uint16_t which) {
  Read r(DIS_setup_handle(static_cast<uint16_t>(screen), which), disread::kReadEnum);
  return r.ok ? static_cast<int64_t>(r.u()) : -1;
}

int resolution_decimals(int64_t r, int fallback) {
  // A screen without its own resolution (0), an unreadable one (-1) or an unknown one takes the
  // fallback from the display options.
  if (r <= 0 || r > 37) return fallback;
  switch (r % 4) {
    case 2: return 1;
    case 3: return 2;
    case 0: return 3;
    default: return 0;
  }
}

int resolution_digits(int64_t r, int fallback) {
  if (r <= 0 || r > 37) return fallback;
  if (r <= 4 || r == 37) return 1;
  if (r >= 33) return 2;
  // Settings 5 to 32 run in fours with one more digit per group: setting 7 gives 6 / 4 + 2 = 3
  // digits, and resolution_decimals gives it 2 decimals.
  return static_cast<int>((r - 1) / 4) + 2;
}

}  // namespace

bool DIS_DAT_IsNumber(const AnyData* value) {
  // A pointer type counts as a number just when its pointer isn't null, so callers may cast the
  // value after this test. Booleans are not numbers.
  switch (value->type) {
    case ADT_FLOAT:
    case ADT_INT32:
    case ADT_UINT32:
    case ADT_INT16:
    case ADT_UINT16:
    case ADT_INT8:
    case ADT_UINT8:
    case ADT_FIXED3:
    case ADT_FIXED6: return true;
    case ADT_FLOAT_PTR:
    case ADT_INT32_PTR:
    case ADT_UINT32_PTR:
    case ADT_INT16_PTR:
    case ADT_UINT16_PTR:
    case ADT_INT8_PTR:
    case ADT_UINT8_PTR:
    case ADT_FIXED3_PTR:
    case ADT_FIXED6_PTR:
    case ADT_DOUBLE_PTR: return AnyData_CastTo_VoidPtr(value) != nullptr;
    default: return false;
  }
}

int32_t DIS_DAT_ToInt(double x) {
  // NaN and values outside the range are handled first, because converting them to int32_t is
  // undefined in C++.
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(x);
}

int DIS_DAT_Decifer_DOP_Res(uint32_t v) {
  // "1." is 3 and "1.X" .. "1.XXX" are 0 to 2; from 4 on the patterns run in
  // fours, no decimals first.
  if (v > 35) return 1;
  // 0, 1 and 2 give 1, 2 and 3 decimals, and 3 gives none.
  if (v < 4) return static_cast<int>((v + 1) % 4);
  return static_cast<int>(v % 4);
}

int DIS_DAT_Decifer_DOP_Digit(uint32_t v) {
  if (v <= 3) return 1;
  if (v >= 32 && v <= 35) return 2;
  if (v > 31) return 1;
  // 4 to 7 give 3 digits, and so on up to 9 digits for 28 to 31.
  return static_cast<int>(v / 4) + 2;
}

int DIS_DAT_NormalizeScale(double x) {
  // The limits are exclusive: exactly 1000 still has index 0.
  if (x > 1e6) return 2;
  if (x > 1e3) return 1;
  return 0;
}

double DIS_DAT_CalculateScale(int index) { return index == 2 ? 1e6 : index == 1 ? 1e3 : 1; }

uint16_t DIS_DAT_FindFirstInputHandle(uint16_t handle) {
  Read owner(handle, VYN_READ_PARENT);
  // On failure the handle itself comes back. The walk in automatic_units then makes no progress
  // and relies on its step limit.
  if (!owner.ok) return handle;
  Read inputs(AnyData_CastTo_UINT16(&owner.a), VYN_READ_INPUT_HANDLES);
  if (!inputs.ok) return handle;
  return AnyData_Get_UINT16_ARRAY_Element(&inputs.a, 1);
}

DisUnits dis_dat_getScaleAndUnits(uint16_t handle, uint32_t unitSetting, AnyData* value, const DisFormat& format,
                                  uint32_t screen) {
  DisUnits out{nullptr, 1, DIS_KIND_OTHER, 0, 1, 0};
  // A setting of 0 or above 35 means automatic units.
  if (unitSetting >= 1 && unitSetting <= 35)
    explicit_units(unitSetting, value, &out);
  else
    automatic_units(handle, value, format, &out);
  // The kind must be known by now, since it selects the fallback decimals and digits.
  const int64_t resolution = screen_enum(screen, DIS_SETUP_RESOLUTION);
  out.decimals = resolution_decimals(resolution, format.decimals[out.kind]);
  out.digits = resolution_digits(resolution, format.digits[out.kind]);
  out.truncate = screen_enum(screen, DIS_SETUP_LAST_DIGIT) == 1 ? 1 : 0;
  return out;
}

void DIS_DAT_Get_Label(char* label, std::size_t size, uint16_t handle, uint32_t screen, int source) {
  Read title(DIS_setup_handle(static_cast<uint16_t>(screen), static_cast<uint16_t>(DIS_SETUP_SOURCE_TITLE + source)),
             VYN_READ_VALUE);
  const char* text = title.ok ? title.text() : nullptr;
  // The title set for the source wins. "N/A" in either spelling stands for no title, and the
  // register's own label is used.
  if (text != nullptr && std::strcmp(text, "N/A") != 0 && std::strcmp(text, "n/a") != 0) {
    copy_text(label, size, text);
    return;
  }
  Read own(handle, VYN_READ_LABEL);
  copy_text(label, size, own.ok ? own.text() : nullptr);
}

int DIS_DAT_ProcessAnyData(const AnyData* value, const DisFormat& format, char* text, std::size_t size, double divisor,
                           int decimals, int digits, int truncate, uint16_t handle) {
  if (value->type == ADT_BOOLEAN || value->type == ADT_BOOLEAN_PTR) {
    const bool on = AnyData_CastTo_Boolean(value) != 0;
    Read label(handle, on ? disread::kReadOnLabel : disread::kReadOffLabel);
    const char* t = label.ok ? label.text() : nullptr;
    // A boolean shows its register's own on or off label, limited to 32 characters, or "True" and
    // "False" without one.
    copy_text(text, std::min(size, kBooleanTextMax + 1), t != nullptr ? t : on ? "True" : "False");
    return 0;
  }
  // A divisor close to zero would blow the number up, so the value shows as "N/A" instead.
  if (DIS_DAT_IsNumber(value) && std::fabs(divisor) >= kSmallestDivisor) {
    char number[DIS_DAT_TEXT_SIZE];
    DIS_DAT_GenerateString(number, AnyData_CastTo_Double(value) / divisor, DIS_DAT_VALUE_LENGTH, decimals, digits,
                           truncate, format);
    copy_text(text, size, number);
    return 1;
  }
  copy_text(text, size, "N/A");
  return 0;
}

void DIS_DAT_GenerateString(char* text, double value, int L, int d, int g, int truncate, const DisFormat& format) {
  if (!std::isfinite(value)) {
    copy_text(text, DIS_DAT_TEXT_SIZE, "N/A");
    return;
  }
  d = std::max(d, 0);
  // Counts the digits without the point: 1234.5 with two decimals becomes 123450, so n is 6.
  const int n = integer_digits(std::fabs(value) * pow10(d));
  // The exponent form is used when the integer part alone is wider than L. The loop drops one
  // decimal of the mantissa at a time until the text fits; if none fits, the shortest stays.
  if (n > L && n - d > L) {
    for (int m = L; m >= 4; --m) {
      const int precision = m - 4;
      double v = value;
      if (truncate != 0) {
        const int e = static_cast<int>(std::floor(std::log10(std::fabs(value))));
        v = truncate_decimals(value / pow10(e), precision) * pow10(e);
      }
      std::snprintf(text, DIS_DAT_TEXT_SIZE, "%1.*e", precision, v);
      DIS_DAT_ProcessUnformattedString(text, format);
      if (static_cast<int>(std::strlen(text)) <= L) return;
    }
    return;
  }
  // Decimals are given up to make the number fit. With L = 6 and d = 3, 12345.67 has n = 8, so p =
  // 3 - 2 = 1 and the text is "12345.7".
  const int p = n <= L ? d : d - (n - L);
  // The zero-padded width, with the point and the sign counted on top: 5 with two decimals and
  // three digits gets width 6 and reads "005.00".
  const int w = std::min(L, p + g) + (p > 0 ? 1 : 0) + (value < 0 ? 1 : 0);
  const double v = truncate != 0 ? truncate_decimals(value, p) : value;
  std::snprintf(text, DIS_DAT_TEXT_SIZE, "%0*.*f", w, p, v);
  DIS_DAT_ProcessUnformattedString(text, format);
}

void DIS_DAT_ProcessUnformattedString(char* text, const DisFormat& format) {
  std::string s(text);
  const std::size_t e = s.find('e');
  if (e != std::string::npos) {
    const int x = std::atoi(s.c_str() + e + 1);
    // The remainder is made non-negative so that the exponent is lowered to a multiple of three:
    // 1.23e+07 has r = 1 and becomes 12.3e6, and an exponent of -5 also has r = 1 and becomes -6.
    const int r = ((x % 3) + 3) % 3;
    std::string mantissa = s.substr(0, e);
    std::size_t point = mantissa.find('.');
    if (point == std::string::npos) {
      point = mantissa.size();
      mantissa += '.';
    }
    mantissa.erase(point, 1);
    while (mantissa.size() < point + static_cast<std::size_t>(r)) mantissa += '0';
    if (point + r < mantissa.size()) mantissa.insert(point + r, 1, '.');
    s = mantissa + "e" + std::to_string(x - r);
  } else if (format.grouping == 1 || format.grouping == 2) {
    const char mark = format.grouping == 1 ? ',' : '~';
    // A leading minus is not a digit and must not count towards a group of three, or -123 would
    // get a mark.
    std::size_t start = s.empty() || s[0] != '-' ? 0 : 1;
    std::size_t end = start;
    while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
    // From the right, so each mark leaves the places of those still to come.
    for (std::size_t left = 3; left <= 12; left += 3)
      if (end - start > left) s.insert(end - left, 1, mark);
  }
  // This also applies to the exponent form. It can't hit a grouping mark, as that is "~" in this
  // mode.
  if (format.grouping == 2) {
    const std::size_t point = s.find('.');
    if (point != std::string::npos) s[point] = ',';
  }
  copy_text(text, DIS_DAT_TEXT_SIZE, s.c_str());
}

int DIS_DAT_AppendPercentSymbol(char* text, std::size_t size, char c) {
  const std::size_t n = std::strlen(text);
  // Refuses and leaves the text unchanged unless a byte remains beyond the symbol and the
  // terminator.
  if (n + 2 >= size) return 0;
  text[n] = c;
  text[n + 1] = '\0';
  return 1;
}

void DIS_DAT_FormatTime(char* time, char* date, uint32_t seconds, const DisFormat& format) {
  uint8_t c[TIMECAL_BYTES];
  TimeConvertToCalendar(seconds, c);
  std::snprintf(time, DIS_DAT_TEXT_SIZE, "%d:%02d:%02d", c[TIMECAL_HOUR], c[TIMECAL_MINUTE], c[TIMECAL_SECOND]);
  switch (format.dateFormat) {
    case 0:
      std::snprintf(date, DIS_DAT_TEXT_SIZE, "%02d/%02d/%02d%02d", c[TIMECAL_MONTH], c[TIMECAL_DAY], c[TIMECAL_CENTURY],
                    c[TIMECAL_YEAR]);
      break;
    case 1:
      std::snprintf(date, DIS_DAT_TEXT_SIZE, "%02d/%02d/%02d%02d", c[TIMECAL_DAY], c[TIMECAL_MONTH], c[TIMECAL_CENTURY],
                    c[TIMECAL_YEAR]);
      break;
    case 2:
      std::snprintf(date, DIS_DAT_TEXT_SIZE, "%02d%02d/%02d/%02d", c[TIMECAL_CENTURY], c[TIMECAL_YEAR],
                    c[TIMECAL_MONTH], c[TIMECAL_DAY]);
      break;
    // An unknown format leaves the date buffer as the caller filled it.
    default: break;
  }
}

void DIS_DAT_UpdateTime(char* time, char* date, const DisFormat& format) {
  // Filled in first, so that each early return below leaves "N/A" in both texts.
  copy_text(time, DIS_DAT_TEXT_SIZE, "N/A");
  copy_text(date, DIS_DAT_TEXT_SIZE, "N/A");
  Read local(CLK_LOCAL_TIME_HANDLE, VYN_READ_VALUE);
  if (!local.ok || local.i() < 0) return;
  uint32_t seconds = local.u();
  // With option 1 the daylight saving offset is taken out again while the flag is on, so the clock
  // shows standard time.
  if (format.dstOption == 1) {
    Read offset(CLK_DST_OFFSET_HANDLE, VYN_READ_VALUE);
    if (!offset.ok) return;
    if (offset.i() != 0) {
      Read flag(CLK_DST_FLAG_HANDLE, VYN_READ_VALUE);
      if (!flag.ok) return;
      if (AnyData_CastTo_Boolean(&flag.a) != 0) seconds -= offset.u();
    }
  }
  DIS_DAT_FormatTime(time, date, seconds, format);
}

uint32_t DIS_DAT_AdjustToLocalTime(uint32_t seconds, const DisFormat& format) {
  constexpr uint16_t kPeriods = 20;
  if (format.dstOption == 0) {
    for (uint16_t i = 0; i < kPeriods; ++i) {
      Read start(static_cast<uint16_t>(CLK_DST_START_FIRST_HANDLE + i), VYN_READ_VALUE);
      // The end times follow the 20 start times, so the end of period i lies 20 handles after its
      // start.
      Read end(static_cast<uint16_t>(CLK_DST_START_FIRST_HANDLE + kPeriods + i), VYN_READ_VALUE);
      if (!start.ok || !end.ok) continue;
      const int64_t s = seconds;
      // Both limits are exclusive, and the comparison uses the time before the zone offset is
      // added. The search ends at the first period that matches.
      if (start.i() < s && s < end.i()) {
        Read offset(CLK_DST_OFFSET_HANDLE, VYN_READ_VALUE);
        if (offset.ok) seconds += offset.u();
        break;
      }
    }
  }
  Read zone(CLK_TZ_OFFSET_HANDLE, VYN_READ_VALUE);
  // Unsigned addition wraps, so a negative zone offset converted to uint32_t moves the time back.
  // If the zone can't be read, the time stays without it.
  if (zone.ok) seconds += zone.u();
  return seconds;
}
