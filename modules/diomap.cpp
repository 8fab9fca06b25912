// The Digital Out module's description and method handler.
#include "framework/shared_constants.h"
#include "modules/dio.h"

namespace {

// Describes the output module to the framework: its four inputs, what they read when unlinked, and
// the hooks run around its step. Going online first puts the port at its resting level and then
// resets the state machine; from then on DIO_Operate, named in the sequencer entry, drives the
// port.
constexpr auto kSecurity = MODHELP_security<SECF_NO_SETUP_COUNT_WRITE>();
// These entries and those of kUnlinked go by position and must keep the order of the Input enum in
// dioobj.cpp: Source, Force ON, Force OFF, Normal.
constexpr InputClassTable kInputClasses = MODHELP_input_classes({
    {1, {InputClass::Boolean}},
    {1, {InputClass::Pulse}},
    {1, {InputClass::Pulse}},
    {1, {InputClass::Pulse}},
});
constexpr std::array<uint16_t, 4> kInputNames = {0, 1, 2, 3};
// An unlinked Source reads as off and an unlinked force input never pulses, so DIO_Operate needs
// no special case for them.
constexpr std::array<const AnyData*, DIO_INPUTS> kUnlinked = {BV_always_off_ptr, DT_never_a_pulse_ptr,
                                                              DT_never_a_pulse_ptr, DT_never_a_pulse_ptr};

// 30029 covers the Mode outputs too.
void sanity_data(std::vector<uint8_t>& data) {
  // Each instance adds two bytes, 26 for the 13 of them. The type byte tells a Mode that is not
  // available from a real one; the value is cut to its low bit.
  for (const AnyData& mode : DIO_MdReg) {
    data.push_back(mode.type);
    data.push_back(static_cast<uint8_t>(mode.v.u32 & 1));
  }
}

uint16_t port_of(uint16_t i) { return AnyData_CastTo_UINT16(&DIO_IO_Port[i]); }

// Without a port the module is online in no sequence.
uint8_t online_rate(uint16_t i) { return port_of(i) != 0 ? 0 : 1; }

void went_online(uint16_t i) {
  // With Polarity 0 the port is switched off before the first step. Port 0 needs no test here, as
  // DIO_Set_Port ignores it.
  DIO_Set_Port(AnyData_CastTo_Boolean(&DIO_OutPol[i]), port_of(i));
  DIO_reinitialize(i);
}

void destroy_cleanup(uint16_t i) { DIO_reinitialize(i); }

}  // namespace

constinit const ModuleType DIO_Type{.registers = &DIO_registers,
                                    .manager = DIO_MANAGER_HANDLE,
                                    .security = kSecurity,
                                    .input_classes = kInputClasses,
                                    .input_names = kInputNames,
                                    .unlinked = kUnlinked,
                                    MODHELP_STATE(DIO),
                                    .hooks = {.online_rate = online_rate,
                                              .went_online = went_online,
                                              .destroy = destroy_cleanup,
                                              .sanity_data = sanity_data},
                                    .sequencer = {.row = 42,
                                                  .dependencies = 4,
                                                  .speed_source = SQR_SOURCE_OR_OF_INPUTS,
                                                  .forced_speed = SQR_FORCED_BASIC,
                                                  .step = DIO_Operate,
                                                  .costs = MODHELP_costs(50, 6000)},
                                    .factory = MODHELP_INIT(27, DIO_Factory_Init),
                                    .powerup = MODHELP_INIT(25, DIO_PowerUp_Init)};
MODHELP_REGISTER(DIO_Type);
