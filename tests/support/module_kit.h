// The tests of module types: a meter after the factory and power-up passes
// of the start-up order, the on-board I/O's included (no templates
// installed, a fresh event log with eventing on), modules made and set up
// through Map2 as a client does it, and one-second passes of the
// module-execution thread on a fixed clock.
//
//   modkit::Meter meter;                       // the passes, clock fixed at kStart
//   meter.create(0x9C, 0xB00);                 // AND/OR 1 through its manager
//   meter.link(0xB00, {0x608F, 0x6090});       // method 1001
//   meter.online(0xB00);                       // method 1031 true
//   meter.pass();                              // one second later: one pass
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/main.h"
#include "framework/anydata.h"
#include "framework/fwlock.h"
#include "framework/ioclass.h"
#include "framework/man.h"
#include "framework/map2.h"
#include "framework/vyninit.h"
#include "host/time_ravo.h"
#include "measure/calc_JZ.h"
#include "measure/calibrat.h"
#include "measure/harmonics.h"
#include "measure/smp_rate.h"
#include "support/common_calls.h"

namespace modkit {

using comtest::Call;

inline constexpr uint32_t kStart = 1700000000;  // 2023-11-14 22:13:20 UTC

class Meter {
 public:
  Meter() {
    HOST_set_fixed_time(now_);
    FrameworkLock lock;
    comtest::reset_event_log();
    cali_FullScales_Init();
    SMP_RATE_FactoryInit(SMP_RATE_DEFAULT);
    VYNINIT_factory(1, 1);
    IO_Factory();
    IO_PowerUp();
    VYNINIT_powerUp(1);
    CalcInit();
    HarmonicsInit();
    comtest::reset_event_log();  // no start-up events
  }
  ~Meter() { HOST_clear_fixed_time(); }
  Meter(const Meter&) = delete;
  Meter& operator=(const Meter&) = delete;

  uint32_t now() const { return now_; }
  // The clock one second on, then one pass of the module-execution thread.
  void pass() {
    HOST_set_fixed_time(++now_);
    MAIN_module_execution_pass();
  }
  void passes(int n) {
    for (int i = 0; i < n; ++i) pass();
  }
  // The clock `seconds` on, then one pass (a pass after a long quiet spell).
  void pass_after(uint32_t seconds) {
    now_ += seconds;
    HOST_set_fixed_time(now_);
    MAIN_module_execution_pass();
  }
  // The clock set to `t` (a step of the clock when passes follow); the next
  // pass runs at t + 1.
  void set_clock(uint32_t t) {
    now_ = t;
    HOST_set_fixed_time(now_);
  }

  // Method 1500 at the manager with the module handle; the module's handle.
  static void create(uint16_t manager, uint16_t module) {
    Call c;
    c.u16(module).a.type = ADT_HANDLE_PTR;
    ASSERT_EQ(c.run(manager, MAN_CREATE_MODULE), 1) << std::hex << module << " " << c.exception().text;
  }
  // Method 1001 with the handle list.
  static void link(uint16_t module, std::initializer_list<uint16_t> handles) {
    Call c;
    ASSERT_EQ(c.handles(handles).run(module, VYN_WRITE_INPUT_HANDLES), 1)
        << std::hex << module << " " << c.exception().text;
  }
  // Method 1031; "" when the module took the state, else the refusal text.
  static std::string state(uint16_t module, uint32_t on) {
    Call c;
    if (c.boolean(on).run(module, VYN_WRITE_STATE) == 1) return "";
    return c.exception().text != nullptr ? c.exception().text : "(no text)";
  }
  static void online(uint16_t module) { ASSERT_EQ(state(module, 1), "") << std::hex << module; }
  static void offline(uint16_t module) { ASSERT_EQ(state(module, 0), "") << std::hex << module; }

  // Method 22 on a register: a setup value or an external write.
  static int write_u32(uint16_t reg, uint32_t v) {
    Call c;
    return c.u32(v).run(reg, VYN_WRITE_VALUE);
  }
  static int write_i32(uint16_t reg, int32_t v) {
    Call c;
    c.a = AnyData_MakeBuffer(c.buffer.data());
    AnyData_Set_INT32_POINT(&c.a, v);
    return c.run(reg, VYN_WRITE_VALUE);
  }
  static int write_float(uint16_t reg, float v) {
    Call c;
    c.a = AnyData_MakeBuffer(c.buffer.data());
    AnyData_Set_Float_Point(&c.a, v);
    return c.run(reg, VYN_WRITE_VALUE);
  }
  static int write_bool(uint16_t reg, uint32_t v) {
    Call c;
    return c.boolean(v).run(reg, VYN_WRITE_VALUE);
  }
  static int write_text(uint16_t reg, const char* text) {
    Call c;
    return c.text(text).run(reg, VYN_WRITE_VALUE);
  }
  static int pulse(uint16_t reg) { return write_u32(reg, 1); }
  // An external value made not available (a write of tag 41).
  static int write_not_available(uint16_t reg) {
    Call c;
    c.a = AnyData{0, ADT_MAKE_NOT_AVAILABLE, {}};
    return c.run(reg, VYN_WRITE_VALUE);
  }

  std::vector<EventRecord> events() const { return comtest::logged_events(); }

 private:
  uint32_t now_ = kStart;
};

// A register's value as the cell holds it (tag 12: not available).
inline bool available(const AnyData& cell) { return cell.type != ADT_EXCEPTION; }
inline double number(const AnyData& cell) { return AnyData_CastTo_Double(&cell); }
inline uint16_t count(const AnyData& pulse) { return pulse.v.u16; }

}  // namespace modkit
