// Integrator module (class 510): what other classes ask of it.
//
// Until the module type is built, framework/pending_numregs.cpp holds
// placeholder definitions (no register is an Integrator Result; a preset is
// accepted and does nothing); the module type replaces them.
#pragma once
#include <cstdint>

#include "framework/anydata.h"

// 1 when the handle is one of the Integrator Result output registers.
int INT_is_register_an_int_result_output_register(uint16_t handle);
// Presets the Result of the Integrator `module` with `value` on behalf of
// `cause`; `deferred` 1 stores the preset for the next step. 1 on success
// (also when the instance is offline and nothing happens).
int INT_write_new_integrator_result_value(uint16_t module, AnyData* value, uint16_t cause, int deferred);
