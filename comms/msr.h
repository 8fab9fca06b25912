// Modbus Slave module (class 553, prefix "MSR", 20 instances, handles
// 0x1680-0x1693, manager 0x00A0). Each instance links up to 16 boolean or
// numeric sources, turns their values into 16-bit Modbus words in one of
// eight formats (scaled or not, always clipped to the format's range) and
// puts the words into its 32 "ModVal" outputs, which clients read at the
// Modbus registers from its base address on. In format 7 the instance has no
// inputs and clients write its outputs instead.
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "framework/anydata.h"
#include "framework/common.h"
#include "framework/err.h"
#include "framework/modhelp.h"
#include "framework/regcat.h"

inline constexpr uint32_t MSR_CLASS_ID = 553;
inline constexpr uint16_t MSR_MODULE_HANDLE = 0x1680;
inline constexpr uint16_t MSR_MANAGER_HANDLE = 0x00A0;
inline constexpr uint16_t MSR_NUM_MODULES = 20;
inline constexpr uint16_t MSR_NUM_INPUTS = 16;
inline constexpr uint16_t MSR_NUM_OUTPUTS = 32;  // the "ModVal" words

// Formats.
inline constexpr uint16_t MSR_FORMAT_UNSIGNED_16 = 0;
inline constexpr uint16_t MSR_FORMAT_SIGNED_16 = 1;
inline constexpr uint16_t MSR_FORMAT_UNSIGNED_32 = 2;
inline constexpr uint16_t MSR_FORMAT_SIGNED_32 = 3;
inline constexpr uint16_t MSR_FORMAT_UNSIGNED_M10K = 4;
inline constexpr uint16_t MSR_FORMAT_SIGNED_M10K = 5;
inline constexpr uint16_t MSR_FORMAT_PACKED_BOOLEAN = 6;
inline constexpr uint16_t MSR_FORMAT_INPUT_MODE = 7;

// Per-instance data: the helper's state (MSR_State, MSR_CreateFlag,
// MSR_SetupCount, MSR_Input, the class's sanity flags) and the number of
// linked inputs (up to the last one linked).
MODHELP_DECLARE_STATE(MSR, MSR_NUM_MODULES, MSR_NUM_INPUTS);
extern std::array<uint16_t, MSR_NUM_MODULES> MSR_LinkedCount;
// Setup cells.
extern std::array<AnyData, MSR_NUM_MODULES> MSR_Format;
extern std::array<AnyData, MSR_NUM_MODULES> MSR_BaseAddr;
extern std::array<AnyData, MSR_NUM_MODULES> MSR_Scaling;
extern std::array<AnyData, MSR_NUM_MODULES> MSR_InZero;
extern std::array<AnyData, MSR_NUM_MODULES> MSR_InFull;
extern std::array<AnyData, MSR_NUM_MODULES> MSR_OutZero;
extern std::array<AnyData, MSR_NUM_MODULES> MSR_OutFull;
// Output cells.
extern std::array<std::array<AnyData, MSR_NUM_OUTPUTS>, MSR_NUM_MODULES> MSR_ModVal;
extern std::array<AnyData, MSR_NUM_MODULES> MSR_ModBase;
extern std::array<AnyData, MSR_NUM_MODULES> MSR_ModLink;

// The conversion committed when an instance went online.
struct MsrConversion {
  uint16_t format = 0;
  bool scaled = false;
  double lower = 0;  // clip bounds (scaled: the ordered OutZero / OutFull)
  double upper = 0;
  double slope = 1;
  double offset = 0;
};
extern std::array<MsrConversion, MSR_NUM_MODULES> MSR_Conversion;

extern const ModuleRegisters MSR_registers;
extern const ModuleType MSR_Type;

// Output handle k (0-31) of instance i.
uint16_t MSR_ModVal_handle(uint16_t instance, uint16_t k);
uint16_t MSR_ModBase_handle(uint16_t instance);

void MSR_Operate(uint16_t instance);
void MSR_Factory_Init();
void MSR_PowerUp_Init();
// After 1001: the linked count is the position of the last linked input.
void MSR_count_linked(uint16_t instance);

// 1 when the instance (module handle) is online, has no linked inputs and
// uses the client-written format.
int MSR_are_writes_allowed(uint16_t module);
// 1 when the register handle is one of the 32 "ModVal" outputs of an
// instance that allows client writes.
int MSR_is_register_a_write_output_register(uint16_t handle);

// Registers the format of an instance uses: linked inputs (formats 0, 1),
// twice that (2-5), 1 (6), 32 (7).
uint16_t MSR_registers_used(uint16_t format, uint16_t linked);

// The map write counter: +1 each time a step has written the outputs.
uint16_t MSR_getMapWriteCounter();
void MSR_incrementMapWriteCounter();
// Counter n (1-8): read requests in which exactly n attempts saw the
// outputs rewritten; other n are ignored.
void MSR_incrementReadMissCounter(uint32_t n);
void MSR_resetReadMissCounters();
uint32_t MSR_getReadMissCounter(uint32_t n);
void MSR_dumpDebugTerm();

// The conversion an instance's setups give (committed when it goes online).
MsrConversion MSR_conversion_of(uint16_t instance);
// The first setup error of going online (null when sound); `value` gets the
// exception value.
const char* MSR_setup_error(uint16_t instance, int32_t* value);

// The value and word routines of one input (exposed for the tests): the
// words an input's value gives in a format, appended to `words` from
// `count` on (at most 32); answers the new count.
uint16_t MSR_convert_value(const MsrConversion& conversion, const AnyData* value, uint16_t* words, uint16_t count);
