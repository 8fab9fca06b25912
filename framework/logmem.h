// The log memory the framework keeps its logs in: the event log of the
// Event Log Controller, the logs behind the log registers, and the
// buffered-memory budget the module helper charges for a type's work
// memory. The data memory manager of the storage layer provides it
// (storage/dmm.h, where each call is described under its own name); without
// it every allocation, write and read fails and every log is empty.
//
// Handles are the manager's object handles (1 to 67, 0 none). Results are 1
// for success and 0 for failure.
#pragma once
#include <cstdint>

#include "framework/provided.h"

// Bytes of one page of the pool: no record of a record log is longer.
inline constexpr uint32_t LOGMEM_PAGE_SIZE = 1024;
// Bytes of the largest record a buffered log keeps (a waveform record).
inline constexpr uint32_t LOGMEM_BUFFERED_RECORD_SIZE = 5120;

struct LogMemory {
  // ---- record logs (DMM_AllocateMemory ... DMM_GetRecSize)
  int (*allocate)(uint16_t owner, uint16_t* handle, uint16_t record_size, uint32_t depth);
  int (*allocate_with_counter)(uint16_t owner, uint16_t* handle, uint16_t record_size, uint32_t depth, uint32_t preset,
                               uint16_t location);
  int (*deallocate)(uint16_t* handle);
  int (*query_replacement)(uint16_t handle, uint16_t record_size, uint32_t depth);
  int (*write)(uint16_t handle, const void* record);
  // Record n as {u32 record size; record}.
  int (*read)(uint16_t handle, uint32_t record_number, void* destination);
  uint32_t (*counter)(uint16_t handle);
  uint32_t (*records_held)(uint16_t handle);
  uint32_t (*record_size)(uint16_t handle);
  // True while the handle names a record log of `owner` with records of
  // `record_size` bytes.
  bool (*is_record_log_of)(uint16_t handle, uint16_t owner, uint32_t record_size);
  // ---- waveform logs (DMM_Allocate_WF_Memory_And_Set_Counter ...)
  int (*allocate_waveform)(uint16_t owner, uint16_t* handle, uint16_t slots, uint16_t samples, uint16_t depth,
                           uint32_t preset, uint16_t location);
  int (*deallocate_waveform)(uint16_t* handle);
  int (*unfreeze_some)(uint16_t handle, uint32_t keep);
  // ---- work memory (DMM_AllocateBlockMemory, DMM_DeallocateBlockMemory)
  int (*allocate_block)(uint16_t owner, uint16_t* handle, uint32_t bytes, uint8_t** address);
  int (*deallocate_block)(uint16_t handle);
  // ---- the buffered-memory budget: the check and the charge in one step,
  // the bytes given back, and the free-memory figures published again.
  int (*take_buffered)(uint32_t bytes);
  void (*give_back_buffered)(uint32_t bytes);
  void (*publish_figures)();
};

extern Provided<LogMemory> LOGMEM;
