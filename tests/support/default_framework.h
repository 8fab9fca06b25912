// The figures of variant A's default framework: its lines per module type
// (by the manager of each line's C token), the token totals, and the lines
// of the field-bus types, which join the template with their types.
#pragma once
#include <array>
#include <cstdint>

namespace framework_a {

struct TypeCount {
  uint16_t manager;  // the C token's manager handle (0x80 + manager row)
  const char* name;  // the manager table's type name
  uint16_t lines;    // lines of this type in the whole framework
  bool pending;      // a field-bus type whose lines are not in the template yet
};

inline constexpr std::array<TypeCount, 64> kTypes{{
    {0x80, "SWinDemand", 103, false},
    {0x82, "Minimum", 68, false},
    {0x83, "Maximum", 155, false},
    {0x84, "Data Rec", 38, false},
    {0x85, "Wform Rec", 12, false},
    {0x86, "Integrator", 91, false},
    {0x87, "Counter", 44, false},
    {0x88, "Digital In", 11, false},
    {0x89, "Digital Out", 13, false},
    {0x8A, "Pulser", 1, false},
    {0x8B, "Sag/Swell", 1, false},
    {0x8C, "Setpoint", 18, false},
    {0x8D, "OneShot Tmr", 21, false},
    {0x8E, "Periodic Tmr", 18, false},
    {0x8F, "Ext Num", 30, false},
    {0x90, "Ext Bool", 32, false},
    {0x91, "Ext Pulse", 26, false},
    {0x93, "EventLogCtl", 1, false},
    {0x94, "Data Acqn", 1, false},
    {0x97, "Factory", 1, false},
    {0x98, "Power Meter", 3, false},
    {0x99, "Harmonics", 6, false},
    {0x9A, "Symm Comp", 2, false},
    {0x9B, "FFT", 6, false},
    {0x9C, "AND/OR", 50, false},
    {0x9D, "Pulse Merge", 51, false},
    {0x9E, "Arithmetic", 53, false},
    {0x9F, "Clock", 1, false},
    {0xA0, "Modbus Slave", 20, false},
    {0xA1, "Transient", 1, false},
    {0xA3, "Convert", 19, false},
    {0xA5, "DNP Slave Export", 14, false},
    {0xA6, "DNP Slave Options", 3, false},
    {0xA7, "Relative Setpoint", 17, false},
    {0xA8, "Feedback", 30, false},
    {0xA9, "Display", 44, false},
    {0xAA, "Display Options", 1, false},
    {0xAB, "Scroll", 3, false},
    {0xAC, "Store", 36, false},
    {0xAD, "Time Of Use", 1, false},
    {0xAE, "Calibration Pulser", 6, false},
    {0xAF, "Analog Out", 4, false},
    {0xB0, "Flicker", 1, false},
    {0xB1, "Bin", 9, false},
    {0xB2, "Harmonics Evaluation", 6, false},
    {0xB3, "Mains Signaling Evaluation", 3, false},
    {0xB4, "Disturbance Analyzer", 5, false},
    {0xB5, "Harmonics Measurement", 12, false},
    {0xB6, "Voltage Selection", 2, false},
    {0xB7, "Signal Limit Evaluation", 9, false},
    {0xBF, "Instr Xformer Correction", 6, false},
    {0xC0, "Modbus Master Options", 1, false},
    {0xC3, "Power Quality Aggregator", 1, false},
    {0xC4, "Averaging", 2, false},
    {0xC5, "IEC 61850 MMXU", 1, false},
    {0xC6, "IEC 61850 MMTR", 1, false},
    {0xC7, "IEC 61850 MSTA", 1, false},
    {0xC8, "IEC 61850 MSQI", 1, false},
    {0xC9, "IEC 61850 GGIO Cust AI", 1, false},
    {0xCA, "IEC 61850 GGIO Cust DI", 1, false},
    {0xCB, "IEC 61850 GGIO Onb", 1, false},
    {0xCC, "IEC 61850 GGIO Exp", 1, false},
    {0xCD, "IEC 61850 MHAI", 1, false},
    {0xCE, "COMTRADE", 2, false},
}};

inline constexpr uint32_t kLines = 1124;

// Lines carrying each token in the whole framework, and in the lines of the
// field-bus types still pending (none now: every type is built).
struct TokenCount {
  const char* token;
  uint32_t lines;
  uint32_t pending;
};
inline constexpr std::array<TokenCount, 13> kTokens{{
    {"M", 1124, 0},
    {"C", 1124, 0},
    {"L", 1072, 0},
    {"I", 1017, 0},
    {"OL", 972, 0},
    {"SR", 810, 0},
    {"BV", 32, 0},
    {"NV", 22, 0},
    {"SL", 11, 0},
    {"BL", 9, 0},
    {"CV", 0, 0},
    {"PV", 0, 0},
    {"PL", 0, 0},
}};

}  // namespace framework_a
