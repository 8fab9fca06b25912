// Symmetrical components of the voltages and currents: the 24 published
// registers and their availability. The harmonics-service tasks that fill
// them are not started in this program, so the registers keep the value 0
// with the tag the calculation core gives them for the Volts Mode.
#pragma once
#include <cstdint>

#include "framework/anydata.h"
#include "framework/timestamp.h"

inline constexpr uint16_t SYM_NUM_REGISTERS = 24;

// In handle order: voltage 150/180-cycle zero, positive, negative sequence
// magnitude and phase (0x5AF1-0x5AF6), current (0x5AF7-0x5AFC), voltage 10
// minutes (0xB2FB-0xB300), current 10 minutes (0xB301-0xB306).
extern AnyData SYM_Registers[SYM_NUM_REGISTERS];
extern TimeStamp SYM_voltageUpdateTime, SYM_currentUpdateTime;
extern TimeStamp SYM_voltageUpdateTimeTenMin, SYM_currentUpdateTimeTenMin;

// The tag of all 24 registers (1 float, 12 not available); values stay.
void SYM_setRegDataTypes(uint8_t tag);
