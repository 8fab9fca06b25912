// The managers and the Feature Manager: the manager table, the managers'
// method answers, creating and destroying modules through a manager, and the
// setup counts that add up to the meter's aggregate.
#include "framework/man.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/elc.h"
#include "framework/evl.h"
#include "framework/fea.h"
#include "framework/labels.h"
#include "framework/map2.h"
#include "framework/sqr.h"
#include "framework/str_texts.h"
#include "modules/avg.h"
#include "storage/dmm.h"
#include "support/fixture_classes.h"
#include "variant.h"

namespace {

// A manager's handle is 128 plus its row in MAN_Element, so 196 is row 68; the handles run from
// 128 to 206.
constexpr uint16_t AVG_MANAGER = 196;  // 0xC4
constexpr uint16_t AVG_ROW = AVG_MANAGER - 128;
constexpr uint16_t AVG_BASE = 0x2900;
constexpr uint16_t TOU_MANAGER = 173;
constexpr uint16_t CLOCK_MANAGER = 159;
constexpr uint16_t MAXIMUM_MANAGER = 131;
constexpr uint16_t WEB_PAGE_MANAGER = 190;
constexpr uint16_t MXU_MANAGER = 197;

// One method call with a fresh result buffer.
class Call {
 public:
  // Points a_ back at buffer_, since the call before may have left another answer in it. An answer
  // is therefore good only until the next call on the same object; text() and list() copy theirs
  // out.
  int run(uint16_t handle, uint16_t method, uint16_t requester = 0x0C04) {
    a_ = AnyData_MakeBuffer(buffer_.data());
    return Map2(handle, method, &a_, requester);
  }
  // The value goes in as four bytes whatever the tag is. A 16-bit pointer tag then finds the low
  // half in the first two bytes, which holds on a little-endian host.
  int with(uint16_t handle, uint16_t method, uint8_t tag, uint32_t value, uint16_t requester = 0x0C04) {
    a_ = AnyData_MakeBuffer(buffer_.data());
    std::memcpy(buffer_.data(), &value, sizeof value);
    a_.type = tag;
    return Map2(handle, method, &a_, requester);
  }
  // Clears the buffer first, so nothing of an earlier answer follows the text. The text and its
  // NUL have to fit the 1024 bytes.
  int with_text(uint16_t handle, uint16_t method, const char* text, uint16_t requester = 0x0C04) {
    a_ = AnyData_MakeBuffer(buffer_.data());
    std::memset(buffer_.data(), 0, sizeof buffer_);
    std::memcpy(buffer_.data(), text, std::strlen(text) + 1);
    a_.type = ADT_UINT8_ARRAY;
    return Map2(handle, method, &a_, requester);
  }
  // Hands the value over without a buffer, so the answer has to come back in the AnyData itself.
  int with_inplace(uint16_t handle, uint16_t method, AnyData value) {
    a_ = value;
    return Map2(handle, method, &a_, 0x0C04);
  }

  const AnyData& a() const { return a_; }
  uint32_t u32() const { return AnyData_CastTo_UINT32(&a_); }
  std::string text() const { return static_cast<const char*>(AnyData_CastTo_VoidPtr(&a_)); }
  std::vector<uint16_t> list() const {
    std::vector<uint16_t> out;
    const uint16_t n = AnyData_Get_UINT16_ARRAY_Element(&a_, 0);
    for (uint16_t i = 1; i <= n; ++i) out.push_back(AnyData_Get_UINT16_ARRAY_Element(&a_, i));
    return out;
  }
  // A failed ASSERT_TRUE leaves only this helper, which keeps an unfilled e from being compared;
  // the calling test goes on. A refusal that carries a number must be given it as value, because
  // the default expects 0.
  void expect_exception(uint16_t code, const char* text, int32_t value = 0) const {
    ExtException e{};
    ASSERT_TRUE(AnyData_Get_ExtExcept(&a_, &e));
    EXPECT_EQ(e.code, code);
    EXPECT_STREQ(e.text, text);
    EXPECT_EQ(e.value, value);
  }

 private:
  AnyBuffer<1024> buffer_{};
  AnyData a_{};
};

// The state under test is global, so a test that calls Map2 has to run this first; otherwise
// labels, counters and modules of an earlier test could show through.
void reset_framework() {
  DMM_Factory_Init(1);
  ELC_Factory_Init();
  EVL_Factory_Init();
  ELC_PowerUp_Init();
  ELC_reset_event_counter();
  LABELS_Factory_Init();
  SQR_factory_init();
  MAN_Factory_Init();
  FEA_Factory_Init();
  AVG_Factory_Init();  // no Averaging module exists
}

// ---- the table ----------------------------------------------------------------

TEST(ManagerTable, RowsHandlesAndCapacities) {
  ASSERT_EQ(MAN_Element.size(), 79u);
  EXPECT_EQ(MAN_Element[0].class_id, 508u);
  EXPECT_EQ(MAN_Element[AVG_ROW].class_id, 592u);
  EXPECT_EQ(MAN_Element[206 - 128].class_id, 610u);
  EXPECT_EQ(MAN_Get_BaseHandle(151 - 128), HANDLE_FACTORY);
  EXPECT_EQ(MAN_Get_NumberOf_Modules(132 - 128), static_cast<uint16_t>(variant::kMaxDataRecorders));
  EXPECT_EQ(MAN_Get_NumberOf_Modules(79), 0);

  // Sliding-window demand: 128 instances in the first block, 72 in the second.
  EXPECT_EQ(MAN_Get_ModuleHandle(0, 127), 0x047F);
  EXPECT_EQ(MAN_Get_ModuleHandle(0, 128), 0x2600);
  // Index 199 is the 72nd of the second block: 199 - 128 = 71 = 0x47. One further there is no
  // module, and the answer is handle 0.
  EXPECT_EQ(MAN_Get_ModuleHandle(0, 199), 0x2647);
  EXPECT_EQ(MAN_Get_ModuleHandle(0, 200), 0);

  for (const ManagerRow& row : MAN_Element) EXPECT_EQ(row.security.size(), 34u) << row.class_id;
}

TEST(ManagerTable, MaximumManagerOwnsBothBlocks) {
  const uint16_t row = MAXIMUM_MANAGER - 128;
  struct Case {
    uint16_t handle;
    int managed;
  };
  // Both blocks, 0x0600 to 0x067F and 0x0900 to 0x0974, are probed at their first and last handle
  // and at the neighbours just outside.
  for (const Case c : {Case{0x05FF, 0}, Case{0x0600, 1}, Case{0x067F, 1}, Case{0x0680, 0}, Case{0x08FF, 0},
                       Case{0x0900, 1}, Case{0x0974, 1}, Case{0x0975, 0}})
    EXPECT_EQ(MAN_IsModuleManaged(row, c.handle), c.managed) << std::hex << c.handle;
  // A handle another manager owns.
  reset_framework();
  Call call;
  EXPECT_EQ(call.with(MAXIMUM_MANAGER, 1501, ADT_UINT16_PTR, 0x0680), 0);
  call.expect_exception(3, "Wrong Manager");
}

// ---- method answers -------------------------------------------------------------

TEST(ManagerMethods, AnswersOfTheAveragingManager) {
  reset_framework();
  Call call;
  ASSERT_EQ(call.run(AVG_MANAGER, 1), 1);
  EXPECT_EQ(call.u32(), 2000u);
  ASSERT_EQ(call.run(AVG_MANAGER, 2), 1);
  EXPECT_EQ(call.text(), "Averaging Modules");
  ASSERT_EQ(call.run(AVG_MANAGER, 3), 1);  // no label: the name
  EXPECT_EQ(call.text(), "Averaging Modules");
  ASSERT_EQ(call.run(AVG_MANAGER, 131), 1);
  EXPECT_EQ(call.a().type, ADT_HANDLE_PTR);
  EXPECT_EQ(AnyData_CastTo_UINT16(&call.a()), HANDLE_FEATURE_MANAGER);
  ASSERT_EQ(call.with(AVG_MANAGER, 133, ADT_UINT32_PTR, 500), 1);
  EXPECT_EQ(AnyData_CastTo_Boolean(&call.a()), 1u);
  ASSERT_EQ(call.run(AVG_MANAGER, 1502), 1);
  EXPECT_EQ(call.u32(), 592u);
  ASSERT_EQ(call.run(AVG_MANAGER, 1506), 1);
  EXPECT_EQ(call.u32(), 50u);
  ASSERT_EQ(call.run(AVG_MANAGER, 1030), 1);
  EXPECT_EQ(AnyData_CastTo_Boolean(&call.a()), 1u);
  ASSERT_EQ(call.run(AVG_MANAGER, 1004), 1);  // no module yet
  EXPECT_TRUE(call.list().empty());

  // Method 129 takes the number of another method and answers for that method on this manager: 48
  // for 1500 here, 1 for 1501 on the clock manager.
  ASSERT_EQ(call.with(AVG_MANAGER, 129, ADT_UINT16_PTR, 1500), 1);
  EXPECT_EQ(AnyData_CastTo_UINT16(&call.a()), 48);
  ASSERT_EQ(call.with(CLOCK_MANAGER, 129, ADT_UINT16_PTR, 1501), 1);
  EXPECT_EQ(AnyData_CastTo_UINT16(&call.a()), 1);
  ASSERT_EQ(call.run(AVG_MANAGER, 130), 1);
  EXPECT_EQ(AnyData_Get_UINT16_ARRAY_Element(&call.a(), 0), 68);

  // A label replaces the name on reads.
  ASSERT_EQ(call.with_text(AVG_MANAGER, 128, "Averagers"), 1);
  ASSERT_EQ(call.run(AVG_MANAGER, 3), 1);
  EXPECT_EQ(call.text(), "Averagers");
}

TEST(ManagerMethods, RefusalsAndTheirTexts) {
  reset_framework();
  Call call;
  // The manager knows these numbers but has nothing behind them, so they answer code 4; the
  // numbers in the next loop are unknown to it and get code 6.
  for (uint16_t m : {81, 101, 134, 1000, 1001, 1002, 1003, 1005, 1006, 1007, 1021, 1022, 1031, 1504}) {
    EXPECT_EQ(call.run(AVG_MANAGER, m), 0) << m;
    call.expect_exception(4, "Not implemented");
  }
  for (uint16_t m : {0, 4, 99, 1008, 1507, 30014, 30016}) {
    EXPECT_EQ(call.run(AVG_MANAGER, m), 0) << m;
    call.expect_exception(6, "Invalid request");
  }
  // This refusal fits neither loop above: it has the code of the known methods but the text of the
  // unknown ones.
  EXPECT_EQ(call.with_text(AVG_MANAGER, 30060, "index"), 0);
  call.expect_exception(4, "Invalid request");
  // The Web Page manager finds no page while no Web Page module exists.
  ASSERT_EQ(call.with_text(WEB_PAGE_MANAGER, 30060, "index"), 1);
  EXPECT_EQ(AnyData_CastTo_UINT16(&call.a()), 0);

  EXPECT_EQ(call.run(CLOCK_MANAGER, 1500), 0);
  call.expect_exception(3, "Create not supported for this Manager");
  // Create tells its variants apart by the type tag, so a plain uint32 is refused although 592 is
  // the right class. The exception carries the refused tag here, and the refused class number in
  // the next case.
  EXPECT_EQ(call.with(AVG_MANAGER, 1500, ADT_UINT32, 592), 0);
  call.expect_exception(3, "Wrong Data Type", ADT_UINT32);
  EXPECT_EQ(call.with(AVG_MANAGER, 1500, ADT_UINT32_PTR, 593), 0);
  call.expect_exception(3, "Invalid request", 593);
  // Create accepts a handle pointer, but destroy does not: it takes the handle as a uint16
  // pointer.
  EXPECT_EQ(call.with(AVG_MANAGER, 1501, ADT_HANDLE_PTR, AVG_BASE), 0);
  call.expect_exception(3, "Wrong Data Type", ADT_HANDLE_PTR);
}

// ---- create and destroy -----------------------------------------------------------

class ManagerModules : public ::testing::Test {
 protected:
  void SetUp() override { reset_framework(); }

  // The last event with that effect text, if any.
  static bool find_event(const AnyData& effect_text, EventRecord* out) {
    // Matches the effect by address, not by wording, so the event must refer to the same text
    // object. The type is checked first because v.ptr has a meaning only for a pointer type. The
    // loop does not stop at a hit, so the highest matching index wins; without a hit, out stays
    // untouched.
    bool found = false;
    for (uint32_t i = 0; i < EVL_Num_Events(); ++i) {
      EventRecord r{};
      if (EVL_Read_EventRecord(i, &r) && r.effect_value.type == ADT_UINT8_ARRAY &&
          r.effect_value.v.ptr == effect_text.v.ptr) {
        *out = r;
        found = true;
      }
    }
    return found;
  }
  // Uses a Call of its own, so an answer held in call_ survives. It has to be EXPECT_EQ, since
  // ASSERT_EQ does not compile in a function that returns a value.
  uint32_t read_u32(uint16_t handle, uint16_t method) {
    Call c;
    EXPECT_EQ(c.run(handle, method), 1) << handle << " " << method;
    return c.u32();
  }
  // Method 1020 sets the setup count of one instance. Unlike a direct write to a counter, it makes
  // the manager's aggregate follow on the next read.
  void write_setup_count(uint16_t handle, uint32_t count) {
    Call c;
    EXPECT_EQ(c.with(handle, 1020, ADT_UINT32_PTR, count), 1);
  }

  fixture::Map2Override map2_;
  // Eight instances stand behind a manager that allows 50. Creates meant to succeed must therefore
  // stay within AVG_BASE + 0 to 7, while the bounds cases start at number 51, index 50. It is
  // built from map2_, which has to be declared before it.
  fixture::Module avg_{map2_, {.class_id = 592, .row = 82, .instances = 8, .parent = AVG_MANAGER}};
  Call call_;
};

// The order of the creates matters. The void takes the first free index, 0, and "Averaging 3"
// takes 2; the class number then asks for the first free one again and gets 1. Index 5 follows by
// handle and 3 by a name with "#". Method 1004 lists them in handle order, not in order of
// creation, and leaves out index 4.
TEST_F(ManagerModules, CreatesByVoidNameClassAndHandle) {
  ASSERT_EQ(call_.with_inplace(AVG_MANAGER, 1500, AnyData{0, ADT_VOID, {}}), 1);  // no buffer: in place
  EXPECT_EQ(AnyData_CastTo_UINT16(&call_.a()), AVG_BASE);
  ASSERT_EQ(call_.with_text(AVG_MANAGER, 1500, "Averaging 3"), 1);
  EXPECT_EQ(call_.a().type, ADT_UINT16_PTR);
  EXPECT_EQ(AnyData_CastTo_UINT16(&call_.a()), AVG_BASE + 2);
  ASSERT_EQ(call_.with(AVG_MANAGER, 1500, ADT_UINT32_PTR, 592), 1);  // the managed class: first free
  EXPECT_EQ(AnyData_CastTo_UINT16(&call_.a()), AVG_BASE + 1);
  ASSERT_EQ(call_.with(AVG_MANAGER, 1500, ADT_HANDLE_PTR, AVG_BASE + 5), 1);
  EXPECT_EQ(AnyData_CastTo_UINT16(&call_.a()), AVG_BASE + 5);
  ASSERT_EQ(call_.with_text(AVG_MANAGER, 1500, "Averaging #4"), 1);
  EXPECT_EQ(AnyData_CastTo_UINT16(&call_.a()), AVG_BASE + 3);
  for (uint16_t k : {0, 1, 2, 3, 5}) EXPECT_TRUE(avg_.created(k)) << k;

  ASSERT_EQ(call_.run(AVG_MANAGER, 1004), 1);
  EXPECT_EQ(call_.list(), (std::vector<uint16_t>{AVG_BASE, AVG_BASE + 1, AVG_BASE + 2, AVG_BASE + 3, AVG_BASE + 5}));

  struct Refusal {
    const char* name;
    const char* text;
  };
  // 65539 is 65536 + 3: cut to 16 bits it would become 3 and answer "Already Exists", so the
  // bounds check has to see the full number. Names count from 1, and 0 is refused as an invalid
  // name, not as out of bounds.
  for (const Refusal& r : {Refusal{"Averaging 3", "Already Exists"}, Refusal{"Averaging 51", "Out of Bounds"},
                           Refusal{"Averaging 65539", "Out of Bounds"}, Refusal{"Averaging 0", "Invalid request"},
                           Refusal{"Setpoint 1", "Invalid request"}, Refusal{"Nothing 1", "Invalid request"}}) {
    EXPECT_EQ(call_.with_text(AVG_MANAGER, 1500, r.name), 0) << r.name;
    call_.expect_exception(3, r.text);
  }
  EXPECT_EQ(call_.with(AVG_MANAGER, 1500, ADT_HANDLE_PTR, AVG_BASE + 5), 0);
  call_.expect_exception(3, "Already Exists");
  EXPECT_EQ(call_.with(AVG_MANAGER, 1500, ADT_HANDLE_PTR, AVG_BASE + 50), 0);
  call_.expect_exception(3, "Out of Bounds");
  EXPECT_FALSE(avg_.created(6));
}

// The class name itself contains digits, so the instance number has to be taken from what follows
// the name. "Out of Bounds" shows that the name was recognised; an unknown one answers "Invalid
// request", as "Nothing 1" does above.
TEST_F(ManagerModules, NameWithDigitsInTheTypeReachesTheBoundsCheck) {
  // The IEC 61850 MMXU class has one instance: number 2 is out of bounds,
  // number 1 reaches the class's own create.
  EXPECT_EQ(call_.with_text(MXU_MANAGER, 1500, "IEC 61850 MMXU 2"), 0);
  call_.expect_exception(3, "Out of Bounds");
  EXPECT_EQ(call_.with_text(MXU_MANAGER, 1500, "IEC 61850 MMXU 70000"), 0);
  call_.expect_exception(3, "Out of Bounds");
}

TEST_F(ManagerModules, CreateAndDestroyWriteEventsAndCount) {
  ASSERT_EQ(call_.with_text(AVG_MANAGER, 1500, "Averaging 2", 0x0C04), 1);
  EventRecord r{};
  ASSERT_TRUE(find_event(AnyStr_ModuleCreated, &r));
  EXPECT_EQ(r.priority, 10);
  EXPECT_EQ(r.state, 0);
  EXPECT_EQ(r.cause_handle, 0x0C04);
  EXPECT_EQ(r.cause_value.v.ptr, AnyStr_ChangedSetup.v.ptr);
  EXPECT_EQ(r.effect_handle, AVG_BASE + 1);
  EXPECT_EQ(read_u32(AVG_MANAGER, 80), 1u);

  // The requester differs from the one in the create, so the cause handle checked below can only
  // come from this call.
  ASSERT_EQ(call_.with(AVG_MANAGER, 1501, ADT_UINT16_PTR, AVG_BASE + 1, 0x0C01), 1);
  EXPECT_FALSE(avg_.created(1));
  EXPECT_EQ(avg_.cleanups(), 1);
  ASSERT_TRUE(find_event(AnyStr_ModuleDestroyed, &r));
  EXPECT_EQ(r.cause_handle, 0x0C01);
  EXPECT_EQ(r.effect_handle, AVG_BASE + 1);
  EXPECT_EQ(read_u32(AVG_MANAGER, 80), 2u);

  // Destroying it again: the module's "does not exist" comes back as code 3.
  EXPECT_EQ(call_.with(AVG_MANAGER, 1501, ADT_UINT16_PTR, AVG_BASE + 1), 0);
  call_.expect_exception(3, "VYN Object Does Not Exist");
  EXPECT_EQ(read_u32(AVG_MANAGER, 80), 2u);  // a failure counts nothing
}

TEST_F(ManagerModules, AggregateKeepsDestroyedCountsAndIsCached) {
  ASSERT_EQ(call_.with(AVG_MANAGER, 1500, ADT_HANDLE_PTR, AVG_BASE), 1);
  ASSERT_EQ(call_.with(AVG_MANAGER, 1500, ADT_HANDLE_PTR, AVG_BASE + 1), 1);
  write_setup_count(AVG_BASE, 7);
  write_setup_count(AVG_BASE + 1, 3);
  // Own counter 2 (two creates) + 7 + 3.
  EXPECT_EQ(read_u32(AVG_MANAGER, 100), 12u);

  ASSERT_EQ(call_.with(AVG_MANAGER, 1501, ADT_UINT16_PTR, AVG_BASE), 1);
  EXPECT_EQ(MAN_destroyed_setup_count[AVG_ROW], 7u);
  // The sum is now 3 for the manager's own two creates and one destroy, 7 kept from the destroyed
  // module and 3 from the remaining one.
  EXPECT_EQ(read_u32(AVG_MANAGER, 100), 13u);  // the 7 stay, the destroy adds one

  // Without a change notice the cached value stands, though an instance's
  // count has moved underneath.
  MAN_setup_count[AVG_ROW] += 100;
  EXPECT_EQ(read_u32(AVG_MANAGER, 100), 13u);
  Call notice;
  ASSERT_EQ(notice.run(AVG_MANAGER, 30015, 0), 1);
  // Notice 30015 makes the manager add up again: its own counter is now 3 + 100 = 103, plus the 7
  // kept and the remaining 3, which gives 113.
  EXPECT_EQ(read_u32(AVG_MANAGER, 100), 113u);
}

TEST_F(ManagerModules, SettingTheAggregateHoldsAcrossRecomputation) {
  ASSERT_EQ(call_.with(AVG_MANAGER, 1500, ADT_HANDLE_PTR, AVG_BASE), 1);
  write_setup_count(AVG_BASE, 4);
  ASSERT_EQ(call_.with(AVG_MANAGER, 1503, ADT_UINT32_PTR, 500), 1);
  EXPECT_EQ(AnyData_CastTo_Boolean(&call_.a()), 1u);
  // One create and the instance's 4 would add up to 5, so the 500 must live on as a correction to
  // the sum, not just as a cached number. That is why raising the instance from 4 to 6 below gives
  // 502.
  EXPECT_EQ(read_u32(AVG_MANAGER, 100), 500u);  // recomputed after the 1503's own notice
  write_setup_count(AVG_BASE, 6);
  EXPECT_EQ(read_u32(AVG_MANAGER, 100), 502u);
}

TEST_F(ManagerModules, FeatureManagerAggregateAddsUpTheManagers) {
  auto managers_sum = [this] {
    // 79 is the Feature Manager's own setup count, which its method 80 answers; the aggregates of
    // the managers come on top. A manager that refuses method 100 adds nothing.
    uint32_t sum = 79;
    for (uint16_t h = 128; h <= 206; ++h) {
      Call c;
      if (c.run(h, 100)) sum += c.u32();
    }
    return sum;
  };
  const uint32_t before = read_u32(HANDLE_FEATURE_MANAGER, 100);
  EXPECT_EQ(before, managers_sum());

  // A create through Map2 reaches the Feature Manager through the manager's
  // setup-change notice; so does a module's own setup change.
  ASSERT_EQ(call_.with(AVG_MANAGER, 1500, ADT_HANDLE_PTR, AVG_BASE), 1);
  EXPECT_EQ(read_u32(HANDLE_FEATURE_MANAGER, 100), before + 1);
  write_setup_count(AVG_BASE, 9);
  // One for the create and nine for the module's count: the change has passed from the module
  // through its manager to the Feature Manager.
  EXPECT_EQ(read_u32(HANDLE_FEATURE_MANAGER, 100), before + 10);
  EXPECT_EQ(read_u32(HANDLE_FEATURE_MANAGER, 100), managers_sum());
}

TEST_F(ManagerModules, AllOnlineAndSanityPassToTheInstances) {
  ASSERT_EQ(call_.with(AVG_MANAGER, 1500, ADT_HANDLE_PTR, AVG_BASE), 1);
  ASSERT_EQ(call_.run(AVG_MANAGER, 1505), 1);
  // One created module that is not online is enough for a false answer, here and at the Feature
  // Manager. Setting the instance online with method 1031 turns the manager's answer to true.
  EXPECT_EQ(AnyData_CastTo_Boolean(&call_.a()), 0u);
  ASSERT_EQ(call_.run(HANDLE_FEATURE_MANAGER, 1505), 1);
  EXPECT_EQ(AnyData_CastTo_Boolean(&call_.a()), 0u);
  ASSERT_EQ(call_.with(AVG_BASE, 1031, ADT_BOOLEAN_PTR, 1), 1);
  ASSERT_EQ(call_.run(AVG_MANAGER, 1505), 1);
  EXPECT_EQ(AnyData_CastTo_Boolean(&call_.a()), 1u);

  // 30029 at the manager is the class's own check: after a first pass that
  // takes the data, an unnoticed change of a setup value fails it.
  ASSERT_EQ(call_.run(AVG_MANAGER, 30029), 1);
  ASSERT_EQ(call_.run(AVG_MANAGER, 30029), 1);
  // Writes the setup value directly, so no method reports the change and the next pass meets data
  // that differs from what it took.
  AnyData_Set_UINT32(&avg_.setup(0, 0), 77);
  EXPECT_EQ(call_.run(AVG_MANAGER, 30029), 0);
}

TEST(ManagerCapacity, FullClassAnswersUnableToCreate) {
  reset_framework();
  fixture::Map2Override map2;
  fixture::Module tou(map2, {.class_id = 573, .row = 62, .instances = 2, .parent = TOU_MANAGER});
  Call call;
  // Number 2 is created first, so the void create after it has to find the free place in front, at
  // index 0.
  ASSERT_EQ(call.with_text(TOU_MANAGER, 1500, "Time Of Use 2"), 1);
  ASSERT_EQ(call.with_inplace(TOU_MANAGER, 1500, AnyData{0, ADT_VOID, {}}), 1);
  EXPECT_EQ(AnyData_CastTo_UINT16(&call.a()), 0x1F00);
  // With both places taken, a request for just a free place answers "Unable to Create Module". A
  // number past the capacity gets "Out of Bounds" instead, as it would in an empty class.
  EXPECT_EQ(call.with_inplace(TOU_MANAGER, 1500, AnyData{0, ADT_VOID, {}}), 0);
  call.expect_exception(3, "Unable to Create Module");
  EXPECT_EQ(call.with_text(TOU_MANAGER, 1500, "Time Of Use 3"), 0);
  call.expect_exception(3, "Out of Bounds");
}

// ---- the Feature Manager ------------------------------------------------------------

TEST(FeatureManager, MethodAnswers) {
  reset_framework();
  Call call;
  ASSERT_EQ(call.run(HANDLE_FEATURE_MANAGER, 1), 1);
  EXPECT_EQ(call.u32(), 2000u);
  ASSERT_EQ(call.run(HANDLE_FEATURE_MANAGER, 2), 1);
  EXPECT_EQ(call.text(), "Feature Manager");
  ASSERT_EQ(call.run(HANDLE_FEATURE_MANAGER, 3), 1);
  EXPECT_EQ(call.text(), "Feature Manager");
  ASSERT_EQ(call.run(HANDLE_FEATURE_MANAGER, 80), 1);
  EXPECT_EQ(call.u32(), 79u);
  ASSERT_EQ(call.run(HANDLE_FEATURE_MANAGER, 1502), 1);
  EXPECT_EQ(call.u32(), 2000u);
  ASSERT_EQ(call.run(HANDLE_FEATURE_MANAGER, 130), 1);
  EXPECT_EQ(AnyData_Get_UINT16_ARRAY_Element(&call.a(), 0), 68);

  ASSERT_EQ(call.run(HANDLE_FEATURE_MANAGER, 1004), 1);
  const std::vector<uint16_t> managers = call.list();
  ASSERT_EQ(managers.size(), 79u);  // every class in this build
  EXPECT_EQ(managers.front(), 128);
  EXPECT_EQ(managers.back(), 206);

  // A manager's owner is the Feature Manager.
  ASSERT_EQ(call.run(AVG_MANAGER, 132), 1);
  EXPECT_EQ(call.list(), std::vector<uint16_t>{HANDLE_FEATURE_MANAGER});

  for (uint16_t m : {81, 101, 128, 131, 134, 1000, 1003, 1007, 1020, 1031, 1500, 1501, 1503, 1504, 1506}) {
    EXPECT_EQ(call.run(HANDLE_FEATURE_MANAGER, m), 0) << m;
    call.expect_exception(4, "Invalid request");
  }
  // The Feature Manager uses one text for both groups, so only the code tells a known but refused
  // method from an unknown one. Method 30060 gets code 6 here but code 4 at the Averaging manager.
  for (uint16_t m : {0, 4, 82, 135, 1008, 1032, 1507, 30014, 30016, 30060}) {
    EXPECT_EQ(call.run(HANDLE_FEATURE_MANAGER, m), 0) << m;
    call.expect_exception(6, "Invalid request");
  }
}

}  // namespace
