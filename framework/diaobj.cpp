// The Diagnostics module's data, its registers in the catalogue and its
// initialisation.
#include <array>

#include "framework/dia.h"
#include "framework/man.h"
#include "framework/map2.h"
#include "framework/regdecl.h"
#include "host/time_ravo.h"

namespace {
// The exception type lets a reader tell a cell that has no value yet from a real 0;
// DIA_incrementTimeSetCount relies on that difference.
constexpr AnyData not_available() { return AnyData{0, ADT_EXCEPTION, {0}}; }
}  // namespace

AnyData DIA_Percent_Battery_Remaining = not_available();
AnyData DIA_AD_Status = not_available();
AnyData DIA_TotalLogMemory = not_available();
AnyData DIA_FreeLogMemory = not_available();
AnyData DIA_FreeContLogMemory = not_available();
AnyData DIA_Cycle_Time = not_available();
AnyData DIA_Calc_Time = not_available();
AnyData DIA_OneSec_Time = not_available();
AnyData DIA_Cyc_Period = not_available();
AnyData DIA_Cal_Period = not_available();
AnyData DIA_Sec_Period = not_available();
// This cell and the next begin as typed zeros, so before their first write they read as 0 and not
// as not available.
AnyData DIA_Num_Unused_Labels{0, ADT_UINT16, {0}};
AnyData DIA_proc_power_used{0, ADT_FLOAT, {0}};
AnyData DIA_Power_Ups = not_available();
AnyData DIA_Partials = not_available();
AnyData DIA_Factory = not_available();
AnyData DIA_CalConst = not_available();
AnyData DIA_Meter_Clock_Ticks = not_available();
AnyData DIA_Time_Sync_Source = not_available();
AnyData DIA_Hardware_LockableReg = not_available();
AnyData DIA_Password_EnabledReg = not_available();
AnyData DIA_Hardware_LockedReg = not_available();
AnyData DIA_Time_Set_Count = not_available();
AnyData DIA_Time_Sync_Count = not_available();
AnyData DIA_Time_Since_Last_Time_Sync = not_available();
AnyData DIA_Time_Sync_Diag = not_available();
AnyData DIA_GPS_Receiver_Status = not_available();
AnyData DIA_Time_Sync_Status = not_available();
AnyData DIA_Carrier_Detect_Status = not_available();
AnyData DIA_Main_Board_Temp = not_available();
AnyData DIA_Display_Temp = not_available();
AnyData DIA_External_Temp = not_available();
AnyData DIA_Security_State = not_available();
AnyData DIA_Task_Number = not_available();
AnyData DIA_Free_Task_Stack = not_available();
AnyData DIA_Outage_Dialback_Status = not_available();
AnyData DIA_Power_Down_Time = not_available();
// A pulse cell carries the counter tag from the start; the first DT_GenPulse on it steps the count
// from 0 to 1.
AnyData DIA_PUP_Pulse{0, ADT_DELTA, {0}};
AnyData DIA_BIST_Status = not_available();
AnyData DIA_Meter_Status = not_available();
AnyData DIA_IEC61850_State = not_available();
AnyData CALC_5vRailAvg1s = not_available();
AnyData CALC_5vRailMin1s = not_available();
// DIA_Factory_Init sets this count to 0. The power-up fill writes the other four rail cells but
// leaves this one alone, so it does not restart the count.
AnyData CALC_5vRailSagCount = not_available();
AnyData QCALC_5vRailAvgHS = not_available();
AnyData QCALC_5vRailMinHS = not_available();

namespace {
int32_t no_stack() { return 0; }
uint32_t no_stack_shown() { return 0; }
// With these two functions in effect, both the state read at power-up and the one
// DIA_followIec61850State publishes come out as 0, so callers need no test for a missing stack.
constexpr DiaIec61850Stack kNoStack{no_stack, no_stack_shown};
}  // namespace
// constinit has the object initialised at compile time, so it is usable before any run-time
// initialiser of another source file has run.
constinit Provided<DiaIec61850Stack> DIA_Iec61850Stack{"the IEC 61850 stack state", kNoStack};
AnyData DIA_Setup_Count = not_available();

// DIA_Type in diamap.cpp holds pointers to this and the next four variables, so the module helper
// works on them in place. The starting values match what DIA_Factory_Init sets; DIA_Prev_CRC is
// the one it does not touch.
uint16_t DIA_State = 1;
uint32_t DIA_SetupCount = 0;
uint16_t DIA_Setup_Flag = 0;
uint16_t DIA_Recalc_Flag = 1;
uint16_t DIA_Prev_CRC = 0;

namespace {

// Times of the last change of the time-stamped booleans.
TimeStamp DIA_Hardware_Lockable_Time{};
TimeStamp DIA_Password_Enabled_Time{};
TimeStamp DIA_Hardware_Locked_Time{};
TimeStamp DIA_Carrier_Detect_Time{};

// One output of the table below.
struct DiaOutputDecl {
  uint16_t handle;
  RegClass cls;
  // Also the key by which DIA_set_boolean finds the row, so a cell should stand in one row only.
  AnyData* cell;
  // Null for an output whose changes are not timed; DIA_set_boolean tests for it before it takes
  // the time.
  TimeStamp* stamp;
  uint8_t flags;
  // Must begin with the five-character prefix, because make_register_names skips that many
  // characters without looking at them.
  const char* name;  // the full default name: "DIA1 " and the register name
};

// Has to change together with the prefix in the table's names, or the short names would start at
// the wrong character.
constexpr std::size_t DIA_NAME_PREFIX_LENGTH = 5;  // "DIA1 "

constexpr RegClass NV = RegClass::Numeric;
constexpr RegClass BV = RegClass::Boolean;
constexpr RegClass DT = RegClass::Pulse;

// The outputs in output order.
constexpr std::array<DiaOutputDecl, DIA_numOutputs> DIA_Output_Table = {{
    {23268, NV, &DIA_Percent_Battery_Remaining, nullptr, REG_WRITABLE, "DIA1 Percent Battery Remaining"},
    {23269, NV, &DIA_AD_Status, nullptr, 0, "DIA1 AD Status"},
    {23270, NV, &DIA_TotalLogMemory, nullptr, 0, "DIA1 TotalLogMemory"},
    {23271, NV, &DIA_FreeLogMemory, nullptr, 0, "DIA1 FreeLogMemory"},
    {23272, NV, &DIA_FreeContLogMemory, nullptr, 0, "DIA1 FreeContLogMemory"},
    {23273, NV, &DIA_Cycle_Time, nullptr, 0, "DIA1 Cycle Time"},
    {23274, NV, &DIA_Calc_Time, nullptr, 0, "DIA1 Calc Time"},
    {23275, NV, &DIA_OneSec_Time, nullptr, 0, "DIA1 OneSec Time"},
    {23276, NV, &DIA_Cyc_Period, nullptr, 0, "DIA1 Cyc Period"},
    {23277, NV, &DIA_Cal_Period, nullptr, 0, "DIA1 Cal Period"},
    {23278, NV, &DIA_Sec_Period, nullptr, 0, "DIA1 Sec Period"},
    {23279, NV, &DIA_Num_Unused_Labels, nullptr, 0, "DIA1 # Unused Labels"},
    {23280, NV, &DIA_proc_power_used, nullptr, 0, "DIA1 Prc Pwr Used"},
    {23591, NV, &DIA_Power_Ups, nullptr, 0, "DIA1 Power Ups"},
    {23592, NV, &DIA_Partials, nullptr, 0, "DIA1 Partials"},
    {23593, NV, &DIA_Factory, nullptr, 0, "DIA1 Factory"},
    {23594, NV, &DIA_CalConst, nullptr, 0, "DIA1 CalConst"},
    {23598, NV, &DIA_Meter_Clock_Ticks, nullptr, 0, "DIA1 Meter Clock Ticks"},
    {25089, BV, &DIA_Time_Sync_Source, nullptr, 0, "DIA1 Time Sync Source"},
    {25090, BV, &DIA_Hardware_LockableReg, &DIA_Hardware_Lockable_Time, 0, "DIA1 Hardware Lockable"},
    {25091, BV, &DIA_Password_EnabledReg, &DIA_Password_Enabled_Time, 0, "DIA1 Password Enabled"},
    {25092, BV, &DIA_Hardware_LockedReg, &DIA_Hardware_Locked_Time, 0, "DIA1 Hardware Locked"},
    {46747, NV, &DIA_Time_Set_Count, nullptr, 0, "DIA1 Time Set Count"},
    {23595, NV, &DIA_Time_Sync_Count, nullptr, 0, "DIA1 Time Sync Count"},
    {23596, NV, &DIA_Time_Since_Last_Time_Sync, nullptr, 0, "DIA1 Time Since Last Time Sync"},
    {23597, NV, &DIA_Time_Sync_Diag, nullptr, 0, "DIA1 Time Sync Diag"},
    {25087, BV, &DIA_GPS_Receiver_Status, nullptr, 0, "DIA1 GPS Receiver Status"},
    {25088, BV, &DIA_Time_Sync_Status, nullptr, 0, "DIA1 Time Sync Status"},
    {25093, BV, &DIA_Carrier_Detect_Status, &DIA_Carrier_Detect_Time, 0, "DIA1 Carrier Detect Status"},
    {23599, NV, &DIA_Main_Board_Temp, nullptr, 0, "DIA1 Main Board Temp"},
    {23600, NV, &DIA_Display_Temp, nullptr, 0, "DIA1 Display Temp"},
    {23601, NV, &DIA_External_Temp, nullptr, 0, "DIA1 External Temp"},
    {23602, NV, &DIA_Security_State, nullptr, 0, "DIA1 Security State"},
    {23603, NV, &DIA_Task_Number, nullptr, 0, "DIA1 Task Number"},
    {23604, NV, &DIA_Free_Task_Stack, nullptr, 0, "DIA1 Free Task Stack"},
    {23605, NV, &DIA_Outage_Dialback_Status, nullptr, 0, "DIA1 Outage Dialback Status"},
    {23606, NV, &DIA_Power_Down_Time, nullptr, 0, "DIA1 Power Down Time"},
    {28667, DT, &DIA_PUP_Pulse, nullptr, 0, "DIA1 Power Up Pulse"},
    {23607, NV, &DIA_BIST_Status, nullptr, 0, "DIA1 BIST Status"},
    {23608, NV, &DIA_Meter_Status, nullptr, 0, "DIA1 Meter Status"},
    {23609, NV, &QCALC_5vRailAvgHS, nullptr, 0, "DIA1 v50AvHS"},
    {23610, NV, &QCALC_5vRailMinHS, nullptr, 0, "DIA1 v50MnHS"},
    {46493, NV, &CALC_5vRailAvg1s, nullptr, 0, "DIA1 v50Av1s"},
    {46494, NV, &CALC_5vRailMin1s, nullptr, 0, "DIA1 v50Mn1s"},
    {46495, NV, &CALC_5vRailSagCount, nullptr, 0, "DIA1 v50Cnt"},
    {46744, NV, &DIA_IEC61850_State, nullptr, 0, "DIA1 IEC61850 State"},
    {46748, NV, &DIA_Setup_Count, nullptr, 0, "DIA1 Setup Count"},
}};

// Turns each table row into a catalogue declaration at compile time. The row's place in the table
// becomes its output number, so moving a row renumbers outputs; the handles need not rise, as
// 23595 following 46747 shows.
constexpr std::array<RegisterDecl, DIA_numOutputs> make_outputs() {
  std::array<RegisterDecl, DIA_numOutputs> out{};
  for (uint16_t i = 0; i < DIA_numOutputs; ++i) {
    const DiaOutputDecl& o = DIA_Output_Table[i];
    // Every output gets a declaration of its own, because the handles have gaps (23280 is followed
    // by 23591) and cannot be described as one run.
    RegisterDecl decl = regdecl::one(o.cls, o.flags, i, o.handle, o.cell);
    // The declaration covers a single register, so there is no second time stamp to step to and
    // the stride is 0.
    decl.stamps = Strided<TimeStamp>{o.stamp, 0};
    out[i] = decl;
  }
  return out;
}
constexpr std::array<RegisterDecl, DIA_numOutputs> DIA_Output_Registers = make_outputs();

constexpr std::array<const char*, DIA_numOutputs> make_register_names() {
  std::array<const char*, DIA_numOutputs> out{};
  // The short name is a pointer into the full one, not a copy: "DIA1 AD Status" plus 5 points at
  // "AD Status". String literals last for the whole program, so the pointer stays good.
  for (std::size_t i = 0; i < DIA_numOutputs; ++i) out[i] = DIA_Output_Table[i].name + DIA_NAME_PREFIX_LENGTH;
  return out;
}
// Names used in the default names of the outputs, by output number.
constexpr std::array<const char*, DIA_numOutputs> DIA_Register_Names = make_register_names();

}  // namespace

namespace {
// Keeps just the handle and the full name of each row, which is all that register_name in
// diamap.cpp needs for its search by handle. Unlike DIA_Register_Names, these names keep their
// prefix.
constexpr std::array<DiaOutput, DIA_numOutputs> make_dia_outputs() {
  std::array<DiaOutput, DIA_numOutputs> out{};
  for (std::size_t i = 0; i < DIA_numOutputs; ++i)
    out[i] = DiaOutput{DIA_Output_Table[i].handle, DIA_Output_Table[i].name};
  return out;
}
}  // namespace

constexpr std::array<DiaOutput, DIA_numOutputs> DIA_Outputs = make_dia_outputs();

// The initialisers go by position. The empty lists between the output registers and their names
// fit a module that has neither inputs nor setup registers, and the names must stay in output
// order to match.
const ModuleRegisters DIA_registers{
    DIA_CLASS_ID, DIA_MODULE_HANDLE, 0, 1, DIA_Output_Registers, {}, {}, DIA_Register_Names,
};

// Runs at place 34 of the factory pass. The two counters set here are absent from the power-up
// fill, so a power-up does not set them back to 0.
void DIA_Factory_Init() {
  DIA_Setup_Flag = 0;
  DIA_Recalc_Flag = 1;
  DIA_SetupCount = 0;
  DIA_State = 1;
  AnyData_Set_UINT32(&CALC_5vRailSagCount, 0);
  AnyData_Set_UINT32(&DIA_Time_Set_Count, 0);
}

// Registered at places 75 and 85 of the power-up pass, so the fill has to bear being run twice. It
// does so by assigning values and never adding to them; the second run reads the IEC 61850 state
// again once the logical nodes are up.
void DIA_PowerUp_Init() { DIA_HW_PowerUp_Init(); }

// Finds the time stamp by comparing cell addresses with the table. A cell without a row or without
// a stamp is still set, just not timed. The time is taken on each call, even when the value stays
// the same.
void DIA_set_boolean(AnyData* cell, uint32_t value) {
  AnyData_Set_Boolean(cell, value != 0 ? 1 : 0);
  for (const DiaOutputDecl& o : DIA_Output_Table)
    if (o.cell == cell && o.stamp != nullptr) TimeGet(o.stamp);
}

void DIA_setSetupCount(uint32_t count) { AnyData_Set_UINT32(&DIA_Setup_Count, count); }

void DIA_updateSetupCount() {
  // The result is written into this local buffer, so the value has to be converted before the
  // function returns.
  AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  // When the Feature Manager gives no answer, the register keeps its previous content and is not
  // overwritten with a 0.
  if (Map2(HANDLE_FEATURE_MANAGER, MAN_READ_AGGREGATE, &a, REQUESTER_INTERNAL) == 0) return;
  DIA_setSetupCount(AnyData_CastTo_UINT32(&a));
}

void DIA_setTimeSetCount(uint32_t count) { AnyData_Set_UINT32(&DIA_Time_Set_Count, count); }

void DIA_incrementTimeSetCount() {
  // A cell that is still not available counts as 0, so the first step gives 1; a cell holding 41
  // goes to 42. The sum is unsigned 32-bit and wraps to 0 after 4294967295.
  const uint32_t count = DIA_Time_Set_Count.type == ADT_EXCEPTION ? 0 : AnyData_CastTo_UINT32(&DIA_Time_Set_Count);
  DIA_setTimeSetCount(count + 1);
}
