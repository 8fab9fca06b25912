// The model-specific half of the Diagnostics module: the power-up fill of
// its registers and the battery-counter reset.
#include <cmath>
#include <cstdint>

#include "framework/dia.h"
#include "framework/evr.h"
#include "framework/map2.h"
#include "framework/revlk.h"
#include "host/battery.h"
#include "host/ravo_interfaces.h"

namespace {

// The 5 V rail shows its nominal millivolts until something measures it.
constexpr uint32_t DIA_RAIL_NOMINAL_MV = 5000;
constexpr double DIA_MS_PER_HOUR = 3600000.0;

// Register 24731 must exist and read true.
bool hardware_lock_switch_is_on() {
  AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  AnyData_Set_Boolean_Point(&a, 0);
  if (Map2(DIA_HARDWARE_LOCK_SWITCH_HANDLE, VYN_READ_VALUE, &a, REQUESTER_INTERNAL) == 0) return false;
  return (a.type == ADT_BOOLEAN_PTR || a.type == ADT_BOOLEAN) && AnyData_CastTo_Boolean(&a) != 0;
}

// The battery's on seconds for `percent` of its life left: capacity (mAh) x
// 3,600,000 / load (uA) x percent / 100, truncated. A load of 0 draws
// nothing, so no on time is counted; a result beyond 32 bits is held at the
// largest count.
uint32_t on_seconds_for(float percent) {
  const double load = BATT_getBatteryLoad();
  if (!(load > 0.0)) return 0;
  const double seconds = BATT_getBatteryCapacity() * DIA_MS_PER_HOUR / load * percent / 100.0;
  if (!(seconds > 0.0)) return 0;
  if (seconds >= 4294967295.0) return UINT32_MAX;
  return static_cast<uint32_t>(seconds);
}

void write_battery_event(const AnyData* cause_value) {
  AnyData percent{};
  AnyData_Set_Float(&percent, BATT_getPercentLifeRemaining());
  EVR_writeEventWithCurrentTime(25, 0, DIA_MODULE_HANDLE, cause_value, DIA_MODULE_HANDLE, &percent);
}

}  // namespace

void DIA_HW_PowerUp_Init() {
  const uint16_t lock_enabled = REVLK_Get_Hardware_Lock_Enable();
  DIA_set_boolean(&DIA_Hardware_LockableReg, lock_enabled);
  DIA_set_boolean(&DIA_Password_EnabledReg, static_cast<uint32_t>(REVLK_Get_Password_Security_Enable()));
  DIA_set_boolean(&DIA_Hardware_LockedReg, lock_enabled != 0 && REVLK_Get_Hardware_Lock_State() != 0);

  AnyData_Set_UINT32(&DIA_Time_Sync_Count, 0);
  AnyData_Set_UINT32(&DIA_Time_Since_Last_Time_Sync, 0);
  AnyData_Set_UINT32(&DIA_Time_Sync_Diag, 0);
  AnyData_Set_Exception(&DIA_GPS_Receiver_Status, 0);
  DIA_set_boolean(&DIA_Time_Sync_Status, 0);

  AnyData_Set_UINT32(&DIA_Power_Down_Time, INIT_getPowerDownSeconds());
  AnyData_Set_UINT32(&DIA_Meter_Status, 0);

  AnyData_Set_UINT32(&QCALC_5vRailAvgHS, DIA_RAIL_NOMINAL_MV);
  AnyData_Set_UINT32(&QCALC_5vRailMinHS, DIA_RAIL_NOMINAL_MV);
  AnyData_Set_UINT32(&CALC_5vRailAvg1s, DIA_RAIL_NOMINAL_MV);
  AnyData_Set_UINT32(&CALC_5vRailMin1s, DIA_RAIL_NOMINAL_MV);

  AnyData_Set_UINT32(&DIA_IEC61850_State, static_cast<uint32_t>(DIA_Iec61850Stack->state()));
  DIA_updateSetupCount();
  AnyData_Set_Float(&DIA_Percent_Battery_Remaining, BATT_getPercentLifeRemaining());
}

int DIA_reset_battery_counters(AnyData* written) {
  const float percent = AnyData_CastTo_Float(written);
  if (!(percent > 0.0f && percent <= 100.0f)) return 0;
  if (!hardware_lock_switch_is_on()) return 0;
  write_battery_event(&AnyStr_OldBatteryRemaining);
  BATT_setBatteryOnSeconds(on_seconds_for(percent));
  BATT_setBatteryOffSeconds(0);
  write_battery_event(&AnyStr_NewBatteryRemaining);
  return 1;
}

void DIA_followIec61850State() { AnyData_Set_UINT32(&DIA_IEC61850_State, DIA_Iec61850Stack->published_state()); }
