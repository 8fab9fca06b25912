// The AND/OR module's state, registers, initialisation and step.
#include "framework/dtreg.h"
#include "framework/elc.h"
#include "host/time_ravo.h"
#include "modules/and.h"

// Evaluates a logic gate over each instance's linked sources and publishes the result, its inverse
// and a trigger pulse. Going online packs the linked sources into a compact slot list; the step
// walks that list, counts on and off states, lets logic() decide a three-valued result and writes
// the outputs when it differs from the last one. In latching mode an on result is held until the
// reset input pulses. The slot list and last result live in AND_Internal, so AND_went_online has
// to run after links change and before the next step.
std::array<AndInternal, AND_NUM_INSTANCES> AND_Internal{};
std::array<AnyData, AND_NUM_INSTANCES> AND_BVReg{};
std::array<AnyData, AND_NUM_INSTANCES> AND_inverseResult{};
std::array<AnyData, AND_NUM_INSTANCES> AND_prevLatchResult{};
std::array<AnyData, AND_NUM_INSTANCES> AND_Trigger{};
std::array<TimeStamp, AND_NUM_INSTANCES> AND_UpdateTime{};
std::array<AnyData, AND_NUM_INSTANCES> AND_Mode{};
std::array<AnyData, AND_NUM_INSTANCES> AND_EvLogMode{};
std::array<AnyData, AND_NUM_INSTANCES> AND_updateMode{};
MODHELP_DEFINE_STATE(AND, AND_NUM_INSTANCES, AND_NUM_INPUTS);

namespace {

// Indexed by register number: the declarations below use 2 to 8 for these same positions, so the
// order here must follow them.
constexpr std::array<const char*, 10> AND_Register_Names = {
    "Source",         "Latch Reset",           "Mode", "EvLog Mode", "Update Mode", "Result", "Trigger",
    "Inverse Result", "Previous Latch Result", "Event"};

constexpr std::array<EnumEntry, 4> AND_ModeEntries = {{{0, "AND"}, {1, "NAND"}, {2, "OR"}, {3, "NOR"}}};
constexpr EnumList AND_ModeList{AND_ModeEntries.data(), 4};
constexpr std::array<EnumEntry, 2> AND_UpdateEntries = {{{0, "Instantaneous"}, {1, "Latching"}}};
constexpr EnumList AND_UpdateList{AND_UpdateEntries.data(), 2};

// Result has to stay first, because AND_Operate takes the effect handle of its events from
// outputs[0]. Result and Inverse Result share one time stamp array.
constexpr std::array<RegisterDecl, 4> AND_Outputs = {{
    MODHELP_boolean(5, MODHELP_runs({{1, 8, 0x6087}, {9, 20, 0x618F}, {21, 50, 0x6288}}), AND_BVReg,
                    AND_UpdateTime.data()),
    MODHELP_pulse(6, MODHELP_runs({{1, 8, 0x692E}, {9, 20, 0x6A00}, {21, 50, 0x6E7E}}), AND_Trigger),
    MODHELP_boolean(7, MODHELP_run(0x66DC, AND_NUM_INSTANCES), AND_inverseResult, AND_UpdateTime.data()),
    MODHELP_boolean(8, MODHELP_run(0x670E, AND_NUM_INSTANCES), AND_prevLatchResult),
}};
constexpr std::array<RegisterDecl, 3> AND_Setups = {{
    MODHELP_enumerated(2, MODHELP_runs({{1, 8, 0x7976}, {9, 20, 0x7AF9}, {21, 50, 0x7CB7}}), AND_Mode, &AND_ModeList),
    MODHELP_enumerated(3, MODHELP_runs({{1, 8, 0x797E}, {9, 20, 0x7B05}, {21, 50, 0x7CD5}}), AND_EvLogMode,
                       &MODHELP_LogMode),
    MODHELP_enumerated(4, MODHELP_run(0xC10A, AND_NUM_INSTANCES), AND_updateMode, &AND_UpdateList),
}};

void outputs_not_available(uint16_t i) {
  MODHELP_not_available(&AND_BVReg[i]);
  MODHELP_not_available(&AND_inverseResult[i]);
  MODHELP_not_available(&AND_prevLatchResult[i]);
}

void set_boolean(AnyData& cell, uint8_t state) {
  if (state == AND_NOT_AVAILABLE)
    MODHELP_not_available(&cell);
  else
    AnyData_Set_Boolean(&cell, state);
}

// The result of the mode from the counts (three-valued: a source that is
// not available only makes an undecided result not available).
uint8_t logic(uint16_t mode, uint8_t n, uint8_t on, uint8_t off) {
  // With no linked source n is 0, so all_on and all_off both hold: AND and NOR then give on, NAND
  // and OR give off.
  const bool any_on = on != 0, any_off = off != 0, all_on = on == n, all_off = off == n;
  switch (mode) {
    // For three sources, on 1 and off 1 give off although one is not available; on 2 and off 0
    // stay undecided.
    case AND_MODE_AND: return any_off ? AND_OFF : all_on ? AND_ON : AND_NOT_AVAILABLE;
    case AND_MODE_NAND: return any_off ? AND_ON : all_on ? AND_OFF : AND_NOT_AVAILABLE;
    case AND_MODE_OR: return any_on ? AND_ON : all_off ? AND_OFF : AND_NOT_AVAILABLE;
    default: return any_on ? AND_OFF : all_off ? AND_ON : AND_NOT_AVAILABLE;  // NOR
  }
}

}  // namespace

constinit const ModuleRegisters AND_registers{AND_CLASS_ID, AND_FIRST_HANDLE, 0,  AND_NUM_INSTANCES,
                                              AND_Outputs,  AND_Setups,       {}, AND_Register_Names};

void AND_Build_Compact_Source_Array(uint16_t i) {
  AndInternal& w = AND_Internal[i];
  w.count = 0;
  w.slots.fill(0);
  // Handle 0 means unlinked. With sources 0, 2 and 5 linked, slots starts 0, 2, 5 and count is 3.
  for (uint8_t k = 0; k < AND_NUM_SOURCES; ++k)
    if (AND_Input[i][k].handle != 0) w.slots[w.count++] = k;
}

void AND_went_online(uint16_t i) {
  AND_Build_Compact_Source_Array(i);
  outputs_not_available(i);
  // No computed result equals AND_NONE, so the next step publishes its result, and without events,
  // unless a reset pulse sets the last result to off first.
  AND_Internal[i].last_result = AND_NONE;
}

void AND_Factory_Init() {
  MODHELP_factory_init(AND_Type);
  for (uint16_t i = 0; i < AND_NUM_INSTANCES; ++i) {
    AND_Internal[i] = AndInternal{};
    outputs_not_available(i);
  }
}

void AND_PowerUp_Init() {
  MODHELP_powerup_init(AND_Type);
  // Runs after MODHELP_powerup_init so that the slot lists are built from the links as that call
  // leaves them.
  for (uint16_t i = 0; i < AND_NUM_INSTANCES; ++i) AND_went_online(i);
}

void AND_Operate(uint16_t i) {
  TimeStamp now{};
  TimeGet(&now);
  AndInternal& w = AND_Internal[i];
  const bool latching = AnyData_CastTo_UINT16(&AND_updateMode[i]) == AND_UPDATE_LATCHING;
  uint8_t prev = w.last_result;
  bool reset = false;
  uint8_t held = AND_NONE;
  if (latching && MODHELP_pulses(AND_Input[i][AND_LATCH_RESET]) != 0) {
    reset = true;
    // The result before the reset is kept for Previous Latch Result; the gate then continues as if
    // it had been off, so sources that are still on latch it again in this same step.
    held = prev;
    prev = AND_OFF;
    w.last_result = AND_OFF;
  }
  if (latching && prev == AND_ON) return;  // latched: the sources are not looked at

  std::array<bool, AND_NUM_SOURCES> changed{};
  uint8_t on = 0, off = 0;
  for (uint8_t k = 0; k < w.count; ++k) {
    const AnyData* v = AND_Input[i][w.slots[k]].value;
    const uint8_t state = !MODHELP_is_available(v)         ? AND_NOT_AVAILABLE
                          : AnyData_CastTo_Boolean(v) != 0 ? AND_ON
                                                           : AND_OFF;
    on += state == AND_ON ? 1 : 0;
    off += state == AND_OFF ? 1 : 0;
    // Compared by position in the compact list. The states are stored even when the result does
    // not change, so a later event names just the sources that moved in the deciding step.
    changed[k] = state != w.last_state[k];
    w.last_state[k] = state;
  }
  const uint8_t result = logic(AnyData_CastTo_UINT16(&AND_Mode[i]), w.count, on, off);

  if (!latching) {
    MODHELP_not_available(&AND_prevLatchResult[i]);
  } else if (reset) {
    if (held != AND_NONE) set_boolean(AND_prevLatchResult[i], held);
    if (result == AND_OFF) {  // at once: no new time stamp, no event
      // Written here because result equals prev, both off, and the comparison below returns before
      // the normal output code.
      AnyData_Set_Boolean(&AND_BVReg[i], 0);
      AnyData_Set_Boolean(&AND_inverseResult[i], 1);
    }
  }
  if (result == prev) return;

  set_boolean(AND_BVReg[i], result);
  // The exclusive or swaps on and off, which relies on their being 1 and 0; not available has no
  // inverse and is passed through.
  set_boolean(AND_inverseResult[i], result == AND_NOT_AVAILABLE ? AND_NOT_AVAILABLE : result ^ 1);
  AND_UpdateTime[i] = now;
  if (result == AND_ON) DT_GenPulse(&AND_Trigger[i]);

  // One event is logged per changed source, all with the same time and effect value.
  if (prev != AND_NONE && AnyData_CastTo_UINT16(&AND_EvLogMode[i]) != 0) {
    const uint16_t result_handle = REGCAT_handle_of(AND_registers.outputs[0], i);
    for (uint8_t k = 0; k < w.count; ++k) {
      if (!changed[k]) continue;
      const ModuleInput& source = AND_Input[i][w.slots[k]];
      EventRecord r;
      r.time = now;
      r.priority = 15;
      r.cause_handle = source.handle;
      r.cause_value = *source.value;
      r.effect_handle = result_handle;
      r.effect_value = AND_BVReg[i];
      MODHELP_log_event(r);
    }
  }
  w.last_result = result;
}

// The second cost applies when the handle belongs to an instance with event logging off; an
// unknown handle gets the first.
uint32_t AND_getProcessingPower(uint16_t handle, uint32_t cost_a, uint32_t cost_b) {
  uint16_t i = 0;
  if (MODHELP_instance_of(AND_Type, handle, &i) && AnyData_CastTo_UINT16(&AND_EvLogMode[i]) == 0) return cost_b;
  return cost_a;
}
