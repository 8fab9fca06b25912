// Objects the access gate decides on, for its tests: fixture modules in the
// lock lists (ordinary, fully locked, front-panel locked, writable locked,
// persistent), a Modbus Slave stand-in, and the test-mode switch 24731,
// which can be absent, false (locked) or true (test mode).
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "framework/revlk.h"
#include "support/fixture_classes.h"

namespace sectest {

// The fixture module instances and their place in the lock lists.
enum LockedModule : uint16_t { kOrdinary, kFullyLocked, kFrontPanelLocked, kWritableLocked, kPersistent, kModules };

inline constexpr uint16_t kModbusSlaveClass = 553;

class GateObjects {
 public:
  GateObjects()
      : modules_(map2_, fixture::ModuleConfig{.instances = kModules, .parent = kManager}),
        modbus_slave_(map2_, fixture::ModuleConfig{.class_id = kModbusSlaveClass,
                                                   .row = fixture::FIXTURE_MODULE_ROW_B,
                                                   .instances = 1,
                                                   .parent = kManager}),
        switch_registers_(REVLK_TEST_MODE_HANDLE - kBooleanRowFirst + 1,
                          fixture::FixtureRegister{21, nullptr, 0, false}),
        switch_row_(map2_, kBooleanRow, switch_registers_) {
    for (uint16_t i = 0; i < kModules; ++i) EXPECT_EQ(modules_.create(i), 1);
    EXPECT_EQ(modbus_slave_.create(0), 1);
    const std::array<uint16_t, 1> fully = {module(kFullyLocked)};
    const std::array<uint16_t, 1> front_panel = {module(kFrontPanelLocked)};
    const std::array<uint16_t, 1> writable = {module(kWritableLocked)};
    const std::array<uint16_t, 1> persistent = {module(kPersistent)};
    REVLK_WriteFullyLockedList(1, fully.data());
    REVLK_WriteFrontPanelLockedList(1, front_panel.data());
    REVLK_WriteWritableLockedList(1, writable.data());
    REVLK_WritePersistentLockedList(1, persistent.data());
  }

  uint16_t module(LockedModule m) const { return modules_.handle(m); }
  // A setup register (bounded numeric) of the module.
  uint16_t setup(LockedModule m) const { return modules_.setup_handle(m, 0); }
  uint16_t modbus_slave_setup() const { return modbus_slave_.setup_handle(0, 0); }
  fixture::Module& modules() { return modules_; }

  enum class Switch { Absent, Locked, TestMode };
  void test_mode_switch(Switch s) {
    fixture::FixtureRegister& r = switch_registers_.back();
    r.exists = s != Switch::Absent;
    switch_value_ = AnyData{0, ADT_BOOLEAN, {.u32 = s == Switch::TestMode ? 1u : 0u}};
    r.value = &switch_value_;
  }

 private:
  static constexpr uint16_t kManager = 0x0080;
  static constexpr std::size_t kBooleanRow = 96;  // 0x6000
  static constexpr uint16_t kBooleanRowFirst = 0x6000;

  fixture::Map2Override map2_;
  fixture::Module modules_;
  fixture::Module modbus_slave_;
  AnyData switch_value_{0, ADT_BOOLEAN, {.u32 = 0}};
  std::vector<fixture::FixtureRegister> switch_registers_;
  fixture::RegisterRow switch_row_;
};

}  // namespace sectest
