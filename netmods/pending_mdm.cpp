// PLACEHOLDER until the Modbus Master Device module is built (see
// netmods/mdm.h): no register is a dynamic output value. The definition is
// weak, so that the module type's own replaces it when it is built.
#include "netmods/mdm.h"

[[gnu::weak]] int MDM_is_register_a_dynamic_output_value_nvregister(uint16_t) { return 0; }
