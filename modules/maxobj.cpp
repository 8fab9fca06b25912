// The Maximum and Minimum modules' state, registers, initialisation and
// step.
#include "framework/dtreg.h"
#include "host/time_ravo.h"
#include "modules/max.h"

// Keeps the state of both modules and runs them through one shared step. An Extreme gathers
// pointers to one module's arrays together with the comparison that decides whether a source beats
// the stored value. The public functions pick kMaximum or kMinimum and pass it on, so the two
// modules differ only in data.
std::array<AnyData, MAX_NUM_INSTANCES> MAX_NVReg{};
std::array<TimeStamp, MAX_NUM_INSTANCES> MAX_UpdateTime{};
std::array<AnyData, MAX_NUM_INSTANCES> MAX_DTReg{};
MODHELP_DEFINE_STATE(MAX, MAX_NUM_INSTANCES, MAX_NUM_INPUTS);
std::array<AnyData, MIN_NUM_INSTANCES> MIN_NVReg{};
std::array<TimeStamp, MIN_NUM_INSTANCES> MIN_UpdateTime{};
std::array<AnyData, MIN_NUM_INSTANCES> MIN_DTReg{};
MODHELP_DEFINE_STATE(MIN, MIN_NUM_INSTANCES, MAX_NUM_INPUTS);

namespace {

// Positions 3 and 4 are the numbers under which the extreme and the Trigger are declared below.
constexpr std::array<const char*, 6> MAX_Register_Names = {"Source", "Enable", "Reset", "Maximum", "Trigger", "Event"};
constexpr std::array<const char*, 6> MIN_Register_Names = {"Source", "Enable", "Reset", "Minimum", "Trigger", "Event"};

// clang-format off
constexpr std::array<RegisterDecl, 2> MAX_Outputs = {{
    MODHELP_numeric(3,
                    MODHELP_runs({{1, 32, 0x58E0}, {33, 60, 0x5E26}, {61, 200, 0x4800}, {201, 220, 0x4B52},
                                  {221, 245, 0x3F98}}),
                    MAX_NVReg, MAX_UpdateTime),
    MODHELP_pulse(4,
                  MODHELP_runs({{1, 32, 0x6856}, {33, 60, 0x6AD8}, {61, 200, 0x6B76}, {201, 220, 0x6ED6},
                                {221, 245, 0x314E}}),
                  MAX_DTReg),
}};
// clang-format on
// The Minimum's fourth blocks hold 20 handles; only the first 10 belong to
// instances.
constexpr std::array<RegisterDecl, 2> MIN_Outputs = {{
    MODHELP_numeric(3, MODHELP_runs({{1, 32, 0x58C0}, {33, 60, 0x5E0A}, {61, 90, 0x5F81}, {91, 100, 0x3FB1}}),
                    MIN_NVReg, MIN_UpdateTime),
    MODHELP_pulse(4, MODHELP_runs({{1, 32, 0x6836}, {33, 60, 0x6ABC}, {61, 90, 0x6B58}, {91, 100, 0x3167}}), MIN_DTReg),
}};

// One mirror's data; `beyond` says whether a source is a new extreme.
struct Extreme {
  const ModuleType& type;
  // This and the pointers below lead to the first element of per-instance arrays, all indexed by
  // the same instance number.
  ExtremeInputs* inputs;
  AnyData* value;
  TimeStamp* time;
  AnyData* trigger;
  // Called with the source first and the stored extreme second; nonzero means the source replaces
  // it.
  int (*beyond)(const AnyData*, const AnyData*);
};
constinit const Extreme kMaximum{MAX_Type,         MAX_Input.data(), MAX_NVReg.data(), MAX_UpdateTime.data(),
                                 MAX_DTReg.data(), AnyData_Greater};
constinit const Extreme kMinimum{MIN_Type,         MIN_Input.data(), MIN_NVReg.data(), MIN_UpdateTime.data(),
                                 MIN_DTReg.data(), AnyData_Less};

void factory(const Extreme& e) {
  MODHELP_factory_init(e.type);
  // The bound comes from the type's own registers, 245 or 100, as the arrays behind the two
  // Extremes differ in length.
  for (uint16_t i = 0; i < e.type.registers->instances; ++i) MODHELP_not_available(&e.value[i]);
}

void operate(const Extreme& e, uint16_t i) {
  TimeStamp now{};
  TimeGet(&now);
  ExtremeInputs& in = e.inputs[i];
  // Reset comes before the Enable test so that it works while disabled. In an enabled step the
  // current source can then become the new extreme at once.
  if (MODHELP_pulses(in[MAX_RESET]) != 0) {
    MODHELP_not_available(&e.value[i]);
    // Until a new extreme is found, the time is that of the reset.
    e.time[i] = now;
    MODHELP_reset_event(now, in[MAX_RESET].handle, MODHELP_module_handle(e.type, i));
  }
  if (AnyData_CastTo_Boolean(in[MAX_ENABLE].value) != 1) return;
  const AnyData* source = in[MAX_SOURCE].value;
  // An unavailable source leaves the extreme, its time and the Trigger untouched.
  if (!MODHELP_is_available(source)) return;
  // Availability is tested first, so an empty extreme is never compared. For a Maximum, the
  // sources 5, 7, 7, 3 after a reset give pulses at 5 and at the first 7 only, and the time stays
  // that of the first 7.
  if (MODHELP_is_available(&e.value[i]) && !e.beyond(source, &e.value[i])) return;  // equal is no new extreme
  AnyData_Copy(source, &e.value[i]);
  DT_GenPulse(&e.trigger[i]);
  e.time[i] = now;
}

}  // namespace

constinit const ModuleRegisters MAX_registers{
    MAX_CLASS_ID, MAX_FIRST_HANDLE, MAX_SECOND_BLOCK, MAX_NUM_INSTANCES, MAX_Outputs, {}, {}, MAX_Register_Names};
constinit const ModuleRegisters MIN_registers{MIN_CLASS_ID, MIN_FIRST_HANDLE,  0, MIN_NUM_INSTANCES, MIN_Outputs, {},
                                              {},           MIN_Register_Names};

void MAX_Factory_Init() { factory(kMaximum); }
void MIN_Factory_Init() { factory(kMinimum); }
void MAX_PowerUp_Init() { MODHELP_powerup_init(MAX_Type); }
void MIN_PowerUp_Init() { MODHELP_powerup_init(MIN_Type); }
void MAX_Operate(uint16_t i) { operate(kMaximum, i); }
void MIN_Operate(uint16_t i) { operate(kMinimum, i); }

uint16_t MAX_convert_index_to_handle(uint16_t index) {
  // Index 127 gives 0x67F, 128 jumps to 0x900 and the last, 244, gives 0x974.
  return static_cast<uint16_t>(index < 128 ? index + MAX_FIRST_HANDLE : index + MAX_SECOND_BLOCK - 128);
}
