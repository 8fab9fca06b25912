// The DNP Slave Import module's type description and method handler.
#include <cstring>

#include "framework/regclass.h"
#include "framework/str_texts.h"
#include "host/dnp_ravo.h"
#include "netmods/dsi.h"

namespace {

constexpr auto DSI_MethodSecurity = MODHELP_security<SECF_TYPICAL>();

// Command codes of 30035 for a binary output point.
constexpr int32_t kLatchOn = 0, kLatchOff = 1, kPulseOn = 2, kPulseOnToo = 3, kPulseSecond = 4;
// The shortest pulse a command may ask for, in ms.
constexpr int32_t kShortestPulse = 20;

uint16_t object_group(uint16_t i) { return AnyData_CastTo_UINT16(&DSI_DNPObjGrp[i]); }
uint16_t relay_mode(uint16_t i) { return AnyData_CastTo_UINT16(&DSI_RelayMode[i]); }
uint32_t point(uint16_t i) { return AnyData_CastTo_UINT32(&DSI_DNPPoint[i]); }

// Writing 0 stops a timer, so a pulse still running cannot switch its relay off later.
void stop_timers(uint16_t i) {
  cjtmwrite(&DSI_Relay1_Timer_IDs[i], 0);
  cjtmwrite(&DSI_Relay2_Timer_IDs[i], 0);
}

// 30035: {count; value or command code; on-time}. The array must carry
// both elements.
int command(uint16_t i, AnyData* a) {
  const auto* p = static_cast<const unsigned char*>(AnyData_CastTo_VoidPtr(a));
  // The type is tested before any byte is read, since only a signed 32-bit array has the layout
  // copied below.
  if (a->type != ADT_INT32_ARRAY || p == nullptr) return REGCLASS_fail(a, EXC_BAD_ARGUMENT, Str_BadArray);
  std::array<int32_t, 3> e{};
  // The count is copied alone first, because the two elements may be read only once it promises
  // them. Further elements are ignored.
  std::memcpy(e.data(), p, sizeof e[0]);
  if (e[0] < 2) return REGCLASS_fail(a, EXC_BAD_ARGUMENT, Str_BadArray);
  std::memcpy(e.data() + 1, p + sizeof e[0], 2 * sizeof e[0]);
  const int32_t code = e[1], on_time = e[2];
  // For an analog point the second word is the value and the on-time is unused: {2; -150; 0} sets
  // AnalogOut to -150.
  if (object_group(i) == DSI_ANALOG_OUTPUT) {
    AnyData_Set_INT32(&DSI_AnalogOut[i], code);
    return REGCLASS_reply_true(a);
  }
  switch (code) {
    case kLatchOn:
    case kLatchOff:
      // The timer stops before the relay is set; otherwise the end of an earlier pulse would
      // switch a relay off that was just latched on. The latch codes act on Relay1 in both relay
      // modes.
      cjtmwrite(&DSI_Relay1_Timer_IDs[i], 0);
      AnyData_Set_Boolean(&DSI_Relay1[i], code == kLatchOn ? 1 : 0);
      break;
    case kPulseOn:
    case kPulseOnToo:
    case kPulseSecond:
      // An on-time of 19 or less, negative ones included, leaves relays and timers alone and is
      // still answered with true. So the casts below never see a negative time, and a 0 cannot
      // stop the timer of a relay just switched on.
      if (on_time < kShortestPulse) break;
      // Code 4 reaches Relay2 only with two points per address; with one point it pulses Relay1
      // like codes 2 and 3. {2; 4; 500} in two-point mode switches Relay2 on and sets its timer to
      // 500 ms.
      if (code == kPulseSecond && relay_mode(i) == DSI_TWO_POINTS) {
        AnyData_Set_Boolean(&DSI_Relay2[i], 1);
        cjtmwrite(&DSI_Relay2_Timer_IDs[i], static_cast<uint32_t>(on_time));
      } else {
        AnyData_Set_Boolean(&DSI_Relay1[i], 1);
        cjtmwrite(&DSI_Relay1_Timer_IDs[i], static_cast<uint32_t>(on_time));
      }
      break;
    default: return REGCLASS_fail(a, EXC_BAD_ARGUMENT, Str_BadArray);
  }
  return REGCLASS_reply_true(a);
}

// 30036: AnalogOut, or the relays as one boolean.
int read_point(uint16_t i, AnyData* a) {
  // A caller that passes a pointer gets the result written through it; otherwise the result goes
  // into the AnyData itself.
  const bool pointer = AnyData_IsPointerTag(a->type) && a->v.ptr != nullptr;
  if (object_group(i) == DSI_ANALOG_OUTPUT) {
    const int32_t value = AnyData_CastTo_INT32(&DSI_AnalogOut[i]);
    if (pointer)
      AnyData_Set_INT32_POINT(a, value);
    else
      AnyData_Set_INT32(a, value);
    return 1;
  }
  uint32_t on = AnyData_CastTo_Boolean(&DSI_Relay1[i]);
  // Two relays share one point, so it reads on when either is on: Relay1 off and Relay2 on gives 1
  // here, but 0 in one-point mode.
  if (relay_mode(i) == DSI_TWO_POINTS) on = on != 0 || AnyData_CastTo_Boolean(&DSI_Relay2[i]) != 0 ? 1 : 0;
  if (pointer)
    AnyData_Set_Boolean_Point(a, on);
  else
    AnyData_Set_Boolean(a, on);
  return 1;
}

// Takes only the engine's two methods; MODHELP_PASS leaves the rest to the framework.
int method(uint16_t i, uint16_t m, AnyData* a, uint16_t) {
  if (m == DSI_METHOD_COMMAND) return command(i, a);
  if (m == DSI_METHOD_READ_POINT) return read_point(i, a);
  return MODHELP_PASS;
}

const char* online_check(uint16_t i) {
  // Number and group must both match, so an analog and a binary output may share a number. Offline
  // instances are skipped; a duplicate there is caught when it goes online itself.
  for (uint16_t j = 0; j < DSI_NUM_INSTANCES; ++j)
    if (j != i && DSI_CreateFlag[j] == 0 && DSI_State[j] != 0 && point(j) == point(i) &&
        object_group(j) == object_group(i))
      return "One or more DNP points overlap with other DSI modules.";
  return nullptr;
}

// Analog points once a second, control relays every cycle.
uint8_t online_rate(uint16_t i) { return object_group(i) == DSI_ANALOG_OUTPUT ? SQR_SPEED_ONE_SECOND : SQR_SPEED_HIGH; }

void went_online(uint16_t i) {
  // Timers left from an earlier time online stop before the outputs are set, so an old pulse
  // cannot act on the fresh state.
  stop_timers(i);
  if (object_group(i) == DSI_ANALOG_OUTPUT) {
    // Outputs start at 0 or off rather than at the last commanded value, and those the chosen
    // group or mode does not use become not available.
    AnyData_Set_INT32(&DSI_AnalogOut[i], 0);
    MODHELP_not_available(&DSI_Relay1[i]);
    MODHELP_not_available(&DSI_Relay2[i]);
  } else {
    MODHELP_not_available(&DSI_AnalogOut[i]);
    AnyData_Set_Boolean(&DSI_Relay1[i], 0);
    if (relay_mode(i) == DSI_TWO_POINTS)
      AnyData_Set_Boolean(&DSI_Relay2[i], 0);
    else
      MODHELP_not_available(&DSI_Relay2[i]);
  }
  // Registration comes last, so the outputs are ready before the engine knows the point.
  DNP_dbasAddImportPoint(i, point(i), object_group(i));
}

// Only the point is withdrawn; went_online resets timers and outputs when the instance returns.
void went_offline(uint16_t i) { DNP_dbasDeleteImportPntsOwnedByModule(i); }

// A destroyed instance leaves the engine's database and its pulses end.
void destroyed(uint16_t i) {
  DNP_dbasDeleteImportPntsOwnedByModule(i);
  stop_timers(i);
}

}  // namespace

// No step is named: the outputs follow the commands that arrive through the method hook.
constinit const ModuleType DSI_Type{
    .registers = &DSI_registers,
    .manager = DSI_MANAGER_HANDLE,
    .security = DSI_MethodSecurity,
    MODHELP_STATE(DSI),
    .hooks = {.online_check = online_check,
              .online_rate = online_rate,
              .went_online = went_online,
              .went_offline = went_offline,
              .destroy = destroyed,
              .method = method},
    .sequencer = {.row = 47, .dependencies = 1, .speed_source = 0, .forced_speed = SQR_SPEED_ONE_SECOND},
    .factory = MODHELP_INIT(54, DSI_Factory_Init),
    .powerup = MODHELP_INIT(41, DSI_PowerUp_Init),
};
MODHELP_REGISTER(DSI_Type);
