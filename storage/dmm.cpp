// The data memory manager: page pool, object table, record logs, block
// memory, COMTRADE rings, the buffered-memory budget and the memory figures.
#include "storage/dmm.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "framework/anydata.h"
#include "framework/bistUtil.h"
#include "framework/dia_shared.h"
#include "framework/logmem.h"
#include "framework/modhelp.h"
#include "host/debug.h"
#include "host/ravo_interfaces.h"
#include "measure/qcalc_JZ.h"
#include "storage/dmm_budget.h"
#include "storage/dmm_buf.h"
#include "storage/dmm_wf.h"

// Hands out fixed-size pages from one static pool to numbered objects and runs the log objects
// among them as rings of records. An allocation takes a handle off the unused list, then gets pool
// pages or buffered memory, and only then publishes the object record with its run-time cursor. A
// write moves the cursor on, while a read works out a record's place from its number and the
// depth. DMM_AllocationLock covers the pool tables, the lists and the budget; a lock per object
// covers its record and cursor. Page and handle numbers start at 1, so that 0 can mean none.
std::array<std::array<uint8_t, DMM_PAGE_SIZE>, DMM_POOL_PAGES> Page{};
uint16_t DmmNumberOfPages = DMM_POOL_PAGES;
// Entry p - 1 holds the page linked after page p, 0 at the end of a chain. In a record log every
// page is linked; in block memory only the first page of each block is, since the rest follow by
// address.
std::array<uint16_t, DMM_POOL_PAGES> NextPage{};
// A one-bit marks a free page, so the all-zero start means that nothing can be allocated until
// DMM_Factory_Init sets the bits.
std::array<uint16_t, DMM_BITMAP_WORDS> PageAvailable{};
std::array<DmmObjectRecord, DMM_NUM_OBJECTS> DmmObject{};
// Both lists are linked by index: element 0 is the head and element h names the handle after h,
// with 0 as the end. After factory init this one reads 1, 2, 3 and so on, so handle 1 goes out
// first and element 0 then becomes 2.
std::array<uint16_t, DMM_NUM_OBJECTS + 1> DmmUnusedList{};
std::array<uint16_t, DMM_NUM_OBJECTS + 1> DmmUsedList{};
std::array<DmmRunTimeRecord, DMM_NUM_OBJECTS> DMM_runTimeObject{};
// The functions that alter a table raise its flag first, and DMM_bist passes the flag to the CRC
// check along with the last CRC. New code that writes a table directly must raise the flag too, or
// the contents change with no sign that the change was meant.
uint8_t DMM_NextPage_change = 0;
uint8_t DMM_PageAvailable_change = 0;
uint8_t DMM_UsedList_change = 0;
uint8_t DMM_UnusedList_change = 0;
uint16_t DMM_NextPage_crc_prev = 0;
uint16_t DMM_PageAvailable_crc_prev = 0;
uint16_t DMM_UsedList_crc_prev = 0;
uint16_t DMM_UnusedList_crc_prev = 0;

// Recursive because holders call functions that lock it again: dmm_allocateObject, for one, ends
// with DMM_updateAvailableMemoryOutputs. Where the code here needs an object's lock as well, it
// takes this one first; the opposite order could deadlock.
std::recursive_mutex DMM_AllocationLock;

namespace {

// Entry h - 1 belongs to handle h. These are recursive as well, since publish_object holds one
// while dmm_initRunTimeData takes it again.
std::array<std::recursive_mutex, DMM_NUM_OBJECTS> object_locks;

bool valid_handle(uint16_t handle) { return handle >= 1 && handle <= DMM_NUM_OBJECTS; }
bool valid_page(uint16_t page) { return page >= 1 && page <= DmmNumberOfPages; }

// Pages needed for a byte count formed from a depth and a record size; the
// product never wraps, and a count beyond 0xFFFF pages is capped there (more
// than the pool holds).
uint16_t pages_for(uint64_t bytes) {
  // Rounds up: with a page of 1024 bytes, 5000 bytes give 6023 / 1024 = 5 pages. Zero bytes give 0
  // pages, which take_chain and DMM_GetContiguousBlocks both refuse.
  uint64_t pages = (bytes + DMM_PAGE_SIZE - 1) / DMM_PAGE_SIZE;
  return static_cast<uint16_t>(std::min<uint64_t>(pages, 0xFFFF));
}

// A chain of `pages` free pages; its first page, or 0 when there are too few.
uint16_t take_chain(uint16_t pages) {
  // The count is checked before anything is taken, so the searches below find a page each time and
  // no half-built chain has to be undone. The caller must hold the allocation lock for that to
  // stay true.
  if (pages == 0 || pages > DMM_GetNumberOfFreePages()) return 0;
  DMM_NextPage_change = 1;
  uint16_t first = DMM_FindFirstFreePage(0);
  DMM_GetPage(first);
  uint16_t previous = first;
  for (uint16_t k = 1; k < pages; ++k) {
    // Pages are taken from the lowest up, so the search can resume at the last one taken. The
    // final page gets no link of its own: it already holds 0, because freeing a page in a chain
    // clears its link.
    uint16_t page = DMM_FindFirstFreePage(previous);
    DMM_GetPage(page);
    DMM_SetNextPage(previous, page);
    previous = page;
  }
  return first;
}

// The page reached from `page` by following `steps` links (0 when the chain
// ends first).
uint16_t follow(uint16_t page, uint32_t steps) {
  for (uint32_t i = 0; i < steps && page != 0; ++i) page = DMM_GetNextPage(page);
  return page;
}

// Gives an object's pages back to the pool, by the way its kind took them.
void free_pages(const DmmObjectRecord& object) {
  // A buffered object owns no pool pages, so there is nothing to return. For the rest the kind
  // decides: a record log is freed link by link, while the other kinds need page_count to reach
  // the unlinked pages inside each block.
  if (object.location != DMM_LOCATION_HIGH_SPEED || object.first_page == 0) return;
  if (object.kind == DMM_KIND_RECORD_LOG)
    DMM_FreeBlocks(object.first_page);
  else
    DMM_FreeContiguousBlocks(object.first_page, object.page_count);
}

// The object record and cursor of a fresh object, under its lock.
void publish_object(uint16_t handle, const DmmObjectRecord& record) {
  if (!valid_handle(handle)) return;
  // Record and cursor change under one hold of the lock, so a reader or writer that takes it sees
  // both old or both new.
  DmmLock object_lock(DMM_objectLock(handle));
  DmmObject[handle - 1] = record;
  dmm_initRunTimeData(handle);
}

// Clears the record and cursor of an object that is being freed.
void clear_object(uint16_t handle) {
  if (!valid_handle(handle)) return;
  DmmLock object_lock(DMM_objectLock(handle));
  DmmObject[handle - 1] = DmmObjectRecord{};
  dmm_clearRunTimeData(handle);
}

bool is_buffered(const DmmObjectRecord& object) { return object.location == DMM_LOCATION_BUFFERED; }

// The readable window of a record log (see dmm.h).
uint32_t readable_records(uint32_t held, uint32_t depth) { return held < depth ? held : depth - 1; }

// Testing n < counter first keeps the subtraction from wrapping. With counter 25 and 9 readable,
// record 16 passes (25 - 16 = 9) and record 15 fails (10).
bool in_window(uint32_t n, uint32_t counter, uint32_t readable) { return n < counter && counter - n <= readable; }

// Copies record n of a pool log, following its chain; 0 when the chain is
// shorter than the record's position. The caller holds the object's lock.
int copy_pool_record(const DmmObjectRecord& object, uint32_t n, uint8_t* out) {
  const uint32_t size = object.record_size;
  // Record n lives in slot n % depth. For n = 31, depth 20 and 100-byte records that is slot 11,
  // byte 1100; with 1024-byte pages the copy starts one link along the chain at offset 76. The
  // product is formed in 64 bits so that a deep log can't wrap it.
  const uint64_t position = static_cast<uint64_t>(n % object.depth) * size;
  if (position / DMM_PAGE_SIZE >= object.page_count) return 0;
  uint16_t page = follow(object.first_page, static_cast<uint32_t>(position / DMM_PAGE_SIZE));
  uint32_t offset = static_cast<uint32_t>(position % DMM_PAGE_SIZE);
  uint32_t copied = 0;
  // A record may straddle pages: each pass copies what is left of the current page, and later
  // pages are read from offset 0. A chain that ends early gives 0, though part of the record may
  // already be in the output.
  while (copied < size) {
    if (page == 0) return 0;
    const uint32_t chunk = std::min(size - copied, DMM_PAGE_SIZE - offset);
    std::memcpy(out + copied, DMM_GetMemoryPtr(page) + offset, chunk);
    copied += chunk;
    offset = 0;
    if (copied < size) page = DMM_GetNextPage(page);
  }
  return 1;
}

// Appends a record to a pool log. The caller holds the object's lock.
int write_pool_record(uint16_t handle, const DmmObjectRecord& object, const uint8_t* bytes) {
  DmmRunTimeRecord& cursor = DMM_runTimeObject[handle - 1];
  if (object.depth == 0 || object.first_page == 0 || !valid_page(cursor.current_page)) return 0;
  // With no record longer than a page, a write touches at most two pages, which is what the split
  // below relies on.
  if (object.record_size > DMM_PAGE_SIZE || cursor.offset >= DMM_PAGE_SIZE) return 0;

  const uint32_t size = object.record_size;
  const uint32_t room = DMM_PAGE_SIZE - cursor.offset;
  uint16_t page = cursor.current_page;
  uint16_t offset = cursor.offset;
  if (size > room) {
    // The next page is looked up before any byte is copied, so a broken chain leaves both the data
    // and the cursor as they were. With 10 bytes of room and a 30-byte record, 10 go here, 20 go
    // to the next page, and the offset becomes 20.
    const uint16_t next = DMM_GetNextPage(page);
    if (next == 0) return 0;  // the chain ends inside the record
    std::memcpy(DMM_GetMemoryPtr(page) + offset, bytes, room);
    DMMSTORE_markPageChange(page);
    std::memcpy(DMM_GetMemoryPtr(next), bytes + room, size - room);
    DMMSTORE_markPageChange(next);
    page = next;
    offset = static_cast<uint16_t>(size - room);
  } else {
    std::memcpy(DMM_GetMemoryPtr(page) + offset, bytes, size);
    DMMSTORE_markPageChange(page);
    offset = static_cast<uint16_t>(offset + size);
    // The offset must stay below the page size, so an exactly filled page moves the cursor on at
    // once. At the end of the chain this gives page 0, which the wrap below replaces once the
    // counter reaches a multiple of the depth.
    if (offset == DMM_PAGE_SIZE) {
      page = DMM_GetNextPage(page);
      offset = 0;
    }
  }
  cursor.record_counter += 1;
  // The ring restarts after depth records, not at the end of the last page, so unused bytes there
  // stay unused. This keeps the writer in step with copy_pool_record, which places record n by n %
  // depth.
  if (cursor.record_counter % object.depth == 0) {
    page = object.first_page;
    offset = 0;
  }
  cursor.current_page = page;
  cursor.offset = offset;
  // The count stops at the depth: from then on each new record replaces an old one, while
  // record_counter goes on rising.
  if (cursor.records_held < object.depth) cursor.records_held += 1;
  return 1;
}

// The k-th block of a kind-4 object; 0 when there is none.
uint16_t cmt_block(uint16_t handle, uint32_t k) {
  if (!valid_handle(handle)) return 0;
  DmmLock object_lock(DMM_objectLock(handle));
  const DmmObjectRecord& object = DmmObject[handle - 1];
  if (object.kind != DMM_KIND_CMT_BUFFERS || k >= object.depth) return 0;
  // Links join the first pages of the blocks, so k steps lead to block k however many pages a
  // block has. The check of k against depth, the number of blocks, comes before the walk.
  return follow(object.first_page, k);
}

// An object of `blocks` contiguous blocks that hold `bytes` each.
DmmObjectRecord contiguous_object(uint16_t owner, uint32_t kind, uint32_t bytes, uint32_t blocks) {
  DmmObjectRecord record{};
  // This is the page count of one block, not of the whole object. DMM_FreeContiguousBlocks gets
  // the same figure back and steps through each block with it, so the meaning must not change.
  record.page_count = DMM_ConvertToPages(bytes);
  record.location = DMM_LOCATION_HIGH_SPEED;
  record.record_size = bytes;
  record.depth = blocks;
  record.owner = owner;
  record.kind = kind;
  return record;
}

// Fits the callback of dmm_allocateObject, which also passes a handle that pool blocks have no use
// for.
bool take_contiguous(uint16_t /*handle*/, DmmObjectRecord& record) {
  record.first_page = DMM_GetContiguousBlocks(record.page_count, record.depth);
  return record.first_page != 0;
}

}  // namespace

// Gives back a reference to the shared mutex without locking it; the caller locks it and keeps it
// for as long as it uses the record or cursor.
std::recursive_mutex& DMM_objectLock(uint16_t dmm_handle) {
  // A bad handle takes the first object's lock rather than none; every
  // operation rejects such a handle before it touches anything.
  return object_locks[valid_handle(dmm_handle) ? dmm_handle - 1 : 0];
}

// The common path of an allocation. The handle is reserved before `take` runs because buffered
// memory is set up under that handle; if `take` fails, the handle returns to the unused list and
// the caller keeps 0. The allocation lock is held throughout, so no one else can get the same
// handle or pages in between.
int dmm_allocateObject(uint16_t* dmm_handle, DmmObjectRecord record,
                       const std::function<bool(uint16_t handle, DmmObjectRecord& record)>& take) {
  *dmm_handle = 0;
  DmmLock allocation(DMM_AllocationLock);
  const uint16_t handle = DMM_GetUnusedObject();
  if (handle == 0) return 0;
  if (!take(handle, record)) {
    DMM_FreeUsedObject(handle);
    return 0;
  }
  // Comes after `take` has filled in the pages, since the cursor is worked out from first_page.
  publish_object(handle, record);
  *dmm_handle = handle;
  DMMSTORE_signalDmmObjectChange();
  DMM_updateAvailableMemoryOutputs();
  return 1;
}

// Fills in a log's record and picks its memory: a high-speed log calls take_pages, and any other
// location goes to the buffered side without calling it. A buffered log therefore keeps page_count
// and first_page at 0.
int dmm_allocateLog(uint16_t* dmm_handle, uint16_t owner, uint32_t kind, uint32_t record_size, uint32_t depth,
                    uint32_t preset, uint16_t location, bool (*take_pages)(DmmObjectRecord& record)) {
  DmmObjectRecord record{};
  record.owner = owner;
  record.location = location;
  record.kind = kind;
  record.preset_counter = preset;
  record.record_size = record_size;
  record.depth = depth;
  return dmm_allocateObject(dmm_handle, record, [take_pages](uint16_t handle, DmmObjectRecord& r) {
    if (r.location != DMM_LOCATION_HIGH_SPEED)
      return dmmbuf_allocateMemory(r.kind, handle, r.owner, r.record_size, r.depth) == 1;
    return take_pages(r);
  });
}

// ---- life cycle --------------------------------------------------------

uint16_t DMM_Pool_Size(uint16_t* window_end, uint16_t* window_start) {
  if (window_end != nullptr) *window_end = DMM_POOL_PAGES;
  if (window_start != nullptr) *window_start = DMM_POOL_PAGES;
  return DMM_POOL_PAGES;
}

uint16_t DMMJZ_Get_Memory_Size() { return DMM_Pool_Size(nullptr, nullptr); }

// Empties every table and then rebuilds the lists and the bitmap, so all objects and their data
// are lost. The four change flags go up first because all four checked tables are rewritten here.
void DMM_Factory_Init(int kind) {
  {
    DmmLock allocation(DMM_AllocationLock);
    DmmNumberOfPages = DMM_POOL_PAGES;
    uint16_t window_end = 0;
    uint16_t window_start = 0;
    const uint16_t pages = DMM_Pool_Size(&window_end, &window_start);
    DMM_NextPage_change = 1;
    DMM_PageAvailable_change = 1;
    DMM_UsedList_change = 1;
    DMM_UnusedList_change = 1;
    PageAvailable.fill(0);
    for (uint16_t i = 0; i < DMM_POOL_PAGES; ++i) {
      NextPage[i] = 0;
      const bool in_window = i >= window_start && i < window_end;
      // A page becomes free only if it lies in the pool and outside the window; the others keep a
      // zero bit and so are never handed out.
      if (i < pages && !in_window) PageAvailable[i / 16] |= static_cast<uint16_t>(1u << (i % 16));
    }
    DmmNumberOfPages = pages;
    for (uint16_t h = 1; h <= DMM_NUM_OBJECTS; ++h) clear_object(h);
    // Links each handle to the next: element 0 names handle 1, element 1 names handle 2, and the
    // last element gets the closing 0 below.
    for (uint16_t h = 0; h < DMM_NUM_OBJECTS; ++h) DmmUnusedList[h] = static_cast<uint16_t>(h + 1);
    DmmUnusedList[DMM_NUM_OBJECTS] = 0;
    DmmUsedList.fill(0);
    for (auto& page : Page) page.fill(0);
    dmmbuf_factoryInit(kind);
  }
  DMM_PowerUp_Init();
}

void DMM_PowerUp_Init() {
  DmmLock allocation(DMM_AllocationLock);
  uint16_t window_end = 0;
  uint16_t window_start = 0;
  DmmNumberOfPages = DMM_Pool_Size(&window_end, &window_start);
  for (uint16_t i = 0; i < DMM_NUM_OBJECTS; ++i) {
    const uint16_t handle = DMM_convertDmmIndexToDmmHandle(i);
    DmmLock object_lock(DMM_objectLock(handle));
    // Brings the two tables into line: an object with an owner but no cursor owner gets a fresh
    // cursor, and a cursor left without an object is cleared. Where both have an owner, the cursor
    // is kept with its counter and position.
    if (DmmObject[i].owner != 0 && DMM_runTimeObject[i].owner == 0)
      dmm_initRunTimeData(handle);
    else if (DmmObject[i].owner == 0 && DMM_runTimeObject[i].owner != 0)
      dmm_clearRunTimeData(handle);
  }
  dmmbuf_powerUpInit();
  const uint32_t reserved = window_end > window_start ? window_end - window_start : 0u;
  // Adds pages to KiB as they stand, so one page counts as one KiB.
  // DMM_updateAvailableMemoryOutputs does the same for the free figure.
  AnyData_Set_UINT32(&DIA_TotalLogMemory, DmmNumberOfPages - reserved + DMM_BUFFERED_BUDGET_KIB);
  DMM_updateAvailableMemoryOutputs();
}

void DMM_MemoryDownGrade_Init() {}
void DMM_Extended_Init() {}

// Restarts the existing objects from empty: they keep their memory, but counter, held count and
// offset go to 0 and the cursor to the first page. Unlike dmm_initRunTimeData, this does not apply
// the preset counter.
void DMM_runTimeInit() {
  {
    DmmLock allocation(DMM_AllocationLock);
    for (uint16_t i = 0; i < DMM_NUM_OBJECTS; ++i) {
      DmmLock object_lock(DMM_objectLock(DMM_convertDmmIndexToDmmHandle(i)));
      DmmRunTimeRecord& cursor = DMM_runTimeObject[i];
      cursor = DmmRunTimeRecord{};
      cursor.owner = DmmObject[i].owner;
      cursor.current_page = DmmObject[i].first_page;
    }
  }
  dmmbuf_recreateLogFiles();
}

// ---- record logs -------------------------------------------------------

int DMM_AllocateMemory(uint16_t owner, uint16_t* dmm_handle, uint16_t record_size, uint32_t depth) {
  return DMM_AllocateMemory_And_Set_Counter(owner, dmm_handle, record_size, depth, 0, DMM_LOCATION_HIGH_SPEED);
}

int DMM_AllocateMemory_And_Set_Counter(uint16_t owner, uint16_t* dmm_handle, uint16_t record_size, uint32_t depth,
                                       uint32_t preset, uint16_t location) {
  *dmm_handle = 0;
  // A log without records or without bytes counts as success and takes nothing. The caller must
  // therefore look at the handle, which is 0 here, and not just at the result.
  if (depth == 0 || record_size == 0) return 1;
  return dmm_allocateLog(dmm_handle, owner, DMM_KIND_RECORD_LOG, record_size, depth, preset, location,
                         [](DmmObjectRecord& r) {
                           r.page_count = pages_for(static_cast<uint64_t>(r.depth) * r.record_size);
                           r.first_page = take_chain(r.page_count);
                           return r.first_page != 0;
                         });
}

// Gives 1 for a handle out of range, as there is nothing to free, and 0 for one that isn't on the
// used list, such as a second free of the same number. The caller's handle is zeroed only after a
// real free.
int DMM_DeallocateMemory(uint16_t* dmm_handle) {
  const uint16_t handle = *dmm_handle;
  if (!valid_handle(handle)) return 1;
  DmmLock allocation(DMM_AllocationLock);
  if (DMM_FreeUsedObject(handle) == 0) return 0;
  // A copy, because clear_object wipes the table entry that free_pages still needs. The wipe comes
  // first so that a late reader or writer finds an empty record, not pages that may already belong
  // to someone else.
  const DmmObjectRecord object = DmmObject[handle - 1];
  if (is_buffered(object)) dmmbuf_deAllocateMemory(handle);
  clear_object(handle);
  free_pages(object);
  DMMSTORE_signalDmmObjectChange();
  *dmm_handle = 0;
  DMM_updateAvailableMemoryOutputs();
  return 1;
}

// Tells whether a log of this size would fit if the object under the handle were freed first;
// nothing is taken. It asks for one record more than the depth: 10 records of 100 bytes are judged
// as 1100 bytes. The answer can go stale as soon as the lock is released.
int DMM_Query_Replacement(uint16_t dmm_handle, uint16_t record_size, uint32_t depth) {
  if (record_size == 0 || depth == 0) return 1;
  DmmLock allocation(DMM_AllocationLock);
  const uint32_t needed = pages_for((static_cast<uint64_t>(depth) + 1) * record_size);
  uint32_t available = DMM_GetNumberOfFreePages();
  if (valid_handle(dmm_handle)) available += DmmObject[dmm_handle - 1].page_count;
  return needed <= available ? 1 : 0;
}

// Appends one record of the object's record_size, so the source must hold at least that many
// bytes. A handle of another kind gives 0, and the page change is signalled only after a
// successful write, with the lock released.
int DMM_memwrite(uint16_t dmm_handle, const void* record) {
  if (!valid_handle(dmm_handle)) return 0;
  int written = 0;
  {
    DmmLock object_lock(DMM_objectLock(dmm_handle));
    const DmmObjectRecord& object = DmmObject[dmm_handle - 1];
    if (object.kind != DMM_KIND_RECORD_LOG) return 0;
    if (object.location == DMM_LOCATION_HIGH_SPEED)
      written = write_pool_record(dmm_handle, object, static_cast<const uint8_t*>(record));
    else if (is_buffered(object))
      written = dmmbuf_writeRecord(dmm_handle, record);
  }
  if (written) DMMSTORE_signalDmmPageChange(dmm_handle);
  return written;
}

// Puts the record size in the first four bytes of the destination and the record after it, so the
// buffer needs room for record_size + 4. Those bytes may have been written even when the result is
// 0.
int DMM_memread(uint16_t dmm_handle, uint32_t record_number, void* destination) {
  if (!valid_handle(dmm_handle)) return 0;
  auto* out = static_cast<uint8_t*>(destination);
  uint32_t readable = 0;
  {
    DmmLock object_lock(DMM_objectLock(dmm_handle));
    const DmmObjectRecord& object = DmmObject[dmm_handle - 1];
    if (object.kind != DMM_KIND_RECORD_LOG || object.depth == 0) return 0;
    const DmmRunTimeRecord& cursor = DMM_runTimeObject[dmm_handle - 1];
    const uint32_t in_ring = is_buffered(object) ? dmmbuf_getNumBufferedRecords(dmm_handle) : 0;
    // For a buffered log the cursor leaves out the records still in the ring, so counter and held
    // count both get them added before the window is worked out.
    const uint32_t counter = cursor.record_counter + in_ring;
    readable = readable_records(cursor.records_held + in_ring, object.depth);
    if (!in_window(record_number, counter, readable)) return 0;
    const uint32_t size = object.record_size;
    // Pool records are at most a page (a write takes no larger one), so a
    // read never copies more than a page, or a ring slot.
    if (!is_buffered(object) && size > DMM_PAGE_SIZE) return 0;
    std::memcpy(out, &size, sizeof size);
    if (!is_buffered(object)) {
      if (copy_pool_record(object, record_number, out + sizeof size) == 0) return 0;
      // The writer cannot reach the record while this lock is held, so the
      // check after the copy answers as the one before it.
      return in_window(record_number, cursor.record_counter, readable) ? 1 : 0;
    }
  }
  // A buffered record may come from the log's file, which is read outside
  // the lock; the writer may have reached the record meanwhile.
  if (dmmbuf_readRecord(dmm_handle, record_number, out + sizeof(uint32_t)) == 0) return 0;
  // The counter is fetched anew: if writes during the read have pushed the record out of the
  // window, the bytes may be mixed and the read counts as failed.
  return in_window(record_number, DMM_GetCounter(dmm_handle), readable) ? 1 : 0;
}

uint32_t DMM_GetCounter(uint16_t dmm_handle) {
  if (!valid_handle(dmm_handle)) return 0;
  DmmLock object_lock(DMM_objectLock(dmm_handle));
  uint32_t counter = DMM_runTimeObject[dmm_handle - 1].record_counter;
  if (is_buffered(DmmObject[dmm_handle - 1])) counter += dmmbuf_getNumBufferedRecords(dmm_handle);
  return counter;
}

uint32_t DMM_getNumRecords(uint16_t dmm_handle) {
  if (!valid_handle(dmm_handle)) return 0;
  DmmLock object_lock(DMM_objectLock(dmm_handle));
  uint32_t held = DMM_runTimeObject[dmm_handle - 1].records_held;
  if (is_buffered(DmmObject[dmm_handle - 1])) held += dmmbuf_getNumBufferedRecords(dmm_handle);
  return held;
}

// Changes the number alone. Page, offset and records_held stay as they are, whereas
// dmm_initRunTimeData derives the position from the counter.
void DMM_SetCounter(uint16_t dmm_handle, uint32_t counter) {
  if (!valid_handle(dmm_handle)) return;
  DmmLock object_lock(DMM_objectLock(dmm_handle));
  DMM_runTimeObject[dmm_handle - 1].record_counter = counter;
}

void DMM_setNumRecords(uint16_t dmm_handle, uint32_t records) {
  if (!valid_handle(dmm_handle)) return;
  {
    DmmLock object_lock(DMM_objectLock(dmm_handle));
    if (is_buffered(DmmObject[dmm_handle - 1]))
      dmmbuf_setNumRecords(dmm_handle, records);
    else
      DMM_runTimeObject[dmm_handle - 1].records_held = records;
  }
  DMMSTORE_signalDmmObjectChange();
}

uint32_t DMM_GetRecSize(uint16_t dmm_handle) {
  if (!valid_handle(dmm_handle)) return 0;
  DmmLock object_lock(DMM_objectLock(dmm_handle));
  return DmmObject[dmm_handle - 1].record_size;
}

void DMM_SetRecSize(uint16_t dmm_handle, uint32_t record_size) {
  if (!valid_handle(dmm_handle)) return;
  DmmLock allocation(DMM_AllocationLock);
  DmmLock object_lock(DMM_objectLock(dmm_handle));
  DmmObject[dmm_handle - 1].record_size = record_size;
}

uint32_t DMM_getNumBufferedRecords(uint16_t dmm_handle) {
  if (!valid_handle(dmm_handle)) return 0;
  DmmLock object_lock(DMM_objectLock(dmm_handle));
  return is_buffered(DmmObject[dmm_handle - 1]) ? dmmbuf_getNumBufferedRecords(dmm_handle) : 0;
}

int DMM_saveNextBufferedRecord(uint16_t dmm_handle) {
  if (!valid_handle(dmm_handle)) return 0;
  {
    // The lock covers just the look at the location and is released before the save is called.
    DmmLock object_lock(DMM_objectLock(dmm_handle));
    if (!is_buffered(DmmObject[dmm_handle - 1])) return 0;
  }
  return dmmbuf_saveNextBufferedRecord(dmm_handle);
}

int DMM_updateLogFiles() { return dmmbuf_updateLogFiles(); }

// ---- work memory and COMTRADE rings ------------------------------------

int DMM_AllocateBlockMemory(uint16_t owner, uint16_t* dmm_handle, uint32_t bytes, uint8_t** address) {
  *dmm_handle = 0;
  if (address != nullptr) *address = nullptr;
  if (bytes == 0) return 1;
  if (dmm_allocateObject(dmm_handle, contiguous_object(owner, DMM_KIND_BLOCK, bytes, 1), take_contiguous) == 0)
    return 0;
  if (address != nullptr) {
    DmmLock object_lock(DMM_objectLock(*dmm_handle));
    *address = DMM_GetMemoryPtr(DmmObject[*dmm_handle - 1].first_page);
  }
  return 1;
}

// The handle comes by value, so the zero that the shared routine writes stays in this copy and the
// caller must clear its own.
int DMM_DeallocateBlockMemory(uint16_t dmm_handle) { return DMM_DeallocateMemory(&dmm_handle); }

int DMM_allocCmtBufferMemory(uint16_t owner, uint16_t* dmm_handle, uint32_t bytes_per_buffer, uint32_t buffers) {
  *dmm_handle = 0;
  if (bytes_per_buffer == 0 || buffers == 0) return 1;
  return dmm_allocateObject(dmm_handle, contiguous_object(owner, DMM_KIND_CMT_BUFFERS, bytes_per_buffer, buffers),
                            take_contiguous);
}

int DMM_deallocCmtFileOrBufMemory(uint16_t dmm_handle) { return DMM_DeallocateMemory(&dmm_handle); }

// Null when the handle is bad, the object is of another kind or k is not below the number of
// buffers.
uint8_t* DMM_getCmtBufMemPointer(uint16_t dmm_handle, uint32_t k) {
  const uint16_t page = cmt_block(dmm_handle, k);
  return page != 0 ? DMM_GetMemoryPtr(page) : nullptr;
}

uint8_t* DMM_getCmtFileMemPointer(uint16_t dmm_handle, uint32_t k) { return DMM_getCmtBufMemPointer(dmm_handle, k); }

// The count starts at one: 0 and 1 both give the first page, and 3 gives the page two links on. A
// count past the end of the chain gives 0.
uint16_t DMM_cmtGetNextpageData(uint32_t count, uint16_t dmm_handle) {
  if (!valid_handle(dmm_handle)) return 0;
  DmmLock object_lock(DMM_objectLock(dmm_handle));
  return follow(DmmObject[dmm_handle - 1].first_page, count > 0 ? count - 1 : 0);
}

// ---- the buffered-memory budget ----------------------------------------

uint32_t DMM_getAvailableBufferedMemory() {
  DmmLock allocation(DMM_AllocationLock);
  return dmmbuf_availableMemoryInBytes;
}

// Stops at 0 instead of wrapping: taking 500 from 300 leaves 0. DMM_takeAvailableBufferedMemory is
// the one that refuses such a request.
void DMM_decreaseAvailableBufferedMemory(uint32_t bytes) {
  DmmLock allocation(DMM_AllocationLock);
  dmmbuf_availableMemoryInBytes = bytes < dmmbuf_availableMemoryInBytes ? dmmbuf_availableMemoryInBytes - bytes : 0;
}

uint32_t DMM_increaseAvailableBufferedMemory(uint32_t bytes) {
  DmmLock allocation(DMM_AllocationLock);
  // Summed in 64 bits and capped at the full budget, so giving back too much can't wrap the figure
  // or raise it above what exists.
  const uint64_t sum = static_cast<uint64_t>(dmmbuf_availableMemoryInBytes) + bytes;
  dmmbuf_availableMemoryInBytes = static_cast<uint32_t>(std::min<uint64_t>(sum, DMM_BUFFERED_BUDGET));
  return dmmbuf_availableMemoryInBytes;
}

// All or nothing: the test and the subtraction share one hold of the lock, so two callers can't
// both claim the same bytes.
int DMM_takeAvailableBufferedMemory(uint32_t bytes) {
  DmmLock allocation(DMM_AllocationLock);
  if (bytes > dmmbuf_availableMemoryInBytes) return 0;
  dmmbuf_availableMemoryInBytes -= bytes;
  return 1;
}

uint32_t DMM_roundMemoryUpToNearestPageSize(uint32_t bytes) {
  const uint64_t rounded = (static_cast<uint64_t>(bytes) + DMM_PAGE_SIZE - 1) / DMM_PAGE_SIZE * DMM_PAGE_SIZE;
  // Close to the 32-bit limit the rounded value no longer fits, so the largest value is returned,
  // which need not be a multiple of the page size.
  return rounded > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(rounded);
}

// Publishes the largest free run in pages and the total free memory, in which the buffered bytes
// are cut down to whole KiB.
void DMM_updateAvailableMemoryOutputs() {
  DmmLock allocation(DMM_AllocationLock);
  AnyData_Set_UINT32(&DIA_FreeContLogMemory, DMM_FindBiggestContiguousBlock());
  AnyData_Set_UINT32(&DIA_FreeLogMemory, dmmbuf_availableMemoryInBytes / 1024 + DMM_GetNumberOfFreePages());
}

// ---- self-test, printout, helpers --------------------------------------

int DMM_bist() {
  DmmLock allocation(DMM_AllocationLock);
  const BistArray tables[] = {
      {NextPage.data(), DMM_sizeof_NextPageArray_inBytes, &DMM_NextPage_crc_prev, &DMM_NextPage_change},
      {PageAvailable.data(), DMM_sizeof_PageAvailableArray_inBytes, &DMM_PageAvailable_crc_prev,
       &DMM_PageAvailable_change},
      {DmmUsedList.data(), DMM_sizeof_UsedList_inBytes, &DMM_UsedList_crc_prev, &DMM_UsedList_change},
      {DmmUnusedList.data(), DMM_sizeof_UnusedList_inBytes, &DMM_UnusedList_crc_prev, &DMM_UnusedList_change},
  };
  for (const BistArray& t : tables)
    if (BIST_CrcUpdate(t.array, t.size, t.previous_crc, t.change_flag) == 0) return 0;
  return 1;
}

// Zeroes the stored CRCs and raises all the flags together, which marks every table as changed for
// the next check.
void DMM_BistFactory_Init() {
  DmmLock allocation(DMM_AllocationLock);
  DMM_NextPage_crc_prev = DMM_PageAvailable_crc_prev = DMM_UsedList_crc_prev = DMM_UnusedList_crc_prev = 0;
  DMM_NextPage_change = DMM_PageAvailable_change = DMM_UsedList_change = DMM_UnusedList_change = 1;
}

// Polls in steps of 10 ms and gives 0 once DMM_PRINT_WAIT_MS has been counted. Only the sleeps are
// counted, so the real wait can be somewhat longer.
int DMM_waitForDebugRoom(uint32_t bytes) {
  constexpr uint32_t kStepMs = 10;
  for (uint32_t waited = 0; DEBUG_bytesAvailableInTxBuffer() < bytes; waited += kStepMs) {
    if (waited >= DMM_PRINT_WAIT_MS) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
  }
  return 1;
}

void DMM_printBufferInfo(uint32_t slot) {
  varg_debugp(slot, "\nDMM Object Buffer Info:\n");
  varg_debugp(slot, "Note - Buffer info is only applicable to objects in buffered logging mode.\n\n");
  varg_debugp(slot, "Idx:  Handle  Mode        Depth  #Recs  Head  Tail      BufPtr\n");
  varg_debugp(slot, "====  ======  ====        =====  =====  ====  ====      ======\n\n");
  for (uint16_t i = 0; i < DMM_NUM_OBJECTS; ++i) {
    // Waits for room before each row and drops the remaining rows if the output doesn't drain, so
    // a stalled port can't hold the caller for long on every row.
    if (DMM_waitForDebugRoom(200) == 0) return;
    const uint16_t handle = DMM_convertDmmIndexToDmmHandle(i);
    DmmObjectRecord object{};
    {
      DmmLock object_lock(DMM_objectLock(handle));
      // Copied out so that the lock isn't held during the slow printing. The row then shows the
      // index followed by the owner.
      object = DmmObject[i];
    }
    varg_debugp(slot, "%3d:  0x%04x  ", i, object.owner);
    if (object.location == DMM_LOCATION_HIGH_SPEED) {
      varg_debugp(slot, "High-speed    N/A    N/A   N/A   N/A         N/A");
    } else if (object.location == DMM_LOCATION_BUFFERED) {
      varg_debugp(slot, "Buffered    ");
      dmmbuf_printBufferInfoForObject(slot, handle);
    } else {
      varg_debugp(slot, "N/A           N/A    N/A   N/A   N/A         N/A");
    }
    varg_debugp(slot, "\n");
  }
}

float DMM_getHalfCycleFreq(uint16_t half_cycles) {
  const uint32_t clock = TimeGetCurrentSWCLKFreq();
  if (clock == 0) return 0.0f;
  return QCALC_getHalfCycleFreq(static_cast<float>(clock), half_cycles);
}

void DMM_move_16_bit_words(const void* source, void* destination, uint32_t count) {
  // memmove lets source and destination overlap, and widening the count before the multiplication
  // keeps a large one from wrapping in 32 bits where size_t is wider.
  std::memmove(destination, source, std::size_t{count} * 2);
}

void move_lwords(const void* source, void* destination, uint32_t count) {
  std::memmove(destination, source, std::size_t{count} * 4);
}

// ---- handles and pages -------------------------------------------------

uint16_t DMM_convertDmmIndexToDmmHandle(uint16_t index) { return static_cast<uint16_t>(index + 1); }

// A bad handle gives index 0, the same as handle 1, so the caller must check the handle itself.
uint16_t DMM_convertDmmHandleToDmmIndex(uint16_t handle) {
  return valid_handle(handle) ? static_cast<uint16_t>(handle - 1) : 0;
}

uint16_t DMM_ConvertToPages(uint32_t bytes) { return pages_for(bytes); }

uint8_t* DMM_GetMemoryPtr(uint16_t page) { return valid_page(page) ? Page[page - 1].data() : nullptr; }

int DMM_IsPageAvailable(uint16_t page) {
  if (!valid_page(page)) return 0;
  const auto bit = static_cast<uint16_t>((page - 1) % 16);
  return (PageAvailable[(page - 1) / 16] >> bit) & 1u;
}

// Clears the page's free bit without asking whether it was set, so the caller must have found the
// page free. Like the other functions that alter the page tables, it takes no lock and relies on
// the caller's.
int DMM_GetPage(uint16_t page) {
  if (!valid_page(page)) return 0;
  DMM_PageAvailable_change = 1;
  PageAvailable[(page - 1) / 16] &= static_cast<uint16_t>(~(1u << ((page - 1) % 16)));
  return 1;
}

int DMM_FreePage(uint16_t page) {
  if (!valid_page(page)) return 0;
  DMM_PageAvailable_change = 1;
  PageAvailable[(page - 1) / 16] |= static_cast<uint16_t>(1u << ((page - 1) % 16));
  return 1;
}

int DMM_SetNextPage(uint16_t page, uint16_t next) {
  if (!valid_page(page)) return 0;
  DMM_NextPage_change = 1;
  NextPage[page - 1] = next;
  return 1;
}

uint16_t DMM_GetNextPage(uint16_t page) { return valid_page(page) ? NextPage[page - 1] : 0; }

// Starts at the word that holds page start + 1 and looks at that word from its lowest bit, so the
// result can lie below `start`. In word 2 with bits 0b1000, the answer is 2 * 16 + 3 + 1 = 36.
// Only whole words of 16 pages are searched, just as DMM_GetNumberOfFreePages counts only those.
uint16_t DMM_FindFirstFreePage(uint16_t start) {
  const auto last_word = static_cast<uint16_t>(DmmNumberOfPages / 16);
  for (auto word = static_cast<uint16_t>(start / 16); word < last_word; ++word) {
    const uint16_t bits = PageAvailable[word];
    if (bits == 0) continue;
    const auto page = static_cast<uint16_t>(word * 16 + std::countr_zero(bits) + 1);
    return page > DmmNumberOfPages ? 0 : page;
  }
  return 0;
}

uint16_t DMM_GetNumberOfFreePages() {
  uint32_t count = 0;
  for (uint16_t word = 0; word < DmmNumberOfPages / 16; ++word) count += std::popcount(PageAvailable[word]);
  return static_cast<uint16_t>(count);
}

uint16_t DMM_GetBlocks(uint32_t bytes) { return take_chain(pages_for(bytes)); }

int DMM_FreeBlocks(uint16_t first_page) {
  if (!valid_page(first_page)) return 0;
  uint16_t page = first_page;
  // A sound chain visits each page once; the bound keeps a damaged one finite.
  for (uint32_t steps = 0; page != 0 && steps < DmmNumberOfPages; ++steps) {
    // Read before the link is cleared, or the rest of the chain would be lost. The cleared link is
    // also what lets take_chain leave the last page of a new chain alone.
    const uint16_t next = DMM_GetNextPage(page);
    DMM_FreePage(page);
    DMM_SetNextPage(page, 0);
    page = next;
  }
  return 1;
}

// First fit, in two stages: the first finds all the blocks and links their first pages, the second
// marks the pages used. Blocks need not touch each other; only the pages within one must. No
// bitmap bit changes until every block is found.
uint16_t DMM_GetContiguousBlocks(uint16_t pages_per_block, uint32_t blocks) {
  if (pages_per_block == 0 || blocks == 0) return 0;
  // A quick refusal, with the product in 64 bits. Passing it is not enough, since the free pages
  // may be too scattered to form the runs.
  if (static_cast<uint64_t>(pages_per_block) * blocks > DMM_GetNumberOfFreePages()) return 0;
  uint16_t first = 0;
  uint16_t previous = 0;
  uint32_t found = 0;
  uint32_t candidate = DMM_FindFirstFreePage(0);
  while (found < blocks && candidate != 0 && candidate <= DmmNumberOfPages) {
    uint32_t run = 0;
    while (run < pages_per_block && candidate + run <= DmmNumberOfPages &&
           DMM_IsPageAvailable(static_cast<uint16_t>(candidate + run)))
      ++run;
    if (run == pages_per_block) {
      const auto start = static_cast<uint16_t>(candidate);
      if (found == 0)
        first = start;
      else
        DMM_SetNextPage(previous, start);
      previous = start;
      ++found;
      candidate += pages_per_block;
    } else {
      // No run that includes the page that stopped the count can work, so the search jumps past
      // it. From page 5 with a used page 8, the run is 3 and the next candidate is 9.
      candidate += run + 1;  // the page after the one that stopped the count
    }
  }
  uint16_t block = first;
  // Too few runs were found: the links made so far are undone so that these still free pages end
  // up with 0 again. Without this a later chain could end in a stale link.
  if (found < blocks) {
    for (uint32_t b = 0; b < found; ++b) {
      const uint16_t next = DMM_GetNextPage(block);
      DMM_SetNextPage(block, 0);
      block = next;
    }
    return 0;
  }
  for (uint32_t b = 0; b < blocks; ++b) {
    for (uint16_t p = 0; p < pages_per_block; ++p) DMM_GetPage(static_cast<uint16_t>(block + p));
    block = DMM_GetNextPage(block);
  }
  return first;
}

// Needs the same pages_per_block as the allocation, since pages inside a block carry no links. The
// step limit keeps a looped chain from running forever.
int DMM_FreeContiguousBlocks(uint16_t first_page, uint16_t pages_per_block) {
  if (!valid_page(first_page)) return 0;
  uint16_t block = first_page;
  for (uint32_t steps = 0; block != 0 && steps < DmmNumberOfPages; ++steps) {
    for (uint32_t p = 0; p < pages_per_block; ++p) DMM_FreePage(static_cast<uint16_t>(block + p));
    const uint16_t next = DMM_GetNextPage(block);
    DMM_SetNextPage(block, 0);
    block = next;
  }
  return 1;
}

// Page p is bit (p - 1) % 16 of word (p - 1) / 16 of the bitmap, so a run of
// free pages is a run of one-bits from low to high, word after word: a word
// is taken whole when it is all free or all used, else run by run.
uint16_t DMM_FindBiggestContiguousBlock() {
  uint32_t best = 0;
  uint32_t run = 0;  // the free pages that end the words seen so far
  for (uint32_t first = 0; first < DmmNumberOfPages; first += 16) {
    const uint32_t pages = std::min<uint32_t>(16, DmmNumberOfPages - first);
    // Drops the bits past the end of the pool in a last word that is only partly used. With 16
    // pages the mask is 0xFFFF, which fits because the arithmetic is in 32 bits.
    const uint32_t mask = (1u << pages) - 1;
    const uint32_t bits = PageAvailable[first / 16] & mask;
    if (bits == mask) {
      run += pages;
      best = std::max(best, run);
      continue;
    }
    // Takes the word as alternating runs. For bits 0xE3 it finds 2 ones, skips 3 zeros, finds 3
    // ones and skips the last 8 zeros. A run of 4 carried in from the word before grows to 6 with
    // the first two ones.
    for (uint32_t at = 0; at < pages;) {
      const auto ones = static_cast<uint32_t>(std::countr_one(bits >> at));
      if (ones != 0) {
        run += ones;
        best = std::max(best, run);
        at += ones;
        continue;
      }
      run = 0;
      // Once no ones remain, countr_zero gives 32, so the step is held to the rest of the word.
      at += std::min<uint32_t>(static_cast<uint32_t>(std::countr_zero(bits >> at)), pages - at);
    }
  }
  return static_cast<uint16_t>(best);
}

// Moves the head of the unused list to the head of the used list, or gives 0 when none is left.
// Freed handles also return to the head, so the last one freed is the next one handed out.
uint16_t DMM_GetUnusedObject() {
  const uint16_t handle = DmmUnusedList[0];
  if (!valid_handle(handle)) return 0;
  DMM_UnusedList_change = 1;
  DMM_UsedList_change = 1;
  DmmUnusedList[0] = DmmUnusedList[handle];
  DmmUnusedList[handle] = 0;
  DmmUsedList[handle] = DmmUsedList[0];
  DmmUsedList[0] = handle;
  return handle;
}

int DMM_FreeUsedObject(uint16_t dmm_handle) {
  if (!valid_handle(dmm_handle)) return 0;
  uint16_t previous = 0;  // element 0 holds the head
  uint16_t current = DmmUsedList[0];
  // The list has links one way only, so the walk keeps the element before the match in order to
  // unlink it. The step limit ends the walk on a looped list, and the check after it catches a
  // handle that was never found.
  for (uint16_t steps = 0; current != 0 && current != dmm_handle && steps < DMM_NUM_OBJECTS; ++steps) {
    previous = current;
    current = valid_handle(current) ? DmmUsedList[current] : 0;
  }
  if (current != dmm_handle) return 0;
  DMM_UnusedList_change = 1;
  DMM_UsedList_change = 1;
  DmmUsedList[previous] = DmmUsedList[dmm_handle];
  DmmUsedList[dmm_handle] = 0;
  DmmUnusedList[dmm_handle] = DmmUnusedList[0];
  DmmUnusedList[0] = dmm_handle;
  return 1;
}

// Sets the cursor to where the next record belongs, as derived from the object's preset counter.
// The held count starts at 0, so a preset numbers the coming records without making earlier ones
// readable.
void dmm_initRunTimeData(uint16_t dmm_handle) {
  if (!valid_handle(dmm_handle)) return;
  DmmLock object_lock(DMM_objectLock(dmm_handle));
  const DmmObjectRecord& object = DmmObject[dmm_handle - 1];
  DmmRunTimeRecord& cursor = DMM_runTimeObject[dmm_handle - 1];
  cursor.owner = object.owner;
  cursor.records_held = 0;
  switch (object.kind) {
    case DMM_KIND_RECORD_LOG: {
      // With preset 25, depth 10 and 100-byte records, the first write goes to slot 5, byte 500,
      // the same place where copy_pool_record will look for record 25.
      cursor.record_counter = object.preset_counter;
      const uint64_t position =
          object.depth == 0 ? 0 : static_cast<uint64_t>(object.preset_counter % object.depth) * object.record_size;
      cursor.current_page = follow(object.first_page, static_cast<uint32_t>(position / DMM_PAGE_SIZE));
      cursor.offset = static_cast<uint16_t>(position % DMM_PAGE_SIZE);
      break;
    }
    case DMM_KIND_WAVEFORM_LOG:
      cursor.record_counter = object.preset_counter;
      // Here each record begins at its own link, so the slot number is itself the number of links
      // to follow and the offset starts at 0.
      cursor.current_page = object.depth == 0 ? 0 : follow(object.first_page, object.preset_counter % object.depth);
      cursor.offset = 0;
      break;
    case DMM_KIND_BLOCK:
      cursor.current_page = 0;
      cursor.offset = 0;
      break;
    case DMM_KIND_CMT_BUFFERS:
      cursor.current_page = object.first_page;
      cursor.offset = 0;
      break;
    default:
      cursor.record_counter = 0;
      cursor.current_page = 0;
      cursor.offset = 0;
      break;
  }
}

void dmm_clearRunTimeData(uint16_t dmm_handle) {
  if (!valid_handle(dmm_handle)) return;
  DmmLock object_lock(DMM_objectLock(dmm_handle));
  DMM_runTimeObject[dmm_handle - 1] = DmmRunTimeRecord{};
}

// Places in the start-up passes (framework/vyninit.h).
MODHELP_REGISTER_INIT(InitPass::Factory, MODHELP_INIT(2, DMM_Factory_Init, InitArgument::FullMemory));
MODHELP_REGISTER_INIT(InitPass::PowerUp, MODHELP_INIT(4, DMM_PowerUp_Init));

// ---- the framework's log memory ---------------------------------------------------

static_assert(DMM_PAGE_SIZE == LOGMEM_PAGE_SIZE);
// The framework has its own constants for these sizes; the build stops if either pair drifts
// apart.
static_assert(DMMBUF_WRE_SLOT_SIZE == LOGMEM_BUFFERED_RECORD_SIZE);

namespace {

// True only when both owner and record size match, so a handle since given to another owner is
// turned down. The kind of the object is not compared.
bool is_record_log_of(uint16_t dmm_handle, uint16_t owner, uint32_t record_size) {
  if (dmm_handle < 1 || dmm_handle > DMM_NUM_OBJECTS) return false;
  const DmmObjectRecord& object = DmmObject[dmm_handle - 1];
  return object.owner == owner && object.record_size == record_size;
}

// Drops the new total that the wrapped function returns, leaving a plain void function for the
// table.
void give_back_buffered(uint32_t bytes) { DMM_increaseAvailableBufferedMemory(bytes); }

// Filled by position, so the order must follow the members of LogMemory. Swapping entries of the
// same signature, such as DMM_GetCounter and DMM_getNumRecords, would still compile and quietly
// give callers the wrong figure.
constexpr LogMemory kLogMemory{
    DMM_AllocateMemory,
    DMM_AllocateMemory_And_Set_Counter,
    DMM_DeallocateMemory,
    DMM_Query_Replacement,
    DMM_memwrite,
    DMM_memread,
    DMM_GetCounter,
    DMM_getNumRecords,
    DMM_GetRecSize,
    is_record_log_of,
    DMM_Allocate_WF_Memory_And_Set_Counter,
    DMM_Deallocate_WF_Memory,
    DMM_WF_UnFreezeSome,
    DMM_AllocateBlockMemory,
    DMM_DeallocateBlockMemory,
    DMM_takeAvailableBufferedMemory,
    give_back_buffered,
    DMM_updateAvailableMemoryOutputs,
};

}  // namespace

PROVIDE(LOGMEM, kLogMemory);
