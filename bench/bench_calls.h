// Map2 calls the benchmarks make to set modules up, as requester 0 (the
// caller holds the framework lock).
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/main.h"
#include "app/startup.h"
#include "framework/anydata.h"
#include "framework/common.h"
#include "framework/fwlock.h"
#include "framework/man.h"
#include "framework/map2.h"
#include "host/console_io.h"
#include "measure/calc_JZ.h"
#include "measure/harmonics.h"

namespace benchcalls {

// The meter after the whole start-up (default framework installed), the
// module-execution thread's once-only inits done, its console quiet.
inline void start_meter() {
  MAIN_reset_options();
  CON_set_sink([](std::string_view) {});
  STARTUP_run();
  FrameworkLock lock;
  CalcInit();
  HarmonicsInit();
}

inline void stop_meter() {
  CON_set_sink(nullptr);
  MAIN_reset_options();
}

// One Map2 call from requester 0 over a buffer of its own; false when refused.
struct Request {
  AnyBuffer<1024> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  bool run(uint16_t handle, uint16_t method) { return Map2(handle, method, &a, REQUESTER_INTERNAL) == 1; }
};

inline bool exists(uint16_t module) {
  Request r;
  return r.run(module, VYN_READ_CLASS);
}

// The module created through its manager when it does not exist yet.
inline bool create(uint16_t manager, uint16_t module) {
  if (exists(module)) return true;
  Request r;
  AnyData_Set_Handle_POINT(&r.a, module);
  return r.run(manager, MAN_CREATE_MODULE);
}

inline bool state(uint16_t module, uint32_t on) {
  Request r;
  AnyData_Set_Boolean_Point(&r.a, on);
  return r.run(module, VYN_WRITE_STATE);
}

inline bool link(uint16_t module, const std::vector<uint16_t>& handles) {
  Request r;
  r.a.type = ADT_HANDLE_LIST;
  AnyData_Set_UINT16_ARRAY_Element(&r.a, static_cast<uint16_t>(handles.size()), 0);
  for (uint32_t k = 0; k < handles.size(); ++k) AnyData_Set_UINT16_ARRAY_Element(&r.a, handles[k], k + 1);
  return r.run(module, VYN_WRITE_INPUT_HANDLES);
}

inline bool write_bool(uint16_t reg, uint32_t v) {
  Request r;
  AnyData_Set_Boolean_Point(&r.a, v);
  return r.run(reg, VYN_WRITE_VALUE);
}

// Offline, linked, online.
inline bool set_up(uint16_t manager, uint16_t module, const std::vector<uint16_t>& inputs) {
  return create(manager, module) && state(module, 0) && (inputs.empty() || link(module, inputs)) && state(module, 1);
}

// A text written to a register (texts longer than a Request's buffer too).
inline bool write_text(uint16_t reg, const std::string& text) {
  auto buffer = std::make_unique<AnyBuffer<8192>>();
  if (text.size() >= sizeof buffer->bytes) return false;
  std::memcpy(buffer->bytes, text.c_str(), text.size() + 1);
  AnyData a = AnyData_MakeBuffer(buffer->data());
  a.type = ADT_UINT8_ARRAY;
  return Map2(reg, VYN_WRITE_VALUE, &a, REQUESTER_INTERNAL) == 1;
}

}  // namespace benchcalls
