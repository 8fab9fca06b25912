// Modbus Master Device module (class 594): what other classes ask of it.
//
// Until the module type is built, netmods/pending_mdm.cpp holds a weak
// placeholder definition (no register is a dynamic output value); the
// module type's own definition replaces it.
#pragma once
#include <cstdint>

// 1 when the handle lies in one of the 32 output-value handle blocks of the
// Modbus Master Device modules, else 0.
int MDM_is_register_a_dynamic_output_value_nvregister(uint16_t handle);
