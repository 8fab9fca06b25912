// The data memory manager: the meter's log memory. It hands out up to 67
// memory objects, each a circular store of fixed-size records, and keeps
// their write and read cursors.
//
// High-speed objects live in a pool of 5120 pages of 1024 bytes. A record
// log of depth D and record size S holds record n (an absolute record
// number) at bytes (n mod D) x S to (n mod D) x S + S - 1 of its page chain
// seen as one byte string; a record may straddle one page boundary.
//
// Pages are numbered 1 to 5120 (0 = no page); DMM handles are object index
// + 1, so 1 to 67 (0 = none). Results are 1 for success and 0 for failure.
//
// The manager takes no lock. Objects are allocated and freed by request
// handlers while their owner is offline; a writer appends while readers
// copy, and a reader validates the record number before and after its copy
// and rejects a record the writer reached in between.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t DMM_PAGE_SIZE = 1024;
inline constexpr uint16_t DMM_POOL_PAGES = 5120;
inline constexpr uint16_t DMM_NUM_OBJECTS = 67;
inline constexpr uint16_t DMM_BITMAP_WORDS = DMM_POOL_PAGES / 16;  // 320

// Allocation kinds and locations of an object.
enum DmmKind : uint32_t {
  DMM_KIND_UNUSED = 0,
  DMM_KIND_RECORD_LOG = 1,
  DMM_KIND_WAVEFORM_LOG = 2,
  DMM_KIND_BLOCK = 3,
  DMM_KIND_CMT_BUFFERS = 4,
};
enum DmmLocation : uint16_t {
  DMM_LOCATION_UNUSED = 0,
  DMM_LOCATION_BUFFERED = 1,
  DMM_LOCATION_HIGH_SPEED = 2,
};

struct DmmObjectRecord {
  uint16_t owner = 0;       // object handle of the owner; 0 = object unused
  uint16_t first_page = 0;  // first page of the chain (high-speed only)
  uint16_t page_count = 0;  // pages taken (contiguous blocks: pages per block)
  uint32_t record_size = 0;
  uint32_t depth = 0;          // records (blocks) the object holds
  uint32_t preset_counter = 0; // record counter the object starts from
  uint32_t kind = DMM_KIND_UNUSED;
  uint16_t location = DMM_LOCATION_UNUSED;
};

struct DmmRunTimeRecord {
  uint16_t owner = 0;           // copy of the object's owner
  uint32_t records_held = 0;    // readable records, at most the depth
  uint32_t record_counter = 0;  // records ever written, from the preset on
  uint16_t current_page = 0;    // page the next record goes into
  uint16_t offset = 0;          // byte offset of the next record in that page
};

// ---- data model --------------------------------------------------------
extern std::array<std::array<uint8_t, DMM_PAGE_SIZE>, DMM_POOL_PAGES> Page;
extern uint16_t DmmNumberOfPages;
extern std::array<uint16_t, DMM_POOL_PAGES> NextPage;
extern std::array<uint16_t, DMM_BITMAP_WORDS> PageAvailable;  // set bit = free page
extern std::array<DmmObjectRecord, DMM_NUM_OBJECTS> DmmObject;
// Element 0 is the first handle of the list, element h the handle after h.
extern std::array<uint16_t, DMM_NUM_OBJECTS + 1> DmmUnusedList;
extern std::array<uint16_t, DMM_NUM_OBJECTS + 1> DmmUsedList;
extern std::array<DmmRunTimeRecord, DMM_NUM_OBJECTS> DMM_runTimeObject;
// Set by every operation that writes the table of the same name.
extern uint16_t DMM_NextPage_change;
extern uint16_t DMM_PageAvailable_change;
extern uint16_t DMM_UsedList_change;
extern uint16_t DMM_UnusedList_change;

// ---- life cycle --------------------------------------------------------
// The pool size and the bounds of a reserved window of pages (end, start;
// both 5120 in this build, so no page is reserved).
uint16_t DMM_Pool_Size(uint16_t* window_end, uint16_t* window_start);
// Builds the empty pool and object table, then runs DMM_PowerUp_Init.
void DMM_Factory_Init(int kind);
// Re-reads the pool size and rebuilds or clears the run-time cursors.
void DMM_PowerUp_Init();

// ---- record logs -------------------------------------------------------
// A high-speed record log of `depth` records of `record_size` bytes for
// `owner`; writes 0 to the handle first. A depth or size of 0 answers 1
// with no object. No free object or too few free pages: 0, nothing taken.
int DMM_AllocateMemory(uint16_t owner, uint16_t* dmm_handle, uint16_t record_size, uint32_t depth);
// Frees a record log and zeroes the handle; 1 without effect for a handle
// outside 1..67, 0 when the handle is not in use.
int DMM_DeallocateMemory(uint16_t* dmm_handle);
// 1 when a log of depth + 1 records of `record_size` bytes would fit into
// the free pages plus the pages the object already holds (1 when the size
// or the depth is 0).
int DMM_Query_Replacement(uint16_t dmm_handle, uint16_t record_size, uint32_t depth);
// Appends one record of the object's record size.
int DMM_memwrite(uint16_t dmm_handle, const void* record);
// Copies record n to `destination` as {u32 record size; record}; 0 when the
// log does not (or no longer) hold record n, also when it was overwritten
// while being copied. A full log never reads its oldest slot, the one the
// next write overwrites.
int DMM_memread(uint16_t dmm_handle, uint32_t record_number, void* destination);
uint32_t DMM_GetCounter(uint16_t dmm_handle);    // records ever written; 0 for a bad handle
uint32_t DMM_getNumRecords(uint16_t dmm_handle); // records held; 0 for a bad handle

// ---- handles and pages -------------------------------------------------
uint16_t DMM_convertDmmIndexToDmmHandle(uint16_t index);
uint16_t DMM_convertDmmHandleToDmmIndex(uint16_t handle);  // 0 outside 1..67
// ceil(bytes / 1024), capped at 0xFFFF.
uint16_t DMM_ConvertToPages(uint32_t bytes);
// Address of a page; null for page 0 or a page beyond the pool.
uint8_t* DMM_GetMemoryPtr(uint16_t page);

int DMM_IsPageAvailable(uint16_t page);
int DMM_GetPage(uint16_t page);   // mark used
int DMM_FreePage(uint16_t page);  // mark free
int DMM_SetNextPage(uint16_t page, uint16_t next);
uint16_t DMM_GetNextPage(uint16_t page);  // 0 for a page outside the pool
// First free page, scanning from the start of the bitmap word holding
// `start`; 0 when none.
uint16_t DMM_FindFirstFreePage(uint16_t start);
uint16_t DMM_GetNumberOfFreePages();
// A chain of ceil(bytes / 1024) free pages; its first page, or 0.
uint16_t DMM_GetBlocks(uint32_t bytes);
int DMM_FreeBlocks(uint16_t first_page);
// The longest run of consecutive free pages.
uint16_t DMM_FindBiggestContiguousBlock();
uint16_t DMM_GetUnusedObject();             // 0 when none is left
int DMM_FreeUsedObject(uint16_t dmm_handle);  // 0 when not in use
void dmm_initRunTimeData(uint16_t dmm_handle);
void dmm_clearRunTimeData(uint16_t dmm_handle);
