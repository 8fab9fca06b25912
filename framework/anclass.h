// AN registers (class 29): 34 handles 0x0F00 to 0x0F21, the channel
// references of the FFT, Data Acquisition and Instrument Transformer
// Correction modules. They carry a name and a label only; they have no value.
#pragma once
#include <array>
#include <cstdint>

#include "framework/common.h"

inline constexpr uint16_t AN_FIRST_HANDLE = 0x0F00;
inline constexpr uint16_t AN_NUM_REGISTERS = 34;
inline constexpr int32_t AN_CLASS_ID = 29;

// The parent module handle of each AN register; 0 for the handles that do
// not exist.
extern const std::array<uint16_t, AN_NUM_REGISTERS> AN_Element;
extern const std::array<MethodSecurity, 14> ALL_ANReg_MethodSecurity;

int AN_Map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester);

// Nothing to initialise.
void AN_Factory_Init();
void AN_PowerUp_Init();
