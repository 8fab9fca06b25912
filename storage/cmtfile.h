// The COMTRADE file writer (variant A): a thread of its own that serves both
// COMTRADE modules (storage/cmt.h). It takes each filled event buffer from
// an instance's ring, makes the channels' sample scaling uniform and writes
// the event as a pair of files in the IEEE C37.111-1999 layout with binary
// data, "cmt%05d.cfg" and "cmt%05d.dat" with the instance's record number,
// into the instance's user folder through the user-file interface. It
// keeps at most Depth pairs there (deleting the oldest in Circular mode),
// deletes every file on request and when its module goes offline, and
// counts the pairs written for the module's Record Complete output.
//
// Configuration file (text, lines ended by CR LF; n channels):
//   ",,2001" / "n,nA,0D" / per channel "k,name,phase,,unit,a,b,0,-32767,32767,
//   primary,secondary,S" (a channel whose recorder was not triggered:
//   "k,,,,kV,0.000000,0.000000,0,-99999,99999,1,1,S") / the nominal line
//   frequency / "1" / "sampling frequency,last sample" / first sample and
//   trigger times "d/m/yyyy,h:m:s.uuuuuu" (no leading zeros) / "BINARY" /
//   "1.0".
// Data file (little-endian): samples x half cycles records of {u32 sample
// number from 1; u32 0xFFFFFFFF; i16 per channel (0x8000 for a channel
// without a record)}, oldest half cycle first.
//
// A pair that cannot be written whole is deleted and not counted; the
// record number moves on all the same. The writer never takes the
// framework lock; it waits on the module's event group whenever it has
// nothing to do.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "storage/cmt.h"

inline constexpr char CMT_FILE_PREFIX[] = "cmt";
inline constexpr int CMT_RETRIES = 20;
inline constexpr unsigned CMT_RETRY_PAUSE_MS = 50;
inline constexpr unsigned CMT_IDLE_WAIT_MS = 1000;
inline constexpr uint32_t CMT_REVISION_YEAR = 2001;

// The writer's thread: becomes a file user, then serves the instances until
// `stop` is set (cmt_writerShutdown wakes it).
void cmtFileHandlerTask(const std::atomic<bool>& stop);
void cmt_writerShutdown();
// The writer becomes a file user: at most 20 tries, 50 ms apart.
bool cmt_writerStart();
// One pass over both instances (start, the current buffer, stop); true
// when something was done.
bool cmt_writerPass();
// The bits that wake the writer while it waits.
uint32_t cmt_writerWaitMask();

// "cmt%05d" and the extension.
void cmt_fileName(char* buffer, std::size_t size, uint16_t record_number, const char* extension);
// The user folder of an instance.
const char* cmt_folderOf(uint16_t instance);
void cmt_updateNumFilesInFolder(uint16_t instance);
void cmt_deleteAllFiles(uint16_t instance);
// Deletes the file with the extension and the oldest time stamp (the one
// listed later on equal times); 1 when one was deleted.
int cmt_deleteOldestFileWithExtension(uint16_t instance, const char* extension);
void cmt_reorder32bitVal(uint8_t* to, uint32_t value);
void cmt_reorder16bitVal(uint8_t* to, uint16_t value);

// The event's channel records made ready for writing: a record whose
// header does not describe the event's format counts as not present; each
// present one rescaled to one gain stage, its newest half cycle noted as
// the next slot, its unit, ratings, name and phase filled in.
void cmt_prepareEvent(uint8_t* event, const CmtEventInfo& info);
// The configuration file of a prepared event.
std::string cmt_configurationText(const uint8_t* event, const CmtEventInfo& info);
// The data file of a prepared event: samples x half cycles records of
// 8 + 2 x connected bytes.
std::vector<uint8_t> cmt_dataFile(const uint8_t* event, const CmtEventInfo& info);
// Writes a prepared event as its pair into the writer's working folder;
// true when both files were written whole, else both are deleted.
bool cmt_writeEventFiles(const uint8_t* event, const CmtEventInfo& info, uint16_t record_number);
