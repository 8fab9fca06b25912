// The DNP Slave Export module's state, registers, initialisation, step,
// freeze commands and point values.
#include <bit>
#include <cmath>

#include "framework/dtreg.h"
#include "framework/map2.h"
#include "framework/saturate.h"
#include "host/amx_ravo.h"
#include "host/time_ravo.h"
#include "netmods/dse.h"
#include "netmods/dso.h"

// The step, the engine's reads and the framework hooks share these arrays, all indexed by instance
// number from 0.
MODHELP_DEFINE_STATE(DSE, DSE_NUM_INSTANCES, DSE_NUM_INPUTS);
std::array<std::array<AnyData, DSE_NUM_SETUPS>, DSE_NUM_INSTANCES> DSE_Setup{};
std::array<AnyData, DSE_NUM_INSTANCES> DSE_FreezeComplete{};
std::array<std::array<DseReported, DSE_NUM_SOURCES>, DSE_NUM_INSTANCES> lastReportedValue{};
std::array<uint16_t, DSE_NUM_INSTANCES> freezeCmdStatus{};
std::array<uint8_t, DSE_NUM_INSTANCES> DSE_commLossHandleType{};

namespace {

constexpr uint16_t kCommunicationStatus = 30061;  // a Modbus Master Import module's status
// A Freeze pulse requests every source on every port. The loop in freeze tests only the bits of
// existing ports, so the surplus ones have no effect.
constexpr uint16_t kAllFreezeRequests = 0xFFFF;

// The positions matter: setup register k takes name 2 + k, so DSE_BASE_POINT (0) is "BasePoint"
// and DSE_DNP_FULL (11) is name 13, "DNPFull". The output register uses name 14.
constexpr std::array<const char*, 16> DSE_Register_Names = {
    "Source",     "Freeze",  "BasePoint", "StaticObj", "EventObj", "Deadband", "FrozStaObj",      "FrozEvtObj",
    "EventClass", "Scaling", "VYNZero",   "VYNFull",   "DNPZero",  "DNPFull",  "Freeze Complete", "Event"};

// The list keeps a pointer into the entries, so the array passed in must outlive it; the ones
// below have static storage.
template <std::size_t N>
constexpr EnumList list(const std::array<EnumEntry, N>& entries) {
  return EnumList{entries.data(), static_cast<uint16_t>(N)};
}
constexpr std::array<EnumEntry, 3> kStaticObj = {{{0, "Binary Input"}, {1, "Binary Counter"}, {2, "Analog Input"}}};
constexpr std::array<EnumEntry, 2> kEventObj = {{{0, "Enable Event Objects"}, {1, "Disable Event Objects"}}};
constexpr std::array<EnumEntry, 2> kFrozStaObj = {
    {{0, "Enable Frozen Static Objects"}, {1, "Disable Frozen Static Objects"}}};
constexpr std::array<EnumEntry, 2> kFrozEvtObj = {
    {{0, "Enable Frozen Event Objects"}, {1, "Disable Frozen Event Objects"}}};
constexpr std::array<EnumEntry, 3> kEventClass = {{{0, "Class 1"}, {1, "Class 2"}, {2, "Class 3"}}};
constexpr std::array<EnumEntry, 2> kScaling = {{{0, "ON"}, {1, "OFF"}}};
constexpr EnumList DSE_StaticObj_Enums = list(kStaticObj), EventObjEnums = list(kEventObj),
                   FrozStaObjEnums = list(kFrozStaObj), FrozEvtObjEnums = list(kFrozEvtObj),
                   EventClassEnums = list(kEventClass), ScalingEnums = list(kScaling);

// With the highest base of 696, source 4 is point 699.
constexpr NBBounds DSE_BasePointBounds{ADT_UINT32, 0, 0, 696, ADT_UINT32};
constexpr NBBounds DSE_DeadbandBounds{ADT_UINT32, 0, 0, 0xFFFFFFFF, ADT_UINT32};
constexpr NBBounds DSE_ScalingBounds{ADT_FLOAT, 0xFE967699 /* -1e38 */, 0, 0x7E967699 /* 1e38 */, ADT_FLOAT};

// Instances 1 to 16, 17 to 25 and 26 to 100 lie in separate runs.
constexpr ModuleRuns runs(uint16_t a, uint16_t b, uint16_t c) {
  // Each run is first instance, last instance and the handle of the first: with b = 0x42AE,
  // instance 20 has handle 0x42B1.
  return MODHELP_runs({{1, 16, a}, {17, 25, b}, {26, 100, c}});
}
constexpr RegisterDecl enumerated(DseSetup k, const ModuleRuns& r, const EnumList* enums, uint16_t factory) {
  return MODHELP_enumerated(static_cast<uint16_t>(2 + k), r, MODHELP_column(DSE_Setup, k), enums, factory);
}
constexpr RegisterDecl bounded(DseSetup k, const ModuleRuns& r, const NBBounds* bounds) {
  return MODHELP_bounded(static_cast<uint16_t>(2 + k), r, MODHELP_column(DSE_Setup, k), bounds);
}

// Rows stand in DseSetup order. The runs of neighbouring settings abut: BasePoint holds 0x737C to
// 0x738B for instances 1 to 16 and Deadband starts at 0x738C, so no run can grow in place. The
// factory choices (Binary Input, events and frozen objects disabled, scaling OFF) fit together
// under online_check, so a new instance needs only boolean sources and free point numbers.
constexpr std::array<RegisterDecl, DSE_NUM_SETUPS> DSE_SetupRegHandles = {
    bounded(DSE_BASE_POINT, runs(0x737C, 0x42AE, 0x9096), &DSE_BasePointBounds),
    enumerated(DSE_STATIC_OBJ, runs(0x7B25, 0x7E86, 0x8962), &DSE_StaticObj_Enums, DSE_BINARY_INPUT),
    enumerated(DSE_EVENT_OBJ, runs(0x7B35, 0x7E8F, 0x89AD), &EventObjEnums, 1),
    bounded(DSE_DEADBAND, runs(0x738C, 0x42B7, 0x90E1), &DSE_DeadbandBounds),
    enumerated(DSE_FROZ_STA_OBJ, runs(0x7B45, 0x7E98, 0x89F8), &FrozStaObjEnums, 1),
    enumerated(DSE_FROZ_EVT_OBJ, runs(0x7B55, 0x7EA1, 0x8A43), &FrozEvtObjEnums, 1),
    enumerated(DSE_EVENT_CLASS, runs(0x7B65, 0x7EAA, 0x8A8E), &EventClassEnums, 0),
    enumerated(DSE_SCALING, runs(0x7B75, 0x7EB3, 0x8AD9), &ScalingEnums, 1),
    bounded(DSE_VYN_ZERO, runs(0x739C, 0x42C0, 0x912C), &DSE_ScalingBounds),
    bounded(DSE_VYN_FULL, runs(0x73AC, 0x42C9, 0x9177), &DSE_ScalingBounds),
    bounded(DSE_DNP_ZERO, runs(0x73BC, 0x42D2, 0x91C2), &DSE_ScalingBounds),
    bounded(DSE_DNP_FULL, runs(0x73CC, 0x42DB, 0x920D), &DSE_ScalingBounds),
};
constexpr std::array<RegisterDecl, 1> DSE_OutputRegHandles = {
    MODHELP_pulse(14, MODHELP_runs({{1, 25, 0x31D6}, {26, 100, 0x31F9}}), DSE_FreezeComplete)};

uint16_t setup_u16(uint16_t i, DseSetup k) { return AnyData_CastTo_UINT16(&DSE_Setup[i][k]); }
uint32_t setup_u32(uint16_t i, DseSetup k) { return AnyData_CastTo_UINT32(&DSE_Setup[i][k]); }
double setup_f(uint16_t i, DseSetup k) { return AnyData_CastTo_Float(&DSE_Setup[i][k]); }
bool enabled(uint16_t i, DseSetup k) { return setup_u16(i, k) == DSE_ENABLED; }
bool freezing(uint16_t i) { return enabled(i, DSE_FROZ_STA_OBJ) || enabled(i, DSE_FROZ_EVT_OBJ); }

// A source's value through the scaling, when it is on: held at DNPFull above
// VYNFull and at DNPZero below VYNZero, linear between (DNPZero for a range
// of width 0).
double scaled(uint16_t i, double v) {
  if (setup_u16(i, DSE_SCALING) != DSE_SCALING_ON) return v;
  const double vyn_zero = setup_f(i, DSE_VYN_ZERO), vyn_full = setup_f(i, DSE_VYN_FULL);
  const double dnp_zero = setup_f(i, DSE_DNP_ZERO), dnp_full = setup_f(i, DSE_DNP_FULL);
  if (v > vyn_full) return dnp_full;
  if (v < vyn_zero) return dnp_zero;
  // Past the two tests above, equal ends mean that v equals both, and the division below would be
  // 0 / 0.
  if (vyn_full == vyn_zero) return dnp_zero;
  return dnp_zero + (dnp_full - dnp_zero) * ((v - vyn_zero) / (vyn_full - vyn_zero));
}

// The return value tells whether the owner answered; the status itself goes to ok, which stays
// untouched on failure. The caller needs the difference: no answer makes the point unreadable, a
// bad status only flags it.
bool communication_ok(uint16_t owner, bool* ok) {
  if (owner == 0) return false;
  AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
  AnyData status = AnyData_MakeBuffer(buffer.data());
  AnyData_Set_Boolean_Point(&status, 0);
  if (Map2(owner, kCommunicationStatus, &status, REQUESTER_INTERNAL) != 1) return false;
  *ok = AnyData_CastTo_Boolean(&status) != 0;
  return true;
}

// Each event takes one place from the port's remaining capacity, so queueing and counting down
// stay paired for every port.
void queue_for_every_port(DsoCapacity buffer, auto&& queue) {
  for (int p = 0; p < DNP_NUM_PORTS; ++p) {
    queue(p);
    DSO_use_event_capacity(p, buffer);
  }
}

// A change event of source k when its value moved by the dead-band or its
// flags changed; the first value is only remembered.
void report_change(uint16_t i, uint16_t k, uint16_t type, const DNP_PointValue& point, uint8_t flags,
                   const TimeStamp& now) {
  // The record moves only when an event is due, so slow drift adds up: from 100 with a dead-band
  // of 10, 106 reports nothing and leaves 100 in place, and 111 then reports.
  DseReported& last = lastReportedValue[i][k];
  const uint32_t number = setup_u32(i, DSE_BASE_POINT) + k;
  const uint32_t deadband = setup_u32(i, DSE_DEADBAND);
  if (type == DSE_BINARY_INPUT) {
    // A binary input's state travels in its flags, 0x81 for on and 0x01 for off, so comparing
    // flags catches a change of state as well as of quality, and the value stays 0.
    if (last.taken && flags == last.flags) return;
    const bool first = !last.taken;
    last = DseReported{0, flags, true};
    if (!first)
      queue_for_every_port(DsoCapacity::BinaryInput, [&](int p) { DNP_commAddBinInputEvent(p, number, flags, &now); });
    return;
  }
  if (type == DSE_BINARY_COUNTER) {
    const uint32_t value = dnputil_getAnlgDBandValueULong(&point);
    // The difference is unsigned. From 100 with a dead-band of 10, 105 gives 5 and is held back,
    // while 99 gives 4294967295 and reports at once. A count that rolls over from 4294967290 to 4
    // gives 10 and reports.
    if (last.taken && value - last.value < deadband && flags == last.flags) return;
    const bool first = !last.taken;
    last = DseReported{value, flags, true};
    if (!first)
      queue_for_every_port(DsoCapacity::CounterChange,
                           [&](int p) { DNP_commAddBinCntrEvent(p, number, value, flags, &now); });
    return;
  }
  const float value = dnputil_getAnlgDBandValueFloat(&point);
  // The record keeps the float's bits, so they are turned back unchanged rather than converted as
  // a number.
  const float before = std::bit_cast<float>(last.value);
  // The negated comparison matters for NaN: every comparison with it is false, so a NaN reading
  // reports only when the flags change too.
  if (last.taken && !(std::fabs(value - before) >= static_cast<float>(deadband)) && flags == last.flags) return;
  const bool first = !last.taken;
  last = DseReported{std::bit_cast<uint32_t>(value), flags, true};
  if (!first)
    queue_for_every_port(DsoCapacity::AnalogChange,
                         [&](int p) { DNP_commAddAnlgInputEvent(p, number, &point, flags, &now); });
}

// The frozen values and events of the sources whose request bits are set.
void freeze(uint16_t i, uint16_t type, const std::array<DNP_PointValue, DSE_NUM_SOURCES>& points,
            const std::array<uint8_t, DSE_NUM_SOURCES>& flags, const TimeStamp& now) {
  ModuleInput& trigger = DSE_Input[i][DSE_FREEZE];
  // However many pulses arrived since the last step, they make one freeze. Freeze Complete answers
  // this input only; a master's command raises no pulse.
  if (trigger.handle != 0 && MODHELP_pulses(trigger) != 0) {
    {
      KernelSection section;
      freezeCmdStatus[i] = kAllFreezeRequests;
    }
    DT_GenPulse(&DSE_FreezeComplete[i]);
  }
  // Requests are copied and cleared in one critical section. A bit the engine sets afterwards
  // stays for the next step instead of being wiped unseen.
  uint16_t requests = 0;
  {
    KernelSection section;
    requests = freezeCmdStatus[i];
    freezeCmdStatus[i] = 0;
  }
  // The requests are already taken here, so a binary input discards them rather than keeping them
  // for a later type.
  if (requests == 0 || type == DSE_BINARY_INPUT) return;
  const bool statics = enabled(i, DSE_FROZ_STA_OBJ), events = enabled(i, DSE_FROZ_EVT_OBJ);
  for (uint16_t k = 0; k < DSE_NUM_SOURCES; ++k) {
    if (DSE_Input[i][k].handle == 0) continue;
    const uint32_t number = setup_u32(i, DSE_BASE_POINT) + k;
    for (int p = 0; p < DNP_NUM_PORTS; ++p) {
      // Source 3 (k = 2) on port 1 is bit 2 + 4 * 1 = 6, mask 0x0040; DSE_setFreezeCmdFlag sets
      // the same bit.
      if ((requests & (1u << (k + 4 * p))) == 0) continue;
      if (type == DSE_BINARY_COUNTER) {
        const uint32_t value = dnputil_getAnlgDBandValueULong(&points[k]);
        // Statics replace the engine's frozen value of the point and use no event capacity; only a
        // queued event counts down the port.
        if (statics) DNP_dbasFreezeBinCounter(p, number, value, flags[k], &now);
        if (events) {
          DNP_commAddFrzBinCntrEvent(p, number, value, flags[k], &now);
          DSO_use_event_capacity(p, DsoCapacity::FrozenCounter);
        }
      } else {
        if (statics) DNP_dbasFreezeAnalogInput(p, number, &points[k], flags[k], &now);
        if (events) {
          DNP_commAddFrzAnlgInputEvent(p, number, &points[k], flags[k], &now);
          DSO_use_event_capacity(p, DsoCapacity::FrozenAnalog);
        }
      }
    }
  }
}

}  // namespace

constinit const ModuleRegisters DSE_registers{DSE_CLASS_ID,         DSE_FIRST_HANDLE,    0,  DSE_NUM_INSTANCES,
                                              DSE_OutputRegHandles, DSE_SetupRegHandles, {}, DSE_Register_Names};

void DSE_deleteCleanup(uint16_t i) {
  // Clearing taken makes the next reading a silent first value, so no change is reported against a
  // value from before. The critical section is needed only for the request bits, which the engine
  // also sets.
  lastReportedValue[i] = {};
  KernelSection section;
  freezeCmdStatus[i] = 0;
}

// Numbers follow the source position, so an unlinked source leaves a gap: BasePoint 10 with
// sources 1 and 3 linked registers points 10 and 12.
void DSE_updateDnpPointMap(uint16_t i) {
  const uint16_t type = setup_u16(i, DSE_STATIC_OBJ);
  for (uint16_t k = 0; k < DSE_NUM_SOURCES; ++k)
    if (DSE_Input[i][k].handle != 0)
      DNP_dbasAddExportPnt(type, i, setup_u32(i, DSE_BASE_POINT) + k, k, setup_u16(i, DSE_EVENT_CLASS),
                           enabled(i, DSE_FROZ_STA_OBJ) ? 1 : 0, enabled(i, DSE_FROZ_EVT_OBJ) ? 1 : 0);
}

void DSE_Factory_Init() {
  // The framework's own state is reset first; the loop then clears what only this module keeps,
  // for all instances whether created or not.
  MODHELP_factory_init(DSE_Type);
  for (uint16_t i = 0; i < DSE_NUM_INSTANCES; ++i) {
    DSE_deleteCleanup(i);
    DSE_commLossHandleType[i] = 0;
  }
}

void DSE_PowerUp_Init() {
  // The records are cleared before the framework's power-up work, and the online test comes after
  // it because the link check may change which instances are online.
  for (uint16_t i = 0; i < DSE_NUM_INSTANCES; ++i) DSE_deleteCleanup(i);
  MODHELP_powerup_init(DSE_Type);
  for (uint16_t i = 0; i < DSE_NUM_INSTANCES; ++i)
    if (DSE_CreateFlag[i] == 0 && DSE_State[i] != 0) DSE_updateDnpPointMap(i);
}

// Both outputs are zeroed first and written again only at the end, so every early return leaves
// value 0 and flags 0. Both the engine and DSE_Operate, through getPointValueAndFlag, read this
// way.
int DSE_read_input_as_dnp_static(uint16_t i, uint16_t k, double* value, uint8_t* flags) {
  *value = 0;
  *flags = 0;
  if (i >= DSE_NUM_INSTANCES || k >= DSE_NUM_SOURCES) return 0;
  const ModuleInput& source = DSE_Input[i][k];
  if (source.handle == 0 || source.value == nullptr || !MODHELP_is_available(source.value)) return 0;
  double v = 0;
  uint8_t f = DSE_FLAG_ONLINE;
  const uint16_t type = setup_u16(i, DSE_STATIC_OBJ);
  if (type == DSE_BINARY_INPUT) {
    const bool on = AnyData_CastTo_Boolean(source.value) != 0;
    v = on ? 1 : 0;
    if (on) f |= DSE_FLAG_STATE;
  } else {
    // Scaling comes before rounding, so a counter rounds the scaled figure.
    v = scaled(i, AnyData_CastTo_Float(source.value));
    // The added half rounds a count: 2.6 becomes 3.1 and then 3. The cast keeps the low 32 bits,
    // so 4294967296 becomes 0.
    if (type == DSE_BINARY_COUNTER) v = static_cast<uint32_t>(Util_saturate<int64_t>(v + 0.5));
  }
  // The owner is asked at every read of a marked source. A bad status still delivers the value,
  // with flags 0x05 for a numeric source: online and communication lost.
  if ((DSE_commLossHandleType[i] & (1u << k)) != 0) {
    bool ok = false;
    if (!communication_ok(DSE_getInputParentHandle(i, k), &ok)) return 0;
    if (!ok) f |= DSE_FLAG_COMM_LOST;
  }
  *value = v;
  *flags = f;
  return 1;
}

// The caller's static_type picks only the form of the result; the value is read under the
// instance's own StaticObj. The point is filled even when 0 is returned, then with value 0.
int getPointValueAndFlag(uint16_t i, uint16_t k, uint16_t static_type, DNP_PointValue* point, uint8_t* flags) {
  double value = 0;
  const int ok = DSE_read_input_as_dnp_static(i, k, &value, flags);
  if (static_type == DSE_ANALOG_INPUT) {
    point->kind = DNP_POINT_KIND_FLOAT64;
    point->value.f64 = value;
  } else {
    // Held in range: the engine may ask an analog instance for a count.
    point->kind = DNP_POINT_KIND_UINT32;
    point->value.u32 = Util_saturate<uint32_t>(value);
  }
  return ok;
}

void DSE_setFreezeCmdFlag(uint16_t i, uint16_t k, int port) {
  if (i >= DSE_NUM_INSTANCES || k >= DSE_NUM_SOURCES || port < 0 || port >= DNP_NUM_PORTS || !freezing(i)) return;
  // Setting a bit is a read and a write, so without the critical section the step could clear the
  // word in between and old requests would come back. A command repeated before the step sets the
  // same bit and freezes once.
  KernelSection section;
  freezeCmdStatus[i] = static_cast<uint16_t>(freezeCmdStatus[i] | (1u << (k + 4 * port)));
}

// Handle 0 means no owner, and both users rely on it: class_of turns it into class 0 and
// communication_ok into no answer.
uint16_t DSE_getInputParentHandle(uint16_t i, uint16_t k) {
  if (i >= DSE_NUM_INSTANCES || k >= DSE_NUM_SOURCES || DSE_Input[i][k].handle == 0) return 0;
  AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
  AnyData parent = AnyData_MakeBuffer(buffer.data());
  if (Map2(DSE_Input[i][k].handle, VYN_READ_PARENT, &parent, REQUESTER_INTERNAL) != 1) return 0;
  return AnyData_CastTo_UINT16(&parent);
}

// Each linked source is read once, and that reading and one time stamp serve both the change
// events and the frozen values, so the two agree within a step.
void DSE_Operate(uint16_t i) {
  TimeStamp now{};
  TimeGet(&now);
  const uint16_t type = setup_u16(i, DSE_STATIC_OBJ);
  std::array<DNP_PointValue, DSE_NUM_SOURCES> points{};
  std::array<uint8_t, DSE_NUM_SOURCES> flags{};
  // The result is not needed: an unreadable source leaves value 0 and flags 0. The lost online
  // flag then counts as a change and is reported as an event.
  for (uint16_t k = 0; k < DSE_NUM_SOURCES; ++k)
    if (DSE_Input[i][k].handle != 0) getPointValueAndFlag(i, k, type, &points[k], &flags[k]);
  if (enabled(i, DSE_EVENT_OBJ))
    for (uint16_t k = 0; k < DSE_NUM_SOURCES; ++k)
      if (DSE_Input[i][k].handle != 0) report_change(i, k, type, points[k], flags[k], now);
  if (freezing(i)) freeze(i, type, points, flags, now);
}
