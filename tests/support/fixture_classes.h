// Fixture kit for tests that need module classes with inputs, outputs and
// setup registers, or registers of their own, without the meter's real
// module types.
//
//   fixture::Map2Override map2;               // Map2 over a copy of the dispatch table
//   fixture::Module mod(map2);                // a module class in row 3 (handles 0x0180...)
//   mod.create(0);                            // method 30011 through Map2
//   Map2(mod.handle(0), 1001, &list, 0);      // link its inputs
//
// Everything is undone when the objects go out of scope (declare the
// Map2Override first so it is destroyed last). At most two `Module`s and one
// `RegisterRow` exist at a time.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "framework/anydata.h"
#include "framework/common.h"
#include "framework/map2.h"
#include "framework/map2_dispatch.h"
#include "framework/modhelp.h"
#include "framework/regcat.h"

namespace fixture {

// Map2 (and every call the framework makes through it) runs over a copy of
// the meter's dispatch while this object lives; rows, the access gate, the
// Feature Manager and the Factory handler can be replaced in the copy.
class Map2Override {
 public:
  Map2Override();
  ~Map2Override();
  Map2Override(const Map2Override&) = delete;
  Map2Override& operator=(const Map2Override&) = delete;

  void set_row(std::size_t row, MapHandler handler, uint16_t count);
  void set_gate(Map2Gate gate);
  void set_feature_manager(MapHandler handler);
  void set_factory(MapHandler handler);
  void set_store_signal(Map2StoreSignal signal);
  const Map2Dispatch& dispatch() const { return dispatch_; }

 private:
  void install();
  std::array<Map2Row, MAP2_NUM_ROWS> rows_;
  Map2Dispatch dispatch_;
};

// Fixture module types in the register catalogue (and their register-name
// lists in the default names) while this object lives; the kit's own
// `Module`s are always included.
class CatalogueExtra {
 public:
  explicit CatalogueExtra(std::vector<const ModuleRegisters*> modules);
  ~CatalogueExtra();
  CatalogueExtra(const CatalogueExtra&) = delete;
  CatalogueExtra& operator=(const CatalogueExtra&) = delete;

 private:
  std::vector<const ModuleRegisters*> modules_;
};

// `count` register handles of a class that no declaration of the installed
// catalogue uses (nor a live fixture `Module`), from the top of the class's
// number space down.
std::vector<uint16_t> free_register_handles(RegClass cls, std::size_t count);

// Map2 row of a module handle block (handle >> 7) with no class in the meter.
inline constexpr std::size_t FIXTURE_MODULE_ROW_A = 3;   // 0x0180
inline constexpr std::size_t FIXTURE_MODULE_ROW_B = 28;  // 0x0E00

struct ModuleConfig {
  uint32_t class_id = 596;  // a module type with no class in this meter ("Universal", prefix "UV")
  std::size_t row = FIXTURE_MODULE_ROW_A;
  uint16_t instances = 4;  // at most Module::MAX_INSTANCES
  uint16_t parent = 0;     // the handle method 131 answers (its manager)
  // 1031 as a module type of the helper does it (through the sequencer,
  // with the hooks' online check); false: see Module.
  bool sequenced = false;
  // Hooks of the test's own (framework/modhelp.h); `method` is asked after
  // the kit's 1031 and before the helper, `destroy` after the kit's clean-up.
  ModuleHooks hooks{};
};

// A generic module class, a type of the module helper (framework/modhelp.h),
// that answers the standard module method set:
//   inputs   0, 1 "Source" (numeric 25 or bounded numeric 24), 2 "Enable"
//            (boolean 21), 3 "Reset" (pulse 26)
//   outputs  0 "Value" (numeric), 1 "State" (boolean), 2 "Pulse" (pulse)
//   setups   0 "Setting" (bounded numeric, uint32 0..100, default 10),
//            1 "Mode" (enumerated: 0 "Off", 1 "On"; default 0)
// Its registers take free handles of their classes and are served by the
// meter's register classes. Unless `sequenced`, going online (1031) needs no
// linked input and does not involve the sequencer; offline and destroy do
// (update rate 1). 30029 checks the CRC of its states, setup counters, links
// and setup values (effect handle = `parent`); 30041 answers true.
class Module {
 public:
  static constexpr uint16_t MAX_INSTANCES = 8;
  static constexpr std::size_t NUM_INPUTS = 4;
  static constexpr std::size_t NUM_OUTPUTS = 3;
  static constexpr std::size_t NUM_SETUPS = 2;
  static const std::array<uint16_t, 17> InputClasses;
  static const std::array<const char*, 8> RegisterNames;  // Source, Enable, Reset, Value, State, Pulse, Setting, Mode

  Module(Map2Override& map2, const ModuleConfig& config = {});
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  uint16_t handle(uint16_t instance) const;
  uint16_t output_handle(uint16_t instance, std::size_t output) const;
  uint16_t setup_handle(uint16_t instance, std::size_t setup) const;
  const ModuleRegisters& registers() const;
  const ModuleConfig& config() const;

  // Method 30011 / 30012 through Map2 from requester 0; the answer.
  int create(uint16_t instance);
  int destroy(uint16_t instance);

  // The class's data, for tests to look at or preset.
  bool created(uint16_t instance) const;
  bool online(uint16_t instance) const;
  uint32_t setup_count(uint16_t instance) const;
  uint16_t input_handle(uint16_t instance, std::size_t input) const;
  const AnyData* input_value(uint16_t instance, std::size_t input) const;
  AnyData& output(uint16_t instance, std::size_t output);
  AnyData& setup(uint16_t instance, std::size_t setup);
  uint16_t& setup_changed_flag();
  // Calls of the destroy clean-up so far.
  int cleanups() const;

 private:
  int slot_;
};

// A register row of fixture registers: handle (first handle of the row +
// i) answers as registers[i]. Methods: 1 class, 2 name (COM_Read_Name), 21
// the value copied, 30000 pointer to the value (tag 33), 131 parent, 133
// is-a, 30011 / 30012 set `exists`; a register that does not exist answers
// every method but 30000 and 30011 with exception 9, any other method
// exception 6.
struct FixtureRegister {
  uint16_t cls;
  AnyData* value;
  uint16_t parent;
  bool exists;
};
class RegisterRow {
 public:
  // `row` is a register row of the dispatch (90 to 108); its first handle is
  // 0x3000 + (row - 90) x 2048.
  RegisterRow(Map2Override& map2, std::size_t row, std::span<FixtureRegister> registers);
  ~RegisterRow();
  RegisterRow(const RegisterRow&) = delete;
  RegisterRow& operator=(const RegisterRow&) = delete;
  uint16_t handle(std::size_t i) const;

 private:
  Map2Override& map2_;
  std::size_t row_;
};

}  // namespace fixture
