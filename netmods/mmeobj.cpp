// The Modbus Master Export module: its state, registers, initialisation,
// step and master callbacks.
#include <cmath>

#include "comms/modpl.h"
#include "comms/modtl.h"
#include "framework/evr.h"
#include "framework/regdecl.h"
#include "netmods/mme.h"
#include "netmods/mmformat.h"
#include "netmods/mmo.h"

// Takes a snapshot of the linked Sources on a WriteNow pulse and has the Modbus master write it to
// a slave. MME_Operate copies the values and queues the request; the master then calls
// MME_RequestCallback to collect address and words, and MME_ResultCallback when the exchange ends.
// The next step turns that result into output values. MME_Request carries the state between step
// and callbacks, and MME_BufferLock keeps the snapshot unchanged from the request callback until
// the result. MME_online_check rejects setups that the encoding and scaling code could not handle.
const AnyData& MME_AnyStr_WriteNowPulsedWhileBusy = AnyStr_WriteNowPulsedWhileBusy;

MODHELP_DEFINE_STATE(MME, MME_NUM_INSTANCES, MME_NUM_INPUTS);
std::array<AnyData, MME_NUM_INSTANCES> MME_Connection{}, MME_SlaveAddr{}, MME_RegAddr{}, MME_RequestType{},
    MME_Format{}, MME_Scaling{}, MME_VYNInMinScale{}, MME_VYNInMaxScale{}, MME_ModbusOutMinScale{},
    MME_ModbusOutMaxScale{};
std::array<AnyData, MME_NUM_INSTANCES> MME_Busy{}, MME_Pending{}, MME_Status{}, MME_SuccessfulWrite{},
    MME_UnsuccessfulWrite{}, MME_ExceptionCode{}, MME_UpdatePeriod{};
std::array<TimeStamp, MME_NUM_INSTANCES> MME_PendingStamp{};
std::array<MMRequestState, MME_NUM_INSTANCES> MME_Request{};
std::array<uint32_t, MME_NUM_INSTANCES> MME_BufferLock{};
std::array<MME_LocalValues, MME_NUM_INSTANCES> MME_LocalValueBuffer{};

namespace {

// Text storage for the Reg Addr setups, one row of MME_REG_ADDR_SIZE characters per instance; the
// setup's declaration steps through it with that stride.
std::array<std::array<char, MME_REG_ADDR_SIZE>, MME_NUM_INSTANCES> reg_addr_text{};

constexpr std::array<EnumEntry, 2> kRequestTypeEntries = {{{0, "Multiple"}, {1, "Single"}}};
constexpr EnumList MME_Request_Type_Enums{kRequestTypeEntries.data(), 2};
constexpr NBBounds MME_Slave_Addr_Bounds{ADT_UINT32, 0, 1, 255, ADT_UINT32};
// All four scale limits share the range of -1e15 to 1e15 and differ only in their factory value.
// With the defaults, 0 to 65535 on both sides, scaling leaves a value inside the range unchanged.
constexpr NBBounds scale_bounds(float factory) {
  return NBBounds{ADT_FLOAT, regdecl::f32(-1e15f), regdecl::f32(factory), regdecl::f32(1e15f), ADT_FLOAT};
}
constexpr NBBounds MME_VYN_In_Min_Scale_Bounds = scale_bounds(0);
constexpr NBBounds MME_VYN_In_Max_Scale_Bounds = scale_bounds(65535);
constexpr NBBounds MME_Modbus_Out_Min_Scale_Bounds = scale_bounds(0);
constexpr NBBounds MME_Modbus_Out_Max_Scale_Bounds = scale_bounds(65535);

constexpr uint32_t kSingle = 1;

// The values are indexes into kRegisterNames, so both lists must change together. The first three
// are also used as plain numbers in MME_InputNames.
enum Name : uint16_t {
  kSource,
  kEnable,
  kWriteNow,
  kConnection,
  kSlaveAddr,
  kRegAddr,
  kRequestType,
  kFormat,
  kScaling,
  kInMin,
  kInMax,
  kOutMin,
  kOutMax,
  kBusy,
  kPending,
  kStatus,
  kSuccessful,
  kUnsuccessful,
  kException,
  kPeriod,
  kEvent,
};
constexpr std::array<const char*, kEvent + 1> kRegisterNames = {"Source",
                                                                "Enable",
                                                                "WriteNow",
                                                                "Connection",
                                                                "Slave Addr",
                                                                "Reg Addr",
                                                                "Request Type",
                                                                "Format",
                                                                "Scaling",
                                                                "VYNInMinScale",
                                                                "VYNInMaxScale",
                                                                "ModbusOutMinScale",
                                                                "ModbusOutMaxScale",
                                                                "Busy",
                                                                "Pending",
                                                                "Status",
                                                                "Successful Write",
                                                                "Unsuccessful Write",
                                                                "Exception Code",
                                                                "Update Period",
                                                                "Event"};

constexpr ModuleRuns run(uint16_t first) { return MODHELP_run(first, MME_NUM_INSTANCES); }

const std::array<RegisterDecl, 10> kSetups = {
    MODHELP_enumerated(kConnection, run(0x8F14), MME_Connection, &MMO_Connection_Enums, 0),
    MODHELP_bounded(kSlaveAddr, run(0x44B4), MME_SlaveAddr, &MME_Slave_Addr_Bounds),
    MODHELP_string(kRegAddr, run(0x556A), MME_RegAddr, MME_REG_ADDR_SIZE, "40001",
                   Strided<char>{reg_addr_text[0].data(), MME_REG_ADDR_SIZE}),
    MODHELP_enumerated(kRequestType, run(0x8800), MME_RequestType, &MME_Request_Type_Enums, 0),
    MODHELP_enumerated(kFormat, run(0x8840), MME_Format, &MM_Format_Enums, MM_UINT16),
    MODHELP_enumerated(kScaling, run(0x8880), MME_Scaling, &MM_Scaling_Enums, 0),
    MODHELP_bounded(kInMin, run(0x44F4), MME_VYNInMinScale, &MME_VYN_In_Min_Scale_Bounds),
    MODHELP_bounded(kInMax, run(0x4534), MME_VYNInMaxScale, &MME_VYN_In_Max_Scale_Bounds),
    MODHELP_bounded(kOutMin, run(0x4574), MME_ModbusOutMinScale, &MME_Modbus_Out_Min_Scale_Bounds),
    MODHELP_bounded(kOutMax, run(0x45B4), MME_ModbusOutMaxScale, &MME_Modbus_Out_Max_Scale_Bounds),
};

const std::array<RegisterDecl, 7> kOutputs = {
    MODHELP_boolean(kBusy, run(0x6430), MME_Busy),
    MODHELP_boolean(kPending, run(0x6470), MME_Pending, MME_PendingStamp.data()),
    MODHELP_boolean(kStatus, run(0x64B0), MME_Status),
    MODHELP_pulse(kSuccessful, run(0x3094), MME_SuccessfulWrite),
    MODHELP_pulse(kUnsuccessful, run(0x30D4), MME_UnsuccessfulWrite),
    MODHELP_numeric(kException, run(0x3EB2), MME_ExceptionCode),
    MODHELP_numeric(kPeriod, run(0x3EF2), MME_UpdatePeriod),
};

// Bundles the outputs that the shared request code writes. Busy is not among them, which is why
// this module sets it separately.
MMExchangeOutputs exchange_outputs(uint16_t i) {
  return {&MME_Pending[i],           &MME_PendingStamp[i],  &MME_Status[i],      &MME_SuccessfulWrite[i],
          &MME_UnsuccessfulWrite[i], &MME_ExceptionCode[i], &MME_UpdatePeriod[i]};
}

uint16_t module_handle(uint16_t i) { return static_cast<uint16_t>(MME_FIRST_HANDLE + i); }
uint32_t format_of(uint16_t i) { return AnyData_CastTo_UINT32(&MME_Format[i]); }
bool scaled(uint16_t i) { return AnyData_CastTo_UINT32(&MME_Scaling[i]) == 1; }
double number(const AnyData& cell) { return AnyData_CastTo_Double(&cell); }
// Parses the Reg Addr text anew on each call, so there is no cached address to keep in step with
// the setup. The result is valid only when this returns true.
bool reference(uint16_t i, uint16_t* table, uint16_t* address) {
  return modplConvertStringToAddress(MM_text_of(MME_RegAddr[i]), table, address) == 1;
}
uint16_t table_of(uint16_t i) {
  uint16_t table = 0, address = 0;
  reference(i, &table, &address);
  return table;
}

// The cast wraps for handles below the first one, so the range is tested on the handle as well as
// on the index. The index is written even when the answer is false.
bool instance_of(uint16_t module, uint16_t* i) {
  *i = static_cast<uint16_t>(module - MME_FIRST_HANDLE);
  return module >= MME_FIRST_HANDLE && *i < MME_NUM_INSTANCES && MME_CreateFlag[*i] == 0;
}

// Looked up on every use, as the queue follows from the Connection setup.
int queue_of(uint16_t i) { return MMO_getConnectionMappingToQIndex(AnyData_CastTo_UINT32(&MME_Connection[i])); }

// The Sources from Source 1 up to the first unlinked one.
std::size_t linked_sources(uint16_t i) {
  std::size_t n = 0;
  while (n < MME_NUM_SOURCES && MME_Input[i][n].handle != 0) ++n;
  return n;
}

// A snapshot value read as a number: signed 32-bit and fixed-point values
// by their integer reading, unsigned 32-bit unsigned, not available as 0,
// all others by their float reading.
double value_of(const AnyData& v) {
  switch (v.type) {
    case ADT_INT32:
    case ADT_FIXED3:
    case ADT_FIXED6: return AnyData_CastTo_INT32(&v);
    case ADT_UINT32: return AnyData_CastTo_UINT32(&v);
    case ADT_EXCEPTION: return 0;
    default: return AnyData_CastTo_Float(&v);
  }
}

void take_snapshot(uint16_t i) {
  MME_LocalValues& local = MME_LocalValueBuffer[i];
  const std::size_t n = linked_sources(i);
  // Values are copied, not referenced, so the write sends what the Sources held at the pulse even
  // if they change before the master gets to it. A missing value pointer gives a default cell.
  for (std::size_t k = 0; k < n; ++k) {
    const AnyData* v = MME_Input[i][k].value;
    local.values[k] = v != nullptr ? *v : AnyData{};
  }
  local.count = static_cast<uint8_t>(n);
}

// The snapshot in the words of the write.
void fill_words(uint16_t i, uint16_t* words) {
  const MME_LocalValues& local = MME_LocalValueBuffer[i];
  const uint32_t f = format_of(i);
  const std::size_t n = local.count <= MME_NUM_SOURCES ? local.count : MME_NUM_SOURCES;
  // Coils ignore format and scaling: any value other than 0 is sent as 1, one word per Source.
  if (table_of(i) == MODPL_COILS) {
    for (std::size_t k = 0; k < n; ++k) words[k] = value_of(local.values[k]) != 0 ? 1 : 0;
    return;
  }
  // Source 1 goes to the highest bit. With only Sources 1 and 3 on, the word is 0x8000 | 0x2000 =
  // 0xA000.
  if (f == MM_PACKED_BOOL) {
    uint16_t packed = 0;
    for (std::size_t k = 0; k < n && k < 16; ++k)
      if (value_of(local.values[k]) != 0) packed = static_cast<uint16_t>(packed | (0x8000u >> k));
    words[0] = packed;
    return;
  }
  // MM_encode returns the number of words it wrote, so w moves on by the width of the format. The
  // total has to agree with MME_CalculateNumRegisters.
  std::size_t w = 0;
  for (std::size_t k = 0; k < n; ++k) {
    double v = value_of(local.values[k]);
    if (!MM_is_float(f) && scaled(i)) v = MME_ScaleValue(v, i);
    w += static_cast<std::size_t>(MM_encode(f, v, words + w));
  }
}

// Also resets the remembered Enable state, so the next step treats an enabled module as newly
// enabled.
void clear_working_data(uint16_t i) {
  MME_Request[i] = MMRequestState{};
  MME_BufferLock[i] = 0;
  MME_LocalValueBuffer[i] = MME_LocalValues{};
}

// Busy shows the lock as it was when the step ran; a lock set and released between two steps does
// not appear.
void show_busy(uint16_t i) { AnyData_Set_Boolean(&MME_Busy[i], MME_BufferLock[i] != 0 ? 1 : 0); }

}  // namespace

const ModuleRegisters MME_registers{MME_CLASS_ID, MME_FIRST_HANDLE, 0,  MME_NUM_INSTANCES,
                                    kOutputs,     kSetups,          {}, kRegisterNames};

// Covers Busy as well as the outputs in the shared bundle, so callers need no second call.
void MME_set_outputs_not_available(uint16_t i) {
  MODHELP_not_available(&MME_Busy[i]);
  MMREQ_not_available(exchange_outputs(i));
}

void MME_Factory_Init() {
  MODHELP_factory_init(MME_Type);
  for (uint16_t i = 0; i < MME_NUM_INSTANCES; ++i) {
    clear_working_data(i);
    MME_set_outputs_not_available(i);
  }
}

void MME_PowerUp_Init() {
  MODHELP_powerup_init(MME_Type);
  for (uint16_t i = 0; i < MME_NUM_INSTANCES; ++i) {
    clear_working_data(i);
    MME_set_outputs_not_available(i);
  }
}

// Pulses that WriteNow collected before the module went online are dropped, so they do not cause a
// write at the first step.
void MME_start(uint16_t i) {
  MME_set_outputs_not_available(i);
  clear_working_data(i);
  MODHELP_forget_pulses(MME_Input[i][MME_INPUT_WRITE_NOW]);
}

void MME_remove_request(uint16_t i) {
  // The request is forgotten only if it was really taken out of the queue. One that the master
  // already holds stays pending until its result arrives.
  if (MMREQ_remove(module_handle(i), queue_of(i))) MMREQ_forget_removed(MME_Request[i]);
}

uint16_t MME_GetModuleIndexFromHandle(uint16_t handle) { return static_cast<uint16_t>(handle - MME_FIRST_HANDLE); }
// In this and the next three functions the modulo keeps the access inside the arrays: index 64
// wraps to instance 0.
uint32_t MME_IsLocalBufferLocked(uint16_t i) { return MME_BufferLock[i % MME_NUM_INSTANCES]; }
void MME_LockLocalBuffer(uint16_t i, uint32_t locked) { MME_BufferLock[i % MME_NUM_INSTANCES] = locked; }
uint32_t MME_IsRequestPending(uint16_t i) { return MME_Request[i % MME_NUM_INSTANCES].pending; }
void MME_SetRequestPending(uint16_t i, uint32_t pending) { MME_Request[i % MME_NUM_INSTANCES].pending = pending; }

// Linear between the two limits, and held at the ends outside them. With 0 to 100 in and 0 to 1000
// out, 25 gives 250 and 120 gives 1000. The output limits may be reversed: with 1000 to 0, 25
// gives 750. The division relies on MME_online_check having required in_max to be greater than
// in_min.
double MME_ScaleValue(double x, uint16_t i) {
  const double in_min = number(MME_VYNInMinScale[i]), in_max = number(MME_VYNInMaxScale[i]);
  const double out_min = number(MME_ModbusOutMinScale[i]), out_max = number(MME_ModbusOutMaxScale[i]);
  if (x < in_min) return out_min;
  if (x > in_max) return out_max;
  return out_min + (x - in_min) * (out_max - out_min) / (in_max - in_min);
}

// Must match what fill_words produces. Three Sources make 3 items as coils or in a 16-bit format
// and 6 in the remaining two-register formats; packed booleans always make 1.
uint16_t MME_CalculateNumRegisters(uint16_t i) {
  const uint16_t n = MME_LocalValueBuffer[i].count;
  if (table_of(i) == MODPL_COILS) return n;
  const uint32_t f = format_of(i);
  if (f == MM_PACKED_BOOL) return 1;
  if (f == MM_SINT16 || f == MM_UINT16) return n;
  return static_cast<uint16_t>(2 * n);
}

// Returns null when the setup can go online, otherwise the text of the first rule broken. The
// order matters: later tests rely on at least one Source and a valid address.
const char* MME_online_check(uint16_t i) {
  const std::size_t n = linked_sources(i);
  if (n == 0) return "MME Setup Error: At Least One Source Input Must Be Linked";
  // Counting stops at the first unlinked Source, so a link beyond it is a gap. With Sources 1, 2
  // and 4 linked, n is 2 and Source 4 is found here.
  for (std::size_t k = n; k < MME_NUM_SOURCES; ++k)
    if (MME_Input[i][k].handle != 0) return "MME Setup Error: No Gaps Allowed In Source Input Links";
  if (MME_Input[i][MME_INPUT_WRITE_NOW].handle == 0) return "MME Setup Error: WriteNow Input Must Be Linked";
  uint16_t table = 0, address = 0;
  if (!reference(i, &table, &address)) return "MME Setup Error: Reg Addr Is Not Valid";
  if (table != MODPL_COILS && table != MODPL_HOLDING_REGISTERS) return "MME Setup Error: Invalid Modbus Register Class";
  const uint32_t f = format_of(i);
  // A single request writes one coil or one register, so the Sources must fit in one item: one
  // value, or 16 booleans packed together. Formats needing two registers are refused.
  if (AnyData_CastTo_UINT32(&MME_RequestType[i]) == kSingle) {
    if (table == MODPL_COILS)
      return n > 1 ? "MME Setup Error: Only One Source Input Can Be Linked To Write Single Coil" : nullptr;
    if (f == MM_PACKED_BOOL) {
      if (n != 16)
        return "MME Setup Error: Must Be Exactly 16 Source Inputs Linked To Write Single Packed Boolean Register";
    } else if (f == MM_SINT16 || f == MM_UINT16) {
      if (n > 1) return "MME Setup Error: Only One Source Input Can Be Linked To Write Single Register";
    } else {
      return "MME Setup Error: This Format Requires Multiple Request Type";
    }
  } else if (f == MM_PACKED_BOOL && n % 16 != 0) {
    return "MME Setup Error: Number Of Source Inputs Must Be Multiple Of 16";
  }
  // The remaining tests concern scaling, which fill_words does not apply to coils; without it the
  // setup is complete here.
  if (table != MODPL_HOLDING_REGISTERS || !scaled(i)) return nullptr;
  if (MM_is_float(f) || f == MM_PACKED_BOOL) return "MME Setup Error: Scaling Cannot Be Applied To This Format";
  // Written as a negated "greater than", so equal limits are refused too. This keeps the divisor
  // in MME_ScaleValue above 0.
  if (!(number(MME_VYNInMaxScale[i]) > number(MME_VYNInMinScale[i])))
    return "MME Setup Error: VYNInMinScale Must Be Less Than VYNInMaxScale";
  // An unknown format number falls back to the unsigned 16-bit entry, so the table is not read
  // past its end.
  const MMFormatInfo& range = MM_Formats[f < MM_FORMAT_COUNT ? f : uint32_t{MM_UINT16}];
  const double out_min = number(MME_ModbusOutMinScale[i]), out_max = number(MME_ModbusOutMaxScale[i]);
  // Both output limits must lie within the format's range. As MME_ScaleValue never leaves the span
  // between them, the scaled values then fit as well. Their order is not tested.
  if (out_min < range.low) return "MME Setup Error: ModbusOutMinScale Is Below Valid Range For Chosen Format";
  if (out_min > range.high) return "MME Setup Error: ModbusOutMinScale Is Above Valid Range For Chosen Format";
  if (out_max < range.low) return "MME Setup Error: ModbusOutMaxScale Is Below Valid Range For Chosen Format";
  if (out_max > range.high) return "MME Setup Error: ModbusOutMaxScale Is Above Valid Range For Chosen Format";
  return nullptr;
}

void MME_Operate(uint16_t i) {
  if (i >= MME_NUM_INSTANCES) return;
  ModuleInput& write_now = MME_Input[i][MME_INPUT_WRITE_NOW];
  // Read before Enable is looked at, on every step. Several pulses within one step lead to a
  // single write.
  const uint16_t pulses = MODHELP_pulses(write_now);
  const uint32_t enable = AnyData_CastTo_Boolean(MME_Input[i][MME_INPUT_ENABLE].value);
  const int queue = queue_of(i);
  const bool registered = MMO_isRegistered(queue) != 0;
  MMRequestState& s = MME_Request[i];
  const MMExchangeOutputs out = exchange_outputs(i);
  if (enable == 0) {
    // Acts only on the step where Enable turns off: the queued write is withdrawn and the outputs
    // are blanked once. Later disabled steps change nothing.
    if (s.last_enable != 0) {
      if (registered) MODMASTQFindAndRemove(module_handle(i), queue);
      s.pending = 0;
      MME_set_outputs_not_available(i);
    }
  } else {
    // Turning Enable back on starts afresh, without an old result, lock or snapshot. s refers to
    // the same record, so the lines below already see it cleared.
    if (s.last_enable == 0) clear_working_data(i);
    MMREQ_show_pending(out, s.pending);
    show_busy(i);
    // The previous exchange is reported before a new pulse is handled, so its result reaches the
    // outputs before another write is queued.
    if (MMREQ_result_arrived(s)) {
      if (MMREQ_succeeded(s.result)) {
        // A broadcast has no reply to time.
        MMREQ_report_success(out, s, AnyData_CastTo_UINT32(&MME_SlaveAddr[i]) == MODTL_BROADCAST);
      } else {
        MMREQ_report_failure(out, s.result);
      }
    }
    if (pulses != 0 && registered && MMO_isOnline()) {
      // A locked snapshot is in use by the master, so the pulse is logged as an event and not
      // carried out; it is not kept for later.
      if (MME_BufferLock[i] != 0) {
        EVR_writeEventWithCurrentTime(30, 0, write_now.handle, &AnyStr_Pulsed, module_handle(i),
                                      &MME_AnyStr_WriteNowPulsedWhileBusy);
      } else {
        // A write queued and not yet taken sends the renewed snapshot.
        take_snapshot(i);
        // Nothing is queued while a request is pending, so each instance has at most one. Pending
        // is shown in this same step only if queueing succeeded.
        if (s.pending == 0 &&
            MMREQ_queue(s, module_handle(i), queue, MODMAST_ONE_SHOT, 1, MME_RequestCallback, MME_ResultCallback))
          MMREQ_show_pending(out, 1);
      }
    }
  }
  s.last_pending = s.pending;
  // Saved last, since the tests for Enable turning on or off above compare with the previous step.
  s.last_enable = enable;
}

// Called when the master is ready to send. Address, unit and count are taken from the setup at
// this moment, and the values from the snapshot made at the pulse.
void MME_RequestCallback(ModbusMasterRequestDescriptor* d) {
  uint16_t i = 0;
  if (d == nullptr || !instance_of(d->module, &i)) return;
  uint16_t table = 0, address = 0;
  reference(i, &table, &address);
  d->unit = static_cast<uint8_t>(AnyData_CastTo_UINT32(&MME_SlaveAddr[i]));
  d->operation = 1;
  d->single = AnyData_CastTo_UINT32(&MME_RequestType[i]);
  d->count = MME_CalculateNumRegisters(i);
  d->connection = static_cast<uint8_t>(AnyData_CastTo_UINT32(&MME_Connection[i]));
  d->table = table;
  d->start = address;
  // Set before the words are filled in, so a WriteNow pulse during the exchange cannot replace the
  // snapshot. MME_ResultCallback releases it.
  MME_BufferLock[i] = 1;
  // Without a word buffer the descriptor is still completed, but no values are written.
  if (d->items != nullptr) fill_words(i, d->items);
}

void MME_ResultCallback(const ModbusMasterResult* r) {
  uint16_t i = 0;
  if (r == nullptr || !instance_of(r->module, &i)) return;
  MMRequestState& s = MME_Request[i];
  // A result the shared code does not accept leaves the lock and the pending mark as they are.
  if (!MMREQ_take_result(s, r)) return;
  // Frees the snapshot for the next pulse whether the write succeeded or failed; the outputs
  // follow at the next step, when MME_Operate finds the stored result.
  MME_BufferLock[i] = 0;
  s.pending = 0;
}
