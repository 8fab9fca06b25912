// Buffered logs: the recorders' RAM rings, their descriptors, the budget
// charge and the log files.
#include "storage/dmm_buf.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "framework/record_fields.h"
#include "host/debug.h"
#include "host/ravo_interfaces.h"
#include "storage/dmm_budget.h"
#include "storage/dmm_wf.h"
#include "storage/dre.h"
#include "storage/filesys.h"
#include "storage/fskit.h"
#include "storage/wre.h"

// Indexed by recorder, slot and byte. The slots of one recorder lie back to back, so the ring code
// can reach slot n as base + n x slot size.
std::array<std::array<std::array<uint8_t, DMMBUF_DRE_SLOT_SIZE>, DMMBUF_DRE_SLOTS>, DMMBUF_DRE_RINGS>
    dmmbuf_dreBuffer{};
std::array<std::array<std::array<uint8_t, DMMBUF_WRE_SLOT_SIZE>, DMMBUF_WRE_SLOTS>, DMMBUF_WRE_RINGS>
    dmmbuf_wreBuffer{};
// Both descriptor arrays are indexed by handle - 1, because handles start at 1 and 0 is not a
// valid one.
std::array<DmmbufBufInfo, DMM_NUM_OBJECTS> dmmbuf_bufInfo{};
std::array<DmmbufFileInfo, DMM_NUM_OBJECTS> dmmbuf_fileInfo{};
// An allocation takes its charge from here and a deallocation gives it back. Power-up works the
// figure out again from the object records.
uint32_t dmmbuf_availableMemoryInBytes = DMM_BUFFERED_BUDGET;

namespace {

// The front end's open flags and modes, and the seek origin.
constexpr int kReadOnly = 0;
constexpr int kReadOnlyMode = 128;
constexpr int kReadWrite = 2;
constexpr int kCreate = 10;
constexpr int kWriteMode = 384;
constexpr int kFromStart = 0;

// The entries are matched to the members of DmmbufFileSystem by position. Remove and exists have
// the same type, so exchanging them would still compile.
constexpr DmmbufFileSystem kFrontEnd = {
    [](const char* path, int flags, int mode) { return FILESYS_open(path, flags, mode); },
    FILESYS_close,
    FILESYS_read,
    FILESYS_write,
    FILESYS_seek,
    [](const char* path) { return FILESYS_delete(path); },
    [](const char* path) { return FILESYS_checkFileExists(path); },
    FILESYS_generation,
};
// Only the pointer is kept, so an installed table has to outlive its use. It is atomic because
// file steps load it without holding a lock.
std::atomic<const DmmbufFileSystem*> file_system{&kFrontEnd};

const DmmbufFileSystem& fs() { return *file_system.load(); }

// A table without a generation function gives 0 each time, so its kept descriptors never look
// given up.
uint64_t generation_of(const DmmbufFileSystem& f) { return f.generation != nullptr ? f.generation() : 0; }

// Bytes a read of a log file takes ahead, so that a log read of records in
// order costs one file read for several records.
constexpr uint32_t kReadAhead = 4096;

// The log file an object's reads keep open, and the bytes last read ahead
// from it (`window_length` bytes of the file from `window_start`). Every
// save into the file empties the window before the record leaves the ring.
struct Reader {
  // Guards every other member. The code here takes it without holding the object's lock, so a slow
  // file read does not hold up a recorder writing to its ring.
  std::mutex lock;
  int descriptor = -1;
  const DmmbufFileSystem* opened_by = nullptr;
  uint64_t generation = 0;
  // No valid offset is negative, so -1 forces a seek before the next file read.
  int32_t position = -1;  // where the next read starts (-1 not known)
  int32_t window_start = 0;
  uint32_t window_length = 0;
  std::vector<uint8_t> window;
  char name[DMMBUF_NAME_SIZE] = {};
};
std::array<Reader, DMM_NUM_OBJECTS> readers;

// Closes the kept file, unless its file system has given its descriptors
// up meanwhile (the descriptor is someone else's then). The caller holds
// the reader's lock.
void drop(Reader& r) {
  if (r.descriptor >= 0 && r.opened_by != nullptr && generation_of(*r.opened_by) == r.generation)
    r.opened_by->close(r.descriptor);
  // These resets also run when the close was skipped. With no descriptor the next read opens the
  // file again, and with a window length of 0 no old bytes are served.
  r.descriptor = -1;
  r.opened_by = nullptr;
  r.position = -1;
  r.window_length = 0;
}

// The handle is used as an index unchecked, so callers pass only one in the valid range.
void forget_reader(uint16_t handle) {
  Reader& r = readers[handle - 1];
  std::lock_guard lock(r.lock);
  drop(r);
}

// The file changed: what was read ahead is old.
void forget_read_ahead(uint16_t handle) {
  Reader& r = readers[handle - 1];
  std::lock_guard lock(r.lock);
  // The file stays open and only the bytes are given up, so the next read goes back to the file
  // without another open.
  r.window_length = 0;
}

// `length` bytes at `offset` of the reader's open file, through its window:
// a read outside it reads ahead from `offset` (a longer read goes straight
// to the destination). 1 when all of them were there.
bool read_through_window(Reader& r, const DmmbufFileSystem& f, int32_t offset, void* destination, uint32_t length) {
  // The sum is made in 64 bits so it cannot wrap. With 88-byte records and a window of 4096 bytes
  // from 0, record 45 (3960 to 4048) is inside; record 46 would end at 4136, so a new window is
  // read from 4048.
  const auto in_window = [&] {
    return offset >= r.window_start && static_cast<uint64_t>(offset - r.window_start) + length <= r.window_length;
  };
  if (!in_window()) {
    // The seek is left out when the last file read ended exactly at this offset.
    if (r.position != offset && f.seek(r.descriptor, offset, kFromStart) != offset) return false;
    // Position and window are given up before the read, so a failed read leaves neither describing
    // bytes that did not arrive.
    r.position = -1;
    r.window_length = 0;
    // Waveform slots go up to 5120 bytes and can be longer than the window. Such a read leaves the
    // window empty but still records the position.
    if (length > kReadAhead) {
      if (f.read(r.descriptor, destination, length) != static_cast<int>(length)) return false;
      r.position = offset + static_cast<int32_t>(length);
      return true;
    }
    r.window.resize(kReadAhead);
    const int got = f.read(r.descriptor, r.window.data(), kReadAhead);
    // Near the end of the file fewer than 4096 bytes may come back, which is fine as long as the
    // requested ones are there. A negative code fails this test too.
    if (got < static_cast<int>(length)) return false;
    r.window_start = offset;
    r.window_length = static_cast<uint32_t>(got);
    r.position = offset + got;
  }
  std::memcpy(destination, r.window.data() + (offset - r.window_start), length);
  return true;
}

void forget_readers() {
  for (uint16_t h = 1; h <= DMM_NUM_OBJECTS; ++h) forget_reader(h);
}

bool valid_handle(uint16_t handle) { return handle >= 1 && handle <= DMM_NUM_OBJECTS; }

DmmbufBufInfo& info_of(uint16_t handle) { return dmmbuf_bufInfo[handle - 1]; }
DmmbufFileInfo& file_of(uint16_t handle) { return dmmbuf_fileInfo[handle - 1]; }
DmmRunTimeRecord& cursor_of(uint16_t handle) { return DMM_runTimeObject[handle - 1]; }

// Longer text is cut to 29 characters and the name is always terminated.
void set_name(char (&name)[DMMBUF_NAME_SIZE], const char* text) { std::snprintf(name, sizeof name, "%s", text); }

// The two flags are left alone, so a pending rebuild stays pending after its old file is
// forgotten.
void forget_file(DmmbufFileInfo& file) {
  file.name[0] = '\0';
  file.depth = 0;
  file.record_size = 0;
}

// Byte offset of record n in a file of `depth` slots of `size` bytes; false
// when it does not fit the front end's 32-bit seek.
bool file_offset(uint32_t n, uint32_t depth, uint32_t size, int32_t* offset) {
  // The file is itself a ring: with depth 1000 and size 88, record 1234 goes to slot 234 at byte
  // 20592. The depth must not be 0, which the callers check first.
  const uint64_t at = static_cast<uint64_t>(n % depth) * size;
  // The end of the record is tested, not just its start, so the whole transfer stays within the
  // signed 32-bit range.
  if (at + size > 0x7FFFFFFFu) return false;
  *offset = static_cast<int32_t>(at);
  return true;
}

// Opens, seeks and reads or writes `length` bytes at `offset`, then closes;
// 1 only when every step did all of it.
// One transfer at `offset` of a file: 0 when it all went, else the file
// system's negative code (a write cut short counts as a full drive).
int file_io(const char* name, int flags, int mode, int32_t offset, void* data, uint32_t length, bool write) {
  const int fd = fs().open(name, flags, mode);
  if (fd < 0) return fd;
  int code = 0;
  const int32_t at = fs().seek(fd, offset, kFromStart);
  if (at != offset) {
    // A seek that lands somewhere else without reporting an error is still a failure; nothing is
    // read or written at the wrong place.
    code = at < 0 ? at : FSKIT_ERR_GENERAL;
  } else {
    const int moved = write ? fs().write(fd, data, length) : fs().read(fd, data, length);
    if (moved < 0)
      code = moved;
    else if (static_cast<uint32_t>(moved) != length)
      code = write ? FSKIT_ERR_NO_SPACE : FSKIT_ERR_IO;
  }
  // Once the file is open it is closed on every path, even after a failed seek or transfer.
  const int closed = fs().close(fd);
  // A failing close counts only for a write, and only when nothing failed before it, so the first
  // error is the one reported.
  if (code == 0 && write && closed < 0) code = closed;
  return code;
}

// Per object: the code of its last file step that failed (its file's
// making or deletion, or a save), 0 once a save or the making succeeds.
// Guarded by the object's lock.
std::array<int, DMM_NUM_OBJECTS> file_errors{};

void note_file_error(uint16_t handle, int code) {
  // The lock is taken here for the store alone; the file step that failed ran without it.
  DmmLock object_lock(DMM_objectLock(handle));
  file_errors[handle - 1] = code;
}

// Deletes the file and creates it at depth x record size bytes: 0, or the
// file system's code.
int create_log_file(const char* name, uint32_t record_size, uint32_t depth) {
  const uint64_t bytes = static_cast<uint64_t>(record_size) * depth;
  // The limit keeps the last offset within the signed 32-bit seek, and refusing 0 keeps bytes - 1
  // from wrapping.
  if (bytes == 0 || bytes > 0x7FFFFFFFu) return FSKIT_ERR_GENERAL;
  fs().remove(name);  // there may be none
  uint8_t zero = 0;
  // One byte at the last offset gives the file its full length: 88 x 1000 puts it at offset 87999.
  // Later saves can then open an existing file and write any slot in place.
  return file_io(name, kCreate, kWriteMode, static_cast<int32_t>(bytes - 1), &zero, 1, true);
}

// The slot of ring record n (S <= n < S + count); the caller holds the lock.
uint8_t* ring_slot(uint16_t handle, uint32_t n) {
  const DmmbufBufInfo& info = info_of(handle);
  const uint32_t saved = cursor_of(handle).record_counter;
  // The test n < saved comes before the subtraction, which would otherwise wrap. Older records are
  // to be looked for in the file.
  if (info.base == nullptr || info.capacity == 0 || n < saved || n - saved >= info.count) return nullptr;
  // With saved counter 250, read index 98, capacity 100 and 3 records, record 250 is in slot 98
  // and record 252 in slot (98 + 2) % 100 = 0; record 253 is refused.
  const uint32_t slot = static_cast<uint32_t>((static_cast<uint64_t>(info.read_index) + (n - saved)) % info.capacity);
  return info.base + static_cast<std::size_t>(slot) * info.slot_size;
}

// The length of a frozen waveform record as its header gives it, bounded by
// the slot that holds it; 0 when it is not frozen.
uint32_t frozen_length(const uint8_t* record, uint32_t room, bool header_only) {
  using record_field::get;
  if (get<uint16_t>(record + 20) != 1) return 0;
  const uint16_t slots = get<uint16_t>(record + 14);
  const uint16_t slot_size = get<uint16_t>(record + 18);
  // The data follows the 30-byte header: 32 slots of 16 bytes give 30 + 512 = 542. Two 16-bit
  // factors plus the header still fit in 32 bits.
  const uint32_t length =
      header_only ? DMM_WF_HEADER_SIZE : static_cast<uint32_t>(DMM_WF_HEADER_SIZE) + uint32_t{slots} * slot_size;
  // A header that claims more than the room gives 0, so the record is refused rather than cut
  // short.
  return length <= room ? length : 0;
}

}  // namespace

void DMMBUF_use_file_system(const DmmbufFileSystem* file_system_of_test) {
  // Kept files are closed through the table that opened them, before the new table is put in
  // place.
  forget_readers();
  file_system.store(file_system_of_test != nullptr ? file_system_of_test : &kFrontEnd);
}

// ---- allocation --------------------------------------------------------

uint64_t dmmbuf_determineMemoryUsage(uint32_t kind, uint32_t record_size, uint32_t depth) {
  const uint64_t size = record_size;
  // A waveform record is rounded up on its own, a record log as a whole. Ten waveform records of
  // 1030 bytes cost 10 x 2048 = 20480 bytes, while 100 records of 88 bytes (8800) cost 9216.
  if (kind == DMM_KIND_WAVEFORM_LOG) return depth * ((size + DMM_PAGE_SIZE - 1) / DMM_PAGE_SIZE * DMM_PAGE_SIZE);
  return (size * depth + DMM_PAGE_SIZE - 1) / DMM_PAGE_SIZE * DMM_PAGE_SIZE;
}

int dmmbuf_initNewBufferInfoForHandle(uint16_t owner, DmmbufBufInfo* info) {
  // Resetting first means an owner that is no recorder leaves an empty name and a null ring, which
  // the other methods test for. Depth and record size stay 0 for the caller to fill in.
  dmmbuf_resetBufferInfo(info);
  auto take_ring = [info](const char* kind, uint16_t recorder, uint8_t* base, uint32_t capacity, uint32_t slot) {
    // Recorder index 0 gives dre1.bin or wre1.bin. The longest name, with dre50, has 21 characters
    // and fits the field.
    std::snprintf(info->name, sizeof info->name, "C:/vyn_logs/%s%d.bin", kind, recorder + 1);
    info->base = base;
    info->capacity = capacity;
    info->slot_size = slot;
    return 1;
  };
  uint16_t index = 0;
  // The index bound keeps a recorder number beyond the rings from reaching past the buffer.
  if (DRE_getModuleIndexForLogRegister(owner, &index) == 1 && index < DMMBUF_DRE_RINGS)
    return take_ring("dre", index, dmmbuf_dreBuffer[index][0].data(), DMMBUF_DRE_SLOTS, DMMBUF_DRE_SLOT_SIZE);
  if (WRE_getModuleIndexForLogRegister(owner, &index) == 1 && index < DMMBUF_WRE_RINGS)
    return take_ring("wre", index, dmmbuf_wreBuffer[index][0].data(), DMMBUF_WRE_SLOTS, DMMBUF_WRE_SLOT_SIZE);
  return 0;
}

void dmmbuf_resetBufferInfo(DmmbufBufInfo* info) { *info = DmmbufBufInfo{}; }

int dmmbuf_allocateMemory(uint32_t kind, uint16_t dmm_handle, uint16_t owner, uint32_t record_size, uint32_t depth) {
  if (!valid_handle(dmm_handle)) return 0;
  // The allocation lock is taken before the object's lock here, in the deallocation and at
  // power-up. Taking them the other way round could deadlock.
  DmmLock allocation(DMM_AllocationLock);
  const uint64_t charge = dmmbuf_determineMemoryUsage(kind, record_size, depth);
  if (charge > dmmbuf_availableMemoryInBytes) return 0;
  // Built aside, so a refusal leaves the object's present descriptor and the budget untouched.
  DmmbufBufInfo fresh{};
  if (dmmbuf_initNewBufferInfoForHandle(owner, &fresh) == 0 || fresh.slot_size < record_size) return 0;
  fresh.depth = depth;
  fresh.record_size = record_size;
  {
    DmmLock object_lock(DMM_objectLock(dmm_handle));
    // Descriptor and flags change under one hold of the lock, so no reader sees the new ring
    // layout while the old file still counts as matching.
    info_of(dmm_handle) = fresh;
    file_of(dmm_handle).update_requested = 1;
    file_of(dmm_handle).rebuild_pending = 1;
  }
  // The charge was checked against the budget under the same lock, so the cast loses nothing and
  // the result cannot go below 0.
  dmmbuf_availableMemoryInBytes -= static_cast<uint32_t>(charge);
  return 1;
}

int dmmbuf_deAllocateMemory(uint16_t dmm_handle) {
  if (!valid_handle(dmm_handle)) return 0;
  DmmLock allocation(DMM_AllocationLock);
  uint64_t charge = 0;
  {
    DmmLock object_lock(DMM_objectLock(dmm_handle));
    const DmmObjectRecord& object = DmmObject[dmm_handle - 1];
    // The charge is worked out from the object record, so this must run while that still holds the
    // kind, record size and depth that were charged.
    charge = dmmbuf_determineMemoryUsage(object.kind, object.record_size, object.depth);
    dmmbuf_resetBufferInfo(&info_of(dmm_handle));
    file_of(dmm_handle).update_requested = 1;
    file_of(dmm_handle).rebuild_pending = 1;
  }
  const uint64_t sum = dmmbuf_availableMemoryInBytes + charge;
  // The cap keeps a log given back twice from raising the budget above its start value.
  dmmbuf_availableMemoryInBytes = static_cast<uint32_t>(std::min<uint64_t>(sum, DMM_BUFFERED_BUDGET));
  return 1;
}

void dmmbuf_factoryInit(int kind) {
  forget_readers();
  for (uint16_t h = 1; h <= DMM_NUM_OBJECTS; ++h) {
    DmmLock object_lock(DMM_objectLock(h));
    file_errors[h - 1] = 0;
    DmmbufFileInfo& file = file_of(h);
    if (kind == 2) {
      // The name is kept, so the next update knows which old file to delete before making the new
      // one.
      file.update_requested = 1;
      file.rebuild_pending = 1;
    } else {
      // Name and flags go together, so this alone causes no file to be deleted or made.
      file = DmmbufFileInfo{};
    }
  }
}

void dmmbuf_powerUpInit() {
  DmmLock allocation(DMM_AllocationLock);
  dmmbuf_availableMemoryInBytes = DMM_BUFFERED_BUDGET;
  for (uint16_t h = 1; h <= DMM_NUM_OBJECTS; ++h) {
    uint64_t charge = 0;
    {
      DmmLock object_lock(DMM_objectLock(h));
      const DmmObjectRecord& object = DmmObject[h - 1];
      DmmbufBufInfo& info = info_of(h);
      if (object.location != DMM_LOCATION_BUFFERED) {
        dmmbuf_resetBufferInfo(&info);
        continue;
      }
      // The indices and the count restart at 0, but the cursor's saved counter stays, so record
      // numbers go on from the last saved one.
      dmmbuf_initNewBufferInfoForHandle(object.owner, &info);
      info.depth = object.depth;
      info.record_size = object.record_size;
      charge = dmmbuf_determineMemoryUsage(object.kind, object.record_size, object.depth);
    }
    // A charge as large as what is left, or larger, leaves 0 instead of wrapping to a huge budget.
    dmmbuf_availableMemoryInBytes =
        charge < dmmbuf_availableMemoryInBytes ? dmmbuf_availableMemoryInBytes - static_cast<uint32_t>(charge) : 0;
  }
}

// ---- ring ----------------------------------------------------------------

int dmmbuf_writeRecord(uint16_t dmm_handle, const void* record) {
  if (!valid_handle(dmm_handle)) return 0;
  DmmLock object_lock(DMM_objectLock(dmm_handle));
  DmmbufBufInfo& info = info_of(dmm_handle);
  // A full ring refuses the new record rather than overwrite one not yet saved. The size test
  // keeps the copy inside its slot.
  if (info.base == nullptr || info.count >= info.capacity || info.record_size > info.slot_size) return 0;
  std::memcpy(info.base + static_cast<std::size_t>(info.write_index) * info.slot_size, record, info.record_size);
  info.count += 1;
  info.write_index = (info.write_index + 1) % info.capacity;
  return 1;
}

uint8_t* dmmbuf_getCurrentBufPtr(uint16_t dmm_handle) {
  if (!valid_handle(dmm_handle)) return nullptr;
  DmmLock object_lock(DMM_objectLock(dmm_handle));
  const DmmbufBufInfo& info = info_of(dmm_handle);
  // In a full ring the write slot is also the oldest unsaved record, so handing it out would let
  // the caller overwrite that one.
  if (info.base == nullptr || info.count >= info.capacity) return nullptr;
  return info.base + static_cast<std::size_t>(info.write_index) * info.slot_size;
}

int dmmbuf_wfTriggerFreeze(uint16_t dmm_handle, const TimeStamp& time, int16_t offset, float scale) {
  if (!valid_handle(dmm_handle)) return 0;
  DmmLock object_lock(DMM_objectLock(dmm_handle));
  // This call takes the object's lock again on the same thread, so the lock has to be re-entrant.
  uint8_t* record = dmmbuf_getCurrentBufPtr(dmm_handle);
  if (record == nullptr) return 0;
  dmm_wf_freezeRecord(record, time, offset, scale);
  DmmbufBufInfo& info = info_of(dmm_handle);
  // The write slot is filled in place and does not count as a record until this step; from here on
  // it can be read and saved.
  info.count += 1;
  info.write_index = (info.write_index + 1) % info.capacity;
  return 1;
}

uint32_t dmmbuf_getNumBufferedRecords(uint16_t dmm_handle) {
  if (!valid_handle(dmm_handle)) return 0;
  DmmLock object_lock(DMM_objectLock(dmm_handle));
  return info_of(dmm_handle).count;
}

void dmmbuf_setNumRecords(uint16_t dmm_handle, uint32_t n) {
  if (!valid_handle(dmm_handle)) return;
  DmmLock object_lock(DMM_objectLock(dmm_handle));
  DmmbufBufInfo& info = info_of(dmm_handle);
  DmmRunTimeRecord& cursor = cursor_of(dmm_handle);
  const uint32_t in_ring = info.count;
  // With 5 records in the ring, n = 8 keeps them all and sets 3 saved records as held.
  if (n >= in_ring) {
    cursor.records_held = n - in_ring;
    return;
  }
  const uint32_t dropped = in_ring - n;
  info.count = n;
  // With 5 records in the ring and n = 2, 3 are dropped: read index 98 of 100 moves to 1. The
  // write index stays, as only the oldest go.
  if (info.capacity != 0) info.read_index = (info.read_index + dropped) % info.capacity;
  // The counter moves with the read index so the remaining records keep their numbers: from 40 to
  // 44 with 3 dropped, the counter becomes 43 and records 43 and 44 remain.
  cursor.record_counter += dropped;
  cursor.records_held = 0;
}

int dmmbuf_getRecordPtrFromBuffer(uint16_t dmm_handle, uint32_t record_number, uint8_t** address) {
  if (!valid_handle(dmm_handle)) return 0;
  DmmLock object_lock(DMM_objectLock(dmm_handle));
  uint8_t* slot = ring_slot(dmm_handle, record_number);
  if (slot == nullptr) return 0;
  // A null address only asks whether the record is still in the ring.
  if (address != nullptr) *address = slot;
  return 1;
}

// ---- reads -----------------------------------------------------------------

int dmmbuf_readRecord(uint16_t dmm_handle, uint32_t record_number, void* destination) {
  if (!valid_handle(dmm_handle)) return 0;
  DmmbufFileInfo file{};
  uint32_t size = 0;
  {
    DmmLock object_lock(DMM_objectLock(dmm_handle));
    size = info_of(dmm_handle).record_size;
    // The copy is made under the lock, so neither a save nor a new record can reuse the slot
    // halfway through.
    if (const uint8_t* slot = ring_slot(dmm_handle, record_number)) {
      std::memcpy(destination, slot, size);
      return 1;
    }
    file = file_of(dmm_handle);
  }
  // A file with another record size belongs to an earlier layout. Its slots would not fit what the
  // caller expects.
  if (file.record_size != size) return 0;
  return dmmbuf_readRecordFromLogFile(dmm_handle, file, record_number, destination, size);
}

int dmmbuf_wfReadRecord(uint16_t dmm_handle, uint32_t record_number, void* destination, int header_only) {
  if (!valid_handle(dmm_handle)) return 0;
  DmmbufFileInfo file{};
  uint32_t size = 0;
  {
    DmmLock object_lock(DMM_objectLock(dmm_handle));
    const DmmbufBufInfo& info = info_of(dmm_handle);
    size = info.record_size;
    if (const uint8_t* slot = ring_slot(dmm_handle, record_number)) {
      const uint32_t length = frozen_length(slot, std::min(info.slot_size, size), header_only != 0);
      // A record found in the ring but not frozen ends the search; the file is not tried.
      if (length == 0) return 0;
      std::memcpy(destination, slot, length);
      return 1;
    }
    file = file_of(dmm_handle);
  }
  if (file.record_size != size || size < DMM_WF_HEADER_SIZE) return 0;
  auto* out = static_cast<uint8_t*>(destination);
  // From the file the whole slot is read, since the true length is only known once the header is
  // there. The destination needs room for a full record size, even if the frozen record is
  // shorter.
  const uint32_t length = header_only != 0 ? static_cast<uint32_t>(DMM_WF_HEADER_SIZE) : size;
  if (dmmbuf_readRecordFromLogFile(dmm_handle, file, record_number, out, length) == 0) return 0;
  // The check comes after the copy, so the destination may have been overwritten although the
  // answer is 0.
  return frozen_length(out, size, header_only != 0) != 0 ? 1 : 0;
}

int dmmbuf_readRecordFromLogFile(uint16_t dmm_handle, const DmmbufFileInfo& file, uint32_t record_number,
                                 void* destination, uint32_t length) {
  if (!valid_handle(dmm_handle) || file.rebuild_pending != 0 || file.depth == 0 || file.name[0] == '\0') return 0;
  int32_t offset = 0;
  if (!file_offset(record_number, file.depth, file.record_size, &offset)) return 0;
  Reader& r = readers[dmm_handle - 1];
  std::lock_guard lock(r.lock);
  const DmmbufFileSystem& f = fs();
  const uint64_t generation = generation_of(f);
  // The kept descriptor is used again only if the table, its generation and the file name all
  // still match; otherwise the file is opened afresh.
  if (r.descriptor >= 0 &&
      (r.opened_by != &f || r.generation != generation || std::strncmp(r.name, file.name, sizeof r.name) != 0))
    drop(r);
  if (r.descriptor < 0) {
    const int fd = f.open(file.name, kReadOnly, kReadOnlyMode);
    if (fd < 0) return 0;
    r.descriptor = fd;
    r.opened_by = &f;
    r.generation = generation;
    set_name(r.name, file.name);
  }
  if (!read_through_window(r, f, offset, destination, length)) {
    // After a failed read the file is let go, so the next read starts with a new open and not from
    // an uncertain position.
    drop(r);
    return 0;
  }
  return 1;
}

// ---- files -----------------------------------------------------------------

int dmmbuf_saveNextBufferedRecord(uint16_t dmm_handle) {
  if (!valid_handle(dmm_handle)) return 0;
  // Sized for the larger of the two slot kinds, so one buffer serves both recorders. It starts
  // zeroed, so any part of a file slot beyond the ring slot is written as zeros.
  std::array<uint8_t, DMMBUF_WRE_SLOT_SIZE> record{};
  DmmbufFileInfo file{};
  uint32_t saved = 0;
  uint32_t read_index = 0;
  {
    DmmLock object_lock(DMM_objectLock(dmm_handle));
    const DmmbufBufInfo& info = info_of(dmm_handle);
    if (info.count == 0) return 1;
    file = file_of(dmm_handle);
    if (file.rebuild_pending != 0 || file.depth == 0 || file.record_size > record.size()) return 0;
    // The counter and read index are remembered to recognise this same record after the file
    // write, which runs without the lock.
    saved = cursor_of(dmm_handle).record_counter;
    read_index = info.read_index;
    std::memcpy(record.data(), info.base + static_cast<std::size_t>(read_index) * info.slot_size,
                std::min(file.record_size, info.slot_size));
  }
  int32_t offset = 0;
  if (!file_offset(saved, file.depth, file.record_size, &offset)) return 0;
  if (const int code = file_io(file.name, kReadWrite, kWriteMode, offset, record.data(), file.record_size, true);
      code != 0) {
    note_file_error(dmm_handle, code);
    return 0;
  }
  // While the record is in the ring, reads find it there. Once the counter moves they go to the
  // file, and a window kept from before the write would give them the slot's old bytes.
  forget_read_ahead(dmm_handle);  // before the record is read from the file

  DmmLock object_lock(DMM_objectLock(dmm_handle));
  file_errors[dmm_handle - 1] = 0;
  DmmbufBufInfo& info = info_of(dmm_handle);
  DmmRunTimeRecord& cursor = cursor_of(dmm_handle);
  // The ring may have dropped that record meanwhile (a re-arm); it is then
  // not counted as saved.
  if (info.count == 0 || info.read_index != read_index || cursor.record_counter != saved) return 0;
  // Saved counter plus ring count stays the same: 250 + 3 becomes 251 + 2. The record only changes
  // place and keeps its number.
  cursor.record_counter += 1;
  // Once depth records are in the file, each save overwrites the oldest, so the number held stops
  // at the depth.
  if (cursor.records_held < file.depth) cursor.records_held += 1;
  info.count -= 1;
  info.read_index = (info.read_index + 1) % info.capacity;
  return 1;
}

int dmmbuf_createLogFile(const char* name, uint32_t record_size, uint32_t depth) {
  return create_log_file(name, record_size, depth) == 0 ? 1 : 0;
}

int dmmbuf_lastFileError(uint16_t dmm_handle) {
  if (!valid_handle(dmm_handle)) return 0;
  DmmLock object_lock(DMM_objectLock(dmm_handle));
  return file_errors[dmm_handle - 1];
}

void dmmbuf_recreateLogFiles() {
  for (uint16_t h = 1; h <= DMM_NUM_OBJECTS; ++h) {
    DmmbufBufInfo info{};
    {
      DmmLock object_lock(DMM_objectLock(h));
      const DmmObjectRecord& object = DmmObject[h - 1];
      if (object.location != DMM_LOCATION_BUFFERED) continue;
      // The ring restarts empty here, so records not yet saved are given up along with the old
      // file.
      dmmbuf_initNewBufferInfoForHandle(object.owner, &info_of(h));
      info_of(h).depth = object.depth;
      info_of(h).record_size = object.record_size;
      info = info_of(h);
    }
    // The kept descriptor is closed before its file is deleted and made again.
    forget_reader(h);
    if (info.name[0] == '\0' || dmmbuf_createLogFile(info.name, info.record_size, info.depth) == 0) continue;
    DmmLock object_lock(DMM_objectLock(h));
    DmmbufFileInfo& file = file_of(h);
    // The file descriptor is filled in only after the file exists, and the pending flag is cleared
    // last, which opens the file to reads and saves.
    set_name(file.name, info.name);
    file.depth = info.depth;
    file.record_size = info.record_size;
    file.rebuild_pending = 0;
  }
}

int dmmbuf_updateLogFiles() {
  int handled = 0;
  for (uint16_t h = 1; h <= DMM_NUM_OBJECTS; ++h) {
    DmmbufBufInfo info{};
    DmmbufFileInfo file{};
    {
      DmmLock object_lock(DMM_objectLock(h));
      if (file_of(h).update_requested == 0 && file_of(h).rebuild_pending == 0) continue;
      info = info_of(h);
      // Cleared before the file work, so an allocation that arrives meanwhile sets it again and is
      // noticed at the end. The pending flag stays set, which keeps reads and saves off the file.
      file_of(h).update_requested = 0;
      file = file_of(h);
    }
    handled = 1;
    forget_reader(h);  // its file goes or is made afresh
    if (file.name[0] != '\0') {
      // The old file goes first; while it cannot be deleted nothing else
      // happens to this object.
      if (fs().exists(file.name) != 0) {
        if (const int code = fs().remove(file.name); code < 0) {
          note_file_error(h, code);
          VYNStore_Trigger_Backup(2, 0);
          // The pending flag and the old name are both kept, so the next call tries the deletion
          // again.
          continue;
        }
      }
      DmmLock object_lock(DMM_objectLock(h));
      // The old name is forgotten before the new file is made, so if the making fails the next
      // call goes straight to creating it.
      forget_file(file_of(h));
    }
    if (info.name[0] == '\0') {
      DmmLock object_lock(DMM_objectLock(h));
      // The log is no longer buffered, so the work ends with the old file gone and no new one to
      // wait for.
      file_of(h).rebuild_pending = 0;
    } else if (const int code = create_log_file(info.name, info.record_size, info.depth); code != 0) {
      // The pending flag stays set after a failed creation, so the next call tries again and reads
      // are refused until then.
      note_file_error(h, code);
    } else {
      DmmLock object_lock(DMM_objectLock(h));
      file_errors[h - 1] = 0;
      DmmbufFileInfo& now = file_of(h);
      set_name(now.name, info.name);
      now.depth = info.depth;
      now.record_size = info.record_size;
      // A change that came while the file was made asks for another update.
      if (now.update_requested == 0) now.rebuild_pending = 0;
    }
    VYNStore_Trigger_Backup(2, 0);
  }
  return handled;
}

void dmmbuf_printBufferInfoForObject(uint32_t slot, uint16_t dmm_handle) {
  if (!valid_handle(dmm_handle)) return;
  DmmbufBufInfo info{};
  {
    DmmLock object_lock(DMM_objectLock(dmm_handle));
    // A copy is taken so that the values belong together and the printing runs without the lock.
    info = info_of(dmm_handle);
  }
  varg_debugp(slot, "%5d  %5d  %4d  %4d  0x%08lx", static_cast<int>(info.capacity), static_cast<int>(info.count),
              static_cast<int>(info.write_index), static_cast<int>(info.read_index),
              static_cast<unsigned long>(reinterpret_cast<uintptr_t>(info.base)));
}
