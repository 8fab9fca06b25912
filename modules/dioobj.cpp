// The Digital Out module's state, registers, initialisation and step.
#include "framework/elc.h"
#include "framework/evr.h"
#include "framework/ioclass.h"
#include "framework/timeutil.h"
#include "host/time_ravo.h"
#include "modules/dio.h"

// Keeps the output module's state and runs its state machine. A step reads the inputs, picks the
// next state from the present one, publishes State and Mode, logs a change that has a cause and
// finally writes the port. DIO_reinitialize must have run before the first step, so that old force
// pulses are not acted on. DIO_Operate relies on the previous step's State and Mode cells, so they
// may be overwritten only after they have been read.
MODHELP_DEFINE_STATE(DIO, DIO_NUM_INSTANCES, DIO_INPUTS);
std::array<uint8_t, DIO_NUM_INSTANCES> DIO_Module_State{};
std::array<TimeStamp, DIO_NUM_INSTANCES> DIO_last_time{};
std::array<AnyData, DIO_NUM_INSTANCES> DIO_BVReg{}, DIO_MdReg{};
std::array<TimeStamp, DIO_NUM_INSTANCES> DIO_UpdateTime{}, DIO_ModeTime{};
std::array<AnyData, DIO_NUM_INSTANCES> DIO_EvMod{}, DIO_OutPol{}, DIO_Pulse{}, DIO_IO_Port{};

namespace {

// Indexes into an instance's row of DIO_Input; the numbers are also the positions in the input
// tables of diomap.cpp.
enum Input : std::size_t { SOURCE = 0, FORCE_ON = 1, FORCE_OFF = 2, NORMAL = 3 };

constexpr NBBounds kPulseWidthBounds{ADT_FIXED3, 0, 0, 2000000000, ADT_FIXED3};
constexpr std::array<EnumEntry, 1> kPolarityEntries = {{{0, "Non-Inverting"}}};
constexpr EnumList kPolarity{kPolarityEntries.data(), 1};

constexpr std::array<const char*, 11> kRegisterNames = {"Source",     "Force ON", "Force OFF",  "Normal",
                                                        "EvLog Mode", "Polarity", "PulseWidth", "Port",
                                                        "State",      "Mode",     "Event"};

// State must stay first: DIO_Operate takes the effect handle of its events from outputs[0].
constexpr std::array<RegisterDecl, 2> kOutputs = {{
    MODHELP_boolean(8, MODHELP_run(0x6027, DIO_NUM_INSTANCES), DIO_BVReg, DIO_UpdateTime.data(), "Closed", "Open"),
    MODHELP_boolean(9, MODHELP_run(0x6045, DIO_NUM_INSTANCES), DIO_MdReg, DIO_ModeTime.data(), "Forced", "Normal"),
}};
constexpr std::array<RegisterDecl, 4> kSetups = {{
    MODHELP_enumerated(4, MODHELP_run(0x7878, DIO_NUM_INSTANCES), DIO_EvMod, &MODHELP_LogMode),
    MODHELP_enumerated(5, MODHELP_run(0x7896, DIO_NUM_INSTANCES), DIO_OutPol, &kPolarity),
    MODHELP_bounded(6, MODHELP_run(0x708C, DIO_NUM_INSTANCES), DIO_Pulse, &kPulseWidthBounds),
    MODHELP_enumerated(7, MODHELP_run(0x79BD, DIO_NUM_INSTANCES), DIO_IO_Port, &IO_Port_Enums),
}};

ModuleInput& input(uint16_t i, Input which) { return DIO_Input[i][which]; }
uint16_t port_of(uint16_t i) { return AnyData_CastTo_UINT16(&DIO_IO_Port[i]); }
uint32_t polarity_of(uint16_t i) { return AnyData_CastTo_Boolean(&DIO_OutPol[i]); }
bool is_on(const AnyData& cell) { return AnyData_CastTo_Boolean(&cell) != 0; }

void not_available(uint16_t i) {
  MODHELP_not_available(&DIO_BVReg[i]);
  MODHELP_not_available(&DIO_MdReg[i]);
}

// What causes a logged change of State.
enum class Cause { None, ForceOn, ForceOff, Normal, Source, PulseFinished };

// The outcome of one step. The on flag is the level before Polarity is applied, mode is true while
// forced, and cause stays None when the step is not to be stamped or logged as a change of State.
struct Step {
  uint8_t state;
  bool on;
  bool mode;
  Cause cause = Cause::None;
};

}  // namespace

constinit const ModuleRegisters DIO_registers{DIO_CLASS_ID, DIO_FIRST_HANDLE, 0,  DIO_NUM_INSTANCES,
                                              kOutputs,     kSetups,          {}, kRegisterNames};

void DIO_Factory_Init() {
  MODHELP_factory_init(DIO_Type);
  TimeStamp now{};
  TimeGet(&now);
  for (uint16_t i = 0; i < DIO_NUM_INSTANCES; ++i) {
    not_available(i);
    DIO_UpdateTime[i] = now;
    DIO_ModeTime[i] = now;
    DIO_Module_State[i] = 0;
  }
}

void DIO_PowerUp_Init() {
  MODHELP_powerup_init(DIO_Type);
  TimeStamp now{};
  TimeGet(&now);
  for (uint16_t i = 0; i < DIO_NUM_INSTANCES; ++i) {
    // The reset gives State its start value, so the update time is stamped after it, with one time
    // shared by all instances.
    DIO_reinitialize(i);
    DIO_UpdateTime[i] = now;
  }
}

void DIO_reinitialize(uint16_t i) {
  // Pulses counted before this moment are dropped; otherwise a Force ON given while the module was
  // offline would switch the output at its first step.
  MODHELP_forget_pulses(input(i, FORCE_ON));
  MODHELP_forget_pulses(input(i, FORCE_OFF));
  MODHELP_forget_pulses(input(i, NORMAL));
  DIO_Module_State[i] = 0;
  if (port_of(i) != 0) {
    AnyData_Set_Boolean(&DIO_BVReg[i], 0);
    AnyData_Set_Boolean(&DIO_MdReg[i], 0);
  } else {
    not_available(i);
  }
}

void DIO_Operate(uint16_t i) {
  const uint16_t port = port_of(i);
  if (port == 0) {
    not_available(i);
    return;
  }
  // Two clocks are read: m only measures pulse length against DIO_last_time, while now stamps the
  // registers and events. A pulse start taken from the other clock would make the elapsed time
  // meaningless.
  TimeStamp m{};
  TimeStamp now{};
  TimeNow_MeterTime(&m);
  TimeNow(&now);
  // Taken before Mode is rewritten below, both to carry it through a running pulse and to detect
  // its change.
  const bool forced = is_on(DIO_MdReg[i]);
  const ModuleInput& source = input(i, SOURCE);
  // A Source that is not available counts as the present State, which with Polarity 0 holds the
  // output: one that is on stays on, one that is off stays off.
  const bool src =
      source.value != nullptr && MODHELP_is_available(source.value) ? is_on(*source.value) : is_on(DIO_BVReg[i]);
  const int32_t pw = AnyData_CastTo_Fixed3(&DIO_Pulse[i]);
  const bool fon = MODHELP_pulses(input(i, FORCE_ON)) != 0;
  const bool foff = MODHELP_pulses(input(i, FORCE_OFF)) != 0;
  const bool fnorm = MODHELP_pulses(input(i, NORMAL)) != 0;
  auto start_pulse = [&] { DIO_last_time[i] = m; };

  // The result when no branch applies: state 0, off and not forced. An unknown state number also
  // ends here.
  Step s{0, false, false};
  switch (DIO_Module_State[i]) {
    case 0:
      // Force ON wins over Force OFF, and both win over Source. Force OFF is ignored when a
      // PulseWidth is set.
      if (fon) {
        s = {static_cast<uint8_t>(pw == 0 ? 2 : 1), true, true, Cause::ForceOn};
        if (pw > 0) start_pulse();
      } else if (foff && pw == 0) {
        // No cause is given, because State is already off and only Mode changes.
        s = {3, false, true};
      } else if (src) {
        s = {static_cast<uint8_t>(pw == 0 ? 4 : 1), true, false, Cause::Source};
        if (pw > 0) start_pulse();
      }
      break;
    // A running pulse ignores Source and the force inputs until it has finished.
    case 1: {
      // Widths below 1000 are compared in milliseconds, longer ones in whole seconds: 500 ends
      // once 500 ms have passed, while 2500 ends when the count reaches 3 s, since 2000 is still
      // too short.
      const int64_t elapsed = pw < 1000 ? Time_Get_DiffMS(&m, &DIO_last_time[i])
                                        : static_cast<int64_t>(Time_Get_DiffS(&m, &DIO_last_time[i])) * 1000;
      // The pulse ends in state 4 with the output off, not in state 0, where a Source still on
      // would start another pulse at once. Mode returns to normal here, also after a forced pulse.
      s = elapsed >= pw ? Step{4, false, false, Cause::PulseFinished} : Step{1, true, forced};
      break;
    }
    case 2:
      if (foff)
        s = {3, false, true, Cause::ForceOff};
      else if (fnorm)
        s = src ? Step{4, true, false} : Step{0, false, false, Cause::Normal};
      else
        s = {2, true, true};
      break;
    case 3:
      // From forced off, Force ON leads to a lasting force without looking at PulseWidth.
      if (fon)
        s = {2, true, true, Cause::ForceOn};
      else if (fnorm)
        s = src ? Step{4, true, false, Cause::Normal} : Step{0, false, false};
      else
        s = {3, false, true};
      break;
    case 4:
      // With a PulseWidth, state 4 is the wait after a pulse with the output off, so Force ON
      // starts a new timed pulse. Without one the output is already on, and only Mode changes.
      if (fon && pw > 0) {
        s = {1, true, true, Cause::ForceOn};
        start_pulse();
      } else if (fon) {
        s = {2, true, true};
      } else if (foff && pw == 0) {
        s = {3, false, true, Cause::ForceOff};
      } else if (!src) {
        // Source going off makes state 0 ready for the next rising edge. With a PulseWidth the
        // output went off earlier, so there is no change to log.
        s = {0, false, false, pw == 0 ? Cause::Source : Cause::None};
      } else {
        // Without a PulseWidth the output follows Source and stays on; with one it stays off until
        // Source has gone off and come on again.
        s = {4, pw == 0, false};
      }
      break;
    default: break;
  }
  DIO_Module_State[i] = s.state;
  AnyData_Set_Boolean(&DIO_BVReg[i], (s.on ? 1u : 0u) ^ polarity_of(i));
  AnyData_Set_Boolean(&DIO_MdReg[i], s.mode ? 1 : 0);
  // The update time moves even when EvLog Mode is 0, which only stops the event below.
  if (s.cause != Cause::None) DIO_UpdateTime[i] = now;
  if (s.mode != forced) DIO_ModeTime[i] = now;

  if (s.cause != Cause::None && AnyData_CastTo_UINT32(&DIO_EvMod[i]) != 0) {
    EventRecord r;
    r.time = now;
    r.priority = 20;
    r.state = 0;
    switch (s.cause) {
      case Cause::ForceOn: r.cause_handle = input(i, FORCE_ON).handle; break;
      case Cause::ForceOff: r.cause_handle = input(i, FORCE_OFF).handle; break;
      case Cause::Normal: r.cause_handle = input(i, NORMAL).handle; break;
      case Cause::Source: r.cause_handle = source.handle; break;
      // The end of a pulse has no input behind it, so the module itself is named as the cause.
      default: r.cause_handle = MODHELP_module_handle(DIO_Type, i); break;
    }
    r.cause_value = s.cause == Cause::Source          ? *source.value
                    : s.cause == Cause::PulseFinished ? AnyStr_PulseFin
                                                      : AnyStr_Pulsed;
    r.effect_handle = REGCAT_handle_of(DIO_registers.outputs[0], i);
    // Read after State was rewritten above, so the event carries the new value.
    r.effect_value = DIO_BVReg[i];
    MODHELP_log_event(r);
  }
  // The port is written at every step, not only on a change.
  DIO_Set_Port(s.on ? 1 : 0, port);
}
