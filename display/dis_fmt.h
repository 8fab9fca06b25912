// Data-screen value formatting: the unit and divisor of a register (chosen
// from the register itself, following demand, maximum, minimum and hourly
// integrator modules to the measurement they show, or from a Display
// module's unit setting), its decimals and integer digits, the row label,
// the number text with the panel's digit grouping and engineering exponent,
// boolean texts, and the time and date texts.
//
// Registers are read through Map2 as the front panel (requester 3073); every
// failed read falls back as the screens expect and nothing is reported.
#pragma once
#include <cstddef>
#include <cstdint>

#include "display/dis_dat.h"
#include "framework/anydata.h"

// The size of every value text of the screens.
inline constexpr std::size_t DIS_DAT_TEXT_SIZE = 60;
// The length of a parameter value text.
inline constexpr int DIS_DAT_VALUE_LENGTH = 12;

// Unit kinds.
inline constexpr int DIS_KIND_VOLTS = 0;
inline constexpr int DIS_KIND_CURRENT = 1;
inline constexpr int DIS_KIND_POWER = 2;
inline constexpr int DIS_KIND_OTHER = 3;

// One source's presentation: unit text (null: none), divisor, decimals,
// integer digits and whether the last digit is truncated.
struct DisUnits {
  const char* unit;
  double divisor;
  int kind;
  int decimals;
  int digits;
  int truncate;
};

// Resolution enumeration of the Display Options module to decimals and
// integer digits.
int DIS_DAT_Decifer_DOP_Res(uint32_t value);
int DIS_DAT_Decifer_DOP_Digit(uint32_t value);
// 2 above 1e6, 1 above 1e3, else 0; and 1, 1000, 1000000 by that index.
int DIS_DAT_NormalizeScale(double x);
double DIS_DAT_CalculateScale(int index);

// The presentation of a source of screen `screen`: its handle, its unit
// setting ("Source k Units") and its value, which becomes its magnitude
// where the power-factor text carries the sign.
DisUnits dis_dat_getScaleAndUnits(uint16_t handle, uint32_t unitSetting, AnyData* value, const DisFormat& format,
                                  uint32_t screen);
// The first input of the module owning the handle; the handle itself when
// either read fails.
uint16_t DIS_DAT_FindFirstInputHandle(uint16_t handle);
// The row label of source `source` of screen `screen` into `label` (at most
// size - 1 characters; empty when there is none).
void DIS_DAT_Get_Label(char* label, std::size_t size, uint16_t handle, uint32_t screen, int source);
// The value text; 1 when a number was formatted.
int DIS_DAT_ProcessAnyData(const AnyData* value, const DisFormat& format, char* text, std::size_t size, double divisor,
                           int decimals, int digits, int truncate, uint16_t handle);
// The number text of at most `maxLength` characters (text holds at least
// DIS_DAT_TEXT_SIZE bytes).
void DIS_DAT_GenerateString(char* text, double value, int maxLength, int decimals, int digits, int truncate,
                            const DisFormat& format);
// Grouping and decimal sign of a fixed text, engineering exponent of an
// exponent text (in place; text holds at least DIS_DAT_TEXT_SIZE bytes).
void DIS_DAT_ProcessUnformattedString(char* text, const DisFormat& format);
// Appends the character when the text's length + 2 is below size: 1, else 0.
int DIS_DAT_AppendPercentSymbol(char* text, std::size_t size, char c);

// Time "%d:%02d:%02d" and date by the date format, of the meter's local time
// ("N/A" both when it cannot be read).
void DIS_DAT_UpdateTime(char* time, char* date, const DisFormat& format);
void DIS_DAT_FormatTime(char* time, char* date, uint32_t seconds, const DisFormat& format);
// UTC seconds to local time: the DST offset inside a DST period (with DST
// shown), then the time-zone offset.
uint32_t DIS_DAT_AdjustToLocalTime(uint32_t seconds, const DisFormat& format);

// x truncated toward zero to a 32-bit integer, saturated at its limits (NaN
// gives 0), so a wild register value never makes an undefined conversion.
int32_t DIS_DAT_ToInt(double x);

// 1 for a number value (in place or through a pointer; not a boolean).
bool DIS_DAT_IsNumber(const AnyData* value);
