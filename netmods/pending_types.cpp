// Placeholders of the module classes whose types are not built yet: the
// Alert, DNP slave, Log Export, Modbus master, Web Page and IEC 61850
// classes. Each keeps its class's place in the meter (its Map2 rows, whose
// every handle answers exception 9, its sequencer row and its empty places
// in the start-up passes), so that the tables keep their layout. A real type
// registered for one of these classes replaces its placeholder; nothing here
// needs to change when it is built.
#include "framework/modhelp.h"

namespace {

// A placeholder does nothing when it is stepped (no instance ever goes
// online).
void no_step(uint16_t) {}

constexpr ModuleRegisters class_of(uint16_t class_id, uint16_t first_handle, uint16_t instances) {
  return ModuleRegisters{class_id, first_handle, 0, instances, {}, {}, {}, {}};
}

// clang-format off
constinit const ModuleRegisters ALR_registers = class_of(558, 0x1880, 10);
constinit const ModuleRegisters DSE_registers = class_of(561, 0x1980, 100);
constinit const ModuleRegisters DSI_registers = class_of(562, 0x1A00, 16);
constinit const ModuleRegisters DSO_registers = class_of(563, 0x1A80, 3);
constinit const ModuleRegisters LOX_registers = class_of(584, 0x2380, 50);
constinit const ModuleRegisters MMI_registers = class_of(548, 0x2500, 64);
constinit const ModuleRegisters MME_registers = class_of(549, 0x2580, 64);
constinit const ModuleRegisters WEP_registers = class_of(587, 0x2680, 50);
constinit const ModuleRegisters MMM_registers = class_of(593, 0x2980, 20);
constinit const ModuleRegisters MDM_registers = class_of(594, 0x2A00, 64);
constinit const ModuleRegisters MMO_registers = class_of(595, 0x2A80, 1);
constinit const ModuleRegisters MXU_registers = class_of(601, 0xC800, 1);
constinit const ModuleRegisters MTR_registers = class_of(602, 0xC840, 1);
constinit const ModuleRegisters MST_registers = class_of(603, 0xC880, 1);
constinit const ModuleRegisters MSQ_registers = class_of(604, 0xC8C0, 1);
constinit const ModuleRegisters GCA_registers = class_of(605, 0xC900, 1);
constinit const ModuleRegisters GCD_registers = class_of(606, 0xC940, 1);
constinit const ModuleRegisters GIO_registers = class_of(607, 0xC980, 1);
constinit const ModuleRegisters GIE_registers = class_of(608, 0xC9C0, 1);
constinit const ModuleRegisters MHA_registers = class_of(609, 0xCA00, 1);
// clang-format on

// A class of the sequencer's fixed rows, and a sequenced one that runs once
// a second (forced to 3) at `cost`.
constexpr ModuleSequencing fixed_row(uint8_t row) { return {.row = row}; }
constexpr ModuleSequencing once_a_second(uint8_t row, uint8_t dependencies, uint8_t source, uint32_t cost) {
  return {.row = row, .dependencies = dependencies, .speed_source = source, .forced_speed = SQR_SPEED_ONE_SECOND,
          .step = no_step, .costs = MODHELP_one_second_cost(cost)};
}
constexpr uint8_t OR_IN = SQR_SOURCE_OR_OF_INPUTS;
constexpr uint8_t SLOWEST = SQR_SOURCE_SLOWEST_ACTIVE;

constexpr ModuleType placeholder(const ModuleRegisters& registers, uint16_t manager, ModuleSequencing sequencer,
                                 ModuleInit factory, ModuleInit powerup) {
  return ModuleType{.registers = &registers, .manager = manager, .sequencer = sequencer, .factory = factory,
                    .powerup = powerup, .pending = true};
}

// clang-format off
constinit const ModuleType ALR_Type = placeholder(ALR_registers, 162,
    {.row = 50, .dependencies = 7, .speed_source = 4, .forced_speed = SQR_FORCED_BASIC, .step = no_step,
     .costs = MODHELP_costs(700, 5700)},
    MODHELP_RESERVED_INIT(59, "ALR_Factory_Init"), MODHELP_RESERVED_INIT(46, "ALR_PowerUp_Init"));
constinit const ModuleType DSE_Type = placeholder(DSE_registers, 165, once_a_second(46, 5, OR_IN, 1350),
    MODHELP_RESERVED_INIT(53, "DSE_Factory_Init"), MODHELP_RESERVED_INIT(40, "DSE_PowerUp_Init"));
constinit const ModuleType DSI_Type = placeholder(DSI_registers, 164,
    {.row = 47, .dependencies = 1, .speed_source = 0, .forced_speed = SQR_SPEED_ONE_SECOND},
    MODHELP_RESERVED_INIT(54, "DSI_Factory_Init"), MODHELP_RESERVED_INIT(41, "DSI_PowerUp_Init"));
constinit const ModuleType DSO_Type = placeholder(DSO_registers, 166, fixed_row(13),
    MODHELP_RESERVED_INIT(52, "DSO_Factory_Init"), MODHELP_RESERVED_INIT(39, "DSO_PowerUp_Init"));
constinit const ModuleType LOX_Type = placeholder(LOX_registers, 185, once_a_second(63, 3, 0, 1000),
    MODHELP_RESERVED_INIT(74, "LOX_Factory_Init"), MODHELP_RESERVED_INIT(61, "LOX_PowerUp_Init"));
constinit const ModuleType MMI_Type = placeholder(MMI_registers, 188, once_a_second(64, 2, OR_IN, 500),
    MODHELP_RESERVED_INIT(78, "MMI_Factory_Init"), MODHELP_RESERVED_INIT(65, "MMI_PowerUp_Init"));
constinit const ModuleType MME_Type = placeholder(MME_registers, 189, once_a_second(65, 18, OR_IN, 500),
    MODHELP_RESERVED_INIT(79, "MME_Factory_Init"), MODHELP_RESERVED_INIT(66, "MME_PowerUp_Init"));
constinit const ModuleType WEP_Type = placeholder(WEP_registers, 190, once_a_second(66, 50, OR_IN, 100),
    MODHELP_RESERVED_INIT(82, "WEP_Factory_Init"), MODHELP_RESERVED_INIT(69, "WEP_PowerUp_Init"));
constinit const ModuleType MMM_Type = placeholder(MMM_registers, 193, fixed_row(9),
    MODHELP_RESERVED_INIT(80, "MMM_Factory_Init"), MODHELP_RESERVED_INIT(68, "MMM_PowerUp_Init"));
constinit const ModuleType MDM_Type = placeholder(MDM_registers, 194, once_a_second(68, 2, OR_IN, 500),
    MODHELP_RESERVED_INIT(81, "MDM_Factory_Init"), MODHELP_RESERVED_INIT(67, "MDM_PowerUp_Init"));
constinit const ModuleType MMO_Type = placeholder(MMO_registers, 192, fixed_row(19),
    MODHELP_RESERVED_INIT(77, "MMO_Factory_Init"), MODHELP_RESERVED_INIT(64, "MMO_PowerUp_Init"));
constinit const ModuleType MXU_Type = placeholder(MXU_registers, 197, once_a_second(70, 26, SLOWEST, 1800),
    MODHELP_RESERVED_INIT(87, "MXUOBJ_factoryInit"), MODHELP_RESERVED_INIT(76, "MXUOBJ_powerUpInit"));
constinit const ModuleType MTR_Type = placeholder(MTR_registers, 198, once_a_second(71, 7, SLOWEST, 140),
    MODHELP_RESERVED_INIT(88, "MTROBJ_factoryInit"), MODHELP_RESERVED_INIT(77, "MTROBJ_powerUpInit"));
constinit const ModuleType MST_Type = placeholder(MST_registers, 199, once_a_second(72, 9, SLOWEST, 550),
    MODHELP_RESERVED_INIT(89, "MSTOBJ_factoryInit"), MODHELP_RESERVED_INIT(78, "MSTOBJ_powerUpInit"));
constinit const ModuleType MSQ_Type = placeholder(MSQ_registers, 200, once_a_second(73, 12, SLOWEST, 190),
    MODHELP_RESERVED_INIT(90, "MSQOBJ_factoryInit"), MODHELP_RESERVED_INIT(79, "MSQOBJ_powerUpInit"));
constinit const ModuleType GCA_Type = placeholder(GCA_registers, 201, once_a_second(74, 16, SLOWEST, 780),
    MODHELP_RESERVED_INIT(91, "GCAOBJ_factoryInit"), MODHELP_RESERVED_INIT(80, "GCAOBJ_powerUpInit"));
constinit const ModuleType GCD_Type = placeholder(GCD_registers, 202, once_a_second(75, 16, SLOWEST, 300),
    MODHELP_RESERVED_INIT(92, "GCDOBJ_factoryInit"), MODHELP_RESERVED_INIT(81, "GCDOBJ_powerUpInit"));
constinit const ModuleType GIO_Type = placeholder(GIO_registers, 203, once_a_second(76, 8, SLOWEST, 340),
    MODHELP_RESERVED_INIT(93, "GIOOBJ_factoryInit"), MODHELP_RESERVED_INIT(82, "GIOOBJ_powerUpInit"));
constinit const ModuleType GIE_Type = placeholder(GIE_registers, 204, once_a_second(77, 16, SLOWEST, 600),
    MODHELP_RESERVED_INIT(94, "GIEOBJ_factoryInit"), MODHELP_RESERVED_INIT(83, "GIEOBJ_powerUpInit"));
constinit const ModuleType MHA_Type = placeholder(MHA_registers, 205, once_a_second(78, 13, SLOWEST, 3000),
    MODHELP_RESERVED_INIT(95, "MHAOBJ_factoryInit"), MODHELP_RESERVED_INIT(84, "MHAOBJ_powerUpInit"));
// clang-format on

}  // namespace

MODHELP_REGISTER(ALR_Type);
MODHELP_REGISTER(DSE_Type);
MODHELP_REGISTER(DSI_Type);
MODHELP_REGISTER(DSO_Type);
MODHELP_REGISTER(LOX_Type);
MODHELP_REGISTER(MMI_Type);
MODHELP_REGISTER(MME_Type);
MODHELP_REGISTER(WEP_Type);
MODHELP_REGISTER(MMM_Type);
MODHELP_REGISTER(MDM_Type);
MODHELP_REGISTER(MMO_Type);
MODHELP_REGISTER(MXU_Type);
MODHELP_REGISTER(MTR_Type);
MODHELP_REGISTER(MST_Type);
MODHELP_REGISTER(MSQ_Type);
MODHELP_REGISTER(GCA_Type);
MODHELP_REGISTER(GCD_Type);
MODHELP_REGISTER(GIO_Type);
MODHELP_REGISTER(GIE_Type);
MODHELP_REGISTER(MHA_Type);
