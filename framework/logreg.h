// Log registers (class 30): the objects through which recorded data is
// read. Each Data Recorder and Waveform Recorder owns one (its Data Log or
// Wform Log output). The recorder creates its log's memory through the
// register's operations and writes records into it; protocol clients read
// the records back by their absolute record number.
//
// 70 handles from 3968 (0x0F80); register index = handle - 3968:
//   0 to 19   Data Recorders 0 to 19 (modules 0x0800 to 0x0813)
//   20 to 33  Waveform Recorders 0 to 13 (modules 0x0880 to 0x088D)
//   34 to 63  Data Recorders 20 to 49 (modules 0x0814 to 0x0831)
//   64 to 69  no register: they never exist.
// The compact log index orders them by recorder: 0 to 49 the Data
// Recorders' logs, 50 to 63 the Waveform Recorders'.
//
// While a log has no memory (its recorder is offline) the register keeps the
// record counter as its saved position, so record numbers continue when the
// memory is created again.
//
// Reads (method 21): the argument is a uint32 pointer (tag 15) holding the
// record number, and the reply goes into the buffer it points at, which
// holds LOG_READ_BUFFER_SIZE bytes:
//   - a Data Recorder log answers tag 35: {u32 size = 8 + 6n; u32 seconds;
//     u32 microseconds; n values of 6 bytes {0; tag; 4 value bytes}}, at
//     most 16 values;
//   - a Waveform Recorder log answers tag 36, the demo waveform record of
//     that recorder (measure/demo.h), for any record number the log holds;
//   - a record the log does not hold answers exception 5 "Not Available"
//     with the record number as its value.
// Writes (method 22, setup access) take a counted integer array (tags 23 to
// 27, element 0 the count) whose elements hold exactly the record size in
// bytes; anything else answers exception 3 "Invalid Method" and leaves the
// log unchanged.
//
// Every caller holds the framework lock (requests, module passes, the 8 ms
// step); the log memory locks its own objects (storage/dmm.h).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/common.h"
#include "measure/demo.h"

inline constexpr uint16_t LOG_CLASS_ID = 30;
inline constexpr uint16_t LOG_FIRST_HANDLE = 0x0F80;  // 3968
inline constexpr uint16_t LOG_REGISTERS = 70;
inline constexpr uint16_t LOG_FIRST_WF_INDEX = 20;
inline constexpr uint16_t LOG_WF_LOGS = 14;
inline constexpr uint16_t LOG_DATA_RECORDER_LOGS = 50;
inline constexpr uint16_t LOG_COMPACT_LOGS = 64;

// Largest stored Data Recorder record (8 + 16 x 5) and the values a read
// builds at most.
inline constexpr uint32_t LOG_DRE_MAX_VALUES = 16;
inline constexpr uint32_t LOG_DRE_MAX_RECORD = 8 + 5 * LOG_DRE_MAX_VALUES;
// Bytes the buffer of a read must hold: the largest reply, the demo
// waveform record (3754 bytes).
inline constexpr std::size_t LOG_READ_BUFFER_SIZE = WFDEMO_RECORD_SIZE;

// One element per register: the owning module, its create flag (1 = does
// not exist; null for indices 64 to 69) and the factory flag.
struct LogElement {
  uint16_t module;
  uint16_t* create_flag;
  uint8_t factory_flag;
};
extern std::array<uint16_t, LOG_DATA_RECORDER_LOGS> LOG_DRE_CreateFlag;
extern std::array<uint16_t, LOG_WF_LOGS> LOG_WRE_CreateFlag;
extern const std::array<LogElement, LOG_REGISTERS> LOG_Element;
// Per compact index: the log's memory object (0 = none) and the record
// counter kept while it has none.
extern std::array<uint16_t, LOG_COMPACT_LOGS> LOG_Handle;
extern std::array<uint32_t, LOG_COMPACT_LOGS> LOG_Saved_Log_Position;
extern const std::array<MethodSecurity, 17> LOG_MethodSecurity;

// ---- indices and handles -------------------------------------------------
uint16_t LOG_get_compact_log_index(uint16_t index);
int LOG_is_handle_a_log_register(uint16_t handle);  // 3968 to 4037
uint16_t LOG_convert_handle_to_log_register_index(uint16_t handle);
uint16_t LOG_convert_log_register_index_to_handle(uint16_t index);
int LOG_is_log_a_data_recorder_log(uint16_t index);  // compact index below 50
int LOG_is_handle_a_data_recorder_log(uint16_t handle);
int LOG_is_handle_a_waveform_recorder_log(uint16_t handle);
// The memory object of a log (0 when it has none, or for an index without
// element), and the place that holds it (null for such an index).
uint16_t LOG_get_log_handle(uint16_t index);
uint16_t* LOG_get_log_handle_ptr(uint16_t index);
uint32_t LOG_get_saved_log_position(uint16_t index);
void LOG_set_saved_log_position(uint16_t index, uint32_t position);
// Does nothing for an index without element.
void LOG_Set_CreateFlag(uint16_t index, uint16_t flag);
// The log position: the saved position when it is not 0, else the record
// counter of the log's memory.
uint32_t LOG_LogReg_read_position(uint16_t index);

// ---- operations for the recorders ----------------------------------------
// A record log of `depth` records of `record_size` bytes, in the pool for
// location 2 and buffered otherwise; its record counter continues from the
// saved position, which then becomes 0. 1 (also when nothing was asked:
// depth or size 0), 0 when there is no memory for it.
int LOG_Create(uint16_t index, uint16_t record_size, uint32_t depth, uint16_t location);
// The same for a waveform log of `depth` records of `half_cycles` slots of
// `samples` samples.
int LOG_WF_Create(uint16_t index, uint16_t samples, uint16_t half_cycles, uint16_t depth, uint16_t location);
// Saves the log position, then frees the memory (the records are gone).
int LOG_Destroy(uint16_t index);
int LOG_WF_Destroy(uint16_t index);
// Appends one record (the log's record size); 0 when it is not written.
int LOG_Write(uint16_t index, const void* record);
// The waveform log keeps `count` records and restarts its current record.
int LOG_WF_UnFreezeSome(uint16_t index, uint32_t count);
// Contiguous work memory for modules.
int LOG_AllocateBlockMemory(uint16_t owner, uint16_t* dmm_handle, uint32_t bytes, uint8_t** address);
int LOG_DeallocateBlockMemory(uint16_t dmm_handle);

// Factory: no memory, saved positions 0, create flags as the elements say.
void LOG_Factory_Init();
void LOG_PowerUp_Init();  // nothing

// Method handler.
int LOG_Map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester);
