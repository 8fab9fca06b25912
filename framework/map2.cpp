// The universal method call: handle decoding, the dispatch table, access
// approval, and the setup-change notice that follows a successful change.
#include "framework/map2.h"

#include <atomic>

#include "framework/anclass.h"
#include "framework/bvreg.h"
#include "framework/calreg.h"
#include "framework/dtreg.h"
#include "framework/enreg.h"
#include "framework/evl.h"
#include "framework/evr.h"
#include "framework/fac.h"
#include "framework/fea.h"
#include "framework/logreg.h"
#include "framework/man.h"
#include "framework/map2_dispatch.h"
#include "framework/nbreg.h"
#include "framework/nvreg.h"
#include "framework/revlk.h"
#include "framework/streg.h"
#include "host/ravo_interfaces.h"

namespace {
std::array<Map2Row, MAP2_NUM_ROWS> g_rows{};
}  // namespace

const std::array<Map2Row, MAP2_NUM_ROWS>& MAP2_module_data = g_rows;

// clang-format off
constexpr std::array<Map2FrameworkRow, 27> MAP2_framework_rows = {{
    // Among the module classes' blocks of 128.
    {0, {FEA_Map, 3}},                      // 0x0000  Feature Manager (handle 2)
    {1, {MAN_Map, 79}},                     // 0x0080  managers
    {30, {AN_Map, 34}},                     // 0x0F00  AN registers
    {31, {LOG_Map, 70}},                    // 0x0F80  log registers
    {32, {EVL_Map, 1}},                     // 0x1000  event-log register
    {34, {EVR_Map, 1}},                     // 0x1100  event register
    {38, {ST_Map, 128}},                    // 0x1300  string registers 0..127
    {39, {CAL_Map, 11}},                    // 0x1380  calendar registers
    // The register classes' blocks of 2048 from 0x3000, by register number.
    {90, {DT_Map, 1447, DT_BLOCK2_BASE}},   // 0x3000
    {91, {NV_Map, 2048, NV_BLOCK3_BASE}},   // 0x3800
    {92, {NB_Map, 2048, NB_BLOCK2_BASE}},   // 0x4000
    {93, {NV_Map, 2048, NV_BLOCK2_BASE}},   // 0x4800
    {94, {ST_Map, 2048, ST_BLOCK2_BASE}},   // 0x5000
    {95, {NV_Map, 2048, 0}},                // 0x5800
    {96, {BV_Map, 1872, 0}},                // 0x6000
    {97, {DT_Map, 2048, 0}},                // 0x6800
    {98, {NB_Map, 2048, 0}},                // 0x7000
    {99, {EN_Map, 4889, 0}},                // 0x7800  (above the block size: never limits)
    {100, {NV_Map, 2048, NV_BLOCK4_BASE}},  // 0x8000
    {101, {EN_Map, 2048, EN_BLOCK2_BASE}},  // 0x8800
    {102, {NB_Map, 2048, NB_BLOCK3_BASE}},  // 0x9000
    {103, {ST_Map, 749, ST_BLOCK3_BASE}},   // 0x9800
    {104, {NV_Map, 2048, NV_BLOCK5_BASE}},  // 0xA000
    {105, {NV_Map, 2048, NV_BLOCK6_BASE}},  // 0xA800
    {106, {NV_Map, 1693, NV_BLOCK7_BASE}},  // 0xB000
    {107, {NB_Map, 378, NB_BLOCK4_BASE}},   // 0xB800
    {108, {EN_Map, 793, EN_BLOCK3_BASE}},   // 0xC000
}};
// clang-format on

void MAP2_install_rows(const std::array<Map2Row, MAP2_NUM_ROWS>& rows) { g_rows = rows; }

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
    case 30045: return true;
    default: return false;
  }
}

constexpr Map2Dispatch MAP2_meter_dispatch = {
    g_rows, REVLK_Map2_Approve_Revenue, FEA_Map, FAC_Map, VYNStore_Signal_SetupChange,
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
    result = row.handler(static_cast<uint16_t>(at.index + row.base), method, a, requester);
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
