// Symmetrical components of the voltages and currents: the zero, positive
// and negative sequence of the three voltages and the three currents from
// the harmonics service's 10/12-cycle fundamentals (measure/en_harm.h),
// aggregated over the service's 150/180-cycle and 10-minute intervals and
// published in 24 registers, with demo values and a CSV debug line that ends
// in the IEC 61000-4-30 unbalance ratios u2 and u0.
//
// Magnitudes are in primary units, phases in degrees relative to the V1
// fundamental. Only the harmonics service writes them; the registers are
// read without locking. Its tasks are not started in this program, so the
// registers keep the value 0 with the tag the calculation core gives them
// for the Volts Mode (float, or not available in mode 2).
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/regcat.h"
#include "host/timestamp.h"
#include "measure/complex.h"

inline constexpr uint16_t SYM_NUM_REGISTERS = 24;
inline constexpr uint16_t SYM_VALUES_PER_SET = 6;  // zero, positive, negative: magnitude and phase

// In handle order: voltage 150/180-cycle zero, positive, negative sequence
// magnitude and phase (0x5AF1-0x5AF6), current (0x5AF7-0x5AFC), voltage 10
// minutes (0xB2FB-0xB300), current 10 minutes (0xB301-0xB306).
extern AnyData SYM_Registers[SYM_NUM_REGISTERS];
inline constexpr uint16_t SYM_V_150180_FIRST = 0;
inline constexpr uint16_t SYM_I_150180_FIRST = 6;
inline constexpr uint16_t SYM_V_TEN_MIN_FIRST = 12;
inline constexpr uint16_t SYM_I_TEN_MIN_FIRST = 18;
inline constexpr uint16_t SYM_V_150180_HANDLE = 0x5AF1;
inline constexpr uint16_t SYM_V_TEN_MIN_HANDLE = 0xB2FB;

// Time stamps of the four register sets, in the order above.
extern TimeStamp SYM_UpdateTimes[4];
inline TimeStamp& SYM_voltageUpdateTime = SYM_UpdateTimes[0];
inline TimeStamp& SYM_currentUpdateTime = SYM_UpdateTimes[1];
inline TimeStamp& SYM_voltageUpdateTimeTenMin = SYM_UpdateTimes[2];
inline TimeStamp& SYM_currentUpdateTimeTenMin = SYM_UpdateTimes[3];

// The 10/12-cycle results (plain floats): voltage zero magnitude, zero
// phase, positive magnitude, positive phase, negative magnitude, negative
// phase, then the same for the currents.
extern float sym_1012CycResults[2 * SYM_VALUES_PER_SET];
enum SymValue : uint16_t {
  SYM_ZERO_MAG = 0,
  SYM_ZERO_PHS,
  SYM_POS_MAG,
  SYM_POS_PHS,
  SYM_NEG_MAG,
  SYM_NEG_PHS,
};
inline constexpr uint16_t SYM_CURRENT_OFFSET = SYM_VALUES_PER_SET;

// The tag of all 24 registers (1 float, 12 not available); values stay.
void SYM_setRegDataTypes(uint8_t tag);

// The 10/12-cycle step of one window: the sequences into the plain floats,
// and their sums into the free-running 150/180-cycle buffer and the
// synchronised one as the aggregation mode selects
// (`ENHARM_getIntervalFlagsFromAggregationMode`) and always into the
// 10-minute buffer. Buffer indices are the harmonics service's.
void SYM_setVoltageSymmetricalComponents1012Cyc(uint16_t free_buffer, uint16_t sync_buffer, uint16_t ten_min_buffer,
                                                uint16_t mode);
void SYM_setCurrentSymmetricalComponents1012Cyc(uint16_t free_buffer, uint16_t sync_buffer, uint16_t ten_min_buffer,
                                                uint16_t mode);
// Interval results from a buffer's sums over `windows` windows into the
// registers (value only: the tag stays the wiring's), time-stamped with the
// service's update time; the buffer's sums are then cleared.
void SYM_setVoltageSymmetricalComponents150180Cyc(uint16_t buffer, uint32_t windows);
void SYM_setCurrentSymmetricalComponents150180Cyc(uint16_t buffer, uint32_t windows);
void SYM_setVoltageSymmetricalComponentsTenMin(uint16_t buffer, uint32_t windows);
void SYM_setCurrentSymmetricalComponentsTenMin(uint16_t buffer, uint32_t windows);
// Demo values: every magnitude and phase 0, except the positive-sequence
// voltage magnitude = the PT primary and the current one = the CT primary.
// The 10/12-cycle form writes the plain floats, the others the registers
// (tag 1).
void SYM_setDemoSymmetricalComponents1012Cyc();
void SYM_setDemoSymmetricalComponents150180Cyc();
void SYM_setDemoSymmetricalComponentsTenMin();
// Debug lines (slot-0 debug writer): the 12 values "%.4f," each, then u2
// and u0 ("%.4f," each, or "n/a," twice without a positive sequence); the
// 10/12-cycle line ends with the three window counters and a line end, the
// 150/180-cycle line is ended by the harmonics service.
void SYM_print1012CycSymmetricalComponents(uint32_t free_count, uint32_t sync_count, uint32_t ten_min_count);
void SYM_print150180CycSymmetricalComponents();

// Every accumulator, result and time stamp back to 0 (the tags stay).
void SYM_resetForTest();

// The Symmetrical Components modules (class 531): instance 0 shows the
// voltage sets, instance 1 the current sets.
inline constexpr uint16_t SYM_CLASS_ID = 531;
inline constexpr uint16_t SYM_MODULE_HANDLE = 0x0E80;
inline constexpr uint16_t SYM_NUM_MODULES = 2;
extern const ModuleRegisters SYM_registers;
