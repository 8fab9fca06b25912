// The Modbus Master Device module: its state, registers, initialisation,
// step and master callbacks.
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "comms/modpl.h"
#include "framework/regdecl.h"
#include "framework/str_texts.h"
#include "host/pos_time.h"
#include "host/time_ravo.h"
#include "netmods/mdm.h"
#include "netmods/mmformat.h"
#include "netmods/mmm.h"
#include "netmods/mmo.h"

// Reads a block of Modbus registers through the master queue and publishes it as up to 32 typed
// outputs. MDM_Operate queues a request; MDM_RequestCallback fills in its address and size when
// the master is about to send it; MDM_ResultCallback decodes the answer into working cells, and
// the next step publishes them. The request state and the cells are shared between the step and
// the callbacks, with the request id and the pending flag tying an answer to its request. Failures
// are counted, and at the set threshold substitutes go out through the same cells.
MODHELP_DEFINE_STATE(MDM, MDM_NUM_INSTANCES, MDM_NUM_INPUTS);
std::array<AnyData, MDM_NUM_INSTANCES> MDM_Connection{}, MDM_SlaveAddr{}, MDM_DeviceType{}, MDM_SlaveName{},
    MDM_CommsErrorCount{}, MDM_CommsErrorOutputValue{};
std::array<std::array<AnyData, MDM_NUM_VALUES>, MDM_NUM_INSTANCES> MDM_Value{};
std::array<std::array<TimeStamp, MDM_NUM_VALUES>, MDM_NUM_INSTANCES> MDM_ValueStamp{};
std::array<AnyData, MDM_NUM_INSTANCES> MDM_Pending{}, MDM_Status{}, MDM_SuccessfulRead{}, MDM_UnsuccessfulRead{},
    MDM_ExceptionCode{}, MDM_UpdatePeriod{};
std::array<TimeStamp, MDM_NUM_INSTANCES> MDM_PendingStamp{};
std::array<MMRequestState, MDM_NUM_INSTANCES> MDM_Request{};
// A cell has no type of its own: it holds a raw integer, a float's bits or 0/1, and
// update_value_outputs must make the same choice from the map entry as the code that filled it.
std::array<MDM_LocalValues, MDM_NUM_INSTANCES> MDM_LocalValueBuffer{};
std::array<uint16_t, MDM_NUM_INSTANCES> MDM_Comms_Error_Count{};
std::array<uint32_t, MDM_NUM_INSTANCES> MDM_Force_Output{};

namespace {

// These hold the characters of the two string setups; the register table reaches them through
// buffers().
std::array<std::array<char, MDM_DEVICE_TYPE_SIZE>, MDM_NUM_INSTANCES> device_type_text{};
std::array<std::array<char, MDM_SLAVE_NAME_SIZE>, MDM_NUM_INSTANCES> slave_name_text{};

// The numbers must match MDM_CommsErrorOutput, because report_failure compares the stored setting
// with that enum.
constexpr std::array<EnumEntry, 5> kOutputValueEntries = {
    {{0, "Old Value"}, {1, "Zero"}, {2, "Positive Max"}, {3, "Negative Max"}, {4, "Not Available"}}};
constexpr EnumList MDM_Comms_Err_Output_Enums{kOutputValueEntries.data(), 5};
constexpr NBBounds MDM_Slave_Addr_Bounds{ADT_UINT32, 1, 1, 255, ADT_UINT32};
constexpr NBBounds MDM_Comms_Error_Count_Bounds{ADT_UINT32, 1, 1, 255, ADT_UINT32};

constexpr uint16_t kValueFirst = 0xA9F4;   // values 1 to 24
constexpr uint16_t kValueSecond = 0xB000;  // values 25 to 32
constexpr uint16_t kValuesInFirst = 24;

// These are positions in kRegisterNames. The first two must stay 0 and 1, the numbers
// MDM_InputNames uses for the inputs, and kEvent must stay last because it sizes the name array.
enum Name : uint16_t {
  kEnable,
  kReadNow,
  kConnection,
  kSlaveAddr,
  kDeviceType,
  kSlaveName,
  kErrorCount,
  kErrorOutput,
  kValue,
  kPending,
  kStatus,
  kSuccessful,
  kUnsuccessful,
  kException,
  kPeriod,
  kEvent,
};
constexpr std::array<const char*, kEvent + 1> kRegisterNames = {"Enable",
                                                                "ReadNow",
                                                                "Connection",
                                                                "Slave Addr",
                                                                "Device Type",
                                                                "Slave Name",
                                                                "Comms Error Count",
                                                                "Comms Error Output Value",
                                                                "Value",
                                                                "Pending",
                                                                "Status",
                                                                "Successful Read",
                                                                "Unsuccessful Read",
                                                                "Exception Code",
                                                                "Update Period",
                                                                "Event"};

constexpr ModuleRuns run(uint16_t first) { return MODHELP_run(first, MDM_NUM_INSTANCES); }
constexpr uint16_t value_handle_base(uint16_t k) {
  // Each value output has a block of 64 handles, one per instance. k = 23 starts at 0xAFB4 and
  // ends at 0xAFF3; k = 24 moves to the second range at 0xB000, and k = 31 ends at 0xB1FF, just
  // below Exception Code at 0xB200.
  return k < kValuesInFirst ? static_cast<uint16_t>(kValueFirst + 64 * k)
                            : static_cast<uint16_t>(kValueSecond + 64 * (k - kValuesInFirst));
}

template <std::size_t S, std::size_t N>
constexpr Strided<char> buffers(std::array<std::array<char, S>, N>& texts) {
  // The stride is the size of one text, so instance i's buffer starts i * S characters after the
  // first.
  return Strided<char>{texts[0].data(), static_cast<std::ptrdiff_t>(S)};
}

// The plain "MD" default of Slave Name is replaced per instance by MDM_Factory_Init and
// MDM_create_values. The address limit of 255 lets MDM_RequestCallback narrow it to 8 bits without
// loss.
const std::array<RegisterDecl, 6> kSetups = {
    MODHELP_enumerated(kConnection, run(0xC032), MDM_Connection, &MMO_Connection_Enums, MMO_NO_CONNECTION),
    MODHELP_bounded(kSlaveAddr, run(0xB800), MDM_SlaveAddr, &MDM_Slave_Addr_Bounds),
    MODHELP_string(kDeviceType, run(0x991C), MDM_DeviceType, MDM_DEVICE_TYPE_SIZE, MMM_DEFAULT_DEVICE_TYPE,
                   buffers(device_type_text)),
    MODHELP_string(kSlaveName, run(0x995C), MDM_SlaveName, MDM_SLAVE_NAME_SIZE, "MD", buffers(slave_name_text)),
    MODHELP_bounded(kErrorCount, run(0xB840), MDM_CommsErrorCount, &MDM_Comms_Error_Count_Bounds),
    MODHELP_enumerated(kErrorOutput, run(0x8E8E), MDM_CommsErrorOutputValue, &MDM_Comms_Err_Output_Enums, 0),
};

// The value outputs must come first and in order, because MDM_default_label takes index k in this
// table as map entry k. Their displayed numbers start at 1.
const std::array<RegisterDecl, MDM_NUM_VALUES + 6> kOutputs = [] {
  std::array<RegisterDecl, MDM_NUM_VALUES + 6> o{};
  for (uint16_t k = 0; k < MDM_NUM_VALUES; ++k)
    o[k] = MODHELP_numbered(MODHELP_numeric(kValue, run(value_handle_base(k)), MODHELP_column(MDM_Value, k),
                                            MODHELP_column(MDM_ValueStamp, k)),
                            static_cast<uint16_t>(k + 1));
  o[MDM_NUM_VALUES] = MODHELP_boolean(kPending, run(0x65B2), MDM_Pending, MDM_PendingStamp.data());
  o[MDM_NUM_VALUES + 1] = MODHELP_boolean(kStatus, run(0x65F2), MDM_Status);
  o[MDM_NUM_VALUES + 2] = MODHELP_pulse(kSuccessful, run(0x343C), MDM_SuccessfulRead);
  o[MDM_NUM_VALUES + 3] = MODHELP_pulse(kUnsuccessful, run(0x347C), MDM_UnsuccessfulRead);
  o[MDM_NUM_VALUES + 4] = MODHELP_numeric(kException, run(0xB200), MDM_ExceptionCode);
  o[MDM_NUM_VALUES + 5] = MODHELP_numeric(kPeriod, run(0xB240), MDM_UpdatePeriod);
  return o;
}();

MMExchangeOutputs exchange_outputs(uint16_t i) {
  return {&MDM_Pending[i],          &MDM_PendingStamp[i],  &MDM_Status[i],      &MDM_SuccessfulRead[i],
          &MDM_UnsuccessfulRead[i], &MDM_ExceptionCode[i], &MDM_UpdatePeriod[i]};
}

uint16_t module_handle(uint16_t i) { return static_cast<uint16_t>(MDM_FIRST_HANDLE + i); }
bool instance_of(uint16_t module, uint16_t* i) {
  *i = static_cast<uint16_t>(module - MDM_FIRST_HANDLE);
  // The subtraction wraps for a handle below the first one, which the first comparison catches.
  // The range test must come before the flag is read, as it guards the array index. A nonzero
  // create flag means the instance does not exist.
  return module >= MDM_FIRST_HANDLE && *i < MDM_NUM_INSTANCES && MDM_CreateFlag[*i] == 0;
}
int queue_of(uint16_t i) { return MMO_getConnectionMappingToQIndex(AnyData_CastTo_UINT32(&MDM_Connection[i])); }

// An entry takes its raw integer unless its scale or offset moves it.
bool entry_scaled(uint16_t m, uint16_t k) {
  // The small tolerance treats a scale of 1 and an offset of 0 as exact despite rounding. decode
  // and update_value_outputs both ask this question, so a cell written as float bits is also read
  // as float bits.
  return !(std::abs(MMM_Get_Scale(m, k) - 1.0) < 0.000001 && std::abs(MMM_Get_Offset(m, k)) < 0.000001);
}
// Entry 0 speaks for the whole map: if it is packed, decode unpacks the block word by word.
bool packed_map(uint16_t m) { return !MMM_is_bit_map(m) && MMM_Get_Format(m, 0) == MM_PACKED_BOOL; }

// The substitute of a format for "Zero", "Positive Max" or "Negative Max",
// as its cell holds it.
uint32_t substitute(bool boolean, uint32_t f, uint32_t which) {
  const bool positive = which == MDM_POSITIVE_MAX;
  if (which == MDM_ZERO) return 0;
  // Booleans have no negative side, so "Negative Max" gives 0, as it does for the unsigned formats
  // below.
  if (boolean || f == MM_PACKED_BOOL) return positive ? 1 : 0;
  switch (f) {
    case MM_IEEE_FLOAT:
    case MM_SWAPPED_FLOAT: return std::bit_cast<uint32_t>(positive ? 3.4028235e38f : -3.4028235e38f);
    // The negative value is sign-extended to 0xFFFF8000 in the cell; the later cast to int16_t
    // brings back -32768.
    case MM_SINT16: return static_cast<uint32_t>(positive ? 32767 : -32768);
    case MM_SINT32:
    case MM_S32_2143: return positive ? 2147483647u : 0x80000000u;
    case MM_S32_M10K_4321:
    case MM_S32_M10K_2143: return static_cast<uint32_t>(positive ? 32767999 : -32767999);
    case MM_UINT16: return positive ? 65535u : 0;
    case MM_UINT32:
    case MM_U32_2143: return positive ? 4294967295u : 0;
    default: return positive ? 65535999u : 0;  // the unsigned M10k formats
  }
}

// The value outputs from the cells, typed by the map's entries.
void update_value_outputs(uint16_t i, uint16_t m) {
  const MDM_LocalValues& local = MDM_LocalValueBuffer[i];
  const uint8_t count = MMM_Get_Num_Of_Outputs(m);
  const bool bits = MMM_is_bit_map(m);
  const bool forced = MDM_Force_Output[i] != 0;
  TimeStamp now{};
  TimeGet(&now);
  for (uint16_t k = 0; k < MDM_NUM_VALUES; ++k) {
    AnyData* out = &MDM_Value[i][k];
    MDM_ValueStamp[i][k] = now;
    // Outputs beyond the map's entries are reset on each update, so a map with fewer entries
    // leaves no old values behind.
    if (k >= count) {
      MODHELP_not_available(out);
      continue;
    }
    const uint32_t f = MMM_Get_Format(m, k);
    const uint32_t cell = local.cells[k];
    // Substitutes are plain integers even where the entry is scaled. Without the forced flag,
    // 32767 for a scaled MM_SINT16 entry would be read as float bits and show up as a tiny number.
    const bool as_integer = forced || !entry_scaled(m, k);
    if (bits || f == MM_PACKED_BOOL)
      AnyData_Set_Boolean(out, cell != 0 ? 1 : 0);
    else if (MM_is_float(f) || !as_integer)
      AnyData_Set_Float(out, std::bit_cast<float>(cell));
    else if (f == MM_SINT16)
      AnyData_Set_INT16(out, static_cast<int16_t>(cell));
    else if (f == MM_UINT16)
      AnyData_Set_UINT16(out, static_cast<uint16_t>(cell));
    else if (MM_is_signed_32(f))
      AnyData_Set_INT32(out, static_cast<int32_t>(cell));
    else
      AnyData_Set_UINT32(out, cell);
  }
  // The flag covers one publication; the cells of the next good read follow the normal scaling
  // rule again.
  MDM_Force_Output[i] = 0;
}

void values_not_available(uint16_t i) {
  for (AnyData& v : MDM_Value[i]) MODHELP_not_available(&v);
}

// The received words into the cells. value(r) is the word at r - the first
// entry's register; only words received are read, only the module's 32
// cells written.
void decode(uint16_t i, uint16_t m, const ModbusMasterResult* r) {
  MDM_LocalValues& local = MDM_LocalValueBuffer[i];
  const uint8_t count = MMM_Get_Num_Of_Outputs(m);
  // A result without data counts as zero words received, so the cells keep their earlier values.
  const uint16_t received = r->items != nullptr ? r->received : 0;
  const int32_t first = MMM_Get_Modbus_Reg(m, 0);
  // The words at a register, false when they were not received.
  const auto words = [&](uint16_t k, std::size_t n, uint16_t* w) {
    // Worked in 64 bits so that an entry before the first register gives a negative offset and is
    // refused. With the first register at 40001, a two-word entry at 40005 has offset 4 and needs
    // at least 6 received words.
    const int64_t at = int64_t{MMM_Get_Modbus_Reg(m, k)} - first;
    if (at < 0 || at + static_cast<int64_t>(n) > received) return false;
    for (std::size_t j = 0; j < n; ++j) w[j] = r->items[at + static_cast<int64_t>(j)];
    return true;
  };
  std::array<uint16_t, 2> w{};
  if (MMM_is_bit_map(m)) {
    for (uint16_t k = 0; k < count && k < MDM_NUM_VALUES; ++k)
      if (words(k, 1, w.data())) local.cells[k] = w[0] != 0 ? 1 : 0;
  } else if (packed_map(m)) {
    for (uint16_t word = 0; word < count / 16; ++word) {
      // A word that did not arrive is skipped, leaving its 16 cells as they were. Entries past the
      // last full group of 16 are not unpacked.
      if (!words(static_cast<uint16_t>(16 * word), 1, w.data())) continue;
      // The highest bit goes to the lowest cell: 0x8001 in the first word sets cells 0 and 15.
      for (unsigned b = 0; b < 16; ++b) local.cells[16 * word + 15 - b] = (w[0] >> b) & 1u;
    }
  } else {
    for (uint16_t k = 0; k < count && k < MDM_NUM_VALUES; ++k) {
      const uint32_t f = MMM_Get_Format(m, k);
      if (!words(k, MM_is_two_word(f) ? 2 : 1, w.data())) continue;
      if (MM_is_float(f)) {
        // Float entries are stored as bits and leave the loop before the scale and offset step,
        // which applies to integer formats.
        local.cells[k] = MM_float_bits(f, w[0], w[1]);
        continue;
      }
      // The 64-bit type holds signed and unsigned 32-bit values alike, so the sign survives into
      // the scaling below.
      const int64_t raw = MM_raw_integer(f, w[0], w[1]);
      if (!entry_scaled(m, k)) {
        local.cells[k] = static_cast<uint32_t>(raw);
      } else {
        // The offset comes off before the division: a raw 1200 with offset 200 and scale 10 gives
        // 100.0.
        const double v = (static_cast<double>(raw) - MMM_Get_Offset(m, k)) / MMM_Get_Scale(m, k);
        local.cells[k] = std::bit_cast<uint32_t>(static_cast<float>(v));
      }
    }
  }
  local.count = count;
}

void clear_working_data(uint16_t i) {
  // This also drops the request id and the pending flag, so it belongs at points where an earlier
  // exchange should no longer count.
  MDM_Request[i] = MMRequestState{};
  MDM_LocalValueBuffer[i] = MDM_LocalValues{};
  MDM_Comms_Error_Count[i] = 0;
  MDM_Force_Output[i] = 0;
}

// A failed read: the error count and, at the threshold, the substitutes.
void report_failure(uint16_t i, uint16_t m) {
  MMRequestState& s = MDM_Request[i];
  uint16_t& errors = MDM_Comms_Error_Count[i];
  // The marker must not be incremented, since 0xFFFF would wrap to 0 and the count would start
  // again.
  if (errors != MDM_ERRORS_AT_THRESHOLD) ++errors;
  // With a Comms Error Count of 3, the first two failures leave the values alone. The third clears
  // Status, sets the marker and applies the substitute; each further failure in the row applies it
  // again, until a published success sets the count to 0. "Old Value" matches neither branch
  // below, so the outputs stay.
  if (errors == AnyData_CastTo_UINT32(&MDM_CommsErrorCount[i]) || errors == MDM_ERRORS_AT_THRESHOLD) {
    AnyData_Set_Boolean(&MDM_Status[i], 0);
    errors = MDM_ERRORS_AT_THRESHOLD;
    const uint32_t output = AnyData_CastTo_UINT32(&MDM_CommsErrorOutputValue[i]);
    if (output == MDM_ZERO || output == MDM_POSITIVE_MAX || output == MDM_NEGATIVE_MAX) {
      MDM_LocalValues& local = MDM_LocalValueBuffer[i];
      const uint8_t count = MMM_Get_Num_Of_Outputs(m);
      const bool bits = MMM_is_bit_map(m);
      for (uint16_t k = 0; k < count && k < MDM_NUM_VALUES; ++k)
        local.cells[k] = substitute(bits, MMM_Get_Format(m, k), output);
      local.count = count;
      // Must be set before the update, which reads it to choose the integer types and then clears
      // it.
      MDM_Force_Output[i] = 1;
      update_value_outputs(i, m);
    } else if (output == MDM_NOT_AVAILABLE) {
      values_not_available(i);
    }
  }
  MMREQ_report_failure(exchange_outputs(i), s.result, false);
}

}  // namespace

const ModuleRegisters MDM_registers{MDM_CLASS_ID, MDM_FIRST_HANDLE, 0,  MDM_NUM_INSTANCES,
                                    kOutputs,     kSetups,          {}, kRegisterNames};

void MDM_set_outputs_not_available(uint16_t i) {
  values_not_available(i);
  MMREQ_not_available(exchange_outputs(i));
}

void MDM_Factory_Init() {
  MODHELP_factory_init(MDM_Type);
  for (uint16_t i = 0; i < MDM_NUM_INSTANCES; ++i) {
    clear_working_data(i);
    MDM_set_outputs_not_available(i);
    // Written after the generic initialisation so that the numbered name, "MD1" for instance 0,
    // replaces the "MD" default.
    std::snprintf(slave_name_text[i].data(), MDM_SLAVE_NAME_SIZE, "MD%u", static_cast<unsigned>(i + 1));
  }
}

// Unlike the factory step, this leaves the slave name text alone, so a name set by the user is not
// overwritten at power-up.
void MDM_PowerUp_Init() {
  MODHELP_powerup_init(MDM_Type);
  for (uint16_t i = 0; i < MDM_NUM_INSTANCES; ++i) {
    clear_working_data(i);
    MDM_set_outputs_not_available(i);
  }
}

void MDM_create_values(uint16_t i) {
  std::snprintf(slave_name_text[i].data(), MDM_SLAVE_NAME_SIZE, "MD%u", static_cast<unsigned>(i + 1));
  AnyData_Set_Delta(&MDM_SuccessfulRead[i], 0);
  AnyData_Set_Delta(&MDM_UnsuccessfulRead[i], 0);
}

void MDM_start(uint16_t i) {
  MDM_set_outputs_not_available(i);
  clear_working_data(i);
  // A ReadNow pulse from before the instance went online would otherwise start a read in its first
  // step.
  MODHELP_forget_pulses(MDM_Input[i][MDM_INPUT_READ_NOW]);
}

void MDM_remove_request(uint16_t i) {
  // The state is forgotten only when a request really left the queue; otherwise pending stays set
  // until a callback clears it. The queue comes from the current Connection setup, so call this
  // before that setup changes.
  if (MMREQ_remove(module_handle(i), queue_of(i))) MMREQ_forget_removed(MDM_Request[i]);
}

uint16_t MDM_GetModuleIndexFromHandle(uint16_t handle) { return static_cast<uint16_t>(handle - MDM_FIRST_HANDLE); }
uint16_t MDM_Get_State(uint16_t i) { return MDM_State[i % MDM_NUM_INSTANCES]; }
void MDM_Inc_Setup_Count(uint16_t i) { ++MDM_SetupCount[i % MDM_NUM_INSTANCES]; }
void MDM_Inc_Setup_Count_Of_Online() {
  for (uint16_t i = 0; i < MDM_NUM_INSTANCES; ++i)
    if (MDM_CreateFlag[i] == 0 && MDM_Get_State(i) == 1) MDM_Inc_Setup_Count(i);
}

int MDM_is_register_a_dynamic_output_value_nvregister(uint16_t handle) {
  const auto in = [handle](uint16_t first, uint32_t values) {
    // The lower bound is tested first so the subtraction cannot wrap. The ranges span 24 * 64 =
    // 1536 and 8 * 64 = 512 handles, so 0xAFF3 is a value output while 0xAFF4 to 0xAFFF, between
    // the ranges, are not.
    return handle >= first && uint32_t{handle} - first < values * MDM_NUM_INSTANCES;
  };
  return in(kValueFirst, kValuesInFirst) || in(kValueSecond, MDM_NUM_VALUES - kValuesInFirst) ? 1 : 0;
}

int MDM_Match_MMM_Device_Type(uint16_t i) {
  const char* type = MM_text_of(MDM_DeviceType[i]);
  // The match is looked up afresh on each call and not stored, so a map that goes online or
  // offline takes effect at the next step or callback.
  for (uint16_t m = 0; m < MMM_NUM_INSTANCES; ++m)
    if (MMM_is_online(m) && std::strcmp(MMM_device_type(m), type) == 0) return m;
  return -1;
}

const char* MDM_online_check(uint16_t i) {
  const char* type = MM_text_of(MDM_DeviceType[i]);
  const char* name = MM_text_of(MDM_SlaveName[i]);
  // strspn stops at the first character outside the set: "MD#1" gives 2 against a length of 4 and
  // is refused.
  const auto valid = [](const char* text) { return std::strspn(text, MMM_ValidChars) == std::strlen(text); };
  if (type[0] == 0) return "MDM Setup Error: Invalid Device Type, cannot be empty.";
  if (std::strcmp(type, MMM_DEFAULT_DEVICE_TYPE) == 0)
    return "MDM Setup Error: Invalid Device Type, must change from default string.";
  if (!valid(type))
    return "MDM Setup Error: Invalid character in Device Type. Valid characters are (0-9, a-z, A-Z, \"-\", \".\")";
  if (name[0] == 0) return "MDM Setup Error: Invalid Slave Name, cannot be empty.";
  if (!valid(name))
    return "MDM Setup Error: Invalid character in Slave Name. Valid characters are (0-9, a-z, A-Z, \"-\", \".\")";
  const uint32_t address = AnyData_CastTo_UINT32(&MDM_SlaveAddr[i]);
  // Two online instances may share a slave name if they read the same address. The name is what
  // tells devices apart in the default labels, so one name for two addresses would make those
  // labels ambiguous.
  for (uint16_t j = 0; j < MDM_NUM_INSTANCES; ++j)
    if (j != i && MDM_CreateFlag[j] == 0 && MDM_State[j] == 1 && std::strcmp(MM_text_of(MDM_SlaveName[j]), name) == 0 &&
        AnyData_CastTo_UINT32(&MDM_SlaveAddr[j]) != address)
      return "MDM Setup Error: Duplicate Slave Name for different Slave Addresses not allowed.";
  return nullptr;
}

int MDM_default_label(uint16_t i, uint16_t register_handle, AnyData* a) {
  const int m = MDM_Match_MMM_Device_Type(i);
  // With no matching map the loop does not run. That case, a register that is not a value output
  // and an output beyond the map's entries all end in the exception below.
  for (uint16_t k = 0; m >= 0 && k < MDM_NUM_VALUES; ++k) {
    if (REGCAT_handle_of(kOutputs[k], i) != register_handle) continue;
    if (k >= MMM_Get_Num_Of_Outputs(static_cast<uint16_t>(m))) break;
    char label[MMM_LABEL_SIZE + MDM_SLAVE_NAME_SIZE + 1];
    std::snprintf(label, sizeof label, "%s@%s", MMM_Get_Label(static_cast<uint16_t>(m), k),
                  MM_text_of(MDM_SlaveName[i]));
    // A successful answer raises the setup count, so asking for a label is not a pure read.
    ++MDM_SetupCount[i];
    return COM_Reply_Text(a, label);
  }
  AnyData_Set_ExtExcept(a, EXC_NOT_AVAILABLE, 0, Str_BadHandle);
  return 0;
}

void MDM_Operate(uint16_t i) {
  if (i >= MDM_NUM_INSTANCES) return;
  MDM_Force_Output[i] = 0;
  const int queue = queue_of(i);
  const bool registered = MMO_isRegistered(queue) != 0;
  const uint32_t enable = AnyData_CastTo_Boolean(MDM_Input[i][MDM_INPUT_ENABLE].value);
  const int matched = MDM_Match_MMM_Device_Type(i);
  MMRequestState& s = MDM_Request[i];
  const MMExchangeOutputs out = exchange_outputs(i);
  if (enable == 0) {
    // The clean-up runs once, in the step where Enable turns off. Clearing pending here keeps an
    // abandoned request from blocking reads after the module is enabled again.
    if (s.last_enable != 0) {
      if (registered) MODMASTQFindAndRemove(module_handle(i), queue);
      s.pending = 0;
      MDM_set_outputs_not_available(i);
    }
  } else if (matched < 0) {
    MDM_set_outputs_not_available(i);
  } else {
    const auto m = static_cast<uint16_t>(matched);
    // This comes before the result check, so an answer or an error count from before the module
    // was disabled is not taken as new.
    if (s.last_enable == 0) clear_working_data(i);
    MMREQ_show_pending(out, s.pending);
    // A result is handled before the next request is considered, so one step can publish an answer
    // and queue the next poll while at most one request is pending.
    if (MMREQ_result_arrived(s)) {
      if (MMREQ_succeeded(s.result)) {
        // A good read whose map is not in status 1 is neither published nor counted as an error.
        if (MMM_Get_Status(m) == 1) {
          update_value_outputs(i, m);
          MMREQ_report_success(out, s);
          MDM_Comms_Error_Count[i] = 0;
        }
      } else {
        report_failure(i, m);
      }
    }
    // A ReadNow pulse is looked at only here, so one that came while the
    // module was disabled or without a map still counts now.
    ModuleInput& read_now = MDM_Input[i][MDM_INPUT_READ_NOW];
    const bool read_now_linked = read_now.handle != 0;
    // Looking at the pulse uses it up, so a ReadNow that comes while a request is still pending is
    // dropped, not saved for later.
    const bool pulsed = read_now_linked && MODHELP_pulses(read_now) != 0;
    if ((!read_now_linked || pulsed) && registered && MMO_isOnline() && s.pending == 0) {
      const uint32_t kind = read_now_linked ? MODMAST_ONE_SHOT : MODMAST_POLLING;
      if (MMM_Get_Status(m) == 1) {
        if (MMREQ_queue(s, module_handle(i), queue, kind, 0, MDM_RequestCallback, MDM_ResultCallback))
          MMREQ_show_pending(out, 1);
      } else {
        s.time = posTickCount();
        // No request goes out while the map is not ready, but taking a new id means a late answer
        // carrying the old one is ignored by MDM_ResultCallback.
        s.id = MODMASTGetNextRequestId(queue);
      }
    }
  }
  s.last_pending = s.pending;
  // Stored last, because the tests above need the previous step's value to notice Enable changing.
  s.last_enable = enable;
}

void MDM_RequestCallback(ModbusMasterRequestDescriptor* d) {
  uint16_t i = 0;
  // The descriptor is filled from the map and setup as they are now, not as they were when the
  // step queued the request.
  if (d == nullptr || !instance_of(d->module, &i)) return;
  const int matched = MDM_Match_MMM_Device_Type(i);
  if (matched < 0) {
    // The engine drops a request left as it was, and no result comes: the
    // request is no longer pending.
    MMREQ_forget_removed(MDM_Request[i]);
    return;
  }
  const auto m = static_cast<uint16_t>(matched);
  uint16_t table = 0, address = 0;
  modplConvertStringToAddress(MMM_Get_Start_Reg(m), &table, &address);
  d->unit = static_cast<uint8_t>(AnyData_CastTo_UINT32(&MDM_SlaveAddr[i]));
  d->operation = 0;
  d->count = MMM_Get_Request_Size(m);
  d->connection = static_cast<uint8_t>(AnyData_CastTo_UINT32(&MDM_Connection[i]));
  d->table = table;
  d->start = address;
}

void MDM_ResultCallback(const ModbusMasterResult* r) {
  uint16_t i = 0;
  if (r == nullptr || !instance_of(r->module, &i)) return;
  MMRequestState& s = MDM_Request[i];
  // An answer to an earlier request must not touch the cells or end the wait for the current one.
  if (r->request_id != s.id) return;
  const int matched = MDM_Match_MMM_Device_Type(i);
  if (matched >= 0) {
    s.result = MMResultStatus{r->success, r->exception, r->exception_code};
    if (MMREQ_succeeded(s.result) && MMM_Get_Status(static_cast<uint16_t>(matched)) == 1)
      decode(i, static_cast<uint16_t>(matched), r);
  }
  // Cleared last, after the result and the cells are written, because the step takes the end of
  // pending as the sign that an answer is there. It is cleared without a matching map too, or no
  // further request could be queued.
  s.pending = 0;
}
