#include "framework/map2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "framework/map2_dispatch.h"
#include "framework/modreg.h"
#include "framework/regcat.h"

namespace {

// ---- the dispatch table ----------------------------------------------------
//
// The table is made from the module types the build registers
// (framework/modreg.h); these are the rules it must keep.

constexpr uint16_t kLaterFirst = 0xC800;

bool IsFrameworkRow(std::size_t row) {
  for (const Map2FrameworkRow& f : MAP2_framework_rows)
    if (f.row == row) return true;
  return false;
}

TEST(Map2Table, EachModuleClassTakesItsBlocksWithItsInstanceCount) {
  std::set<std::size_t> taken;
  for (const ModuleType* t : MODREG_tables().classes) {
    const ModuleRegisters& r = *t->registers;
    SCOPED_TRACE(testing::Message() << "class " << r.class_id);
    if (r.first_handle == HANDLE_FACTORY) {  // answered by its handle, in the Feature Manager's row
      EXPECT_EQ(MAP2_meter_dispatch.factory, t->map);
      continue;
    }
    if (r.first_handle >= kLaterFirst) {
      // The later classes: one block of 64 each.
      const std::size_t row = (r.first_handle - kLaterFirst) / 64 + 109;
      EXPECT_EQ((r.first_handle - kLaterFirst) % 64, 0);
      EXPECT_EQ(MAP2_module_data[row].count, r.instances);
      EXPECT_EQ(MAP2_module_data[row].base, 0);
      EXPECT_NE(MAP2_module_data[row].handler, nullptr);
      EXPECT_TRUE(taken.insert(row).second);
      continue;
    }
    const std::size_t row = r.first_handle >> 7;
    EXPECT_EQ(r.first_handle & 0x7F, 0);
    EXPECT_EQ(MAP2_module_data[row].count, std::min<uint16_t>(r.instances, 128));
    EXPECT_EQ(MAP2_module_data[row].base, 0);
    ASSERT_NE(MAP2_module_data[row].handler, nullptr);
    EXPECT_TRUE(taken.insert(row).second);
    if (r.instances > 128) {
      // The instances from 128 on continue in the second block.
      const std::size_t second = r.second_block >> 7;
      EXPECT_EQ(MAP2_module_data[second].handler, MAP2_module_data[row].handler);
      EXPECT_EQ(MAP2_module_data[second].count, r.instances - 128);
      EXPECT_EQ(MAP2_module_data[second].base, 128);
      EXPECT_TRUE(taken.insert(second).second);
    } else {
      EXPECT_EQ(r.second_block, 0);
    }
  }
  // Every other row is the framework's, or has no class (and lets no handle
  // through).
  for (std::size_t row = 0; row < MAP2_module_data.size(); ++row) {
    SCOPED_TRACE(row);
    const Map2Row& r = MAP2_module_data[row];
    EXPECT_EQ(r.handler == nullptr, r.count == 0);
    if (taken.count(row) == 0 && !IsFrameworkRow(row)) {
      EXPECT_EQ(r.handler, nullptr);
    }
  }
  // Module classes sit in rows 0 to 89 and 109 to 118; the register blocks
  // from 0x3000 are the framework's.
  for (std::size_t row : taken) EXPECT_TRUE(row < 90 || (row >= 109 && row < 119)) << row;
}

TEST(Map2Table, TheFrameworkKeepsItsRows) {
  for (const Map2FrameworkRow& f : MAP2_framework_rows) {
    SCOPED_TRACE(int(f.row));
    EXPECT_EQ(MAP2_module_data[f.row].handler, f.value.handler);
    EXPECT_EQ(MAP2_module_data[f.row].count, f.value.count);
    EXPECT_EQ(MAP2_module_data[f.row].base, f.value.base);
  }
  // Every register row from 0x3000 has a class, and its base is the number of
  // the block's first register in that class.
  for (std::size_t row = 90; row <= 108; ++row) {
    SCOPED_TRACE(row);
    ASSERT_TRUE(IsFrameworkRow(row));
    const uint16_t first = static_cast<uint16_t>((row - 84) * 2048);
    const RegClass cls = REGCAT_class_of_handle(first);
    if (cls != RegClass::None) {
      EXPECT_EQ(REGCAT_handle_to_number(cls, first), MAP2_module_data[row].base);
    }
  }
}

// Every module class of the program has its type now; a placeholder, should
// a class be added before its type, answers that its objects do not exist.
TEST(Map2Table, EveryClassHasItsTypeAndAPlaceholderAnswersDoesNotExist) {
  EXPECT_TRUE(MODREG_tables().pending.empty());
  for (const ModuleType* t : MODREG_tables().pending) {
    const ModuleRegisters& r = *t->registers;
    for (uint16_t i : {uint16_t{0}, static_cast<uint16_t>(r.instances - 1)}) {
      SCOPED_TRACE(testing::Message() << "class " << r.class_id << " instance " << i);
      AnyBuffer<64> buffer{};
      AnyData a = AnyData_MakeBuffer(buffer.data());
      EXPECT_EQ(Map2(REGCAT_module_handle(r, i), 1, &a, REQUESTER_INTERNAL), 0);
      ExtException e{};
      ASSERT_TRUE(AnyData_Get_ExtExcept(&a, &e));
      EXPECT_EQ(e.code, 9);
    }
  }
}

// ---- handle decoding -------------------------------------------------------

struct DecodeCase {
  uint16_t handle;
  uint16_t row;
  uint16_t index;
};

TEST(Map2Decode, MapsEveryBlockAndLeavesTheGapsOutside) {
  // clang-format off
  const DecodeCase cases[] = {
      {0x0000, 0, 0xFFFF}, {0x0001, 0, 0xFFFF}, {0x0002, 0, 2},      {0x0003, 0, 3},
      {0x0004, 0, 4},      {0x007F, 0, 0x7F},   {0x0080, 1, 0},      {0x00CE, 1, 0x4E},
      {0x0180, 3, 0},      {0x0580 + 99, 11, 99}, {0x0580 + 100, 11, 100}, {0x1000, 32, 0},
      {0x1100, 34, 0},     {0x2C89, 89, 9},     {0x2C8A, 0, 0xFFFF}, {0x2FFF, 0, 0xFFFF},
      {0x3000, 90, 0},     {0x37FF, 90, 0x7FF}, {0x7800, 99, 0},     {0x7FFF, 99, 0x7FF},
      {0xC000, 108, 0},    {0xC318, 108, 0x318}, {0xC319, 0, 0xFFFF}, {0xC7FF, 0, 0xFFFF},
      {0xC800, 109, 0},    {0xC83F, 109, 0x3F}, {0xC840, 110, 0},    {0xCA00, 117, 0},
      {0xCA40, 118, 0},    {0xCA41, 118, 1},    {0xCA42, 0, 0xFFFF}, {0xCA80, 0, 0xFFFF},
      {0xCB00, 0, 0xFFFF}, {0xFFFF, 0, 0xFFFF},
  };
  // clang-format on
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "handle 0x" << c.handle);
    const Map2Decoded d = MAP2_decode_handle(c.handle);
    EXPECT_EQ(d.row, c.row);
    EXPECT_EQ(d.index, c.index);
  }
}

// ---- the answer for an object that does not exist ---------------------------

void ExpectDoesNotExist(const AnyData& a) {
  ExtException e{};
  ASSERT_TRUE(AnyData_Get_ExtExcept(&a, &e));
  EXPECT_EQ(a.type, ADT_EXT_EXCEPTION);
  EXPECT_EQ(e.code, 9);
  EXPECT_EQ(e.value, 0);
  ASSERT_NE(e.text, nullptr);
  EXPECT_STREQ(e.text, "VYN Object Does Not Exist");
}

TEST(Map2, HandlesOutsideEveryObjectAnswerDoesNotExist) {
  const uint16_t handles[] = {0x0000, 0x0001, 0x0004, 0x007F, 0x0180, 0x0580 + 100, 0x2C8A,
                              0x2FFF, 0xC319, 0xC7FF, 0xCA42, 0xCA80, 0xFFFF};
  for (uint16_t h : handles) {
    SCOPED_TRACE(testing::Message() << std::hex << "handle 0x" << h);
    AnyBuffer<16> buffer{};
    AnyData a = AnyData_MakeBuffer(buffer.data());
    a.flag = 0x5A;
    EXPECT_EQ(Map2(h, 21, &a, REQUESTER_INTERNAL), 0);
    ExpectDoesNotExist(a);
    EXPECT_EQ(a.flag, 0x5A);  // the owner's byte is never touched
  }
}

TEST(Map2, ObjectDoesNotExistWritesExceptionNine) {
  AnyBuffer<16> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  EXPECT_EQ(MAP2_object_does_not_exist(&a), 0);
  ExpectDoesNotExist(a);
}

// ---- dispatch over a recording table ----------------------------------------
//
// Every row of the meter's table gets a handler of its own that records the
// call and answers from a small set of fake objects, so that the tests see
// which row and index a handle reaches and which calls a setup change makes.

struct SeenCall {
  uint16_t handle;  // rebuilt from the row and index the handler was given
  uint16_t index;
  uint16_t method;
  uint16_t requester;
};

struct FakeObject {
  int32_t cls = 0;
  uint16_t parent = 0;
  bool class_fails = false;
  bool parent_fails = false;
  std::set<uint16_t> failing_methods;  // answered with an exception
};

FakeObject Obj(int32_t cls, uint16_t parent) {
  FakeObject o;
  o.cls = cls;
  o.parent = parent;
  return o;
}

std::vector<SeenCall> g_calls;
std::map<uint16_t, FakeObject> g_objects;
int g_store_signals = 0;
std::set<uint16_t> g_refused;  // handles the fake gate refuses
int g_gate_calls = 0;

constexpr uint16_t HandleOf(std::size_t row, uint16_t index) {
  if (row < 90) return static_cast<uint16_t>((row << 7) | index);
  if (row < 109) return static_cast<uint16_t>((row - 84) * 2048 + index);
  return static_cast<uint16_t>(0xC800 + (row - 109) * 64 + index);
}

int Answer(uint16_t handle, uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  g_calls.push_back({handle, index, method, requester});
  auto it = g_objects.find(handle);
  if (it == g_objects.end()) return MAP2_object_does_not_exist(a);
  const FakeObject& o = it->second;
  if (method == 1) {
    if (o.class_fails) return MAP2_object_does_not_exist(a);
    AnyData_Set_UINT32_POINT(a, static_cast<uint32_t>(o.cls));
    return 1;
  }
  if (method == 131) {
    if (o.parent_fails) {
      AnyData_Set_ExtExcept(a, 6, 0, "Invalid request");
      return 0;
    }
    AnyData_Set_Handle_POINT(a, o.parent);
    return 1;
  }
  if (o.failing_methods.count(method) != 0) {
    AnyData_Set_ExtExcept(a, 3, 0, "Out of Bounds");
    return 0;
  }
  AnyData_Set_Boolean_Point(a, 1);
  return 1;
}

template <std::size_t Row>
int RowHandler(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  // The handler gets the index plus its row's base.
  return Answer(HandleOf(Row, static_cast<uint16_t>(index - MAP2_module_data[Row].base)), index, method, a, requester);
}

int FakeFeatureManager(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  return Answer(HANDLE_FEATURE_MANAGER, index, method, a, requester);
}
int FakeFactory(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  return Answer(HANDLE_FACTORY, index, method, a, requester);
}

int FakeGate(uint16_t handle, uint16_t, AnyData*, uint16_t) {
  ++g_gate_calls;
  return g_refused.count(handle) == 0 ? 1 : 0;
}
void FakeStore() { ++g_store_signals; }

template <std::size_t... Rows>
std::array<Map2Row, MAP2_NUM_ROWS> MakeRecordingRows(std::index_sequence<Rows...>) {
  // Same counts as the meter's table; a row without a class stays without.
  return {{Map2Row{MAP2_module_data[Rows].handler ? &RowHandler<Rows> : nullptr, MAP2_module_data[Rows].count,
                   MAP2_module_data[Rows].base}...}};
}

const std::array<Map2Row, MAP2_NUM_ROWS> kRecordingRows = MakeRecordingRows(std::make_index_sequence<MAP2_NUM_ROWS>{});
const Map2Dispatch kRecording{kRecordingRows, FakeGate, FakeFeatureManager, FakeFactory, FakeStore};

class Map2Dispatching : public testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_objects.clear();
    g_store_signals = 0;
    g_refused.clear();
    g_gate_calls = 0;
  }

  int Call(uint16_t handle, uint16_t method, uint16_t requester = REQUESTER_INTERNAL) {
    value_ = AnyData_MakeBuffer(buffer_.data());
    return MAP2_dispatch(kRecording, handle, method, &value_, requester);
  }

  AnyBuffer<64> buffer_{};
  AnyData value_{};
};

TEST_F(Map2Dispatching, PassesIndexMethodAndRequesterToTheRowsHandler) {
  struct Case {
    uint16_t handle;
    uint16_t index;
  };
  // clang-format off
  const Case cases[] = {
      {0x0080, 0},         // first manager
      {0x0580 + 99, 99},   // the last Minimum module
      {0x0F21, 0x21},      // the last AN register
      {0x1000, 0},         // event-log register
      {0x1100, 0},         // event register
      {0x7800 + 0x7FF, 0x7FF},  // row 99's count lies above its block
      {0x0900, 128},       // the Maximum modules' second block continues at 128
      {0x2647, 128 + 71},  // the last Sliding Window Demand module
      {0x3800, 4096},      // a later block of the numeric registers
      {0xC318, 4096 + 0x318},  // the last register handle (the third enumerated block)
      {0xCA41, 1},         // the second COMTRADE module
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "handle 0x" << c.handle);
    g_calls.clear();
    g_objects[c.handle] = Obj(25, 0);
    EXPECT_EQ(Call(c.handle, 21, REQUESTER_FRONT_PANEL), 1);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].handle, c.handle);
    EXPECT_EQ(g_calls[0].index, c.index);
    EXPECT_EQ(g_calls[0].method, 21);
    EXPECT_EQ(g_calls[0].requester, REQUESTER_FRONT_PANEL);
  }
}

TEST_F(Map2Dispatching, FeatureManagerAndFactoryAreCalledWithIndexZero) {
  g_objects[HANDLE_FEATURE_MANAGER] = Obj(2000, 0);
  g_objects[HANDLE_FACTORY] = Obj(2000, 0);
  EXPECT_EQ(Call(HANDLE_FEATURE_MANAGER, 1004, 7), 1);
  EXPECT_EQ(Call(HANDLE_FACTORY, 2, 8), 1);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0].handle, HANDLE_FEATURE_MANAGER);
  EXPECT_EQ(g_calls[0].index, 0);
  EXPECT_EQ(g_calls[0].requester, 7);
  EXPECT_EQ(g_calls[1].handle, HANDLE_FACTORY);
  EXPECT_EQ(g_calls[1].index, 0);
  EXPECT_EQ(g_calls[1].requester, 8);
}

TEST_F(Map2Dispatching, IndicesAtOrBeyondTheCountNeverReachAHandler) {
  // Minimum modules: count 100; row 3 and 0x2C80 have no class; 4 to 0x7F lie
  // in the Feature Manager's row beyond its count.
  const uint16_t handles[] = {0x0580 + 100, 0x05FF,       0x0180, 0x2C80, 0x0004, 0x007F,
                              0x9800 + 749, 0xC000 + 793, 0xCA42, 0x0000, 0xFFFF};
  for (uint16_t h : handles) {
    SCOPED_TRACE(testing::Message() << std::hex << "handle 0x" << h);
    g_objects[h] = Obj(25, 0);  // would answer, if it were reached
    EXPECT_EQ(Call(h, 22), 0);
    ExpectDoesNotExist(value_);
  }
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(g_store_signals, 0);
}

TEST_F(Map2Dispatching, RefusalByTheGateReachesNoHandlerAndLeavesTheValue) {
  g_objects[0x0580] = Obj(523, 0x008B);
  g_refused.insert(0x0580);
  value_ = AnyData_Make(ADT_UINT32, 1234);
  EXPECT_EQ(MAP2_dispatch(kRecording, 0x0580, 1001, &value_, 0), 0);
  EXPECT_EQ(value_.type, ADT_UINT32);
  EXPECT_EQ(value_.v.u32, 1234u);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(g_store_signals, 0);
  // The gate is asked even for a handle that does not exist.
  g_gate_calls = 0;
  Call(0x0180, 21);
  EXPECT_EQ(g_gate_calls, 1);
}

// ---- the setup-change notice ------------------------------------------------

constexpr uint16_t kManager = 0x0080 + 11;  // the Minimum modules' manager
constexpr uint16_t kModule = 0x0580;        // Minimum module 1
constexpr uint16_t kRegister = 0x5800;      // a numeric register of it

void AddTree() {
  g_objects[kManager] = Obj(2000, HANDLE_FEATURE_MANAGER);
  g_objects[kModule] = Obj(523, kManager);
  g_objects[kRegister] = Obj(25, kModule);
}

std::vector<std::pair<uint16_t, uint16_t>> Trace() {
  std::vector<std::pair<uint16_t, uint16_t>> t;
  for (const auto& c : g_calls) t.emplace_back(c.handle, c.method);
  return t;
}

using Trail = std::vector<std::pair<uint16_t, uint16_t>>;

TEST_F(Map2Dispatching, RegisterWriteNotifiesTheManagerOfItsModule) {
  AddTree();
  EXPECT_EQ(Call(kRegister, 22, 0x0C05), 1);
  EXPECT_EQ(Trace(), (Trail{{kRegister, 22}, {kRegister, 1}, {kRegister, 131}, {kModule, 131}, {kManager, 30015}}));
  for (std::size_t i = 1; i < g_calls.size(); ++i) EXPECT_EQ(g_calls[i].requester, 0);
  EXPECT_EQ(g_store_signals, 1);
}

TEST_F(Map2Dispatching, FailedWriteAndReadsSendNoNotice) {
  AddTree();
  g_objects[kRegister].failing_methods.insert(22);
  EXPECT_EQ(Call(kRegister, 22), 0);
  EXPECT_EQ(Call(kRegister, 21), 1);
  EXPECT_EQ(Call(kModule, 1030), 1);
  EXPECT_EQ(Trace(), (Trail{{kRegister, 22}, {kRegister, 21}, {kModule, 1030}}));
  EXPECT_EQ(g_store_signals, 0);
}

TEST(Map2SetupChange, CountsExactlyTheSetupMethods) {
  const uint16_t counted[] = {22,   128,  500,  501,  602,   604,   606,   1001, 1020,
                              1031, 1500, 1501, 1503, 30042, 30043, 30044, 30045};
  for (uint16_t m : counted) EXPECT_TRUE(MAP2_is_setup_change_method(m)) << m;
  const uint16_t others[] = {0,   1,    2,    3,    21,   23,   129,  131,   502,   601,   603,   605,   607,
                             608, 1000, 1002, 1030, 1032, 1502, 1504, 30004, 30011, 30012, 30015, 30041, 30046};
  for (uint16_t m : others) EXPECT_FALSE(MAP2_is_setup_change_method(m)) << m;
}

TEST_F(Map2Dispatching, ModuleChangeNotifiesItsManager) {
  AddTree();
  EXPECT_EQ(Call(kModule, 1031), 1);
  EXPECT_EQ(Trace(), (Trail{{kModule, 1031}, {kModule, 1}, {kModule, 131}, {kManager, 30015}}));
  EXPECT_EQ(g_store_signals, 1);
}

TEST_F(Map2Dispatching, ManagerAndFeatureManagerNotifyThemselves) {
  AddTree();
  g_objects[HANDLE_FEATURE_MANAGER] = Obj(2000, 0);
  EXPECT_EQ(Call(kManager, 1500), 1);
  EXPECT_EQ(Call(HANDLE_FEATURE_MANAGER, 128), 1);
  EXPECT_EQ(Trace(), (Trail{{kManager, 1500},
                            {kManager, 1},
                            {kManager, 30015},
                            {HANDLE_FEATURE_MANAGER, 128},
                            {HANDLE_FEATURE_MANAGER, 1},
                            {HANDLE_FEATURE_MANAGER, 30015}}));
  EXPECT_EQ(g_store_signals, 2);
}

TEST_F(Map2Dispatching, ModuleWithoutAManagerKeepsTheStoreSignalButNoNotice) {
  // The register's module answers but its manager cannot be read: the module
  // stays the owner, the store hears of the change, nobody gets 30015.
  AddTree();
  g_objects[kModule].parent_fails = true;
  EXPECT_EQ(Call(kRegister, 22), 1);
  EXPECT_EQ(Trace(), (Trail{{kRegister, 22}, {kRegister, 1}, {kRegister, 131}, {kModule, 131}}));
  EXPECT_EQ(g_store_signals, 1);
}

TEST_F(Map2Dispatching, NoticeStopsWhenClassOrParentCannotBeRead) {
  AddTree();
  g_objects[kRegister].class_fails = true;
  EXPECT_EQ(Call(kRegister, 22), 1);
  EXPECT_EQ(Trace(), (Trail{{kRegister, 22}, {kRegister, 1}}));

  g_calls.clear();
  g_objects[kRegister].class_fails = false;
  g_objects[kRegister].parent_fails = true;
  EXPECT_EQ(Call(kRegister, 22), 1);
  EXPECT_EQ(Trace(), (Trail{{kRegister, 22}, {kRegister, 1}, {kRegister, 131}}));

  g_calls.clear();
  g_objects[kModule].parent_fails = true;
  EXPECT_EQ(Call(kModule, 1001), 1);
  EXPECT_EQ(Trace(), (Trail{{kModule, 1001}, {kModule, 1}, {kModule, 131}}));
  EXPECT_EQ(g_store_signals, 0);
}

TEST_F(Map2Dispatching, OwnerHandleZeroSendsNothing) {
  // A register without a module (parent 0): the manager lookup on handle 0
  // fails, and an owner of 0 is told nothing.
  g_objects[0x0F06] = Obj(29, 0);
  EXPECT_EQ(Call(0x0F06, 128), 1);
  EXPECT_EQ(Trace(), (Trail{{0x0F06, 128}, {0x0F06, 1}, {0x0F06, 131}}));
  EXPECT_EQ(g_store_signals, 0);
  // A module whose manager reads as 0 likewise.
  g_calls.clear();
  g_objects[kModule] = Obj(523, 0);
  EXPECT_EQ(Call(kModule, 1001), 1);
  EXPECT_EQ(g_store_signals, 0);
  EXPECT_EQ(Trace().back(), (std::pair<uint16_t, uint16_t>{kModule, 131}));
}

}  // namespace
