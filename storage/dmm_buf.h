// Buffered logs: the second location of a data memory manager object
// (location 1, storage/dmm.h). Records go first into a small RAM ring of
// the recorder, and are later moved one by one into the log's file on drive
// C:, which holds the whole log: "C:/vyn_logs/dre%d.bin" or
// "C:/vyn_logs/wre%d.bin" with the recorder number, Depth slots of the
// record size and no header, record n at (n mod Depth) x record size.
//
// The rings belong to the recorders: 50 rings of 100 slots of 88 bytes, one
// per Data Recorder, and 14 rings of 20 slots of 5120 bytes, one per
// Waveform Recorder. A buffered log is charged to the buffered-memory budget
// instead of the page pool.
//
// The object's cursor (storage/dmm.h) counts what was saved to the file;
// the manager adds the ring: counter = saved counter + records in ring,
// records held = saved records + records in ring.
//
// The file steps go through the file-system front end (storage/filesys.h),
// or through the file system a test installs (DMMBUF_use_file_system). The
// program never starts the file system and never calls the saving step, so
// a ring fills (100 records, 20 waveform records) and then refuses every
// further record, which the recorder counts as missed; the ring's records
// stay readable.
//
// Locks: the descriptors of an object and its ring are guarded by the
// object's lock, the budget by the allocation lock (storage/dmm.h). File I/O
// runs outside both, on copies of the descriptors; the open file an
// object's reads keep has a lock of its own, a leaf taken around those
// reads only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "host/timestamp.h"
#include "storage/dmm.h"

inline constexpr uint32_t DMMBUF_DRE_RINGS = 50;
inline constexpr uint32_t DMMBUF_DRE_SLOTS = 100;
inline constexpr uint32_t DMMBUF_DRE_SLOT_SIZE = 88;
inline constexpr uint32_t DMMBUF_WRE_RINGS = 14;
inline constexpr uint32_t DMMBUF_WRE_SLOTS = 20;
inline constexpr uint32_t DMMBUF_WRE_SLOT_SIZE = 5120;
inline constexpr std::size_t DMMBUF_NAME_SIZE = 30;

extern std::array<std::array<std::array<uint8_t, DMMBUF_DRE_SLOT_SIZE>, DMMBUF_DRE_SLOTS>, DMMBUF_DRE_RINGS>
    dmmbuf_dreBuffer;
extern std::array<std::array<std::array<uint8_t, DMMBUF_WRE_SLOT_SIZE>, DMMBUF_WRE_SLOTS>, DMMBUF_WRE_RINGS>
    dmmbuf_wreBuffer;

// The ring descriptor of an object.
struct DmmbufBufInfo {
  char name[DMMBUF_NAME_SIZE];  // the log file's name; empty: not buffered
  uint8_t* base;                // the ring
  uint32_t write_index;         // slot of the next record (the current waveform record)
  uint32_t read_index;          // slot of the oldest record not yet saved
  uint32_t capacity;            // 100 or 20
  uint32_t count;               // records in the ring
  uint32_t slot_size;           // 88 or 5120
  uint32_t depth;               // records of the log file
  uint32_t record_size;
};

// The file descriptor of an object: the file that exists on disk.
struct DmmbufFileInfo {
  char name[DMMBUF_NAME_SIZE];  // empty when there is none
  uint32_t update_requested;    // set by every allocation and deallocation
  uint32_t rebuild_pending;     // the file does not match the ring descriptor yet: not read
  uint32_t depth;
  uint32_t record_size;
};

extern std::array<DmmbufBufInfo, DMM_NUM_OBJECTS> dmmbuf_bufInfo;
extern std::array<DmmbufFileInfo, DMM_NUM_OBJECTS> dmmbuf_fileInfo;
// Bytes left in the buffered-memory budget (allocation lock).
extern uint32_t dmmbuf_availableMemoryInBytes;

// ---- the file system the buffered logs use -----------------------------
// The operations of the file-system front end the buffered logs call. Open
// flags: 0 (mode 128) read only, 2 (mode 384) read and write an existing
// file, 10 (mode 384) create for writing. Seek answers the new position;
// every failure is a negative code.
struct DmmbufFileSystem {
  int (*open)(const char* path, int flags, int mode);
  int (*close)(int descriptor);
  int (*read)(int descriptor, void* buffer, uint32_t length);
  int (*write)(int descriptor, const void* data, uint32_t length);
  int32_t (*seek)(int descriptor, int32_t offset, int origin);
  int (*remove)(const char* path);
  int (*exists)(const char* path);  // 1 when the file exists
  // Changes when every descriptor of the file system was given up (null:
  // descriptors stay valid until closed).
  uint64_t (*generation)();
};
// Installs the file system of a test (null: the front end again).
void DMMBUF_use_file_system(const DmmbufFileSystem* file_system);

// ---- allocation --------------------------------------------------------
// The budget charge of a buffered log: waveform logs (kind 2) depth x the
// record size rounded up to 1024, record logs the rounded record size x
// depth; never wraps.
uint64_t dmmbuf_determineMemoryUsage(uint32_t kind, uint32_t record_size, uint32_t depth);
// 1: descriptor built, both file flags set, budget charged. 0: budget
// short, owner not a recorder log, or record size above the ring's slot.
int dmmbuf_allocateMemory(uint32_t kind, uint16_t dmm_handle, uint16_t owner, uint32_t record_size, uint32_t depth);
// Descriptor cleared, both file flags set (the old file goes at the next
// update), the charge given back.
int dmmbuf_deAllocateMemory(uint16_t dmm_handle);
// Name, ring, capacity and slot size for the recorder whose log register
// is `owner`, indices and count 0; 0 (and a reset descriptor) when the
// owner is no recorder's log.
int dmmbuf_initNewBufferInfoForHandle(uint16_t owner, DmmbufBufInfo* info);
void dmmbuf_resetBufferInfo(DmmbufBufInfo* info);
// Factory: kind 2 keeps the file descriptors and sets both flags of all
// 67; any other kind forgets them.
void dmmbuf_factoryInit(int kind);
// Budget back to its start value; every buffered object gets a fresh
// descriptor (its ring restarts empty) and its charge is taken again.
void dmmbuf_powerUpInit();

// ---- ring ----------------------------------------------------------------
// Copies record-size bytes into the write slot; 0 when the ring is full.
int dmmbuf_writeRecord(uint16_t dmm_handle, const void* record);
// The write slot (the current waveform record); null when the ring is full.
// The caller holds the object's lock.
uint8_t* dmmbuf_getCurrentBufPtr(uint16_t dmm_handle);
// Freezes the waveform record in the write slot (storage/dmm_wf.h) and
// advances the write index; 0 when the ring is full.
int dmmbuf_wfTriggerFreeze(uint16_t dmm_handle, const TimeStamp& time, int16_t offset, float scale);
uint32_t dmmbuf_getNumBufferedRecords(uint16_t dmm_handle);
// Records held = n: with c records in the ring, n >= c leaves the ring and
// saves n - c as held; n < c drops the c - n oldest ring records (the saved
// counter moves past them, nothing saved is held).
void dmmbuf_setNumRecords(uint16_t dmm_handle, uint32_t n);
// 1 and the slot when record n is still in the ring. The caller holds the
// object's lock while it uses the address.
int dmmbuf_getRecordPtrFromBuffer(uint16_t dmm_handle, uint32_t record_number, uint8_t** address);

// ---- reads -----------------------------------------------------------------
// Record n (the ring descriptor's record size) from the ring, else from
// the file; 1 when copied.
int dmmbuf_readRecord(uint16_t dmm_handle, uint32_t record_number, void* destination);
// A frozen waveform record (30 bytes with `header_only`) from the ring,
// else from the file; 1 when copied.
int dmmbuf_wfReadRecord(uint16_t dmm_handle, uint32_t record_number, void* destination, int header_only);
// One slot of an object's log file: refused while its rebuild is pending or
// it has no depth; 1 only when the seek lands and the whole length was
// read. The file stays open for the object's next read, until its file is
// made again (or the file system's descriptors are given up), and a read
// takes up to 4096 bytes ahead for the reads that follow it, until the next
// save into the file.
int dmmbuf_readRecordFromLogFile(uint16_t dmm_handle, const DmmbufFileInfo& file, uint32_t record_number,
                                 void* destination, uint32_t length);

// ---- files -----------------------------------------------------------------
// Moves the oldest ring record into the file; 1 also when the ring is empty.
// Refused (the record stays in the ring) while the file is being rebuilt or
// has no depth, and on any file failure.
int dmmbuf_saveNextBufferedRecord(uint16_t dmm_handle);
// Deletes the file and creates it at depth x record size bytes (one zero
// byte written at the last offset); 1 when created.
int dmmbuf_createLogFile(const char* name, uint32_t record_size, uint32_t depth);
// Why the object's file steps fail: the file system's negative code of the
// last one that failed (the file's making or deletion by the update, or a
// save), 0 once a save or the making has succeeded since.
int dmmbuf_lastFileError(uint16_t dmm_handle);
// Every buffered object: a fresh descriptor and its file created afresh.
void dmmbuf_recreateLogFiles();
// Every object whose update is requested or whose rebuild is pending: the
// old file deleted, the new one created; 1 when any object was handled.
int dmmbuf_updateLogFiles();
// "%5d  %5d  %4d  %4d  0x%08lx": capacity, records in ring, write index,
// read index, ring base.
void dmmbuf_printBufferInfoForObject(uint32_t slot, uint16_t dmm_handle);
