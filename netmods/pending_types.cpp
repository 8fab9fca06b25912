// Placeholders of the module classes whose types are not built yet: the
// Alert, DNP slave, Log Export, Modbus master and Web Page classes. Each keeps its class's place in the meter (its Map2 rows, whose
// every handle answers exception 9, its sequencer row and its empty places
// in the start-up passes), so that the tables keep their layout. A real type
// registered for one of these classes replaces its placeholder; nothing here
// needs to change when it is built.
#include "framework/modhelp.h"

namespace {

// A placeholder does nothing when it is stepped (no instance ever goes
// online).
void no_step(uint16_t) {}

constexpr uint8_t OR_IN = SQR_SOURCE_OR_OF_INPUTS;

// A fixed row of the sequencer, and a sequenced one forced to run once a
// second at `cost`.
constexpr ModuleSequencing fixed_row(uint8_t row) { return {.row = row}; }
constexpr ModuleSequencing once_a_second(uint8_t row, uint8_t dependencies, uint8_t source, uint32_t cost) {
  return {.row = row, .dependencies = dependencies, .speed_source = source, .forced_speed = SQR_SPEED_ONE_SECOND,
          .step = no_step, .costs = MODHELP_one_second_cost(cost)};
}

struct Placeholder {
  uint16_t class_id;
  uint16_t first_handle;
  uint16_t instances;
  uint16_t manager;
  ModuleSequencing sequencer;
  ModuleInit factory;
  ModuleInit powerup;
};

// clang-format off
constexpr std::array<Placeholder, 11> kClasses = {{
    {558, 0x1880, 10, 162, {.row = 50, .dependencies = 7, .speed_source = 4, .forced_speed = SQR_FORCED_BASIC,
                            .step = no_step, .costs = MODHELP_costs(700, 5700)},
     MODHELP_RESERVED_INIT(59, "ALR_Factory_Init"), MODHELP_RESERVED_INIT(46, "ALR_PowerUp_Init")},
    {561, 0x1980, 100, 165, once_a_second(46, 5, OR_IN, 1350),
     MODHELP_RESERVED_INIT(53, "DSE_Factory_Init"), MODHELP_RESERVED_INIT(40, "DSE_PowerUp_Init")},
    {562, 0x1A00, 16, 164, {.row = 47, .dependencies = 1, .speed_source = 0, .forced_speed = SQR_SPEED_ONE_SECOND},
     MODHELP_RESERVED_INIT(54, "DSI_Factory_Init"), MODHELP_RESERVED_INIT(41, "DSI_PowerUp_Init")},
    {563, 0x1A80, 3, 166, fixed_row(13),
     MODHELP_RESERVED_INIT(52, "DSO_Factory_Init"), MODHELP_RESERVED_INIT(39, "DSO_PowerUp_Init")},
    {584, 0x2380, 50, 185, once_a_second(63, 3, 0, 1000),
     MODHELP_RESERVED_INIT(74, "LOX_Factory_Init"), MODHELP_RESERVED_INIT(61, "LOX_PowerUp_Init")},
    {548, 0x2500, 64, 188, once_a_second(64, 2, OR_IN, 500),
     MODHELP_RESERVED_INIT(78, "MMI_Factory_Init"), MODHELP_RESERVED_INIT(65, "MMI_PowerUp_Init")},
    {549, 0x2580, 64, 189, once_a_second(65, 18, OR_IN, 500),
     MODHELP_RESERVED_INIT(79, "MME_Factory_Init"), MODHELP_RESERVED_INIT(66, "MME_PowerUp_Init")},
    {587, 0x2680, 50, 190, once_a_second(66, 50, OR_IN, 100),
     MODHELP_RESERVED_INIT(82, "WEP_Factory_Init"), MODHELP_RESERVED_INIT(69, "WEP_PowerUp_Init")},
    {593, 0x2980, 20, 193, fixed_row(9),
     MODHELP_RESERVED_INIT(80, "MMM_Factory_Init"), MODHELP_RESERVED_INIT(68, "MMM_PowerUp_Init")},
    {594, 0x2A00, 64, 194, once_a_second(68, 2, OR_IN, 500),
     MODHELP_RESERVED_INIT(81, "MDM_Factory_Init"), MODHELP_RESERVED_INIT(67, "MDM_PowerUp_Init")},
    {595, 0x2A80, 1, 192, fixed_row(19),
     MODHELP_RESERVED_INIT(77, "MMO_Factory_Init"), MODHELP_RESERVED_INIT(64, "MMO_PowerUp_Init")},
}};
// clang-format on

constinit const std::array<ModuleRegisters, kClasses.size()> kRegisters = [] {
  std::array<ModuleRegisters, kClasses.size()> r{};
  for (std::size_t k = 0; k < kClasses.size(); ++k)
    r[k] = ModuleRegisters{kClasses[k].class_id, kClasses[k].first_handle, 0, kClasses[k].instances, {}, {}, {}, {}};
  return r;
}();

constinit const std::array<ModuleType, kClasses.size()> kTypes = [] {
  std::array<ModuleType, kClasses.size()> t{};
  for (std::size_t k = 0; k < kClasses.size(); ++k)
    t[k] = ModuleType{.registers = &kRegisters[k],
                      .manager = kClasses[k].manager,
                      .sequencer = kClasses[k].sequencer,
                      .factory = kClasses[k].factory,
                      .powerup = kClasses[k].powerup,
                      .pending = true};
  return t;
}();

// Every placeholder entered at once (their rows answer through
// MODHELP_does_not_exist_map).
struct Registration {
  Registration() {
    for (const ModuleType& t : kTypes) MODREG_register_type(&t, MODHELP_does_not_exist_map);
  }
};
__attribute__((init_priority(MODHELP_REGISTRATION_PRIORITY))) const Registration registration;

}  // namespace
