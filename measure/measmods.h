// The fixed measurement modules: Data Acquisition (the raw channel
// references), FFT, Harmonics and Symmetrical Components. They present the
// measurement engine's results as modules, so that clients can browse them,
// link to their outputs and read their names. No setup registers, no step,
// fixed inputs; the calculation core and the harmonics service fill their
// output registers whatever their state. Each instance exists from factory
// init on, online, and is never created or destroyed.
//
//   Data Acquisition        class 523 "DA", 1 instance 0x0C80, manager 0x94;
//                           outputs 0x0F07-0x0F0C (the channel references)
//   FFT                     class 514 "FFT", 6 instances 0x0700-0x0705,
//                           manager 0x9B; instance i reads its channel's
//                           reference and shows its FFT reference
//   Harmonics               class 515 "HA", 6 instances 0x0780-0x0785,
//                           manager 0x99; instance i reads FFT output
//                           0x0F00 + i and shows the harmonic registers
//   Symmetrical Components  class 531 "SYM", 2 instances 0x0E80 (voltages),
//                           0x0E81 (currents), manager 0x9A
//
// The channel references 0x0F00-0x0F21 are the AN registers
// (framework/anclass.h).
#pragma once
#include <array>
#include <cstdint>

#include "framework/modhelp.h"
#include "framework/regcat.h"
#include "measure/harmonics.h"
#include "measure/symmtric.h"

inline constexpr uint16_t DAQ_CLASS_ID = 523;
inline constexpr uint16_t DAQ_MODULE_HANDLE = 0x0C80;
inline constexpr uint16_t DAQ_MANAGER_HANDLE = 0x94;
inline constexpr uint16_t DAQ_num_output_registers = 6;
inline constexpr uint16_t FFT_CLASS_ID = 514;
inline constexpr uint16_t FFT_MODULE_HANDLE = 0x0700;
inline constexpr uint16_t FFT_NUM_MODULES = 6;
inline constexpr uint16_t FFT_MANAGER_HANDLE = 0x9B;
inline constexpr uint16_t HAR_MANAGER_HANDLE = 0x99;
inline constexpr uint16_t SYM_MANAGER_HANDLE = 0x9A;
// Method 30001: the module's source.
inline constexpr uint16_t VYN_INT_MODULE_SOURCE = 30001;

// A channel's reference and the FFT reference made from it.
struct FftElement {
  uint16_t input;
  uint16_t output;
};
// V1 V2 V3 I1 I2 I3 (the six instances), then I4, V4, I5.
extern const std::array<FftElement, 9> FFT_Element;
extern const std::array<uint16_t, DAQ_num_output_registers> DAQ_output_registers;

// Per instance: online state and setup count; per class the sanity flags.
extern std::array<uint16_t, 1> DAQ_State;
extern std::array<uint32_t, 1> DAQ_SetupCount;
extern std::array<uint16_t, FFT_NUM_MODULES> FFT_State;
extern std::array<uint32_t, FFT_NUM_MODULES> FFT_SetupCount;
extern std::array<uint16_t, HAR_NUM_MODULES> HAR_State;
extern std::array<uint32_t, HAR_NUM_MODULES> HAR_SetupCount;
extern std::array<uint16_t, SYM_NUM_MODULES> SYM_State;
extern std::array<uint32_t, SYM_NUM_MODULES> SYM_SetupCount;

// Catalogue records of the classes whose outputs are channel references
// (they hold the register names), and the type descriptions.
extern const ModuleRegisters DAQ_registers, FFT_registers;
extern const ModuleType DAQ_Type, FFT_Type, SYM_Type;
extern const std::array<ModuleType, HAR_NUM_MODULES> HAR_Types;

// Every instance online, setup counts 0, the fixed inputs.
void DAQ_Factory_Init();
void FFT_Factory_Init();
void HAR_Factory_Init();
void SYM_Factory_Init();
// The harmonic and phasor registers not available (HAR_HW_PowerUp_Init).
void HAR_PowerUp_Init();

uint16_t HAR_ModuleHandleToIndex(uint16_t handle);
uint16_t FFT_Get_InputHandle(uint16_t instance);
uint16_t HAR_Get_InputHandle(uint16_t instance);
// FFT reference -> harmonic channel: 0x0F00 -> 0 (V1), 0x0F01 -> 1,
// 0x0F02 -> 2, 0x0F03 -> 4 (I1), 0x0F04 -> 5, 0x0F05 -> 6; any other -> 0.
uint16_t FFT_JZ_convertFftHandleToChannel(uint16_t fft_output);

// ---- shared with the Instrument Transformer Correction module ----------------
// "<prefix> <text>" as a text reply.
int MEAS_reply_prefixed(AnyData* a, const char* prefix, const char* text);
// 3: the module's label, else the name `name` answers.
int MEAS_read_label_or_name(AnyData* a, uint16_t module_handle, int (*name)(uint16_t instance, AnyData* a),
                            uint16_t instance);
// A handle list reply (tag 38) {count; handles}.
int MEAS_reply_handles(AnyData* a, std::initializer_list<uint16_t> handles);
int MEAS_not_implemented(AnyData* a);
// The fixed types answer 1001 "Not implemented" before anything else.
int MEAS_fixed_map(const ModuleType& type, uint16_t instance, uint16_t method, AnyData* a, uint16_t requester);
// That answer as a type's Map2 handler.
template <const ModuleType& T>
int MEAS_fixed_map_of(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  return MEAS_fixed_map(T, index, method, a, requester);
}
