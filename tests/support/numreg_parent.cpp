/*
 * Puts a made-up parent module with numeric, bounded and pulse registers into the live register
 * catalogue and Map2 dispatch, so tests can watch how registers talk to their parent. The
 * constructor picks unused handles, declares the registers over static storage, rebuilds the
 * catalogue and swaps in a dispatch table whose parent row is parent_map. Calls that reach that
 * row are recorded in the current fixture and answered as the test has chosen. The destructor
 * undoes the installation, and the static storage is why two fixtures cannot overlap.
 */
#include "support/numreg_parent.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "framework/common.h"
#include "framework/elc.h"
#include "framework/evl.h"
#include "framework/map2_dispatch.h"
#include "framework/numreg_util.h"
#include "framework/regclass.h"
#include "framework/str_texts.h"
#include "storage/dmm.h"
#include "support/numreg_calls.h"

namespace numregtest {
namespace {

// A row is found by dropping the low seven bits of a handle, so 128 handles share one: 0xB00 and
// 0xB7F both give row 22.
constexpr std::size_t PARENT_ROW = PARENT_FIRST_HANDLE >> 7;

// Has to be constexpr because the Bounds table below is built from it at compile time.
constexpr uint32_t fbits(float f) { return std::bit_cast<uint32_t>(f); }

// Limits are raw 32-bit words whatever the type, so -5000 is held as 0xFFFFEC78. Row order must
// match NbFlags and the handle list in the constructor, which are read with the same index.
constexpr std::array<NBBounds, NB_COUNT> Bounds = {{
    {ADT_UINT32, 0, 10, 100, 0},
    {ADT_FLOAT, fbits(1.0f), fbits(120.0f), fbits(999999.0f), 0},
    {ADT_FLOAT, fbits(-10.0f), fbits(0.0f), fbits(10.0f), ADT_FLOAT},
    {ADT_FIXED3, static_cast<uint32_t>(-5000), 0, 5000, ADT_FIXED3},
    {ADT_UINT32, 0, 7, 100, 0},
    {ADT_UINT32, 0, 3, 100, 0},
}};
constexpr std::array<uint8_t, NB_COUNT> NbFlags = {0, 0, 0, 0, REG_READ_ONLY, REG_KEEP | REG_CREATED};
constexpr std::array<uint8_t, NV_COUNT> NvFlags = {0, REG_WRITABLE, REG_WRITABLE};
constexpr std::array<uint8_t, DT_COUNT> DtFlags = {0, REG_WRITABLE};

constexpr std::array<const char*, 1> RegisterNames = {PARENT_REGISTER_NAME};

// The type's data: one per process, used by one NumregParent at a time.
struct Storage {
  std::array<std::array<AnyData, PARENT_INSTANCES>, NB_COUNT> nb_cells{};
  std::array<std::array<AnyData, PARENT_INSTANCES>, NV_COUNT> nv_cells{};
  std::array<std::array<AnyData, PARENT_INSTANCES>, DT_COUNT> dt_cells{};
  std::array<std::array<TimeStamp, PARENT_INSTANCES>, NV_COUNT> nv_stamps{};
  std::array<RegisterDecl, NB_COUNT> setups{};
  // Numeric outputs come first and pulse outputs follow, so pulse register r is at NV_COUNT + r.
  std::array<RegisterDecl, std::size_t{NV_COUNT} + DT_COUNT> outputs{};
  ModuleRegisters module{};
  // Assigning a fresh Storage copies this pointer from the temporary, so the constructor must set
  // it again after clearing.
  const ModuleRegisters* list[1] = {&module};
  std::array<Map2Row, MAP2_NUM_ROWS> rows{};
  Map2Dispatch dispatch{};
};
Storage storage;
// The dispatch row holds a plain function without an object, so parent_map finds its fixture
// through this pointer.
NumregParent* current = nullptr;

template <typename T>
Strided<T> strided(std::array<T, PARENT_INSTANCES>& cells) {
  return {cells.data(), static_cast<std::ptrdiff_t>(sizeof(T))};
}

RegisterDecl decl(RegClass cls, uint8_t flags, uint16_t first) {
  RegisterDecl d{};
  d.cls = cls;
  d.flags = flags;
  d.runs[0] = {first, PARENT_INSTANCES};
  return d;
}

// Searches from the top of the block down: for 0x4000 with size 1024 it starts at 0x43FF. Zero
// means no run was found, and the throw comes before anything is installed.
uint16_t free_run(uint16_t first, uint16_t size) {
  const uint16_t h = free_run_in_block(first, size, PARENT_INSTANCES);
  if (h == 0) throw std::runtime_error("no free register handles for the numeric register fixture");
  return h;
}

void record(uint16_t index, uint16_t method, const AnyData* a, uint16_t requester) {
  ParentCall call{index, method, requester, {}};
  if (a->type == ADT_MAKE_NOT_AVAILABLE)
    call.value.type = ADT_MAKE_NOT_AVAILABLE;
  else
    numreg::fetch_plain(a, &call.value);
  current->calls.push_back(call);
}

// A silent refusal leaves the argument as it was, so a test can tell it from a refusal that
// carries an exception.
int answer(Answer how, AnyData* a) {
  switch (how) {
    case Answer::Accept: return 1;
    case Answer::RefuseWithException: AnyData_Set_ExtExcept(a, EXC_BAD_ARGUMENT, 0, PARENT_REFUSAL_TEXT); return 0;
    case Answer::RefuseSilently: return 0;
  }
  return 0;
}

int parent_map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  // The index is checked before it is used to look into exists.
  if (current == nullptr || index >= PARENT_INSTANCES || !current->exists[index]) return MAP2_object_does_not_exist(a);
  switch (method) {
    case VYN_READ_CLASS: AnyData_Set_UINT32_POINT(a, PARENT_CLASS_ID); return 1;
    case VYN_READ_PARENT: return COM_Read_ParentHandle(a, 0);
    case VYN_INT_REGISTER_NAME: return REGCLASS_reply_text(a, PARENT_REGISTER_NAME);
    case VYN_INT_DEFAULT_LABEL:
      if (current->default_label == nullptr) return REGCLASS_fail(a, EXC_NOT_AVAILABLE, "Not Available");
      return REGCLASS_reply_text(a, current->default_label);
    // Recording comes first, because a refusal with an exception overwrites the argument.
    case VYN_INT_MAY_SETUP_CHANGE: record(index, method, a, requester); return answer(current->may_change, a);
    case VYN_INT_SETUP_CHANGED: record(index, method, a, requester); return answer(current->changed, a);
    case VYN_INT_OUTPUT_WRITTEN: record(index, method, a, requester); return 1;
    default: return REGCLASS_fail(a, EXC_INVALID_REQUEST, "Invalid request");
  }
}

}  // namespace

NumregParent::NumregParent() {
  if (current != nullptr) throw std::logic_error("one NumregParent at a time");
  Storage& s = storage;
  s = Storage{};
  s.list[0] = &s.module;
  // Handles in the second (or later) handler block of each class as well as
  // the first, so that every block's base is exercised.
  const std::array<uint16_t, NB_COUNT> nb_first = {
      free_run(0xB800, 378),  free_run(0x7000, 1024),        free_run(0x4000, 1024),
      free_run(0x9000, 2048), free_run(0x7000 + 1024, 1024), free_run(0x4000 + 1024, 1024),
  };
  // The runs found here are not in the catalogue yet, so two searches of one block would return
  // the same handles. Each search therefore has a range that overlaps no other.
  const std::array<uint16_t, NV_COUNT> nv_first = {free_run(0x5800, 2048), free_run(0xB000, 1693),
                                                   free_run(0x3800, 2048)};
  const std::array<uint16_t, DT_COUNT> dt_first = {free_run(0x6800, 2048), free_run(0x3000, 1447)};

  for (std::size_t r = 0; r < NB_COUNT; ++r) {
    RegisterDecl d = decl(RegClass::BoundedNumeric, NbFlags[r], nb_first[r]);
    d.cells = strided(s.nb_cells[r]);
    d.bounds = &Bounds[r];
    s.setups[r] = d;
  }
  for (std::size_t r = 0; r < NV_COUNT; ++r) {
    RegisterDecl d = decl(RegClass::Numeric, NvFlags[r], nv_first[r]);
    d.cells = strided(s.nv_cells[r]);
    // NV_EXT_BARE is declared without time stamps, so its entries in nv_stamps are tied to no
    // register.
    if (r != NV_EXT_BARE) d.stamps = strided(s.nv_stamps[r]);
    s.outputs[r] = d;
  }
  for (std::size_t r = 0; r < DT_COUNT; ++r) {
    RegisterDecl d = decl(RegClass::Pulse, DtFlags[r], dt_first[r]);
    d.cells = strided(s.dt_cells[r]);
    s.outputs[NV_COUNT + r] = d;
  }
  s.module = ModuleRegisters{PARENT_CLASS_ID, PARENT_FIRST_HANDLE, 0, PARENT_INSTANCES, s.outputs, s.setups, {},
                             RegisterNames};
  REGCAT_rebuild_with_fixtures(s.list);
  if (!REGCAT_problems().empty()) throw std::runtime_error(REGCAT_problems().front());

  std::copy(MAP2_meter_dispatch.rows.begin(), MAP2_meter_dispatch.rows.end(), s.rows.begin());
  s.rows[PARENT_ROW] = {parent_map, PARENT_INSTANCES};
  s.dispatch = MAP2_meter_dispatch;
  // The copied dispatch still carries the meter's own rows until this line gives it the changed
  // ones; MAP2_meter_dispatch itself is not altered.
  s.dispatch.rows = s.rows;
  // Set before the switch, so parent_map has its fixture from the first call on.
  current = this;
  MAP2_use_dispatch(&s.dispatch);
}

// Goes in the opposite order to the constructor: the dispatch is withdrawn before current is
// cleared.
NumregParent::~NumregParent() {
  MAP2_use_dispatch(nullptr);
  REGCAT_rebuild_with_fixtures({});
  current = nullptr;
}

uint16_t NumregParent::nb(NbReg r, uint16_t instance) const { return REGCAT_handle_of(storage.setups[r], instance); }
uint16_t NumregParent::nv(NvReg r, uint16_t instance) const { return REGCAT_handle_of(storage.outputs[r], instance); }
uint16_t NumregParent::dt(DtReg r, uint16_t instance) const {
  return REGCAT_handle_of(storage.outputs[std::size_t{NV_COUNT} + r], instance);
}
// These references reach the static cells directly, without a Map2 call, so nothing is recorded or
// checked. The next fixture clears their contents.
AnyData& NumregParent::nb_cell(NbReg r, uint16_t instance) { return storage.nb_cells[r][instance]; }
AnyData& NumregParent::nv_cell(NvReg r, uint16_t instance) { return storage.nv_cells[r][instance]; }
AnyData& NumregParent::dt_cell(DtReg r, uint16_t instance) { return storage.dt_cells[r][instance]; }
TimeStamp& NumregParent::nv_stamp(NvReg r, uint16_t instance) { return storage.nv_stamps[r][instance]; }

// A cell flag of 0 counts as created, and such registers are skipped. Success is judged by reading
// the flag again after the call, not by the call's result, and one failure does not stop the
// remaining registers from being tried.
bool NumregParent::create_registers(uint16_t instance) {
  bool all = true;
  auto create = [&](uint16_t handle, const AnyData& cell) {
    Call c;
    if (cell.flag != 0) c.run(handle, VYN_INT_CREATE, REQUESTER_INTERNAL);
    all = all && cell.flag == 0;
  };
  for (uint8_t r = 0; r < NB_COUNT; ++r) create(nb(NbReg(r), instance), nb_cell(NbReg(r), instance));
  for (uint8_t r = 0; r < NV_COUNT; ++r) create(nv(NvReg(r), instance), nv_cell(NvReg(r), instance));
  for (uint8_t r = 0; r < DT_COUNT; ++r) create(dt(DtReg(r), instance), dt_cell(DtReg(r), instance));
  return all;
}

void reset_event_log() {
  // The namespace is needed here: without it the call would find this same function and recurse.
  fixture::reset_event_log();
  ELC_reset_event_counter();
}

}  // namespace numregtest
