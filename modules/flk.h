// The Flicker module (class 575, "Flicker", prefix "FLK"; one instance,
// handle 0x1F80, manager 0xB0): the configurable front of the flickermeter.
// It owns the Pst and Plt periods and the lamp type, ends a Pst (Plt)
// interval whenever the Clock's local seconds are a multiple of its period,
// has the flicker statistics compute the severities of the three phases,
// publishes them with update pulses and countdowns, and masks the phases the
// volts mode does not measure (DEMO: all; 4- and 29S wye: phase 2). An
// interval counts as complete when its statistics started at most 9 seconds
// after the boundary before it; a shorter one publishes nothing.
//
// Its first eight inputs are links fixed at creation (the Power Meter's
// high-speed phase and line voltages, its volts mode, the Factory's nominal
// frequency); a client may relink only Enable and Reset.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/err.h"
#include "framework/modhelp.h"
#include "host/timestamp.h"

inline constexpr uint16_t FLK_CLASS_ID = 575;
inline constexpr uint16_t FLK_FIRST_HANDLE = 0x1F80;
inline constexpr uint16_t FLK_NUM_INSTANCES = 1;
inline constexpr uint16_t FLK_MANAGER_HANDLE = 0xB0;
inline constexpr std::size_t FLK_NUM_INPUTS = 10;
inline constexpr std::size_t FLK_NUM_FIXED_INPUTS = 8;
enum FlkInputIndex : std::size_t { FLK_VOLTS_MODE = 6, FLK_NOM_FREQ = 7, FLK_ENABLE = 8, FLK_RESET = 9 };
// The fixed links, in input order.
inline constexpr std::array<uint16_t, FLK_NUM_FIXED_INPUTS> FLK_FixedLinks = {0x5828, 0x5829, 0x582A, 0x582C,
                                                                              0x582D, 0x582E, 0x7800, 0x798B};

// Lamp Type: 0 "Automatic", 1 "230V-50Hz-60W Incandescent", 2
// "120V-60Hz-60W Incandescent (Draft)".
inline constexpr uint16_t FLK_LAMP_230V = 1;
inline constexpr uint16_t FLK_LAMP_120V = 2;

// Outputs in the order of the output list.
inline constexpr std::size_t FLK_NUM_OUTPUTS = 10;
enum FlkOutputIndex : std::size_t {
  FLK_PST = 0,  // Phase 1 to 3 Pst
  FLK_PST_COUNTDOWN = 3,
  FLK_PST_UPDATE = 4,
  FLK_PLT = 5,  // Phase 1 to 3 Plt
  FLK_PLT_COUNTDOWN = 8,
  FLK_PLT_UPDATE = 9,
};

extern std::array<std::array<AnyData, FLK_NUM_INSTANCES>, FLK_NUM_OUTPUTS> FLK_Output;
extern std::array<AnyData, FLK_NUM_INSTANCES> FLK_PstPeriod, FLK_PltPeriod, FLK_LampType;
extern std::array<uint16_t, FLK_NUM_INSTANCES> FLK_Last_Volts_Mode;
extern std::array<uint32_t, FLK_NUM_INSTANCES> FLK_Last_Enable_Value;
MODHELP_DECLARE_STATE(FLK, FLK_NUM_INSTANCES, FLK_NUM_INPUTS);

extern const ModuleRegisters FLK_registers;
extern const ModuleType FLK_Type;

// Factory and power-up: statistics initialised without reading the clock
// (the first step stamps them), outputs not available, the previous Enable
// on, the volts mode seen last the current one.
void FLK_Factory_Init();
void FLK_PowerUp_Init();
// The six Pst and Plt outputs and both countdowns not available.
void FLK_initialize_output_registers(uint16_t instance);
// A phase's Pst (Plt), published as the volts mode allows.
void FLK_update_pst_output_register(uint16_t instance, uint16_t phase, float value);
void FLK_update_plt_output_register(uint16_t instance, uint16_t phase, float value);
// New Reset pulses since the last call (the count is taken as seen).
uint16_t FLK_Check_Reset(uint16_t instance);

// The step, for each instance online at the class's speed.
void FLK_Operate(uint16_t instance);
