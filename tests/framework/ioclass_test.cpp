/*
 * Checks how registers claim I/O ports and how on-board outputs and inputs behave. IO_Handles
 * holds the owning module for each port number; a write to a port register asks that module with
 * 30003, moves the claim and tells it with 30004, or is refused and leaves the claims alone. Two
 * fixture module rows play the owners, and their class numbers decide which ports they may take.
 * The later tests work without modules: they switch outputs by port number, save their states for
 * power-down and feed raw samples to the input debounce. All of this state is global, so
 * IO_Factory is run to reset it.
 */
#include "framework/ioclass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/dis_tsk.h"
#include "display/dispdrv.h"
#include "framework/common.h"
#include "framework/enreg.h"
#include "framework/input.h"
#include "framework/map2.h"
#include "framework/output.h"
#include "framework/str_texts.h"
#include "modules/dio.h"
#include "modules/pul.h"
#include "support/common_calls.h"
#include "support/fixture_classes.h"

namespace {

using comtest::Call;

// A row spans 128 handles, so the base is the row number shifted by 7: 0x0180 is row 3 and 0x0E00
// is row 28. Instance 0 has the base itself as its handle, and that is the value looked for in
// IO_Handles.
constexpr uint16_t A_BASE = fixture::FIXTURE_MODULE_ROW_A << 7;  // 0x0180
constexpr uint16_t B_BASE = fixture::FIXTURE_MODULE_ROW_B << 7;  // 0x0E00
constexpr uint16_t INSTANCES = 2;

// Two module classes with a port register per instance; each answers its
// class (1) and the setup questions (30003 / 30004) of its registers.
struct Owners {
  // Static because the map functions are called without an object. Tests change a class number to
  // change the ports a module may own.
  static inline uint32_t class_a = 505;
  static inline uint32_t class_b = 506;
  // Makes the modules say no to the question; the later notice is still answered with yes.
  static inline bool refuse = false;
  static inline std::vector<std::pair<uint16_t, std::string>> asked;  // method, the argument's text

  static int answer(uint32_t cls, uint16_t method, AnyData* a) {
    switch (method) {
      case VYN_READ_CLASS: return COM_Module_Read_Class(a, cls);
      case VYN_INT_MAY_SETUP_CHANGE:
      case VYN_INT_SETUP_CHANGED:
        // The text is copied now, because the reply is written into the same argument right after.
        // An argument that is not a byte array is logged as an empty text.
        asked.emplace_back(method, a->type == ADT_UINT8_ARRAY ? static_cast<const char*>(a->v.ptr) : "");
        if (refuse && method == VYN_INT_MAY_SETUP_CHANGE) {
          AnyData_Set_ExtExcept(a, EXC_BAD_ARGUMENT, 0, Str_NoSetupChanges);
          return 0;
        }
        AnyData_Set_Boolean_Point(a, 1);
        return 1;
      default: return MAP2_object_does_not_exist(a);
    }
  }
  // One function per row, since the class is all that differs; the handle and instance are
  // ignored.
  static int map_a(uint16_t, uint16_t method, AnyData* a, uint16_t) { return answer(class_a, method, a); }
  static int map_b(uint16_t, uint16_t method, AnyData* a, uint16_t) { return answer(class_b, method, a); }
};

// The highest free port-register handles.
std::vector<uint16_t> free_port_handles(std::size_t n) {
  std::vector<uint16_t> out;
  // Searches downwards, so the handles come back in descending order. There may be fewer than n,
  // which the caller has to check.
  for (uint16_t h = 31291; h >= 31117 && out.size() < n; --h)
    if (REGCAT_find_handle(h) == nullptr) out.push_back(h);
  return out;
}

class PortAssignment : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<uint16_t> h = free_port_handles(2 * INSTANCES);
    ASSERT_EQ(h.size(), 2u * INSTANCES);
    // Free handles need not be neighbours, so each instance gets a run of length one. The list is
    // descending, so h[1] for instance 0 is below h[0] for instance 1.
    decl_a_[0] = {.cls = RegClass::Enumerated,
                  .name_index = 0,
                  .runs = {{{h[1], 1}, {h[0], 1}}},
                  .cells = {cells_a_.data(), sizeof(AnyData)},
                  .enums = &IO_Port_Enums};
    decl_b_[0] = {.cls = RegClass::Enumerated,
                  .name_index = 0,
                  .runs = {{{h[3], 1}, {h[2], 1}}},
                  .cells = {cells_b_.data(), sizeof(AnyData)},
                  .enums = &IO_Port_Enums};
    mod_a_ = {596, A_BASE, 0, INSTANCES, {}, decl_a_, {}, kNames};
    mod_b_ = {596, B_BASE, 0, INSTANCES, {}, decl_b_, {}, kNames};
    // Built only now, when the declarations are filled in: the catalogue is given pointers to
    // mod_a_ and mod_b_, not copies made here.
    catalogue_ = std::make_unique<fixture::CatalogueExtra>(std::vector<const ModuleRegisters*>{&mod_a_, &mod_b_});
    map2_.set_row(fixture::FIXTURE_MODULE_ROW_A, Owners::map_a, INSTANCES);
    map2_.set_row(fixture::FIXTURE_MODULE_ROW_B, Owners::map_b, INSTANCES);
    for (uint16_t i = 0; i < INSTANCES; ++i)
      for (uint16_t reg : {port_a(i), port_b(i)}) {
        // Both registers of each module start at 0, the value of "NotUsed", whatever an earlier
        // test left there.
        EN_Set_CreateFlag(reg, 0);
        EN_Set_Value(reg, 0);
      }
    // These statics outlive the fixture, and tests that change a class or set refuse do not put
    // them back.
    Owners::class_a = 505;
    Owners::class_b = 506;
    Owners::refuse = false;
    Owners::asked.clear();
    DIS_TSK_setDisplayTestModeState(0);
    OnboardIOState = 0;
    IO_Factory();
    IO_PowerUp();
    fixture::reset_event_log();
  }
  // Drops the claims, so that IO_Handles does not go on naming modules whose map rows end with the
  // fixture.
  void TearDown() override { IO_Factory(); }

  uint16_t port_a(uint16_t i) const { return REGCAT_handle_of(decl_a_[0], i); }
  uint16_t port_b(uint16_t i) const { return REGCAT_handle_of(decl_b_[0], i); }

  // The caller passes the Call in, so it can look at the exception after a refusal.
  static int choose(uint16_t reg, const char* name, Call& c) { return c.text(name).run(reg, VYN_WRITE_VALUE); }
  // Method 520 fills the buffer with a pointer-sized count and then that many pointers to texts,
  // so name i sits in slot i. With 8-byte pointers, the last of 16 names starts at byte 128. The
  // words are copied out with memcpy, which needs no alignment or matching type.
  static std::vector<std::string> offered(uint16_t reg) {
    Call c;
    EXPECT_EQ(c.run(reg, 520), 1);
    std::vector<std::string> out;
    uintptr_t n;
    std::memcpy(&n, c.buffer.bytes, sizeof n);
    for (uintptr_t i = 1; i <= n; ++i) {
      const char* t;
      std::memcpy(&t, c.buffer.bytes + sizeof(void*) * i, sizeof t);
      out.emplace_back(t);
    }
    return out;
  }

  static constexpr const char* kNames[] = {"Port"};
  fixture::Map2Override map2_;
  std::array<AnyData, INSTANCES> cells_a_{}, cells_b_{};
  std::array<RegisterDecl, 1> decl_a_{}, decl_b_{};
  ModuleRegisters mod_a_{}, mod_b_{};
  // Declared last and so destroyed first, while the module and register declarations it refers to
  // still exist.
  std::unique_ptr<fixture::CatalogueExtra> catalogue_;
};

TEST_F(PortAssignment, APortHasOneOwner) {
  Call pulser;
  ASSERT_EQ(choose(port_b(0), "On-Board FormC 1", pulser), 1);
  EXPECT_EQ(IO_Handles[23], B_BASE);
  Call digital_out;
  // Class 505 may own this port, as the next test shows, so the refusal comes from the pulser's
  // claim. The register keeps its 0.
  choose(port_a(0), "On-Board FormC 1", digital_out);
  comtest::expect_exception(digital_out, EXC_BAD_ARGUMENT, Str_IOWrongPort);
  EXPECT_EQ(EN_Get_Value(port_a(0)), 0);
  // A port its class may not own is refused too.
  Call input_port;
  choose(port_a(0), "I/O Exp In 1", input_port);
  comtest::expect_exception(input_port, EXC_BAD_ARGUMENT, Str_IOWrongPort);
  // "NotUsed" is nobody's: both modules may choose it.
  Call free_a, free_b;
  EXPECT_EQ(choose(port_a(1), "NotUsed", free_a), 1);
  EXPECT_EQ(choose(port_b(1), "NotUsed", free_b), 1);
  EXPECT_EQ(IO_Handles[0], 0);
  // Choosing the port it owns again changes nothing.
  Owners::asked.clear();
  Call again;
  EXPECT_EQ(choose(port_b(0), "On-Board FormC 1", again), 1);
  EXPECT_EQ(Owners::asked.size(), 1u);  // asked, not told
}

TEST_F(PortAssignment, MovingFreesTheOldPort) {
  Call first;
  ASSERT_EQ(choose(port_a(0), "On-Board FormC 1", first), 1);
  // Switched on before the move, so that the release can be seen: port 23 is bit 0x80, which must
  // be off once nobody owns the port.
  DIO_Set_Port(1, 23);
  EXPECT_EQ(OnboardIOState, 0x80);
  Call second;
  ASSERT_EQ(choose(port_a(0), "On-Board FormC 2", second), 1);
  EXPECT_EQ(OnboardIOState, 0x00);  // 23 switched off
  EXPECT_EQ(IO_Handles[23], 0);
  EXPECT_EQ(IO_Handles[24], A_BASE);
  EXPECT_EQ(EN_Get_Value(port_a(0)), 24);
  // The change is logged with the port's name.
  const std::vector<EventRecord> events = fixture::logged_events();
  // Asserted, not just expected, because back() on an empty vector is undefined.
  ASSERT_FALSE(events.empty());
  const EventRecord& e = events.back();
  EXPECT_EQ(e.priority, 10);
  EXPECT_EQ(e.cause_handle, comtest::CLIENT);
  EXPECT_EQ(comtest::event_text(e.cause_value), "Changed Setup");
  EXPECT_EQ(e.effect_handle, port_a(0));
  // The module's register is gone: its port goes back to the pool.
  Call destroy;
  ASSERT_EQ(destroy.run(port_a(0), VYN_INT_DESTROY, 0), 1);
  EXPECT_EQ(IO_Handles[24], 0);
}

// A write by value hands the module the port's name in a buffer of our own;
// the caller's 16-bit argument only takes the reply.
TEST_F(PortAssignment, ByValueAndRefusals) {
  Call by_value;
  ASSERT_EQ(by_value.u16(27).run(port_a(0), 30014), 1);
  EXPECT_EQ(by_value.a.type, ADT_BOOLEAN_PTR);
  EXPECT_EQ(IO_Handles[27], A_BASE);
  ASSERT_EQ(Owners::asked.size(), 2u);
  // Port 27 is "On-Board FormA Out 1": the module is given the name even when the caller wrote a
  // number.
  EXPECT_EQ(Owners::asked[0], (std::pair<uint16_t, std::string>{30003, "On-Board FormA Out 1"}));
  EXPECT_EQ(Owners::asked[1], (std::pair<uint16_t, std::string>{30004, "On-Board FormA Out 1"}));

  Call bad_value;
  bad_value.u16(31).run(port_a(0), 30014);
  comtest::expect_exception(bad_value, EXC_BAD_ARGUMENT, Str_OutOfBounds);
  Call bad_name;
  choose(port_a(0), "On-Board FormC 9", bad_name);
  comtest::expect_exception(bad_name, EXC_BAD_ARGUMENT, Str_InvalidString);
  Call bad_type;
  // 23 is a valid port, but this method takes the name; a number goes through 30014 as a 16-bit
  // value.
  bad_type.u32(23).run(port_a(0), VYN_WRITE_VALUE);
  comtest::expect_exception(bad_type, EXC_BAD_ARGUMENT, Str_WrongDataType);

  Owners::refuse = true;
  Call refused;
  choose(port_a(0), "On-Board FormC 3", refused);
  comtest::expect_exception(refused, EXC_BAD_ARGUMENT, Str_NoSetupChanges);
  // A refusal comes before any claim moves: the old port 27 is still owned, and 25, "On-Board
  // FormC 3", is still free.
  EXPECT_EQ(IO_Handles[27], A_BASE);
  EXPECT_EQ(IO_Handles[25], 0);
}

TEST_F(PortAssignment, FreePortLists) {
  Owners::class_a = 504;  // Digital Input
  Call first;
  ASSERT_EQ(choose(port_a(0), "I/O Exp In 2", first), 1);
  // Instance 0 holds "I/O Exp In 2", so instance 1 is not offered it.
  std::vector<std::string> inputs = {"NotUsed", "I/O Exp In 1"};
  for (int i = 3; i <= 8; ++i) inputs.push_back("I/O Exp In " + std::to_string(i));
  for (int i = 1; i <= 3; ++i) inputs.push_back("On-Board FormA " + std::to_string(i));
  EXPECT_EQ(offered(port_a(1)), inputs);
  // A register is also offered the port it holds, and that one comes right after "NotUsed", ahead
  // of the free ones: "NotUsed", In 2, In 1, In 3 and so on.
  inputs.insert(inputs.begin() + 1, "I/O Exp In 2");
  EXPECT_EQ(offered(port_a(0)), inputs);

  Owners::class_b = 574;  // Calibration Pulser
  // The only claim at this point is an input, so no output is missing from the list.
  const std::vector<std::string> outputs = offered(port_b(0));
  ASSERT_EQ(outputs.size(), 16u);
  EXPECT_EQ(outputs[1], "WATT LED");
  EXPECT_EQ(outputs[15], "On-Board FormA Out 1");
  Owners::class_b = 541;  // owns no port
  Call none;
  none.run(port_b(0), 520);
  EXPECT_EQ(none.result, 0);
}

// A Digital Input taking an on-board input binds its slot and counts it;
// without input hardware sampling never starts.
TEST_F(PortAssignment, OnBoardInputs) {
  Owners::class_a = 504;
  Call c;
  ASSERT_EQ(choose(port_a(0), "On-Board FormA 2", c), 1);
  EXPECT_EQ(Num_OnBoard_DII_connected, 1);
  // Slot 8 belongs to input 0, as the debounce test uses it, so the second on-board input is slot
  // 9.
  EXPECT_EQ(IO_DII_comm[9].module, A_BASE);
  EXPECT_EQ(IO_DII_comm[9].state, DII_STATE_INITIAL);
  EXPECT_FALSE(DII_sampling_on);
  Call off;
  // Giving the port up must undo both effects, the count and the slot's module.
  ASSERT_EQ(choose(port_a(0), "NotUsed", off), 1);
  EXPECT_EQ(Num_OnBoard_DII_connected, 0);
  EXPECT_EQ(IO_DII_comm[9].module, 0);
}

TEST(OnBoardOutputs, PortsLedsAndPowerDown) {
  // There is no fixture here, so the test resets the globals itself. A display test left running
  // would keep the LEDs from changing.
  DIS_TSK_setDisplayTestModeState(0);
  IO_Factory();
  IO_PowerUp();
  OnboardIOState = 0;
  // For each port, the whole OnboardIOState with only that port on, and the LED to check, where 0
  // means none. Ports such as 5, 100 and 0 must leave the state untouched.
  const struct {
    uint16_t port;
    uint8_t bits;
    int led;
  } rows[] = {{1, 0, 1},     {2, 0, 2},     {5, 0, 0},  {11, 0, 0},  {22, 0, 0}, {23, 0x80, 0},
              {26, 0x10, 0}, {27, 0x08, 0}, {28, 0, 0}, {100, 0, 0}, {0, 0, 0}};
  for (const auto& r : rows) {
    PUL_set_port(r.port);
    EXPECT_EQ(OnboardIOState, r.bits) << r.port;
    if (r.led != 0) {
      EXPECT_EQ(DISPDRV_RAVO_ledState(r.led), 1) << r.port;
    }
    // Switching the port off again lets the next row compare the whole state and not just its own
    // bit.
    PUL_reset_port(r.port);
    EXPECT_EQ(OnboardIOState, 0) << r.port;
    if (r.led != 0) {
      EXPECT_EQ(DISPDRV_RAVO_ledState(r.led), 0) << r.port;
    }
  }
  // While the display test runs the LEDs are left as they are.
  DIS_TSK_setDisplayTestModeState(1);
  DIO_Set_Port(1, 1);
  // The loop left LED 1 off, so a 0 shows that this write did not reach it.
  EXPECT_EQ(DISPDRV_RAVO_ledState(1), 0);
  DIS_TSK_setDisplayTestModeState(0);
  DIO_Set_Port(1, 1);
  EXPECT_EQ(DISPDRV_RAVO_ledState(1), 1);
  DIO_Set_Port(0, 1);
  EXPECT_EQ(DISPDRV_RAVO_ledState(1), 0);

  DIO_Set_Port(1, 23);
  DIO_Set_Port(1, 25);
  // Takes a snapshot of the live outputs, in which 23 and 25 are on and 24 is off. Clearing the
  // saved state of 23 must not touch that of 25.
  Onboard_IO_Save_Shutdown_State();
  EXPECT_EQ(OUTPUT_getPowerdownOutputState(23), 1);
  EXPECT_EQ(OUTPUT_getPowerdownOutputState(24), 0);
  EXPECT_EQ(OUTPUT_getPowerdownOutputState(25), 1);
  EXPECT_EQ(OUTPUT_getPowerdownOutputState(5), 0);
  OUTPUT_clearPowerdownOutputState(23);
  EXPECT_EQ(OUTPUT_getPowerdownOutputState(23), 0);
  EXPECT_EQ(OUTPUT_getPowerdownOutputState(25), 1);
  IO_PowerUp();
  EXPECT_EQ(OnboardIOState, 0);
  IO_Factory();
  EXPECT_EQ(OUTPUT_getPowerdownOutputState(25), 0);
  EXPECT_EQ(read_Powersupply_Interrupt(), 0);
}

// The debounce of an on-board input, as the half-cycle step runs it on a
// meter with input hardware.
TEST(OnBoardInputs, DebounceCountsStableLevels) {
  IO_Factory();
  AnyData state = AnyData_Make(ADT_BOOLEAN, 0);
  AnyData trigger = AnyData_Make(ADT_DELTA, 0);
  AnyData mode = AnyData_Make(ADT_UINT16, 0);
  AnyData polarity = AnyData_Make(ADT_UINT16, 0);
  // Bound by hand, in place of a module choosing the port. The slot keeps pointers to the locals
  // above, through which the result is read.
  IO_DII_Slot& slot = IO_DII_comm[8];
  slot.module = 0x0280;
  slot.output = &state;
  slot.pulse = &trigger;
  slot.input_mode = &mode;
  slot.polarity = &polarity;
  // With a limit of 2, the dip of two low samples is ignored, while the later runs of four are
  // long enough to count. The level goes 1, 0, 1, which is one turn on; without the debounce the
  // same samples would give two.
  DII_StateRec_Buffer[0].limit = 2;
  // Raw levels of input 0: the first takes the level at once, then a short
  // dip that does not count, then a low that does and a high that does.
  const uint8_t raw[] = {1, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1};
  DII_Sampling_Buffer.filling = 0;
  DII_Sampling_Buffer.count = std::size(raw);
  // The samples go into half 0, the one marked as filling, with the index as the second field of
  // the record.
  for (std::size_t i = 0; i < std::size(raw); ++i) DII_Sampling_Buffer.half[0][i] = DII_SampleRec{raw[i], i};
  DII_qcalc();
  EXPECT_EQ(DII_StateRec_Buffer[0].state, 1);
  EXPECT_EQ(AnyData_CastTo_Boolean(&state), 0u);   // raw high is off (active low)
  EXPECT_EQ(AnyData_CastTo_UINT16(&trigger), 1u);  // one turn on
  // The step took half 0 for its own reading and switched the filling to half 1.
  EXPECT_EQ(DII_Sampling_Buffer.filling, 1);
  // Run again because slot 8 points at locals that end with this test.
  IO_Factory();
}

}  // namespace
