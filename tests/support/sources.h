// Sources for module-type tests: External Pulse, Boolean and Numeric
// modules made through their managers, whose outputs a test writes as a
// client does and links other modules to.
//
//   modkit::Meter meter;
//   const uint16_t pulse = sources::pulse(0);    // EP1 Trigger
//   modkit::Meter::pulse(pulse);                 // one pulse
#pragma once
#include <cstdint>

#include "modules/ext.h"
#include "support/module_kit.h"

namespace sources {

// External Pulse n + 1: its Trigger register.
inline uint16_t pulse(uint16_t n) {
  modkit::Meter::create(EPU_MANAGER_HANDLE, static_cast<uint16_t>(EPU_FIRST_HANDLE + n));
  return EPU_Get_PulseHandle(n);
}
// External Boolean n + 1 (starts off): its Switch register.
inline uint16_t boolean(uint16_t n) {
  modkit::Meter::create(EBV_MANAGER_HANDLE, static_cast<uint16_t>(EBV_FIRST_HANDLE + n));
  return REGCAT_handle_of(EBV_registers.outputs[0], n);
}
// External Numeric n + 1 (starts at 0): its Number register.
inline uint16_t number(uint16_t n) {
  modkit::Meter::create(ENV_MANAGER_HANDLE, static_cast<uint16_t>(ENV_FIRST_HANDLE + n));
  return REGCAT_handle_of(ENV_registers.outputs[0], n);
}
// Method 22 with a fixed-point value in thousandths (durations, periods).
inline int write_thousandths(uint16_t reg, int32_t thousandths) {
  modkit::Call c;
  c.a = AnyData_MakeBuffer(c.buffer.data());
  AnyData_Set_Fixed3_Point(&c.a, thousandths);
  return c.run(reg, VYN_WRITE_VALUE);
}
// n pulses, as n client writes.
inline void pulses(uint16_t reg, int n) {
  for (int k = 0; k < n; ++k) ASSERT_EQ(modkit::Meter::pulse(reg), 1);
}

}  // namespace sources
