// Log registers: the element table, the recorders' operations on their logs
// and the method handler.
#include "framework/logreg.h"

#include <cstring>

#include "framework/labels.h"
#include "framework/logmem.h"
#include "framework/map2.h"
#include "framework/modhelp.h"
#include "framework/regclass.h"
#include "framework/str_texts.h"

// A flag of 0 means the register exists. Static storage starts at zero, so registers with an
// element count as created until LOG_Factory_Init stores their factory flag of 1.
std::array<uint16_t, LOG_DATA_RECORDER_LOGS> LOG_DRE_CreateFlag{};
std::array<uint16_t, LOG_WF_LOGS> LOG_WRE_CreateFlag{};
std::array<uint16_t, LOG_COMPACT_LOGS> LOG_Handle{};
std::array<uint32_t, LOG_COMPACT_LOGS> LOG_Saved_Log_Position{};

namespace {
int no_waveform_record(uint16_t, void*) { return 0; }
constexpr LogWaveformRecords kNoWaveformRecords{no_waveform_record};
}  // namespace

constinit Provided<LogWaveformRecords> LOG_WaveformRecords{"the Waveform Recorder logs' records", kNoWaveformRecords};

namespace {

constexpr uint16_t kDreModules = 0x0800;
constexpr uint16_t kWreModules = 0x0880;
constexpr uint16_t kFirstUpperDreIndex = LOG_FIRST_WF_INDEX + LOG_WF_LOGS;  // 34
constexpr uint16_t kRegistersWithElement = LOG_COMPACT_LOGS;                // 64

// Maps three index ranges to modules and create flags. Index 5 gives module 0x0805 and flag 5 of
// the Data Recorders; index 25 gives 0x0885 and flag 5 of the Waveform Recorders; index 40 skips
// the 14 waveform places and gives 0x081A and flag 26. Indices 64 to 69 get a null flag, by which
// LOG_Map and LOG_Factory_Init tell that no register stands behind them.
constexpr std::array<LogElement, LOG_REGISTERS> make_elements() {
  std::array<LogElement, LOG_REGISTERS> rows{};
  for (uint16_t i = 0; i < LOG_REGISTERS; ++i) {
    if (i < LOG_FIRST_WF_INDEX)
      rows[i] = {static_cast<uint16_t>(kDreModules + i), &LOG_DRE_CreateFlag[i], 1};
    else if (i < kFirstUpperDreIndex)
      rows[i] = {static_cast<uint16_t>(kWreModules + i - LOG_FIRST_WF_INDEX),
                 &LOG_WRE_CreateFlag[i - LOG_FIRST_WF_INDEX], 1};
    else if (i < kRegistersWithElement)
      rows[i] = {static_cast<uint16_t>(kDreModules + i - LOG_WF_LOGS), &LOG_DRE_CreateFlag[i - LOG_WF_LOGS], 1};
    else
      rows[i] = {0, nullptr, 1};
  }
  return rows;
}

// Methods of a log register.
constexpr uint16_t LOG_READ_NUM_RECORDS = 35;
constexpr uint16_t LOG_METHOD_36 = 36;
constexpr uint16_t LOG_READ_MAX_RECORDS = 37;
constexpr uint16_t LOG_READ_POSITION = 40;
constexpr uint16_t LOG_METHOD_41 = 41;
constexpr uint32_t LOG_NO_LIMIT = 0xFFFFFFFF;

// The tag-35 reply: size, seconds, microseconds, then the values.
constexpr std::size_t kReplyValuesAt = 12;
constexpr std::size_t kReplyValueSize = 6;
constexpr std::size_t kStoredValuesAt = 8;
constexpr std::size_t kStoredValueSize = 5;

bool has_element(uint16_t index) { return index < kRegistersWithElement; }

uint16_t handle_of(uint16_t index) { return static_cast<uint16_t>(LOG_FIRST_HANDLE + index); }

bool is_waveform_index(uint16_t index) {
  return index >= LOG_FIRST_WF_INDEX && index < LOG_FIRST_WF_INDEX + LOG_WF_LOGS;
}

int fail(AnyData* a, uint16_t code, int32_t value, const char* text) {
  AnyData_Set_ExtExcept(a, code, value, text);
  return 0;
}

// 21 of a Data Recorder log: the stored record {8-byte time stamp; n x
// {u8 tag; 4 value bytes}} spread into its reply form.
int read_dre_record(uint16_t index, uint32_t number, AnyData* a) {
  // Room for the largest record a log holds (a buffered ring's slot).
  std::array<uint8_t, sizeof(uint32_t) + LOGMEM_BUFFERED_RECORD_SIZE> stored;
  // The read stores the record's size in the first four bytes and the record after them, hence the
  // extra uint32_t of room. No part of the reply has been built yet, so a failed read needs no
  // undoing.
  if (LOGMEM->read(LOG_get_log_handle(index), number, stored.data()) == 0)
    return fail(a, EXC_NOT_AVAILABLE, static_cast<int32_t>(number), Str_NotAvailable);
  uint32_t size = 0;
  std::memcpy(&size, stored.data(), sizeof size);
  const uint8_t* record = stored.data() + sizeof size;
  // Sizes below 8 give no values instead of wrapping the unsigned subtraction, and a tail shorter
  // than 5 bytes is dropped. A size of 38 gives (38 - 8) / 5 = 6 values.
  uint32_t values = size >= kStoredValuesAt ? (size - static_cast<uint32_t>(kStoredValuesAt)) / 5 : 0;
  // With 16 values the reply ends at 12 + 6 x 16 = 108 bytes; of a longer record the first 16
  // values are answered.
  if (values > LOG_DRE_MAX_VALUES) values = LOG_DRE_MAX_VALUES;

  auto* out = static_cast<uint8_t*>(a->v.ptr);
  // The size counts what follows the size field: for 3 values it is 8 + 18 = 26, while 30 bytes
  // are written.
  const uint32_t reply_size = 8 + static_cast<uint32_t>(kReplyValueSize) * values;
  std::memcpy(out, &reply_size, 4);
  std::memcpy(out + 4, record, 8);  // seconds, microseconds
  for (uint32_t i = 0; i < values; ++i) {
    uint8_t* slot = out + kReplyValuesAt + kReplyValueSize * i;
    const uint8_t* value = record + kStoredValuesAt + kStoredValueSize * i;
    slot[0] = 0;
    std::memcpy(slot + 1, value, kStoredValueSize);
  }
  a->type = ADT_DRE_RECORD;
  return 1;
}

// 21 of a Waveform Recorder log: every record the log holds is answered by
// the demo waveform record of that recorder.
int read_waveform_record(uint16_t index, uint32_t number, AnyData* a) {
  const uint16_t memory = LOG_get_log_handle(index);
  const uint32_t counter = LOGMEM->counter(memory);
  const uint32_t held = LOGMEM->records_held(memory);
  // A record is readable when counter - held <= number < counter. With counter 120 and 50 records
  // held, 70 to 119 pass and 69 fails, because 120 - 69 = 51. The first test must stay first,
  // since it keeps the unsigned subtraction from wrapping; the record source is asked last, once
  // the number is known to be held.
  if (number >= counter || counter - number > held ||
      LOG_WaveformRecords->read(static_cast<uint16_t>(index - LOG_FIRST_WF_INDEX), a->v.ptr) == 0)
    return fail(a, EXC_NOT_AVAILABLE, static_cast<int32_t>(number), Str_NotAvailable);
  a->type = ADT_WAVEFORM_RECORD;
  return 1;
}

int read_record(uint16_t index, AnyData* a) {
  if (a->type != ADT_UINT32_PTR || a->v.ptr == nullptr) return fail(a, EXC_BAD_ARGUMENT, 0, Str_QravIntFault);
  // The number must be taken out before either reader runs, since both write the reply over it in
  // the same buffer.
  const uint32_t number = AnyData_CastTo_UINT32(a);
  return is_waveform_index(index) ? read_waveform_record(index, number, a) : read_dre_record(index, number, a);
}

// The bytes of a counted integer array (element 0 the count, in elements of
// the array's own width); false for any other argument.
bool counted_bytes(const AnyData* a, const uint8_t** bytes, uint32_t* length) {
  std::size_t width = 0;
  switch (a->type) {
    case ADT_INT32_ARRAY:
    case ADT_UINT32_ARRAY: width = 4; break;
    case ADT_INT16_ARRAY:
    case ADT_UINT16_ARRAY: width = 2; break;
    case ADT_INT8_ARRAY: width = 1; break;
    default: return false;
  }
  const auto* p = static_cast<const uint8_t*>(a->v.ptr);
  if (p == nullptr) return false;
  uint32_t count = 0;
  // count starts at zero, so a copy of 1 or 2 bytes leaves the upper bytes clear. Signed counts
  // are read as unsigned: -1 in an INT32 array becomes 0xFFFFFFFF and fails the length test below.
  std::memcpy(&count, p, width);  // the count in the array's own width (little-endian)
  // In 32 bits a count of 0x40000001 with width 4 would wrap to 4 bytes and pass; the 64-bit
  // product is 0x100000004 and is refused.
  const uint64_t total = uint64_t{count} * width;
  if (total > LOGMEM_PAGE_SIZE) return false;  // no record is that long
  *bytes = p + width;
  *length = static_cast<uint32_t>(total);
  return true;
}

// 22: the argument's bytes must be exactly one record.
int write_record(uint16_t index, AnyData* a) {
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;
  const uint16_t memory = LOG_get_log_handle(index);
  // An empty array has to be refused by a test of its own, because the record size can also be 0,
  // as it is without a log memory provider. LOG_Write comes last so that nothing is written unless
  // the length fits: a 28-byte record needs a 32-bit array with a count of 7 or a 16-bit one with
  // 14.
  if (is_waveform_index(index) || !counted_bytes(a, &bytes, &length) || length == 0 ||
      length != LOGMEM->record_size(memory) || LOG_Write(index, bytes) == 0)
    return fail(a, EXC_BAD_ARGUMENT, 0, Str_InvalidMethod);
  return REGCLASS_reply_true(a);
}

int reply_uint32(AnyData* a, uint32_t value) {
  AnyData_Set_UINT32_POINT(a, value);
  return 1;
}

}  // namespace

const std::array<LogElement, LOG_REGISTERS> LOG_Element = make_elements();

// clang-format off
const std::array<MethodSecurity, 17> LOG_MethodSecurity = {{
    {1, SEC_READ},   {2, SEC_READ},   {3, SEC_READ},   {128, SEC_SETUP}, {129, SEC_READ}, {130, SEC_READ},
    {131, SEC_READ}, {132, SEC_READ}, {133, SEC_READ}, {20, SEC_READ},   {21, SEC_READ},  {22, SEC_SETUP},
    {35, SEC_READ},  {36, SEC_READ},  {37, SEC_READ},  {40, SEC_READ},   {41, SEC_READ},
}};
// clang-format on

// ---- indices and handles -------------------------------------------------

uint16_t LOG_get_compact_log_index(uint16_t index) {
  // Waveform indices move behind the Data Recorders, and the upper Data Recorders close the gap:
  // 20 becomes 50, 33 becomes 63, 34 becomes 20 and 63 becomes 49. Indices from 64 up come back
  // unchanged and lie outside the compact arrays, so they must be ruled out before the result is
  // used to index one.
  if (is_waveform_index(index)) return static_cast<uint16_t>(index - LOG_FIRST_WF_INDEX + LOG_DATA_RECORDER_LOGS);
  if (index >= kFirstUpperDreIndex && index < kRegistersWithElement) return static_cast<uint16_t>(index - LOG_WF_LOGS);
  return index;
}

int LOG_is_handle_a_log_register(uint16_t handle) {
  // Covers the whole handle block, including 4032 to 4037, whose indices have no element.
  return handle >= LOG_FIRST_HANDLE && handle < LOG_FIRST_HANDLE + LOG_REGISTERS ? 1 : 0;
}

uint16_t LOG_convert_handle_to_log_register_index(uint16_t handle) {
  // There is no range check: handle 3967 would wrap to 65535, so the callers here ask
  // LOG_is_handle_a_log_register first.
  return static_cast<uint16_t>(handle - LOG_FIRST_HANDLE);
}

uint16_t LOG_convert_log_register_index_to_handle(uint16_t index) { return handle_of(index); }

int LOG_is_log_a_data_recorder_log(uint16_t index) {
  return has_element(index) && LOG_get_compact_log_index(index) < LOG_DATA_RECORDER_LOGS ? 1 : 0;
}

int LOG_is_handle_a_data_recorder_log(uint16_t handle) {
  return LOG_is_handle_a_log_register(handle) &&
         LOG_is_log_a_data_recorder_log(LOG_convert_handle_to_log_register_index(handle));
}

int LOG_is_handle_a_waveform_recorder_log(uint16_t handle) {
  return LOG_is_handle_a_log_register(handle) && is_waveform_index(LOG_convert_handle_to_log_register_index(handle))
             ? 1
             : 0;
}

uint16_t LOG_get_log_handle(uint16_t index) {
  return has_element(index) ? LOG_Handle[LOG_get_compact_log_index(index)] : 0;
}

uint16_t* LOG_get_log_handle_ptr(uint16_t index) {
  return has_element(index) ? &LOG_Handle[LOG_get_compact_log_index(index)] : nullptr;
}

uint32_t LOG_get_saved_log_position(uint16_t index) {
  return has_element(index) ? LOG_Saved_Log_Position[LOG_get_compact_log_index(index)] : 0;
}

void LOG_set_saved_log_position(uint16_t index, uint32_t position) {
  if (has_element(index)) LOG_Saved_Log_Position[LOG_get_compact_log_index(index)] = position;
}

void LOG_Set_CreateFlag(uint16_t index, uint16_t flag) {
  if (index < LOG_REGISTERS && LOG_Element[index].create_flag != nullptr) *LOG_Element[index].create_flag = flag;
}

uint32_t LOG_LogReg_read_position(uint16_t index) {
  // LOG_Create and LOG_WF_Create zero the saved position once the log has memory, so the live
  // counter answers from then on. After a destroy the saved value answers, because the counter
  // went with the memory.
  const uint32_t saved = LOG_get_saved_log_position(index);
  return saved != 0 ? saved : LOGMEM->counter(LOG_get_log_handle(index));
}

// ---- operations for the recorders ----------------------------------------

int LOG_Create(uint16_t index, uint16_t record_size, uint32_t depth, uint16_t location) {
  uint16_t* memory = LOG_get_log_handle_ptr(index);
  if (memory == nullptr || is_waveform_index(index)) return 0;
  // The saved position goes in as the preset, so the new counter carries on from it. It is cleared
  // only after the allocation, so a failed attempt keeps it for the next one.
  if (LOGMEM->allocate_with_counter(handle_of(index), memory, record_size, depth, LOG_get_saved_log_position(index),
                                    location) == 0)
    return 0;
  // Only a log that now has memory carries the count on.
  if (*memory != 0) LOG_set_saved_log_position(index, 0);
  return 1;
}

int LOG_WF_Create(uint16_t index, uint16_t samples, uint16_t half_cycles, uint16_t depth, uint16_t location) {
  uint16_t* memory = LOG_get_log_handle_ptr(index);
  if (memory == nullptr || !is_waveform_index(index)) return 0;
  // Slots come before samples here, the reverse of this function's own parameter order; both are
  // uint16_t, so the compiler would not notice a swap.
  if (LOGMEM->allocate_waveform(handle_of(index), memory, half_cycles, samples, depth,
                                LOG_get_saved_log_position(index), location) == 0)
    return 0;
  if (*memory != 0) LOG_set_saved_log_position(index, 0);
  return 1;
}

int LOG_Destroy(uint16_t index) {
  uint16_t* memory = LOG_get_log_handle_ptr(index);
  if (memory == nullptr) return 0;
  // Must come before the deallocation, which ends the counter. On a second call without memory, a
  // non-zero saved position is stored again and so is not lost.
  LOG_set_saved_log_position(index, LOG_LogReg_read_position(index));
  return LOGMEM->deallocate(memory);
}

int LOG_WF_Destroy(uint16_t index) {
  uint16_t* memory = LOG_get_log_handle_ptr(index);
  if (memory == nullptr) return 0;
  LOG_set_saved_log_position(index, LOG_LogReg_read_position(index));
  return LOGMEM->deallocate_waveform(memory);
}

int LOG_Write(uint16_t index, const void* record) { return LOGMEM->write(LOG_get_log_handle(index), record); }

int LOG_WF_UnFreezeSome(uint16_t index, uint32_t count) {
  return LOGMEM->unfreeze_some(LOG_get_log_handle(index), count);
}

int LOG_AllocateBlockMemory(uint16_t owner, uint16_t* dmm_handle, uint32_t bytes, uint8_t** address) {
  return LOGMEM->allocate_block(owner, dmm_handle, bytes, address);
}

int LOG_DeallocateBlockMemory(uint16_t dmm_handle) { return LOGMEM->deallocate_block(dmm_handle); }

void LOG_Factory_Init() {
  for (uint16_t i = 0; i < LOG_REGISTERS; ++i) {
    if (LOG_Element[i].create_flag == nullptr) continue;
    // The handle is just set to 0; no memory is given back to the log memory here.
    LOG_Handle[LOG_get_compact_log_index(i)] = 0;
    LOG_set_saved_log_position(i, 0);
    *LOG_Element[i].create_flag = LOG_Element[i].factory_flag;
  }
}

void LOG_PowerUp_Init() {}

// ---- the method handler ----------------------------------------------------

int LOG_Map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  if (index >= LOG_REGISTERS || LOG_Element[index].create_flag == nullptr) return MAP2_object_does_not_exist(a);
  const LogElement& element = LOG_Element[index];
  const uint16_t handle = handle_of(index);
  if (*element.create_flag != 0) {
    if (method != VYN_INT_CREATE) return MAP2_object_does_not_exist(a);
    *element.create_flag = 0;
    // Discards the position that the destroy request saved, so a register created again by this
    // method numbers its records from the start. A log whose memory alone was destroyed and
    // created by its recorder carries its numbers on.
    LOG_set_saved_log_position(index, 0);
    return REGCLASS_reply_true(a);
  }
  switch (method) {
    case VYN_READ_CLASS: return COM_Module_Read_Class(a, LOG_CLASS_ID);
    case VYN_READ_NAME: return COM_Read_Name(a, handle);
    case VYN_READ_LABEL: return COM_Read_Label(a, handle);
    case VYN_READ_TIMESTAMP:
    case LOG_METHOD_36:
    case LOG_METHOD_41: return fail(a, EXC_NOT_IMPLEMENTED, 0, Str_NotAvailable);
    case VYN_READ_VALUE: return read_record(index, a);
    case VYN_WRITE_VALUE: return write_record(index, a);
    case LOG_READ_NUM_RECORDS: return reply_uint32(a, LOGMEM->records_held(LOG_get_log_handle(index)));
    case LOG_READ_MAX_RECORDS: return reply_uint32(a, LOG_NO_LIMIT);
    case LOG_READ_POSITION: return reply_uint32(a, LOG_LogReg_read_position(index));
    case VYN_WRITE_LABEL: return LABELS_Write_Label(a, handle, LABEL_KIND_LABEL, requester);
    case VYN_READ_SECURITY_LEVEL: return COM_Read_SecurityLevel(a, LOG_MethodSecurity);
    case VYN_READ_ALL_SECURITY_LEVELS: return COM_Read_AllSecurityLevels(a, LOG_MethodSecurity);
    case VYN_READ_PARENT: return COM_Read_ParentHandle(a, element.module);
    case VYN_READ_OWNERS: return COM_Read_Owners(a, handle);
    case VYN_IS_A: return COM_IsA(a, LOG_CLASS_ID);
    case VYN_INT_CREATE: return REGCLASS_reply_true(a);  // it exists already
    // Once the flag is set, LOG_Map refuses everything except a later create. The results of
    // LOG_WF_Destroy and LOG_Destroy are ignored, so the reply is true also for a register that
    // had no memory.
    case VYN_INT_DESTROY:
      *element.create_flag = 1;
      LABELS_Destroy_Label(handle);
      if (is_waveform_index(index))
        LOG_WF_Destroy(index);
      else
        LOG_Destroy(index);
      return REGCLASS_reply_true(a);
    default: return fail(a, EXC_INVALID_REQUEST, 0, Str_InvalidMethod);
  }
}

// Places in the start-up passes (framework/vyninit.h).
MODHELP_REGISTER_INIT(InitPass::Factory, MODHELP_INIT(85, LOG_Factory_Init));
MODHELP_REGISTER_INIT(InitPass::PowerUp, MODHELP_INIT(74, LOG_PowerUp_Init));
