// The Store module's state, registers, initialisation and step.
#include "framework/common.h"
#include "framework/dtreg.h"
#include "framework/map2.h"
#include "host/time_ravo.h"
#include "modules/sto.h"

// Copies up to eight sources into the Source Outs when a Store pulse arrives. STO_Operate handles
// Reset first, then Enable, then Store; each output gets the source's value together with the time
// that source_time finds for it, and a Store Complete pulse ends the snapshot. Between snapshots
// the outputs keep their contents, and power-up does not touch them either.
std::array<std::array<AnyData, STO_NUM_INSTANCES>, STO_NUM_SOURCES> STO_Output{};
std::array<std::array<TimeStamp, STO_NUM_INSTANCES>, STO_NUM_SOURCES> STO_Source_Out_UpdateTime{};
std::array<AnyData, STO_NUM_INSTANCES> STO_Store_Complete{};
MODHELP_DEFINE_STATE(STO, STO_NUM_INSTANCES, STO_NUM_INPUTS);

namespace {

constexpr std::array<const char*, 7> STO_Register_Names = {"Source",     "Enable",         "Store", "Reset",
                                                           "Source Out", "Store Complete", "Event"};

// Instances 1 to 30 and 31 to 50 lie in separate blocks.
constexpr ModuleRuns runs(uint16_t first, uint16_t second) { return MODHELP_runs({{1, 30, first}, {31, 50, second}}); }

constexpr std::array<RegisterDecl, STO_NUM_SOURCES + 1> make_outputs() {
  std::array<RegisterDecl, STO_NUM_SOURCES + 1> out{};
  // Each source takes 30 handles in the first block and 20 in the second, one per instance there.
  // For k = 1 the runs start at 0x48CA and 0x3C9D, so instance 31 has its second Source Out at
  // 0x3C9D.
  for (uint16_t k = 0; k < STO_NUM_SOURCES; ++k) {
    out[k] = MODHELP_numeric(4, runs(static_cast<uint16_t>(0x48AC + 30 * k), static_cast<uint16_t>(0x3C89 + 20 * k)),
                             STO_Output[k], STO_Source_Out_UpdateTime[k]);
    // All eight share name 4, so the numbers 1 to 8 tell them apart.
    out[k].name_number = static_cast<uint16_t>(k + 1);
  }
  // Store Complete comes last, after the eight sources.
  out[STO_NUM_SOURCES] = MODHELP_pulse(5, runs(0x6D88, 0x6F98), STO_Store_Complete);
  return out;
}
constexpr std::array<RegisterDecl, STO_NUM_SOURCES + 1> STO_Outputs = make_outputs();

// The time of a source's value: its register's time stamp (method 20), or
// `now` when it is unlinked or keeps none.
TimeStamp source_time(uint16_t handle, const TimeStamp& now) {
  if (handle == 0) return now;
  AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  // The type and the pointer are checked as well as the call's result, since a register may answer
  // with something other than a time stamp.
  if (!Map2(handle, VYN_READ_TIMESTAMP, &a, REQUESTER_INTERNAL) || a.type != ADT_TIMESTAMP_PTR || a.v.ptr == nullptr)
    return now;
  // Returned by value, because the pointer may lead into the local buffer, which ends with this
  // function.
  return *static_cast<const TimeStamp*>(a.v.ptr);
}

}  // namespace

constinit const ModuleRegisters STO_registers{STO_CLASS_ID, STO_FIRST_HANDLE,  0, STO_NUM_INSTANCES, STO_Outputs, {},
                                              {},           STO_Register_Names};

void STO_Set_Source_Out_Outputs_To_Not_Available(uint16_t i, const TimeStamp& stamp) {
  for (std::size_t k = 0; k < STO_NUM_SOURCES; ++k) {
    MODHELP_not_available(&STO_Output[k][i]);
    STO_Source_Out_UpdateTime[k][i] = stamp;
  }
}

// Looking uses the pulses up: a second call in the same step would return zero, so call it once
// and keep the result.
uint16_t STO_Check_Store(uint16_t i) { return MODHELP_pulses(STO_Input[i][STO_STORE]); }
uint16_t STO_Check_Reset(uint16_t i) { return MODHELP_pulses(STO_Input[i][STO_RESET]); }

void STO_Factory_Init() {
  MODHELP_factory_init(STO_Type);
  TimeStamp now{};
  TimeGet(&now);
  for (uint16_t i = 0; i < STO_NUM_INSTANCES; ++i)
    for (std::size_t k = 0; k < STO_NUM_SOURCES; ++k) {
      // Must follow MODHELP_factory_init, so that these values are the ones that stay.
      AnyData_Set_Float(&STO_Output[k][i], 0.0f);
      STO_Source_Out_UpdateTime[k][i] = now;
    }
}

void STO_PowerUp_Init() { MODHELP_powerup_init(STO_Type); }

void STO_Operate(uint16_t i) {
  TimeStamp now{};
  TimeGet(&now);
  // Before the Enable test, so Reset works while disabled. If Reset and Store arrive together, the
  // outputs are cleared and then filled with the new snapshot.
  if (STO_Check_Reset(i) != 0) STO_Set_Source_Out_Outputs_To_Not_Available(i, now);
  if (AnyData_CastTo_Boolean(STO_Input[i][STO_ENABLE].value) == 0) {
    // Otherwise a Store pulse from the disabled time would take a late snapshot once Enable
    // returns.
    MODHELP_forget_pulses(STO_Input[i][STO_STORE]);
    return;
  }
  // Several pulses since the last step give one snapshot.
  if (STO_Check_Store(i) == 0) return;
  for (std::size_t k = 0; k < STO_NUM_SOURCES; ++k) {
    const ModuleInput& source = STO_Input[i][k];
    AnyData_Copy(source.value, &STO_Output[k][i]);
    STO_Source_Out_UpdateTime[k][i] = source_time(source.handle, now);
  }
  // Sent after all eight outputs are written, so whoever acts on the pulse finds the complete
  // snapshot.
  DT_GenPulse(&STO_Store_Complete[i]);
}
