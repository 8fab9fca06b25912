#include "framework/map2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "framework/class_handlers.h"
#include "framework/map2_dispatch.h"

namespace {

// ---- the dispatch table ----------------------------------------------------

struct ExpectedRow {
  MapHandler handler;
  uint16_t count;
};

const ExpectedRow kExpectedRows[] = {
    {FEA_Map, 3},  // 0 0x0000
    {MAN_Map, 79},  // 1 0x0080
    {POW_Map, 3},  // 2 0x0100
    {nullptr, 0},  // 3 0x0180
    {ANO_Map, 4},  // 4 0x0200
    {DII_Map, 11},  // 5 0x0280
    {DIO_Map, 13},  // 6 0x0300
    {PUL_Map, 12},  // 7 0x0380
    {SWD_Map, 128},  // 8 0x0400
    {TMD_Map, 70},  // 9 0x0480
    {INT_Map, 125},  // 10 0x0500
    {MIN_Map, 100},  // 11 0x0580
    {MAX_Map, 128},  // 12 0x0600
    {SET_Map, 65},  // 13 0x0680
    {FFT_Map, 6},  // 14 0x0700
    {HAR_Map, 6},  // 15 0x0780
    {DRE_Map, 50},  // 16 0x0800
    {WRE_Map, 14},  // 17 0x0880
    {MAX_Map_block2, 117},  // 18 0x0900
    {PER_Map, 20},  // 19 0x0980
    {OST_Map, 30},  // 20 0x0A00
    {CNT_Map, 50},  // 21 0x0A80
    {AND_Map, 50},  // 22 0x0B00
    {ELC_Map, 1},  // 23 0x0B80
    {CMM_Map, 7},  // 24 0x0C00
    {DAQ_Map, 1},  // 25 0x0C80
    {ENV_Map, 40},  // 26 0x0D00
    {DIA_Map, 1},  // 27 0x0D80
    {nullptr, 0},  // 28 0x0E00
    {SYM_Map, 2},  // 29 0x0E80
    {AN_Map, 34},  // 30 0x0F00
    {LOG_Map, 70},  // 31 0x0F80
    {EVL_Map, 1},  // 32 0x1000
    {CAP_Map, 14},  // 33 0x1080
    {EVR_Map, 1},  // 34 0x1100
    {EBV_Map, 80},  // 35 0x1180
    {EPU_Map, 128},  // 36 0x1200
    {PMG_Map, 70},  // 37 0x1280
    {ST_Map, 128},  // 38 0x1300
    {CAL_Map, 11},  // 39 0x1380
    {SAG_Map, 1},  // 40 0x1400
    {SCH_Map, 11},  // 41 0x1480
    {ART_Map, 80},  // 42 0x1500
    {CLK_Map, 1},  // 43 0x1580
    {nullptr, 0},  // 44 0x1600
    {MSR_Map, 20},  // 45 0x1680
    {nullptr, 0},  // 46 0x1700
    {nullptr, 0},  // 47 0x1780
    {TRA_Map, 1},  // 48 0x1800
    {ALR_Map, 10},  // 49 0x1880
    {CNV_Map, 80},  // 50 0x1900
    {DSE_Map, 100},  // 51 0x1980
    {DSI_Map, 16},  // 52 0x1A00
    {DSO_Map, 3},  // 53 0x1A80
    {RSP_Map, 30},  // 54 0x1B00
    {PWH_Map, 5},  // 55 0x1B80
    {FBK_Map, 70},  // 56 0x1C00
    {nullptr, 0},  // 57 0x1C80
    {DIS_Map, 90},  // 58 0x1D00
    {DOP_Map, 1},  // 59 0x1D80
    {SCL_Map, 10},  // 60 0x1E00
    {STO_Map, 50},  // 61 0x1E80
    {TOU_Map, 2},  // 62 0x1F00
    {FLK_Map, 1},  // 63 0x1F80
    {BIN_Map, 15},  // 64 0x2000
    {HEV_Map, 9},  // 65 0x2080
    {MSE_Map, 5},  // 66 0x2100
    {DAN_Map, 6},  // 67 0x2180
    {HME_Map, 12},  // 68 0x2200
    {VSL_Map, 2},  // 69 0x2280
    {SLE_Map, 15},  // 70 0x2300
    {LOX_Map, 50},  // 71 0x2380
    {SEC_Map, 16},  // 72 0x2400
    {SOP_Map, 1},  // 73 0x2480
    {MMI_Map, 64},  // 74 0x2500
    {MME_Map, 64},  // 75 0x2580
    {SWD_Map_block2, 72},  // 76 0x2600
    {WEP_Map, 50},  // 77 0x2680
    {nullptr, 0},  // 78 0x2700
    {nullptr, 0},  // 79 0x2780
    {ITC_Map, 6},  // 80 0x2800
    {nullptr, 0},  // 81 0x2880
    {AVG_Map, 50},  // 82 0x2900
    {MMM_Map, 20},  // 83 0x2980
    {MDM_Map, 64},  // 84 0x2A00
    {MMO_Map, 1},  // 85 0x2A80
    {PQA_map, 1},  // 86 0x2B00
    {nullptr, 0},  // 87 0x2B80
    {nullptr, 0},  // 88 0x2C00
    {nullptr, 0},  // 89 0x2C80
    {DT_Map_block2, 1447},  // 90 0x3000
    {NV_Map_block3, 2048},  // 91 0x3800
    {NB_Map_block2, 2048},  // 92 0x4000
    {NV_Map_block2, 2048},  // 93 0x4800
    {ST_Map_block2, 2048},  // 94 0x5000
    {NV_Map, 2048},  // 95 0x5800
    {BV_Map, 1872},  // 96 0x6000
    {DT_Map, 2048},  // 97 0x6800
    {NB_Map, 2048},  // 98 0x7000
    {EN_Map, 4889},  // 99 0x7800
    {NV_Map_block4, 2048},  // 100 0x8000
    {EN_Map_block2, 2048},  // 101 0x8800
    {NB_Map_block3, 2048},  // 102 0x9000
    {ST_Map_block3, 749},  // 103 0x9800
    {NV_Map_block5, 2048},  // 104 0xA000
    {NV_Map_block6, 2048},  // 105 0xA800
    {NV_Map_block7, 1693},  // 106 0xB000
    {NB_Map_block4, 378},  // 107 0xB800
    {EN_Map_block3, 793},  // 108 0xC000
    {MXU_map, 1},  // 109 0xC800
    {MTR_map, 1},  // 110 0xC840
    {MST_map, 1},  // 111 0xC880
    {MSQ_map, 1},  // 112 0xC8C0
    {GCA_map, 1},  // 113 0xC900
    {GCD_map, 1},  // 114 0xC940
    {GIO_map, 1},  // 115 0xC980
    {GIE_map, 1},  // 116 0xC9C0
    {MHA_map, 1},  // 117 0xCA00
    {CMT_map, 2},  // 118 0xCA40
    {nullptr, 0},  // 119 0xCA80
    {nullptr, 0},  // 120 0xCAC0
    {nullptr, 0},  // 121 0xCB00
};

TEST(Map2Table, HasEveryRowWithItsHandlerAndCount) {
  static_assert(std::size(kExpectedRows) == 122);
  ASSERT_EQ(MAP2_module_data.size(), 122u);
  for (std::size_t r = 0; r < MAP2_module_data.size(); ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(MAP2_module_data[r].handler, kExpectedRows[r].handler);
    EXPECT_EQ(MAP2_module_data[r].count, kExpectedRows[r].count);
    // A row without a class never lets a handle through.
    EXPECT_EQ(MAP2_module_data[r].handler == nullptr, MAP2_module_data[r].count == 0);
  }
}

// ---- handle decoding -------------------------------------------------------

struct DecodeCase {
  uint16_t handle;
  uint16_t row;
  uint16_t index;
};

TEST(Map2Decode, MapsEveryBlockAndLeavesTheGapsOutside) {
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
  return Answer(HandleOf(Row, index), index, method, a, requester);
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
  return {{Map2Row{MAP2_module_data[Rows].handler ? &RowHandler<Rows> : nullptr, MAP2_module_data[Rows].count}...}};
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
  const Case cases[] = {
      {0x0080, 0},         // first manager
      {0x0580 + 99, 99},   // the last Minimum module
      {0x0F21, 0x21},      // the last AN register
      {0x1000, 0},         // event-log register
      {0x1100, 0},         // event register
      {0x7800 + 0x7FF, 0x7FF},  // row 99's count lies above its block
      {0xC318, 0x318},     // the last register handle
      {0xCA41, 1},         // the second COMTRADE module
  };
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
  const uint16_t handles[] = {0x0580 + 100, 0x05FF, 0x0180, 0x2C80, 0x0004, 0x007F,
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
  const uint16_t counted[] = {22, 128, 500, 501, 602, 604, 606, 1001, 1020, 1031, 1500, 1501, 1503,
                              30042, 30043, 30044, 30045};
  for (uint16_t m : counted) EXPECT_TRUE(MAP2_is_setup_change_method(m)) << m;
  const uint16_t others[] = {0, 1, 2, 3, 21, 23, 129, 131, 502, 601, 603, 605, 607, 608, 1000, 1002,
                             1030, 1032, 1502, 1504, 30004, 30011, 30012, 30015, 30041, 30046};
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
  EXPECT_EQ(Trace(), (Trail{{kManager, 1500}, {kManager, 1}, {kManager, 30015},
                            {HANDLE_FEATURE_MANAGER, 128}, {HANDLE_FEATURE_MANAGER, 1},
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
