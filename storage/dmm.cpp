// The data memory manager: page pool, object table and record logs.
#include "storage/dmm.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "host/ravo_interfaces.h"

std::array<std::array<uint8_t, DMM_PAGE_SIZE>, DMM_POOL_PAGES> Page{};
uint16_t DmmNumberOfPages = DMM_POOL_PAGES;
std::array<uint16_t, DMM_POOL_PAGES> NextPage{};
std::array<uint16_t, DMM_BITMAP_WORDS> PageAvailable{};
std::array<DmmObjectRecord, DMM_NUM_OBJECTS> DmmObject{};
std::array<uint16_t, DMM_NUM_OBJECTS + 1> DmmUnusedList{};
std::array<uint16_t, DMM_NUM_OBJECTS + 1> DmmUsedList{};
std::array<DmmRunTimeRecord, DMM_NUM_OBJECTS> DMM_runTimeObject{};
uint16_t DMM_NextPage_change = 0;
uint16_t DMM_PageAvailable_change = 0;
uint16_t DMM_UsedList_change = 0;
uint16_t DMM_UnusedList_change = 0;

namespace {

bool valid_handle(uint16_t handle) { return handle >= 1 && handle <= DMM_NUM_OBJECTS; }
bool valid_page(uint16_t page) { return page >= 1 && page <= DmmNumberOfPages; }

// Pages needed for a byte count formed from a depth and a record size; the
// product never wraps, and a count beyond 0xFFFF pages is capped there (more
// than the pool holds).
uint16_t pages_for(uint64_t bytes) {
  uint64_t pages = (bytes + DMM_PAGE_SIZE - 1) / DMM_PAGE_SIZE;
  return static_cast<uint16_t>(std::min<uint64_t>(pages, 0xFFFF));
}

// A chain of `pages` free pages; its first page, or 0 when there are too few.
uint16_t take_chain(uint16_t pages) {
  if (pages == 0 || pages > DMM_GetNumberOfFreePages()) return 0;
  DMM_NextPage_change = 1;
  uint16_t first = DMM_FindFirstFreePage(0);
  DMM_GetPage(first);
  uint16_t previous = first;
  for (uint16_t k = 1; k < pages; ++k) {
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

}  // namespace

// ---- life cycle --------------------------------------------------------

uint16_t DMM_Pool_Size(uint16_t* window_end, uint16_t* window_start) {
  if (window_end != nullptr) *window_end = DMM_POOL_PAGES;
  if (window_start != nullptr) *window_start = DMM_POOL_PAGES;
  return DMM_POOL_PAGES;
}

void DMM_Factory_Init(int /*kind*/) {
  DmmNumberOfPages = DMM_POOL_PAGES;
  uint16_t window_end = 0;
  uint16_t window_start = 0;
  uint16_t pages = DMM_Pool_Size(&window_end, &window_start);
  DMM_NextPage_change = 1;
  DMM_PageAvailable_change = 1;
  DMM_UsedList_change = 1;
  DMM_UnusedList_change = 1;
  PageAvailable.fill(0);
  for (uint16_t i = 0; i < DMM_POOL_PAGES; ++i) {
    NextPage[i] = 0;
    bool in_window = i >= window_start && i < window_end;
    if (i < pages && !in_window) PageAvailable[i / 16] |= static_cast<uint16_t>(1u << (i % 16));
  }
  DmmNumberOfPages = pages;
  DmmObject.fill(DmmObjectRecord{});
  DMM_runTimeObject.fill(DmmRunTimeRecord{});
  for (uint16_t h = 0; h < DMM_NUM_OBJECTS; ++h) DmmUnusedList[h] = static_cast<uint16_t>(h + 1);
  DmmUnusedList[DMM_NUM_OBJECTS] = 0;
  DmmUsedList.fill(0);
  for (auto& page : Page) page.fill(0);
  DMM_PowerUp_Init();
}

void DMM_PowerUp_Init() {
  DmmNumberOfPages = DMM_Pool_Size(nullptr, nullptr);
  for (uint16_t i = 0; i < DMM_NUM_OBJECTS; ++i) {
    uint16_t handle = DMM_convertDmmIndexToDmmHandle(i);
    if (DmmObject[i].owner != 0 && DMM_runTimeObject[i].owner == 0)
      dmm_initRunTimeData(handle);
    else if (DmmObject[i].owner == 0 && DMM_runTimeObject[i].owner != 0)
      dmm_clearRunTimeData(handle);
  }
}

// ---- record logs -------------------------------------------------------

int DMM_AllocateMemory(uint16_t owner, uint16_t* dmm_handle, uint16_t record_size, uint32_t depth) {
  *dmm_handle = 0;
  if (depth == 0 || record_size == 0) return 1;
  DMM_NextPage_change = 1;
  uint16_t handle = DMM_GetUnusedObject();
  if (handle == 0) return 0;
  uint16_t pages = pages_for(static_cast<uint64_t>(depth) * record_size);
  uint16_t first = take_chain(pages);
  if (first == 0) {
    DMM_FreeUsedObject(handle);
    return 0;
  }
  DmmObjectRecord& object = DmmObject[handle - 1];
  object.location = DMM_LOCATION_HIGH_SPEED;
  object.first_page = first;
  object.page_count = pages;
  object.record_size = record_size;
  object.depth = depth;
  object.owner = owner;
  object.kind = DMM_KIND_RECORD_LOG;
  dmm_initRunTimeData(handle);
  *dmm_handle = handle;
  DMMSTORE_signalDmmObjectChange();
  return 1;
}

int DMM_DeallocateMemory(uint16_t* dmm_handle) {
  uint16_t handle = *dmm_handle;
  if (!valid_handle(handle)) return 1;
  if (DMM_FreeUsedObject(handle) == 0) return 0;
  DmmObjectRecord& object = DmmObject[handle - 1];
  if (object.location == DMM_LOCATION_HIGH_SPEED && object.first_page != 0) DMM_FreeBlocks(object.first_page);
  object = DmmObjectRecord{};
  dmm_clearRunTimeData(handle);
  DMMSTORE_signalDmmObjectChange();
  *dmm_handle = 0;
  return 1;
}

int DMM_Query_Replacement(uint16_t dmm_handle, uint16_t record_size, uint32_t depth) {
  if (record_size == 0 || depth == 0) return 1;
  uint32_t needed = pages_for((static_cast<uint64_t>(depth) + 1) * record_size);
  uint32_t available = DMM_GetNumberOfFreePages();
  if (valid_handle(dmm_handle)) available += DmmObject[dmm_handle - 1].page_count;
  return needed <= available ? 1 : 0;
}

int DMM_memwrite(uint16_t dmm_handle, const void* record) {
  if (!valid_handle(dmm_handle)) return 0;
  const DmmObjectRecord& object = DmmObject[dmm_handle - 1];
  DmmRunTimeRecord& cursor = DMM_runTimeObject[dmm_handle - 1];
  if (object.location != DMM_LOCATION_HIGH_SPEED) return 0;
  if (object.depth == 0 || object.first_page == 0 || !valid_page(cursor.current_page)) return 0;
  if (object.record_size > DMM_PAGE_SIZE || cursor.offset >= DMM_PAGE_SIZE) return 0;

  const auto* bytes = static_cast<const uint8_t*>(record);
  uint32_t size = object.record_size;
  uint32_t room = DMM_PAGE_SIZE - cursor.offset;
  uint16_t page = cursor.current_page;
  uint16_t offset = cursor.offset;
  if (size > room) {
    uint16_t next = DMM_GetNextPage(page);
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
    if (offset == DMM_PAGE_SIZE) {
      page = DMM_GetNextPage(page);
      offset = 0;
    }
  }
  cursor.record_counter += 1;
  if (cursor.record_counter % object.depth == 0) {
    page = object.first_page;
    offset = 0;
  }
  cursor.current_page = page;
  cursor.offset = offset;
  if (cursor.records_held < object.depth) cursor.records_held += 1;
  DMMSTORE_signalDmmPageChange(dmm_handle);
  return 1;
}

int DMM_memread(uint16_t dmm_handle, uint32_t record_number, void* destination) {
  if (!valid_handle(dmm_handle)) return 0;
  const DmmObjectRecord& object = DmmObject[dmm_handle - 1];
  if (object.location != DMM_LOCATION_HIGH_SPEED || object.depth == 0) return 0;
  uint32_t counter = DMM_GetCounter(dmm_handle);
  uint32_t held = DMM_getNumRecords(dmm_handle);
  uint32_t readable = held < object.depth ? held : object.depth - 1;
  if (record_number >= counter || counter - record_number > readable) return 0;

  uint32_t size = object.record_size;
  uint64_t position = static_cast<uint64_t>(record_number % object.depth) * size;
  if (position / DMM_PAGE_SIZE >= object.page_count) return 0;
  uint16_t page = follow(object.first_page, static_cast<uint32_t>(position / DMM_PAGE_SIZE));
  if (page == 0) return 0;
  auto* out = static_cast<uint8_t*>(destination);
  std::memcpy(out, &size, sizeof size);
  out += sizeof size;
  uint32_t offset = static_cast<uint32_t>(position % DMM_PAGE_SIZE);
  uint32_t copied = 0;
  while (copied < size) {
    if (page == 0) return 0;
    uint32_t chunk = std::min(size - copied, DMM_PAGE_SIZE - offset);
    std::memcpy(out + copied, DMM_GetMemoryPtr(page) + offset, chunk);
    copied += chunk;
    offset = 0;
    if (copied < size) page = DMM_GetNextPage(page);
  }
  // The writer may have reached the record while it was being copied.
  uint32_t after = DMM_GetCounter(dmm_handle);
  return (record_number < after && after - record_number <= readable) ? 1 : 0;
}

uint32_t DMM_GetCounter(uint16_t dmm_handle) {
  return valid_handle(dmm_handle) ? DMM_runTimeObject[dmm_handle - 1].record_counter : 0;
}

uint32_t DMM_getNumRecords(uint16_t dmm_handle) {
  return valid_handle(dmm_handle) ? DMM_runTimeObject[dmm_handle - 1].records_held : 0;
}

// ---- handles and pages -------------------------------------------------

uint16_t DMM_convertDmmIndexToDmmHandle(uint16_t index) { return static_cast<uint16_t>(index + 1); }

uint16_t DMM_convertDmmHandleToDmmIndex(uint16_t handle) {
  return valid_handle(handle) ? static_cast<uint16_t>(handle - 1) : 0;
}

uint16_t DMM_ConvertToPages(uint32_t bytes) { return pages_for(bytes); }

uint8_t* DMM_GetMemoryPtr(uint16_t page) { return valid_page(page) ? Page[page - 1].data() : nullptr; }

int DMM_IsPageAvailable(uint16_t page) {
  if (!valid_page(page)) return 0;
  uint16_t bit = static_cast<uint16_t>((page - 1) % 16);
  return (PageAvailable[(page - 1) / 16] >> bit) & 1u;
}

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

uint16_t DMM_FindFirstFreePage(uint16_t start) {
  uint16_t last_word = static_cast<uint16_t>(DmmNumberOfPages / 16);
  for (uint16_t word = static_cast<uint16_t>(start / 16); word < last_word; ++word) {
    uint16_t bits = PageAvailable[word];
    if (bits == 0) continue;
    uint16_t page = static_cast<uint16_t>(word * 16 + std::countr_zero(bits) + 1);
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
    uint16_t next = DMM_GetNextPage(page);
    DMM_FreePage(page);
    DMM_SetNextPage(page, 0);
    page = next;
  }
  return 1;
}

uint16_t DMM_FindBiggestContiguousBlock() {
  uint16_t best = 0;
  uint16_t run = 0;
  for (uint32_t page = 1; page <= DmmNumberOfPages; ++page) {
    if (DMM_IsPageAvailable(static_cast<uint16_t>(page))) {
      ++run;
      best = std::max(best, run);
    } else {
      run = 0;
    }
  }
  return best;
}

uint16_t DMM_GetUnusedObject() {
  uint16_t handle = DmmUnusedList[0];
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

void dmm_initRunTimeData(uint16_t dmm_handle) {
  if (!valid_handle(dmm_handle)) return;
  const DmmObjectRecord& object = DmmObject[dmm_handle - 1];
  DmmRunTimeRecord& cursor = DMM_runTimeObject[dmm_handle - 1];
  cursor.owner = object.owner;
  cursor.records_held = 0;
  switch (object.kind) {
    case DMM_KIND_RECORD_LOG: {
      cursor.record_counter = object.preset_counter;
      uint64_t position =
          object.depth == 0 ? 0 : static_cast<uint64_t>(object.preset_counter % object.depth) * object.record_size;
      cursor.current_page = follow(object.first_page, static_cast<uint32_t>(position / DMM_PAGE_SIZE));
      cursor.offset = static_cast<uint16_t>(position % DMM_PAGE_SIZE);
      break;
    }
    case DMM_KIND_WAVEFORM_LOG:
      cursor.record_counter = object.preset_counter;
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
  DMM_runTimeObject[dmm_handle - 1] = DmmRunTimeRecord{};
}
