// The Modbus Master Import module: its state, registers, initialisation,
// step and master callbacks.
#include <bit>
#include <cstring>

#include "comms/modpl.h"
#include "framework/regdecl.h"
#include "host/time_ravo.h"
#include "netmods/mmformat.h"
#include "netmods/mmi.h"
#include "netmods/mmo.h"

// Reads a block of Modbus registers or bits for each instance, by polling or on a pulse, and
// publishes the decoded values. MMI_Operate, the periodic step, queues a request;
// MMI_RequestCallback fills its descriptor from the setups, and MMI_ResultCallback decodes the
// answer into MMI_LocalValueBuffer. A later step publishes those cells and may queue again. Step
// and callbacks share MMI_Request and the buffer, so the cells are filled before pending is
// cleared. The decoding and publishing halves both go by table, Format and Scaling and must agree
// on what a cell holds.
MODHELP_DEFINE_STATE(MMI, MMI_NUM_INSTANCES, MMI_NUM_INPUTS);
std::array<AnyData, MMI_NUM_INSTANCES> MMI_Connection{}, MMI_SlaveAddr{}, MMI_RegAddr{}, MMI_NumReg{}, MMI_Format{},
    MMI_Scaling{}, MMI_ModbusInMinScale{}, MMI_ModbusInMaxScale{}, MMI_VYNOutMinScale{}, MMI_VYNOutMaxScale{};
std::array<std::array<AnyData, MMI_NUM_VALUES>, MMI_NUM_INSTANCES> MMI_Value{};
std::array<std::array<TimeStamp, MMI_NUM_VALUES>, MMI_NUM_INSTANCES> MMI_ValueStamp{};
std::array<AnyData, MMI_NUM_INSTANCES> MMI_Pending{}, MMI_Status{}, MMI_SuccessfulRead{}, MMI_UnsuccessfulRead{},
    MMI_ExceptionCode{}, MMI_UpdatePeriod{};
std::array<TimeStamp, MMI_NUM_INSTANCES> MMI_PendingStamp{};
std::array<MMRequestState, MMI_NUM_INSTANCES> MMI_Request{};
std::array<MMI_LocalValues, MMI_NUM_INSTANCES> MMI_LocalValueBuffer{};

namespace {

// Backing store of the Reg Addr strings; the rows lie end to end, so the string setup reaches an
// instance's text by a stride of MMI_REG_ADDR_SIZE.
std::array<std::array<char, MMI_REG_ADDR_SIZE>, MMI_NUM_INSTANCES> reg_addr_text{};

constexpr NBBounds MMI_Slave_Addr_Bounds{ADT_UINT32, 1, 1, 255, ADT_UINT32};
// The three numbers are lower bound, factory value and upper bound, as in scale_bounds. 32
// registers suit just the two-word formats; MMI_online_check applies the tighter limits of the
// others.
constexpr NBBounds MMI_Num_Reg_Bounds{ADT_UINT32, 1, 1, 32, ADT_UINT32};
constexpr NBBounds scale_bounds(float factory) {
  return NBBounds{ADT_FLOAT, regdecl::f32(-1e15f), regdecl::f32(factory), regdecl::f32(1e15f), ADT_FLOAT};
}
constexpr NBBounds MMI_Modbus_In_Min_Scale_Bounds = scale_bounds(0);
constexpr NBBounds MMI_Modbus_In_Max_Scale_Bounds = scale_bounds(65535);
constexpr NBBounds MMI_VYN_Out_Min_Scale_Bounds = scale_bounds(0);
// With the factory scales 0 to 65535 on both sides, scaling maps the factory format MM_UINT16 onto
// itself.
constexpr NBBounds MMI_VYN_Out_Max_Scale_Bounds = scale_bounds(65535);

// Indexes into kRegisterNames, so both lists must keep the same order. The first two are also the
// numbers in MMI_InputNames. A name added here without its string would leave a null pointer at
// the end of the array.
enum Name : uint16_t {
  kEnable,
  kReadNow,
  kConnection,
  kSlaveAddr,
  kRegAddr,
  kNumReg,
  kFormat,
  kScaling,
  kInMin,
  kInMax,
  kOutMin,
  kOutMax,
  kValue,
  kPending,
  kStatus,
  kSuccessful,
  kUnsuccessful,
  kException,
  kPeriod,
  kEvent,
};
constexpr std::array<const char*, kEvent + 1> kRegisterNames = {
    "Enable",  "ReadNow",          "Connection",        "Slave Addr",     "Reg Addr",       "NumReg", "Format",
    "Scaling", "ModbusInMinScale", "ModbusInMaxScale",  "VYNOutMinScale", "VYNOutMaxScale", "Value",  "Pending",
    "Status",  "Successful Read",  "Unsuccessful Read", "Exception Code", "Update Period",  "Event"};

constexpr ModuleRuns run(uint16_t first) { return MODHELP_run(first, MMI_NUM_INSTANCES); }

const std::array<RegisterDecl, 10> kSetups = {
    MODHELP_enumerated(kConnection, run(0x8F54), MMI_Connection, &MMO_Connection_Enums, 0),
    MODHELP_bounded(kSlaveAddr, run(0x4334), MMI_SlaveAddr, &MMI_Slave_Addr_Bounds),
    MODHELP_string(kRegAddr, run(0x552A), MMI_RegAddr, MMI_REG_ADDR_SIZE, "40001",
                   Strided<char>{reg_addr_text[0].data(), MMI_REG_ADDR_SIZE}),
    MODHELP_bounded(kNumReg, run(0x4374), MMI_NumReg, &MMI_Num_Reg_Bounds),
    MODHELP_enumerated(kFormat, run(0x7F3A), MMI_Format, &MM_Format_Enums, MM_UINT16),
    MODHELP_enumerated(kScaling, run(0x7F7A), MMI_Scaling, &MM_Scaling_Enums, 0),
    MODHELP_bounded(kInMin, run(0x43B4), MMI_ModbusInMinScale, &MMI_Modbus_In_Min_Scale_Bounds),
    MODHELP_bounded(kInMax, run(0x43F4), MMI_ModbusInMaxScale, &MMI_Modbus_In_Max_Scale_Bounds),
    MODHELP_bounded(kOutMin, run(0x4434), MMI_VYNOutMinScale, &MMI_VYN_Out_Min_Scale_Bounds),
    MODHELP_bounded(kOutMax, run(0x4474), MMI_VYNOutMaxScale, &MMI_VYN_Out_Max_Scale_Bounds),
};

// Each value owns a run of 64 handles, one for each instance: value 1 starts at 0x8000 and value
// 16 at 0x83C0, ending at 0x83FF, just below the Exception Code run at 0x8400. Another value would
// collide with it.
const std::array<RegisterDecl, MMI_NUM_VALUES + 6> kOutputs = [] {
  std::array<RegisterDecl, MMI_NUM_VALUES + 6> o{};
  for (uint16_t k = 0; k < MMI_NUM_VALUES; ++k)
    o[k] = MODHELP_numbered(MODHELP_numeric(kValue, run(static_cast<uint16_t>(0x8000 + 64 * k)),
                                            MODHELP_column(MMI_Value, k), MODHELP_column(MMI_ValueStamp, k)),
                            static_cast<uint16_t>(k + 1));
  o[MMI_NUM_VALUES] = MODHELP_boolean(kPending, run(0x63B0), MMI_Pending, MMI_PendingStamp.data());
  o[MMI_NUM_VALUES + 1] = MODHELP_boolean(kStatus, run(0x63F0), MMI_Status);
  o[MMI_NUM_VALUES + 2] = MODHELP_pulse(kSuccessful, run(0x3014), MMI_SuccessfulRead);
  o[MMI_NUM_VALUES + 3] = MODHELP_pulse(kUnsuccessful, run(0x3054), MMI_UnsuccessfulRead);
  o[MMI_NUM_VALUES + 4] = MODHELP_numeric(kException, run(0x8400), MMI_ExceptionCode);
  o[MMI_NUM_VALUES + 5] = MODHELP_numeric(kPeriod, run(0x8440), MMI_UpdatePeriod);
  return o;
}();

// Gathers one instance's result cells so that the shared MMREQ functions can write them without
// knowing this module's arrays.
MMExchangeOutputs exchange_outputs(uint16_t i) {
  return {&MMI_Pending[i],          &MMI_PendingStamp[i],  &MMI_Status[i],      &MMI_SuccessfulRead[i],
          &MMI_UnsuccessfulRead[i], &MMI_ExceptionCode[i], &MMI_UpdatePeriod[i]};
}

uint16_t module_handle(uint16_t i) { return static_cast<uint16_t>(MMI_FIRST_HANDLE + i); }
uint32_t format_of(uint16_t i) { return AnyData_CastTo_UINT32(&MMI_Format[i]); }
bool scaled(uint16_t i) { return AnyData_CastTo_UINT32(&MMI_Scaling[i]) == 1; }
double number(const AnyData& cell) { return AnyData_CastTo_Double(&cell); }

// The table and address of "Reg Addr"; false when it is no reference.
bool reference(uint16_t i, uint16_t* table, uint16_t* address) {
  return modplConvertStringToAddress(MM_text_of(MMI_RegAddr[i]), table, address) == 1;
}
bool bit_table(uint16_t table) { return table == MODPL_COILS || table == MODPL_DISCRETE_INPUTS; }
bool reads_bits(uint16_t i) {
  uint16_t table = 0, address = 0;
  return reference(i, &table, &address) && bit_table(table);
}

// True for a handle in this module's range whose create flag reads 0. 0x2503 gives 3; 0x2540 gives
// 64 and is refused. *i is written even on failure, so callers must test the answer before using
// it, and the range is tested before *i indexes the flags.
bool instance_of(uint16_t module, uint16_t* i) {
  *i = static_cast<uint16_t>(module - MMI_FIRST_HANDLE);
  return module >= MMI_FIRST_HANDLE && *i < MMI_NUM_INSTANCES && MMI_CreateFlag[*i] == 0;
}

int queue_of(uint16_t i) { return MMO_getConnectionMappingToQIndex(AnyData_CastTo_UINT32(&MMI_Connection[i])); }

// The decoded values published, typed by the table and format.
void publish_values(uint16_t i) {
  const MMI_LocalValues& local = MMI_LocalValueBuffer[i];
  const uint32_t f = format_of(i);
  // The table wins over Format: a coil or discrete input address gives booleans whatever Format
  // says, and booleans are not scaled.
  const bool bits = reads_bits(i) || f == MM_PACKED_BOOL;
  const bool as_float = scaled(i) && !bits;
  // One time is taken for the whole block, so values read together carry the same stamp.
  TimeStamp now{};
  TimeGet(&now);
  for (std::size_t k = 0; k < local.count && k < MMI_NUM_VALUES; ++k) {
    AnyData* out = &MMI_Value[i][k];
    const uint32_t cell = local.cells[k];
    if (bits)
      AnyData_Set_Boolean(out, cell != 0 ? 1 : 0);
    else if (MM_is_float(f) || as_float)
      AnyData_Set_Float(out, std::bit_cast<float>(cell));
    else if (f == MM_SINT16)
      AnyData_Set_INT16(out, static_cast<int16_t>(cell));
    else if (f == MM_UINT16)
      AnyData_Set_UINT16(out, static_cast<uint16_t>(cell));
    else if (MM_is_signed_32(f))
      AnyData_Set_INT32(out, static_cast<int32_t>(cell));
    else
      AnyData_Set_UINT32(out, cell);
    MMI_ValueStamp[i][k] = now;
  }
}

// A decoded integer in its cell: the integer, or its scaled float.
uint32_t integer_cell(uint16_t i, int64_t raw) {
  if (scaled(i)) return std::bit_cast<uint32_t>(MMI_ScaleValue(static_cast<double>(raw), i));
  return static_cast<uint32_t>(raw);
}

// The received words into the value cells: only the words received are
// read, at most the 16 cells written.
void decode(uint16_t i, const ModbusMasterResult* r) {
  MMI_LocalValues& local = MMI_LocalValueBuffer[i];
  // With no items the count is 0, so the loops below end before w is read.
  const uint16_t n = r->items != nullptr ? r->received : 0;
  const uint16_t* w = r->items;
  const uint32_t f = format_of(i);
  std::size_t count = 0;
  if (bit_table(r->table)) {
    for (; count < n && count < MMI_NUM_VALUES; ++count) local.cells[count] = w[count] != 0 ? 1 : 0;
  } else if (f == MM_PACKED_BOOL) {
    // Bit 15 of a word comes first: 0x8001 sets cells 0 and 15 and clears those between. One word
    // already fills the 16 cells.
    for (; count < 16u * n && count < MMI_NUM_VALUES; ++count)
      local.cells[count] = (w[count / 16] >> (15 - count % 16)) & 1u;
  } else if (!MM_is_two_word(f)) {
    for (; count < n && count < MMI_NUM_VALUES; ++count)
      local.cells[count] = integer_cell(i, MM_raw_integer(f, w[count], 0));
  } else {
    // Only whole pairs are decoded: 32 words give 16 values, and with 5 words the last is ignored.
    for (; count < n / 2u && count < MMI_NUM_VALUES; ++count) {
      const uint16_t first = w[2 * count], second = w[2 * count + 1];
      // Float bits go into the cell untouched, with no scaling; MMI_online_check refuses Scaling
      // for these formats.
      local.cells[count] =
          MM_is_float(f) ? MM_float_bits(f, first, second) : integer_cell(i, MM_raw_integer(f, first, second));
    }
  }
  local.count = static_cast<uint8_t>(count);
}

void clear_working_data(uint16_t i) {
  MMI_Request[i] = MMRequestState{};
  MMI_LocalValueBuffer[i] = MMI_LocalValues{};
}

}  // namespace

// Must stay below kOutputs and kSetups: within one file, dynamic initialisation runs in order of
// definition, and this object is built from both.
const ModuleRegisters MMI_registers{MMI_CLASS_ID, MMI_FIRST_HANDLE, 0,  MMI_NUM_INSTANCES,
                                    kOutputs,     kSetups,          {}, kRegisterNames};

void MMI_set_outputs_not_available(uint16_t i) {
  for (AnyData& v : MMI_Value[i]) MODHELP_not_available(&v);
  MMREQ_not_available(exchange_outputs(i));
}

void MMI_Factory_Init() {
  MODHELP_factory_init(MMI_Type);
  for (uint16_t i = 0; i < MMI_NUM_INSTANCES; ++i) {
    clear_working_data(i);
    MMI_set_outputs_not_available(i);
  }
}

void MMI_PowerUp_Init() {
  MODHELP_powerup_init(MMI_Type);
  for (uint16_t i = 0; i < MMI_NUM_INSTANCES; ++i) {
    clear_working_data(i);
    MMI_set_outputs_not_available(i);
  }
}

// Forgetting the pulses counted so far keeps a ReadNow from before the module went online from
// starting a read in the first step.
void MMI_start(uint16_t i) {
  MMI_set_outputs_not_available(i);
  clear_working_data(i);
  MODHELP_forget_pulses(MMI_Input[i][MMI_INPUT_READ_NOW]);
}

// The request state is touched just when a request was really removed; otherwise its pending flag
// stands until a result, or the disabling of the module, clears it.
void MMI_remove_request(uint16_t i) {
  if (MMREQ_remove(module_handle(i), queue_of(i))) MMREQ_forget_removed(MMI_Request[i]);
}

// Makes no range check, so a handle below MMI_FIRST_HANDLE wraps to a large index; instance_of is
// the checked form.
uint16_t MMI_GetModuleIndexFromHandle(uint16_t handle) { return static_cast<uint16_t>(handle - MMI_FIRST_HANDLE); }

// Linear between the input bounds and held at the output bounds outside them. With input 0 to 100
// and output 100 to 0, 25 gives 100 + 25 * -100 / 100 = 75, and 150 gives 0; the output range may
// thus run downward. The divisor is nonzero only because MMI_online_check demands in_max above
// in_min.
float MMI_ScaleValue(double x, uint16_t i) {
  const double in_min = number(MMI_ModbusInMinScale[i]), in_max = number(MMI_ModbusInMaxScale[i]);
  const double out_min = number(MMI_VYNOutMinScale[i]), out_max = number(MMI_VYNOutMaxScale[i]);
  if (x < in_min) return static_cast<float>(out_min);
  if (x > in_max) return static_cast<float>(out_max);
  return static_cast<float>(out_min + (x - in_min) * (out_max - out_min) / (in_max - in_min));
}

// Answers the message of the first rule broken, or null when the setups are usable. The limits
// follow from the 16 value cells that decode can fill.
const char* MMI_online_check(uint16_t i) {
  uint16_t table = 0, address = 0;
  if (!reference(i, &table, &address)) return "MMI Setup Error: Reg Addr Is Not Valid";
  const uint32_t n = AnyData_CastTo_UINT32(&MMI_NumReg[i]);
  // Bit tables end here because decode ignores Format and Scaling for them.
  if (bit_table(table)) return n > 16 ? "MMI Setup Error: NumReg Too Large For This Register Class" : nullptr;
  const uint32_t f = format_of(i);
  constexpr const char* kTooLarge = "MMI Setup Error: NumReg Too Large For This Format";
  if (MM_is_two_word(f)) {
    if (n > 32) return kTooLarge;
    if (n % 2 != 0) return "MMI Setup Error: NumReg Must Be Even For This Format";
  } else if (f == MM_PACKED_BOOL) {
    // A single register already yields 16 booleans, one for each Value output.
    if (n != 1) return kTooLarge;
  } else if (n > 16) {
    return kTooLarge;
  }
  if (!scaled(i)) return nullptr;
  if (MM_is_float(f) || f == MM_PACKED_BOOL) return "MMI Setup Error: Scaling Cannot Be Applied To This Format";
  const double in_min = number(MMI_ModbusInMinScale[i]), in_max = number(MMI_ModbusInMaxScale[i]);
  const MMFormatInfo& range = MM_Formats[f < MM_FORMAT_COUNT ? f : uint32_t{MM_UINT16}];
  // Written as a negated comparison so that a NaN bound is refused along with equal or reversed
  // ones.
  if (!(in_max > in_min)) return "MMI Setup Error: ModbusInMinScale Must Be Less Than ModbusInMaxScale";
  if (in_min < range.low) return "MMI Setup Error: ModbusInMinScale Is Below Valid Range For Chosen Format";
  if (in_min > range.high) return "MMI Setup Error: ModbusInMinScale Is Above Valid Range For Chosen Format";
  if (in_max < range.low) return "MMI Setup Error: ModbusInMaxScale Is Below Valid Range For Chosen Format";
  // The input bounds must be values the format can deliver: MM_SINT16 scaled with the factory
  // maximum of 65535 is refused here, since its range ends at 32767.
  if (in_max > range.high) return "MMI Setup Error: ModbusInMaxScale Is Above Valid Range For Chosen Format";
  return nullptr;
}

void MMI_Operate(uint16_t i) {
  if (i >= MMI_NUM_INSTANCES) return;
  // Pulses of a disabled period are dropped: the count is taken every step.
  const uint16_t pulses = MODHELP_pulses(MMI_Input[i][MMI_INPUT_READ_NOW]);
  const uint32_t enable = AnyData_CastTo_Boolean(MMI_Input[i][MMI_INPUT_ENABLE].value);
  const int queue = queue_of(i);
  const bool registered = MMO_isRegistered(queue) != 0;
  MMRequestState& s = MMI_Request[i];
  const MMExchangeOutputs out = exchange_outputs(i);
  if (enable == 0) {
    // Acts just on the first disabled step: the queued request is withdrawn, pending dropped and
    // the outputs invalidated. Later disabled steps leave everything alone.
    if (s.last_enable != 0) {
      if (registered) MODMASTQFindAndRemove(module_handle(i), queue);
      s.pending = 0;
      MMI_set_outputs_not_available(i);
    }
  } else {
    // On the step that enables the module, old request state and cells are dropped, so a result
    // from before the disabling is not published.
    if (s.last_enable == 0) clear_working_data(i);
    MMREQ_show_pending(out, s.pending);
    // A finished result is handled before the queueing below, so when polling the same step can
    // publish one answer and ask for the next.
    if (MMREQ_result_arrived(s)) {
      if (MMREQ_succeeded(s.result)) {
        publish_values(i);
        MMREQ_report_success(out, s);
      } else {
        // A failure does not write the Value outputs, so they keep the last values published.
        MMREQ_report_failure(out, s.result);
      }
    }
    if (registered && MMO_isOnline() && s.pending == 0) {
      const bool read_now_linked = MMI_Input[i][MMI_INPUT_READ_NOW].handle != 0;
      // Unlinked, a new request follows as soon as none is pending. Linked, it takes a pulse:
      // several pulses within one step make one request, and a pulse during a pending request is
      // lost, since its count was already taken above.
      if (!read_now_linked || pulses != 0) {
        const uint32_t kind = read_now_linked ? MODMAST_ONE_SHOT : MODMAST_POLLING;
        if (MMREQ_queue(s, module_handle(i), queue, kind, 0, MMI_RequestCallback, MMI_ResultCallback))
          MMREQ_show_pending(out, 1);
      }
    }
  }
  // Saved last, so that throughout the step these fields still hold the previous step's state, on
  // which the enable and disable edges above depend.
  s.last_pending = s.pending;
  s.last_enable = enable;
}

// The setups are read when the master calls back, not when the request is queued, so a change made
// in between still counts for this request.
void MMI_RequestCallback(ModbusMasterRequestDescriptor* d) {
  uint16_t i = 0;
  if (d == nullptr || !instance_of(d->module, &i)) return;
  uint16_t table = 0, address = 0;
  reference(i, &table, &address);
  // The setup bounds of 255 for the address and 32 for the count keep these narrowing casts from
  // losing bits.
  d->unit = static_cast<uint8_t>(AnyData_CastTo_UINT32(&MMI_SlaveAddr[i]));
  d->operation = 0;
  d->count = static_cast<uint16_t>(AnyData_CastTo_UINT32(&MMI_NumReg[i]));
  d->connection = static_cast<uint8_t>(AnyData_CastTo_UINT32(&MMI_Connection[i]));
  d->table = table;
  d->start = address;
}

void MMI_ResultCallback(const ModbusMasterResult* r) {
  uint16_t i = 0;
  if (r == nullptr || !instance_of(r->module, &i)) return;
  MMRequestState& s = MMI_Request[i];
  // A result that MMREQ_take_result refuses changes neither the cells nor pending here.
  if (!MMREQ_take_result(s, r)) return;
  if (MMREQ_succeeded(s.result)) decode(i, r);
  // Cleared after decoding: once pending reads 0 the step may queue the next request, and by then
  // the cells must hold this result. It is cleared after a failed exchange too, or polling would
  // stop.
  s.pending = 0;
}
