// The universal method call: handle decoding, the dispatch table, access
// approval, and the setup-change notice that follows a successful change.
#include "framework/map2.h"

#include <atomic>

#include "framework/class_handlers.h"
#include "framework/map2_dispatch.h"
#include "framework/revlk.h"
#include "host/ravo_interfaces.h"

// One row per block of handles: the class handler and how many indices of the
// block exist. A row without a class has no handler and count 0.
constexpr std::array<Map2Row, MAP2_NUM_ROWS> MAP2_module_data = {{
    // Module classes, managers and event objects: blocks of 128 from 0x0000.
    {FEA_Map, 3},            //   0  0x0000  Feature Manager
    {MAN_Map, 79},           //   1  0x0080  managers
    {POW_Map, 3},            //   2  0x0100
    {nullptr, 0},            //   3  0x0180
    {ANO_Map, 4},            //   4  0x0200
    {DII_Map, 11},           //   5  0x0280
    {DIO_Map, 13},           //   6  0x0300
    {PUL_Map, 12},           //   7  0x0380
    {SWD_Map, 128},          //   8  0x0400
    {TMD_Map, 70},           //   9  0x0480
    {INT_Map, 125},          //  10  0x0500
    {MIN_Map, 100},          //  11  0x0580
    {MAX_Map, 128},          //  12  0x0600
    {SET_Map, 65},           //  13  0x0680
    {FFT_Map, 6},            //  14  0x0700
    {HAR_Map, 6},            //  15  0x0780
    {DRE_Map, 50},           //  16  0x0800
    {WRE_Map, 14},           //  17  0x0880
    {MAX_Map_block2, 117},   //  18  0x0900
    {PER_Map, 20},           //  19  0x0980
    {OST_Map, 30},           //  20  0x0A00
    {CNT_Map, 50},           //  21  0x0A80
    {AND_Map, 50},           //  22  0x0B00
    {ELC_Map, 1},            //  23  0x0B80
    {CMM_Map, 7},            //  24  0x0C00
    {DAQ_Map, 1},            //  25  0x0C80
    {ENV_Map, 40},           //  26  0x0D00
    {DIA_Map, 1},            //  27  0x0D80
    {nullptr, 0},            //  28  0x0E00
    {SYM_Map, 2},            //  29  0x0E80
    {AN_Map, 34},            //  30  0x0F00
    {LOG_Map, 70},           //  31  0x0F80
    {EVL_Map, 1},            //  32  0x1000  event-log register
    {CAP_Map, 14},           //  33  0x1080
    {EVR_Map, 1},            //  34  0x1100  event register
    {EBV_Map, 80},           //  35  0x1180
    {EPU_Map, 128},          //  36  0x1200
    {PMG_Map, 70},           //  37  0x1280
    {ST_Map, 128},           //  38  0x1300
    {CAL_Map, 11},           //  39  0x1380
    {SAG_Map, 1},            //  40  0x1400
    {SCH_Map, 11},           //  41  0x1480
    {ART_Map, 80},           //  42  0x1500
    {CLK_Map, 1},            //  43  0x1580
    {nullptr, 0},            //  44  0x1600
    {MSR_Map, 20},           //  45  0x1680
    {nullptr, 0},            //  46  0x1700
    {nullptr, 0},            //  47  0x1780
    {TRA_Map, 1},            //  48  0x1800
    {ALR_Map, 10},           //  49  0x1880
    {CNV_Map, 80},           //  50  0x1900
    {DSE_Map, 100},          //  51  0x1980
    {DSI_Map, 16},           //  52  0x1A00
    {DSO_Map, 3},            //  53  0x1A80
    {RSP_Map, 30},           //  54  0x1B00
    {PWH_Map, 5},            //  55  0x1B80
    {FBK_Map, 70},           //  56  0x1C00
    {nullptr, 0},            //  57  0x1C80
    {DIS_Map, 90},           //  58  0x1D00
    {DOP_Map, 1},            //  59  0x1D80
    {SCL_Map, 10},           //  60  0x1E00
    {STO_Map, 50},           //  61  0x1E80
    {TOU_Map, 2},            //  62  0x1F00
    {FLK_Map, 1},            //  63  0x1F80
    {BIN_Map, 15},           //  64  0x2000
    {HEV_Map, 9},            //  65  0x2080
    {MSE_Map, 5},            //  66  0x2100
    {DAN_Map, 6},            //  67  0x2180
    {HME_Map, 12},           //  68  0x2200
    {VSL_Map, 2},            //  69  0x2280
    {SLE_Map, 15},           //  70  0x2300
    {LOX_Map, 50},           //  71  0x2380
    {SEC_Map, 16},           //  72  0x2400
    {SOP_Map, 1},            //  73  0x2480
    {MMI_Map, 64},           //  74  0x2500
    {MME_Map, 64},           //  75  0x2580
    {SWD_Map_block2, 72},    //  76  0x2600
    {WEP_Map, 50},           //  77  0x2680
    {nullptr, 0},            //  78  0x2700
    {nullptr, 0},            //  79  0x2780
    {ITC_Map, 6},            //  80  0x2800
    {nullptr, 0},            //  81  0x2880
    {AVG_Map, 50},           //  82  0x2900
    {MMM_Map, 20},           //  83  0x2980
    {MDM_Map, 64},           //  84  0x2A00
    {MMO_Map, 1},            //  85  0x2A80
    {PQA_map, 1},            //  86  0x2B00
    {nullptr, 0},            //  87  0x2B80
    {nullptr, 0},            //  88  0x2C00
    {nullptr, 0},            //  89  0x2C80
    // Register classes: blocks of 2048 from 0x3000.
    {DT_Map_block2, 1447},   //  90  0x3000
    {NV_Map_block3, 2048},   //  91  0x3800
    {NB_Map_block2, 2048},   //  92  0x4000
    {NV_Map_block2, 2048},   //  93  0x4800
    {ST_Map_block2, 2048},   //  94  0x5000
    {NV_Map, 2048},          //  95  0x5800
    {BV_Map, 1872},          //  96  0x6000
    {DT_Map, 2048},          //  97  0x6800
    {NB_Map, 2048},          //  98  0x7000
    {EN_Map, 4889},          //  99  0x7800  (above the block size: never limits)
    {NV_Map_block4, 2048},   // 100  0x8000
    {EN_Map_block2, 2048},   // 101  0x8800
    {NB_Map_block3, 2048},   // 102  0x9000
    {ST_Map_block3, 749},    // 103  0x9800
    {NV_Map_block5, 2048},   // 104  0xA000
    {NV_Map_block6, 2048},   // 105  0xA800
    {NV_Map_block7, 1693},   // 106  0xB000
    {NB_Map_block4, 378},    // 107  0xB800
    {EN_Map_block3, 793},    // 108  0xC000
    // Later module classes: blocks of 64 from 0xC800.
    {MXU_map, 1},            // 109  0xC800
    {MTR_map, 1},            // 110  0xC840
    {MST_map, 1},            // 111  0xC880
    {MSQ_map, 1},            // 112  0xC8C0
    {GCA_map, 1},            // 113  0xC900
    {GCD_map, 1},            // 114  0xC940
    {GIO_map, 1},            // 115  0xC980
    {GIE_map, 1},            // 116  0xC9C0
    {MHA_map, 1},            // 117  0xCA00
    {CMT_map, 2},            // 118  0xCA40
    {nullptr, 0},            // 119  0xCA80
    {nullptr, 0},            // 120  0xCAC0
    {nullptr, 0},            // 121  0xCB00
}};

namespace {

// Limits of the three decoded blocks of the handle space.
constexpr uint16_t REGISTER_FIRST = 0x3000;
constexpr uint16_t REGISTER_LAST = 0xC318;
constexpr uint16_t MODULE_FIRST = 0x0002;
constexpr uint16_t MODULE_LAST = 0x2C89;
constexpr uint16_t LATER_FIRST = 0xC800;
constexpr uint16_t LATER_LAST = 0xCA41;
constexpr uint16_t NO_INDEX = 0xFFFF;

}  // namespace

Map2Decoded MAP2_decode_handle(uint16_t handle) {
  if (handle >= REGISTER_FIRST && handle <= REGISTER_LAST)
    return {static_cast<uint16_t>(handle / 2048 + 84), static_cast<uint16_t>(handle & 0x7FF)};
  if (handle >= MODULE_FIRST && handle <= MODULE_LAST)
    return {static_cast<uint16_t>(handle >> 7), static_cast<uint16_t>(handle & 0x7F)};
  if (handle >= LATER_FIRST && handle <= LATER_LAST)
    return {static_cast<uint16_t>((handle - LATER_FIRST) / 64 + 109), static_cast<uint16_t>(handle & 0x3F)};
  return {0, NO_INDEX};
}

int MAP2_object_does_not_exist(AnyData* a) {
  AnyData_Set_ExtExcept(a, MAP2_EXC_DOES_NOT_EXIST, 0, MAP2_TEXT_DOES_NOT_EXIST);
  return 0;
}

bool MAP2_is_setup_change_method(uint16_t method) {
  switch (method) {
    case 22:
    case 128:
    case 500:
    case 501:
    case 602:
    case 604:
    case 606:
    case 1001:
    case 1020:
    case 1031:
    case 1500:
    case 1501:
    case 1503:
    case 30042:
    case 30043:
    case 30044:
    case 30045:
      return true;
    default:
      return false;
  }
}

constexpr Map2Dispatch MAP2_meter_dispatch = {
    MAP2_module_data, REVLK_Map2_Approve_Revenue, FEA_Map, FAC_Map, VYNStore_Signal_SetupChange,
};

int MAP2_dispatch(const Map2Dispatch& d, uint16_t handle, uint16_t method, AnyData* a, uint16_t requester) {
  const Map2Decoded at = MAP2_decode_handle(handle);

  // A refusal leaves the gate's own answer in the value.
  if (!d.gate(handle, method, a, requester)) return 0;

  int result;
  if (handle == HANDLE_FEATURE_MANAGER) {
    result = d.feature_manager(0, method, a, requester);
  } else if (handle == HANDLE_FACTORY) {
    result = d.factory(0, method, a, requester);
  } else {
    if (at.row >= d.rows.size()) return MAP2_object_does_not_exist(a);
    const Map2Row& row = d.rows[at.row];
    // A row without a class has count 0, so its handler is never reached.
    if (at.index >= row.count || row.handler == nullptr) return MAP2_object_does_not_exist(a);
    result = row.handler(at.index, method, a, requester);
  }

  if (result != 0) MAP2_dispatch_setup_change(d, handle, method);
  return result;
}

void MAP2_dispatch_setup_change(const Map2Dispatch& d, uint16_t handle, uint16_t method) {
  if (!MAP2_is_setup_change_method(method)) return;

  AnyBuffer<16> buffer{};

  // The object's class decides who owns it.
  AnyData value = AnyData_MakeBuffer(buffer.data());
  if (!MAP2_dispatch(d, handle, MAP2_METHOD_READ_CLASS, &value, REQUESTER_INTERNAL)) return;
  const auto cls = static_cast<int32_t>(AnyData_CastTo_UINT32(&value));

  uint16_t owner = 0;
  int last_call_ok = 1;  // the class read, for an object that owns itself
  if (cls == CLASS_MANAGER) {
    // A manager, or the Feature Manager: the object itself.
    owner = handle;
  } else if (pic_is_a(cls, CLASS_MODULE)) {
    // A module: its manager.
    value = AnyData_MakeBuffer(buffer.data());
    if (!MAP2_dispatch(d, handle, MAP2_METHOD_READ_PARENT, &value, REQUESTER_INTERNAL)) return;
    owner = AnyData_CastTo_UINT16(&value);
  } else {
    // A register: its module, then the module's manager. When the manager
    // cannot be read the module stays the owner, but is sent no notice.
    value = AnyData_MakeBuffer(buffer.data());
    if (!MAP2_dispatch(d, handle, MAP2_METHOD_READ_PARENT, &value, REQUESTER_INTERNAL)) return;
    owner = AnyData_CastTo_UINT16(&value);
    value = AnyData_MakeBuffer(buffer.data());
    last_call_ok = MAP2_dispatch(d, owner, MAP2_METHOD_READ_PARENT, &value, REQUESTER_INTERNAL);
    if (last_call_ok) owner = AnyData_CastTo_UINT16(&value);
  }

  if (owner == 0) return;
  d.signal_store();
  if (last_call_ok) {
    value = AnyData_MakeBuffer(buffer.data());
    MAP2_dispatch(d, owner, MAP2_METHOD_SETUP_CHANGED, &value, REQUESTER_INTERNAL);
  }
}

namespace {
std::atomic<const Map2Dispatch*> g_active_dispatch{&MAP2_meter_dispatch};
}  // namespace

void MAP2_use_dispatch(const Map2Dispatch* d) { g_active_dispatch.store(d != nullptr ? d : &MAP2_meter_dispatch); }

int Map2(uint16_t handle, uint16_t method, AnyData* a, uint16_t requester) {
  return MAP2_dispatch(*g_active_dispatch.load(std::memory_order_relaxed), handle, method, a, requester);
}

void Map2_check_for_setup_change(uint16_t handle, uint16_t method) {
  MAP2_dispatch_setup_change(*g_active_dispatch.load(std::memory_order_relaxed), handle, method);
}
