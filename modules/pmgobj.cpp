// The Pulse Merge module's state, registers, initialisation and step.
#include "framework/elc.h"
#include "host/time_ravo.h"
#include "modules/pmg.h"

// Adds up the new pulses of all linked sources on each pass and advances one output pulse count by
// the total. PMG_Initialize_Internals packs the linked inputs into PMG_Internal, and PMG_Operate
// reads only those, so the list must be rebuilt whenever links change. With logging on, each
// merged pulse also gives an event naming its source, up to the event log's limit for the second.
std::array<PmgInternal, PMG_NUM_INSTANCES> PMG_Internal{};
std::array<AnyData, PMG_NUM_INSTANCES> PMG_PulseOut{};
std::array<AnyData, PMG_NUM_INSTANCES> PMG_EvLogMode{};
MODHELP_DEFINE_STATE(PMG, PMG_NUM_INSTANCES, PMG_NUM_INPUTS);

namespace {

constexpr std::array<const char*, 5> PMG_Register_Names = {"Pulse In", "Enable", "EvLog Mode", "Pulse Out", "Event"};

constexpr std::array<RegisterDecl, 1> PMG_Outputs = {{
    MODHELP_pulse(3, MODHELP_runs({{1, 8, 0x6936}, {9, 20, 0x6C02}, {21, 50, 0x6E9C}, {51, 70, 0x3576}}), PMG_PulseOut),
}};
constexpr std::array<RegisterDecl, 1> PMG_Setups = {{
    MODHELP_enumerated(2, MODHELP_runs({{1, 8, 0x7A3D}, {9, 20, 0x7C4F}, {21, 50, 0x7CF3}, {51, 70, 0xC072}}),
                       PMG_EvLogMode, &MODHELP_LogMode),
}};

// 255 marks an unused entry; it cannot be mistaken for an input, as these run from 0 to 9.
void clear_source_indices(uint16_t i) {
  PMG_Internal[i].slots.fill(255);
  PMG_Internal[i].count = 0;
}

}  // namespace

constinit const ModuleRegisters PMG_registers{PMG_CLASS_ID, PMG_FIRST_HANDLE, 0,  PMG_NUM_INSTANCES,
                                              PMG_Outputs,  PMG_Setups,       {}, PMG_Register_Names};

// Links on inputs 0, 3 and 7 give slots 0, 3, 7 followed by 255s, and a count of 3. Calling it
// again is harmless to the list, which is cleared first.
void PMG_Initialize_Internals(uint16_t i) {
  clear_source_indices(i);
  PmgInternal& w = PMG_Internal[i];
  for (uint8_t k = 0; k < PMG_NUM_SOURCES; ++k) {
    if (PMG_Input[i][k].handle == 0) continue;
    w.slots[w.count++] = k;
    MODHELP_forget_pulses(PMG_Input[i][k]);
  }
}

void PMG_Factory_Init() {
  MODHELP_factory_init(PMG_Type);
  for (uint16_t i = 0; i < PMG_NUM_INSTANCES; ++i) clear_source_indices(i);
}

void PMG_PowerUp_Init() {
  MODHELP_powerup_init(PMG_Type);
  for (uint16_t i = 0; i < PMG_NUM_INSTANCES; ++i) PMG_Initialize_Internals(i);
}

void PMG_Operate(uint16_t i) {
  TimeStamp now{};
  TimeGet(&now);
  const PmgInternal& w = PMG_Internal[i];
  // Indexed by position in the source list, not by input number, to match the event loop below.
  std::array<uint16_t, PMG_NUM_SOURCES> pulses{};
  uint16_t total = 0;
  for (uint8_t k = 0; k < w.count; ++k) {  // the counts follow the sources, enabled or not
    pulses[k] = MODHELP_pulses(PMG_Input[i][w.slots[k]]);
    total = static_cast<uint16_t>(total + pulses[k]);
  }
  // The pulses have already been taken from the sources, so those arriving while disabled are lost
  // rather than passed on after enabling.
  if (AnyData_CastTo_Boolean(PMG_Input[i][PMG_ENABLE].value) == 0 || total == 0) return;
  // The output is a running 16-bit count that wraps: 65530 plus 10 pulses becomes 4.
  AnyData_Set_Delta(&PMG_PulseOut[i], static_cast<uint16_t>(PMG_PulseOut[i].v.u16 + total));
  if (AnyData_CastTo_UINT16(&PMG_EvLogMode[i]) == 0) return;

  EventRecord r;
  r.time = now;
  r.priority = 15;
  r.cause_value = AnyStr_Pulsed;
  r.effect_handle = REGCAT_handle_of(PMG_registers.outputs[0], i);
  r.effect_value = AnyStr_Pulsed;
  // Two pulses from the first source and one from the second give three records with the same
  // time, differing only in the cause.
  for (uint8_t k = 0; k < w.count; ++k) {
    r.cause_handle = PMG_Input[i][w.slots[k]].handle;
    // Reaching the log's limit ends the whole step, but the output already includes every pulse,
    // so only events are missing.
    for (uint16_t p = 0; p < pulses[k]; ++p) {
      // Beyond the threshold nothing more is logged in this second.
      if (ELC_number_events_this_second.load() > ELC_EVENTS_PER_SECOND) return;
      MODHELP_log_event(r);
    }
  }
}

// A handle that is not an instance of this type gets cost A, as an instance with logging on does.
uint32_t PMG_getProcessingPower(uint16_t handle, uint32_t cost_a, uint32_t cost_b) {
  uint16_t i = 0;
  if (MODHELP_instance_of(PMG_Type, handle, &i) && AnyData_CastTo_UINT16(&PMG_EvLogMode[i]) == 0) return cost_b;
  return cost_a;
}
