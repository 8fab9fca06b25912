// The Analog Output module (class 503, "Analog Out", prefix "AO"; 4
// instances, handles 0x200 to 0x203, manager 0xAF): a numeric Source scaled
// between "Zero Scale" and "Full Scale" onto a 12-bit code (0 to 4095) for
// an analog output port of the I/O expander, with the normalised value (0
// to 1) as its output. The host's analog port hook does nothing.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/err.h"
#include "framework/modhelp.h"

inline constexpr uint16_t ANO_CLASS_ID = 503;
inline constexpr uint16_t ANO_FIRST_HANDLE = 0x0200;
inline constexpr uint16_t ANO_NUM_INSTANCES = 4;
inline constexpr uint16_t ANO_MANAGER_HANDLE = 0xAF;
inline constexpr std::size_t ANO_NUM_INPUTS = 1;  // Source
// The code last written, after power-up or going online: no computed code
// equals it, so the next step always writes.
inline constexpr uint16_t ANO_NO_CODE = 5000;
inline constexpr uint16_t ANO_FULL_CODE = 4095;

extern std::array<AnyData, ANO_NUM_INSTANCES> ANO_Normalized;
extern std::array<AnyData, ANO_NUM_INSTANCES> ANO_Zero, ANO_Full, ANO_Port;
extern std::array<uint16_t, ANO_NUM_INSTANCES> ANO_Old;
MODHELP_DECLARE_STATE(ANO, ANO_NUM_INSTANCES, ANO_NUM_INPUTS);

extern const ModuleRegisters ANO_registers;
extern const ModuleType ANO_Type;

// Factory: every instance unlinked, offline, not created, Normalized not
// available, the last code 0. Power-up: links checked, the last code 5000,
// Normalized 0.0 with a port and not available without.
void ANO_Factory_Init();
void ANO_PowerUp_Init();

// The step, for each instance online at the class's speed.
void ANO_Operate(uint16_t instance);
