// The data memory manager: the meter's log memory. It hands out up to 67
// memory objects, each a circular store of fixed-size records (record logs:
// the event log, the Data Recorders' logs), a waveform log (storage/dmm_wf.h),
// a block of work memory or a COMTRADE buffer ring, and keeps their write and
// read cursors.
//
// Every object lives in one of two places: in the pool of 5120 pages of 1024
// bytes ("high-speed" location 2), or as a buffered log (location 1,
// storage/dmm_buf.h), a small RAM ring of its recorder that is later copied
// into a file and that is charged to the buffered-memory budget instead of
// the pool.
//
// A high-speed record log of depth D and record size S holds record n (an
// absolute record number) at bytes (n mod D) x S to (n mod D) x S + S - 1 of
// its page chain seen as one byte string; a record may straddle one page
// boundary. Waveform logs, blocks and COMTRADE rings take blocks of
// contiguous pages, chained through their first pages.
//
// Pages are numbered 1 to 5120 (0 = no page); DMM handles are object index
// + 1, so 1 to 67 (0 = none). Results are 1 for success and 0 for failure.
//
// Reading windows: a record log offers R = H records while the records held
// H are below the depth and R = depth - 1 once it is full (the oldest slot
// is the one the next write overwrites); a read of n is refused when n >= C
// (the record counter) or C - n > R, before the copy and again after it.
//
// Locks. The allocation lock guards the page tables, the object lists, the
// object records' allocation, the buffered-memory budget (a check and its
// charge in one step) and the memory figures. Each object has a lock of its
// own that guards its cursor, its buffered ring and file descriptors and a
// waveform log's current record: every write, freeze, header, unfreeze, read
// and ring lookup holds it. Allocation and deallocation take the allocation
// lock first and then the object's lock; a thread that holds an object lock
// takes no other lock (file I/O, the COMTRADE destination and debug output
// all happen outside it). Both are recursive, so one operation may call
// another of the same object.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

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
  uint32_t depth = 0;           // records (blocks) the object holds
  uint32_t preset_counter = 0;  // record counter the object starts from
  uint32_t kind = DMM_KIND_UNUSED;
  uint16_t location = DMM_LOCATION_UNUSED;
};

// The run-time cursor of an object. For a buffered object the counter and
// the records held count what was saved to its file; the records still in
// its RAM ring come on top (DMM_GetCounter, DMM_getNumRecords).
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
extern uint8_t DMM_NextPage_change;
extern uint8_t DMM_PageAvailable_change;
extern uint8_t DMM_UsedList_change;
extern uint8_t DMM_UnusedList_change;
// The CRC-16 of each table at its last accepted change (DMM_bist).
extern uint16_t DMM_NextPage_crc_prev;
extern uint16_t DMM_PageAvailable_crc_prev;
extern uint16_t DMM_UsedList_crc_prev;
extern uint16_t DMM_UnusedList_crc_prev;
inline constexpr std::size_t DMM_sizeof_NextPageArray_inBytes = sizeof(uint16_t) * DMM_POOL_PAGES;         // 10240
inline constexpr std::size_t DMM_sizeof_PageAvailableArray_inBytes = sizeof(uint16_t) * DMM_BITMAP_WORDS;  // 640
inline constexpr std::size_t DMM_sizeof_UsedList_inBytes = sizeof(uint16_t) * (DMM_NUM_OBJECTS + 1);       // 136
inline constexpr std::size_t DMM_sizeof_UnusedList_inBytes = sizeof(uint16_t) * (DMM_NUM_OBJECTS + 1);     // 136

// ---- locks -------------------------------------------------------------
using DmmLock = std::lock_guard<std::recursive_mutex>;
extern std::recursive_mutex DMM_AllocationLock;
// The lock of the object of a DMM handle (1 to 67).
std::recursive_mutex& DMM_objectLock(uint16_t dmm_handle);

// ---- life cycle --------------------------------------------------------
// The pool size and the bounds of a reserved window of pages (end, start;
// both 5120 in this build, so no page is reserved).
uint16_t DMM_Pool_Size(uint16_t* window_end, uint16_t* window_start);
uint16_t DMMJZ_Get_Memory_Size();  // 5120
// Builds the empty pool and object table, passes the kind on to
// dmmbuf_factoryInit (1 at start-up: old log files forgotten), then runs
// DMM_PowerUp_Init.
void DMM_Factory_Init(int kind);
// Re-reads the pool size, rebuilds or clears the run-time cursors, runs the
// buffered-log power-up (budget back to its start value, rings empty) and
// publishes the total and free memory figures.
void DMM_PowerUp_Init();
void DMM_MemoryDownGrade_Init();  // model hook: nothing
void DMM_Extended_Init();         // model hook: nothing
// Every cursor restarts from its object's first page with counters 0, and
// every buffered object's file is created afresh.
void DMM_runTimeInit();

// ---- record logs -------------------------------------------------------
// A high-speed record log of `depth` records of `record_size` bytes for
// `owner`; writes 0 to the handle first. A depth or size of 0 answers 1
// with no object. No free object or too few free pages: 0, nothing taken.
int DMM_AllocateMemory(uint16_t owner, uint16_t* dmm_handle, uint16_t record_size, uint32_t depth);
// The same with the record counter starting at `preset`: in the pool for
// location 2, as a buffered log (storage/dmm_buf.h) for any other location.
int DMM_AllocateMemory_And_Set_Counter(uint16_t owner, uint16_t* dmm_handle, uint16_t record_size, uint32_t depth,
                                       uint32_t preset, uint16_t location);
// Frees a record log (either location) and zeroes the handle; 1 without
// effect for a handle outside 1..67, 0 when the handle is not in use.
int DMM_DeallocateMemory(uint16_t* dmm_handle);
// 1 when a log of depth + 1 records of `record_size` bytes would fit into
// the free pages plus the pages the object already holds (1 when the size
// or the depth is 0).
int DMM_Query_Replacement(uint16_t dmm_handle, uint16_t record_size, uint32_t depth);
// Appends one record of the object's record size; 0 for a bad handle, a
// buffered ring that is full, or an object that is no record store.
int DMM_memwrite(uint16_t dmm_handle, const void* record);
// Copies record n to `destination` as {u32 record size; record} (the
// destination holds 4 + record size bytes, which is at most 4 + 1024 for a
// pool log and 4 + 5120 for a buffered one); 0 when the log does not (or no
// longer) hold record n, also when it was overwritten while being copied.
int DMM_memread(uint16_t dmm_handle, uint32_t record_number, void* destination);
// Records ever written and records held, each with the records still in a
// buffered object's RAM ring; 0 for a bad handle.
uint32_t DMM_GetCounter(uint16_t dmm_handle);
uint32_t DMM_getNumRecords(uint16_t dmm_handle);
// Sets the record counter (of the saved records, for a buffered object).
void DMM_SetCounter(uint16_t dmm_handle, uint32_t counter);
// Sets the records held; for a buffered object split with its ring
// (dmmbuf_setNumRecords).
void DMM_setNumRecords(uint16_t dmm_handle, uint32_t records);
uint32_t DMM_GetRecSize(uint16_t dmm_handle);
void DMM_SetRecSize(uint16_t dmm_handle, uint32_t record_size);
// Records in a buffered object's RAM ring; 0 for any other object.
uint32_t DMM_getNumBufferedRecords(uint16_t dmm_handle);
// Moves the oldest ring record of a buffered object into its file
// (dmmbuf_saveNextBufferedRecord); 0 for any other object.
int DMM_saveNextBufferedRecord(uint16_t dmm_handle);
// Brings the buffered logs' files in line with their descriptors.
int DMM_updateLogFiles();

// ---- work memory and COMTRADE rings ------------------------------------
// One contiguous block of ceil(bytes / 1024) pages (kind 3); `address` gets
// its first byte. 0 bytes answers 1 with no object.
int DMM_AllocateBlockMemory(uint16_t owner, uint16_t* dmm_handle, uint32_t bytes, uint8_t** address);
// 1 for a handle outside 1..67, 0 when the object is not in use.
int DMM_DeallocateBlockMemory(uint16_t dmm_handle);
// `buffers` contiguous blocks of ceil(bytes / 1024) pages each (kind 4);
// 0 bytes or no buffers answers 1 with no object.
int DMM_allocCmtBufferMemory(uint16_t owner, uint16_t* dmm_handle, uint32_t bytes_per_buffer, uint32_t buffers);
int DMM_deallocCmtFileOrBufMemory(uint16_t dmm_handle);
// The k-th block of a kind-4 object; null for a bad handle, another kind or
// k beyond its blocks.
uint8_t* DMM_getCmtBufMemPointer(uint16_t dmm_handle, uint32_t k);
uint8_t* DMM_getCmtFileMemPointer(uint16_t dmm_handle, uint32_t k);
// The object's first page followed count - 1 times (0 when the chain ends).
uint16_t DMM_cmtGetNextpageData(uint32_t count, uint16_t dmm_handle);

// ---- the buffered-memory budget ----------------------------------------
// Bytes left in the budget. Other parts charge it for work memory they keep
// themselves (Arithmetic, Scheduler, Time Of Use: the rounded size of their
// block per created module, taken at create and again at power-up, given
// back at destroy), and buffered logs are charged to it.
uint32_t DMM_getAvailableBufferedMemory();
// Budget minus bytes, floored at 0.
void DMM_decreaseAvailableBufferedMemory(uint32_t bytes);
// Budget plus bytes, capped at the build's budget; answers the new budget.
uint32_t DMM_increaseAvailableBufferedMemory(uint32_t bytes);
// The check and the charge in one step: 1 and the bytes taken when the
// budget holds them, else 0 and nothing taken.
int DMM_takeAvailableBufferedMemory(uint32_t bytes);
// Bytes rounded up to a multiple of 1024 (0xFFFFFFFF when that does not fit
// 32 bits, more than any budget).
uint32_t DMM_roundMemoryUpToNearestPageSize(uint32_t bytes);
// Publishes DIA_FreeContLogMemory (the largest free run of pages, KiB) and
// DIA_FreeLogMemory (budget / 1024 + free pages, KiB). Called after every
// allocation and deallocation; callers that change the budget call it too.
void DMM_updateAvailableMemoryOutputs();

// ---- self-test, printout, helpers --------------------------------------
// 1 when the page links, the free map and both object lists match their
// stored CRC-16 (a table changed since is accepted and its CRC stored).
int DMM_bist();
// Stored CRCs 0, every changed flag set.
void DMM_BistFactory_Init();
// The object table on a debug output slot, one line per object. Each line
// waits (up to DMM_PRINT_WAIT_MS) for 200 bytes of room in the debug
// output; the printout ends early when the room does not come.
void DMM_printBufferInfo(uint32_t slot);
inline constexpr uint32_t DMM_PRINT_WAIT_MS = 1000;
// Waits until the debug output has `bytes` free, sleeping in steps of 10 ms,
// at most DMM_PRINT_WAIT_MS; 1 when the room is there.
int DMM_waitForDebugRoom(uint32_t bytes);
// The half-cycle frequency over the last n half cycles, from the software
// clock's frequency; 0 when the host has no clock frequency (0) or no
// half-cycle data.
float DMM_getHalfCycleFreq(uint16_t half_cycles);
void DMM_move_16_bit_words(const void* source, void* destination, uint32_t count);
void move_lwords(const void* source, void* destination, uint32_t count);

// ---- handles and pages -------------------------------------------------
uint16_t DMM_convertDmmIndexToDmmHandle(uint16_t index);
uint16_t DMM_convertDmmHandleToDmmIndex(uint16_t handle);  // 0 outside 1..67
// ceil(bytes / 1024), capped at 0xFFFF.
uint16_t DMM_ConvertToPages(uint32_t bytes);
// Address of a page; null for page 0 or a page beyond the pool.
uint8_t* DMM_GetMemoryPtr(uint16_t page);

// The page-level operations; callers hold the allocation lock.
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
// `blocks` runs of `pages_per_block` contiguous free pages, each block's
// first page linked to the next block's; the first block's page, or 0 with
// nothing marked.
uint16_t DMM_GetContiguousBlocks(uint16_t pages_per_block, uint32_t blocks);
int DMM_FreeContiguousBlocks(uint16_t first_page, uint16_t pages_per_block);
// The longest run of consecutive free pages.
uint16_t DMM_FindBiggestContiguousBlock();
uint16_t DMM_GetUnusedObject();               // 0 when none is left
int DMM_FreeUsedObject(uint16_t dmm_handle);  // 0 when not in use
// The steps every allocator shares, under the allocation lock: an unused
// object, its storage taken by `take` (false: the object goes back and the
// answer is 0), then the record published with its cursor, the handle
// stored and the memory figures refreshed.
int dmm_allocateObject(uint16_t* dmm_handle, DmmObjectRecord record,
                       const std::function<bool(uint16_t handle, DmmObjectRecord& record)>& take);
// A record or waveform log for `owner`: its pages taken by `take_pages` for
// location 2, else a buffered log (storage/dmm_buf.h).
int dmm_allocateLog(uint16_t* dmm_handle, uint16_t owner, uint32_t kind, uint32_t record_size, uint32_t depth,
                    uint32_t preset, uint16_t location, bool (*take_pages)(DmmObjectRecord& record));
// Builds the cursor of an object from its record (by kind), or clears it.
void dmm_initRunTimeData(uint16_t dmm_handle);
void dmm_clearRunTimeData(uint16_t dmm_handle);
