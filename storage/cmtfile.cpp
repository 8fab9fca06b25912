// The COMTRADE file writer.
#include "storage/cmtfile.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>

#include "framework/record_fields.h"
#include "framework/time.h"
#include "host/amx_ravo.h"
#include "storage/dmm_wf.h"
#include "storage/ufsi.h"

namespace {

using record_field::get;
using record_field::put;

// Turns filled event buffers into pairs of COMTRADE files on a thread of its own. The task repeats
// passes until one finds nothing to do, then waits on the event group; each pass serves every
// instance in turn, handling a start, at most one tail buffer and a stop. For an event it makes
// room in the folder, copies the buffer, brings the copy to one scale per channel, writes both
// files and releases the buffer. The working copy and the setups are shared by all instances
// without a lock, so only one thread may run the passes.
constexpr FsCaller kWriter = FsCaller::ComtradeWriter;
constexpr std::array<const char*, CMT_NUM_INSTANCES> kFolders = {ufsi_comtrade1DirPath, ufsi_comtrade2DirPath};

// Fields of a channel record's waveform record header.
using namespace dmm_wf_field;

// The writer's copy of the buffer it writes, and the Depth and Record Mode
// of each instance taken when its handler started.
std::array<uint8_t, CMT_BUFFER_SIZE> working_copy{};
// Refreshed only when a start finds the instance not running, so a changed Depth or Record Mode
// takes effect at the next stop and start.
std::array<CmtHandlerSetup, CMT_NUM_INSTANCES> setup{};

void retry_pause() { std::this_thread::sleep_for(std::chrono::milliseconds(CMT_RETRY_PAUSE_MS)); }

// Sized from the event's own information rather than from the registers, so a change of setup
// cannot shift the offsets of an event already copied. With 16 half cycles of 128 samples: 51 + 16
// x (10 + 256) = 4307 bytes.
uint32_t record_size(const CmtEventInfo& info) {
  return static_cast<uint32_t>(CMT_CHANNEL_HEADER) +
         uint32_t{info.half_cycles} * cmt_getHalfCycleInfoSize(info.samples);
}

// The records follow the 4-byte state without gaps: with records of 4307 bytes, channel 0 starts
// at 4 and channel 1 at 4311.
const uint8_t* channel(const uint8_t* event, const CmtEventInfo& info, uint32_t c) {
  return event + CMT_STATE_SIZE + std::size_t{record_size(info)} * c;
}
uint8_t* channel(uint8_t* event, const CmtEventInfo& info, uint32_t c) {
  return event + CMT_STATE_SIZE + std::size_t{record_size(info)} * c;
}
// Exactly 1 counts as present; any other value makes the channel an absent one in both files.
bool present(const uint8_t* record) { return get<uint32_t>(record) == 1; }
const uint8_t* header(const uint8_t* record) { return record + CMT_RECORD_HEADER_AT; }
const uint8_t* slot_of(const uint8_t* record, const CmtEventInfo& info, uint32_t slot) {
  return record + CMT_CHANNEL_HEADER + std::size_t{slot} * cmt_getHalfCycleInfoSize(info.samples);
}

struct ChannelName {
  const char* name;
  const char* phase;
};
// Volts modes 1 and 7 name the first three voltages line to line; V4 and the currents keep their
// names in every mode. An unknown code gives empty strings, never null, so the results can go
// straight to printf or strlen.
ChannelName name_of(uint16_t code, int32_t volts_mode) {
  const bool line_to_line = volts_mode == 1 || volts_mode == 7;
  switch (code) {
    case 0: return line_to_line ? ChannelName{"V12", "0"} : ChannelName{"V1", "3"};
    case 1: return line_to_line ? ChannelName{"V23", "1"} : ChannelName{"V2", "4"};
    case 2: return line_to_line ? ChannelName{"V31", "2"} : ChannelName{"V3", "5"};
    case 3: return {"V4", "6"};
    case 4: return {"I1", "7"};
    case 5: return {"I2", "8"};
    case 6: return {"I3", "9"};
    default: return {"", ""};
  }
}

// Clears the whole field, then copies at most room - 1 characters, so a terminator remains: a
// field of 2 holds "V", one of 4 holds "V12". `room` must be at least 1, or the subtraction wraps.
void put_text(uint8_t* to, std::size_t room, const char* text) {
  std::memset(to, 0, room);
  std::memcpy(to, text, std::min(std::strlen(text), room - 1));
}

// The first present channel record, or null.
const uint8_t* first_present(const uint8_t* event, const CmtEventInfo& info) {
  for (uint32_t c = 0; c < info.connected; ++c)
    if (present(channel(event, info, c))) return channel(event, info, c);
  return nullptr;
}

void append_line(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
// vsnprintf returns the length it wanted, not what it stored, so the count is capped at the 159
// characters that fit. The line end is added apart from that limit, so even a cut line ends in CR
// LF, which write_configuration relies on.
void append_line(std::string& text, const char* format, ...) {
  char line[160];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n > 0) text.append(line, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof line - 1));
  text.append("\r\n");
}

void append_time(std::string& text, uint32_t seconds, uint32_t microseconds) {
  TIME_CalendarRecord c{};
  TIME_Convert_From_Seconds_To_Calendar(seconds, &c, 1);
  // The precision in %.6d pads with zeros: 1500 microseconds print as .001500, where a plain %d
  // would read as .1500.
  append_line(text, "%d/%d/%d,%d:%d:%d.%.6d", c.day, c.month, c.year, c.hour, c.minute, c.second,
              static_cast<int>(microseconds));
}

// Opens a file for writing, trying again while the open is refused with
// kind 7.
bool open_for_writing(const char* name, UfsiFile* file) {
  for (int attempt = 0; attempt < CMT_RETRIES; ++attempt) {
    if (UFSI_openFile(kWriter, name, "w", file) == 0) return true;
    UfsiLastError error{};
    UFSI_getLastError(kWriter, &error);
    // Only a refused access is worth waiting for; any other error ends the attempts at once. The
    // error must be fetched before another file call by this caller can replace it.
    if (error.kind != UFSI_ERR_ACCESS) return false;
    retry_pause();
  }
  return false;
}

bool write_configuration(const char* name, const std::string& text) {
  UfsiFile file;
  if (!open_for_writing(name, &file)) return false;
  UfsiWriteBuffer buffer;
  bool whole = true;
  std::size_t at = 0;
  bool first = true;
  while (whole && at < text.size()) {
    // Writes one line per call, so the text must end in a newline; without one, find returns npos
    // and the end wraps to 0. For "a\r\nb\r\n" the calls take 3 bytes at 0 and 3 at 3, and the
    // second carries the last-write flag because its end equals the text's size.
    const std::size_t end = text.find('\n', at) + 1;
    const auto n = static_cast<uint32_t>(end - at);
    whole = UFSI_bufferWriteFile(kWriter, text.data() + at, 1, n, &file, &buffer, end == text.size() ? 1 : 0,
                                 first ? 1 : 0) == static_cast<int>(n);
    first = false;
    at = end;
  }
  // The file is closed even after a failed write, and a failed close also makes the file count as
  // not written.
  if (UFSI_closeFile(kWriter, &file) != 0) whole = false;
  return whole;
}

bool write_data(const char* name, const uint8_t* event, const CmtEventInfo& info) {
  UfsiFile file;
  if (!open_for_writing(name, &file)) return false;
  UfsiWriteBuffer buffer;
  const std::vector<uint8_t> data = cmt_dataFile(event, info);
  const auto n = static_cast<uint32_t>(data.size());
  // The whole file goes out in a single call, which is therefore flagged both last and first.
  bool whole = UFSI_bufferWriteFile(kWriter, data.data(), 1, n, &file, &buffer, 1, 1) == static_cast<int>(n);
  if (UFSI_closeFile(kWriter, &file) != 0) whole = false;
  return whole;
}

// Step 3 of the writer: one event of instance i.
void write_event(uint16_t i) {
  // The event's files are opened by bare name, so the working directory must be the instance's
  // folder before they are written.
  UFSI_changeWorkingDirectory(kWriter, kFolders[i]);
  cmt_updateNumFilesInFolder(i);
  const auto depth = static_cast<int32_t>(setup[i].depth);
  int32_t free_cfg = depth - cmt_getNumCfgFilesInDir(i);
  int32_t free_dat = depth - CMT_getNumDatFilesInDir(i);
  // Evens out unpaired files by deleting the oldest of the more numerous kind. With Depth 20, 20
  // .cfg and 18 .dat files, the free counts are 0 and 2, and two .cfg files go. The counts step on
  // whether or not a deletion worked, and `n` bounds the loop by Depth.
  for (int32_t n = 0; free_cfg != free_dat && n < depth; ++n) {
    if (free_cfg <= free_dat) {
      cmt_deleteOldestFileWithExtension(i, ".cfg");
      ++free_cfg;
    } else {
      cmt_deleteOldestFileWithExtension(i, ".dat");
      ++free_dat;
    }
  }
  bool room = true;
  // Circular mode drops the oldest file of each kind that has no room left. In the other mode
  // nothing is deleted here, and a full folder means the event is not written.
  if (setup[i].record_mode == 0) {
    if (free_cfg <= 0) cmt_deleteOldestFileWithExtension(i, ".cfg");
    if (free_dat <= 0) cmt_deleteOldestFileWithExtension(i, ".dat");
  } else {
    room = free_cfg > 0 && free_dat > 0;
  }
  CmtEventInfo info;
  const uint16_t number = cmt_getCurrentRecordNumber(i);
  // Room is tested first, so without it the buffer is not copied. Once it is copied, the slow file
  // work uses the private copy, outside the non-preemptible section.
  if (room && cmt_takeTailEvent(i, working_copy.data(), working_copy.size(), &info)) {
    cmt_prepareEvent(working_copy.data(), info);
    if (cmt_writeEventFiles(working_copy.data(), info, number)) CMT_incrementRecordsGeneratedCounter(i);
    cmt_updateNumFilesInFolder(i);
  }
  // The tail and the record number move on even when nothing was written; otherwise the same event
  // would come up at every pass. Numbers can therefore have gaps, and after 65535 comes 0.
  cmt_releaseTailEvent(i);
  cmt_setRecordNumber(i, static_cast<uint16_t>(number + 1));
}

bool running(uint16_t i) { return (CMT_comtradeEventGrp.bits() & CMT_EV_RUNNING(i)) != 0; }

}  // namespace

// ---- names and folders --------------------------------------------------------------

void cmt_fileName(char* buffer, std::size_t size, uint16_t record_number, const char* extension) {
  // Five digits with leading zeros hold every 16-bit number: record 42 gives the prefix, 00042 and
  // the extension.
  std::snprintf(buffer, size, "%s%05d%s", CMT_FILE_PREFIX, static_cast<int>(record_number), extension);
}

const char* cmt_folderOf(uint16_t instance) { return instance < CMT_NUM_INSTANCES ? kFolders[instance] : ""; }

// Shifts rather than a memory copy put the lowest byte first on any host: 0x01020304 is stored as
// 04 03 02 01.
void cmt_reorder32bitVal(uint8_t* to, uint32_t value) {
  for (int k = 0; k < 4; ++k) to[k] = static_cast<uint8_t>(value >> (8 * k));
}

void cmt_reorder16bitVal(uint8_t* to, uint16_t value) {
  to[0] = static_cast<uint8_t>(value);
  to[1] = static_cast<uint8_t>(value >> 8);
}

// Recounts from the directory itself, so files removed or added by others are noticed. A directory
// that cannot be opened counts as empty. The extension is searched for anywhere in the name, by
// the same test the deletion uses.
void cmt_updateNumFilesInFolder(uint16_t i) {
  UfsiListing listing;
  uint16_t cfg = 0;
  uint16_t dat = 0;
  if (UFSI_openDirectory(kWriter, kFolders[i], &listing) == 0) {
    while (UFSI_readDirectory(kWriter, &listing) == 0) {
      const std::string_view name(listing.name);
      if (name.find(".cfg") != std::string_view::npos) ++cfg;
      if (name.find(".dat") != std::string_view::npos) ++dat;
    }
    UFSI_closeDirectory(kWriter, &listing);
  }
  cmt_setNumCfgFilesInDir(i, cfg);
  cmt_setNumDatFilesInDir(i, dat);
}

void cmt_deleteAllFiles(uint16_t i) {
  UFSI_deleteAllFilesInDir(kWriter, kFolders[i]);
  cmt_updateNumFilesInFolder(i);
}

int cmt_deleteOldestFileWithExtension(uint16_t i, const char* extension) {
  UfsiListing listing;
  bool opened = false;
  for (int attempt = 0; attempt < CMT_RETRIES && !opened; ++attempt) {
    opened = UFSI_openDirectory(kWriter, kFolders[i], &listing) == 0;
    if (!opened) retry_pause();
  }
  if (!opened) return 0;
  std::array<char, UFSI_MAX_PATH + 1> oldest{};
  uint64_t oldest_time = UINT64_MAX;
  bool found = false;
  while (UFSI_readDirectory(kWriter, &listing) == 0) {
    if (std::string_view(listing.name).find(extension) == std::string_view::npos) continue;
    // Widened to 64 bits before the multiplication, since seconds times 1000000 would overflow 32
    // bits.
    const uint64_t t = uint64_t{listing.time.seconds} * 1000000u + listing.time.microseconds;
    // With equal times the file listed last wins. The name is copied out because the next read
    // reuses the listing.
    if (t <= oldest_time) {
      oldest_time = t;
      std::memcpy(oldest.data(), listing.name, sizeof listing.name);
      found = true;
    }
  }
  // The directory is closed before the deletion, so no listing is open on the folder while it
  // changes.
  UFSI_closeDirectory(kWriter, &listing);
  if (!found) return 0;
  const std::string path = std::string(kFolders[i]) + "/" + oldest.data();
  return UFSI_deleteFile(kWriter, path.c_str()) == 0 ? 1 : 0;
}

// ---- the event's files ----------------------------------------------------------

void cmt_prepareEvent(uint8_t* event, const CmtEventInfo& info) {
  // Makes the copy ready for both file builders and must run before them: they read the ratings,
  // the common scale and the newest slot from it. Only the working copy may be passed, since
  // samples and header fields are changed in place.
  const uint32_t size = record_size(info);
  const uint32_t slot_size = cmt_getHalfCycleInfoSize(info.samples);
  for (uint32_t c = 0; c < info.connected; ++c) {
    uint8_t* record = channel(event, info, c);
    if (!present(record)) continue;
    uint8_t* h = record + CMT_RECORD_HEADER_AT;
    // The header must agree with the sizes used to address the slots, and the record must pass its
    // own check. A channel that fails is marked absent, so the rest of the event can still be
    // written.
    if (get<uint16_t>(h + kSlotCount) != info.half_cycles || get<uint16_t>(h + kSamples) != info.samples ||
        get<uint16_t>(h + kSlotSize) != slot_size || !MAP3_wf_record_ok(h, size - CMT_RECORD_HEADER_AT)) {
      put<uint32_t>(record, 0);
      continue;
    }
    std::array<float, MAP3_WF_GAIN_CODES> factors{};
    uint16_t common = 0;
    // Half cycles may have been taken at different gain stages, but the configuration holds one
    // scale and offset per channel, so each slot is converted to the common stage. Slots already
    // there are left alone, and a code out of range is skipped because it would index past the
    // figures.
    if (MAP3_JQ_determineWfScalingWith(h, info.figures.data(), factors.data(), &common) == 1 && factors[common] != 0.0f)
      for (uint32_t s = 0; s < info.half_cycles; ++s) {
        uint8_t* slot = record + CMT_CHANNEL_HEADER + std::size_t{s} * slot_size;
        const uint16_t code = get<uint16_t>(slot);
        if (code != common && code < MAP3_WF_GAIN_CODES)
          MAP3_JQ_Scale_Current_Cycle_DataWith(slot, info.figures[code].offset, info.figures[common].offset,
                                               factors.data(), info.samples, code, common);
      }
    // The newest half cycle: the latest start time, the earlier slot on a tie.
    uint16_t newest = 0;
    uint64_t latest = 0;
    for (uint32_t s = 0; s < info.half_cycles; ++s) {
      const uint8_t* slot = record + CMT_CHANNEL_HEADER + std::size_t{s} * slot_size;
      const uint64_t t = uint64_t{get<uint32_t>(slot + 2)} * 1000000u + get<uint32_t>(slot + 6);
      if (s == 0 || t > latest) {
        latest = t;
        newest = static_cast<uint16_t>(s);
      }
    }
    // From here on this field of the copy holds the newest slot, and both builders take the one
    // after it, modulo the slot count, as the oldest. With 16 slots and the newest at 15, the
    // oldest is 0.
    put<uint16_t>(h + kNextSlot, newest);
    const ChannelName n = name_of(info.codes[c], info.volts_mode);
    put_text(record + 4, 2, info.units[c] != nullptr ? info.units[c] : "");
    put<float>(record + 6, info.primary[c]);
    put<float>(record + 10, info.secondary[c]);
    put_text(record + 14, 4, n.name);
    put_text(record + 18, 2, n.phase);
  }
}

std::string cmt_configurationText(const uint8_t* event, const CmtEventInfo& info) {
  std::string text;
  const unsigned n = info.connected;
  append_line(text, ",,%4u", CMT_REVISION_YEAR);
  append_line(text, "%1u,%1uA,%1uD", n, n, 0u);
  for (uint32_t c = 0; c < info.connected; ++c) {
    const uint8_t* record = channel(event, info, c);
    // An absent channel still gets its line, so the channel numbers and the count above match the
    // columns of the data file, where its samples are written as 0x8000.
    if (!present(record)) {
      append_line(text, "%1u,,,,kV,%f,%f,0,-99999,99999,1,1,S", c + 1, 0.0, 0.0);
      continue;
    }
    const uint8_t* h = header(record);
    const float scale = get<float>(h + kScale);
    const float offset = static_cast<float>(get<int16_t>(h + kOffset));
    const ChannelName name = name_of(info.codes[c], info.volts_mode);
    // A reader computes a x raw + b, so the offset, held in raw counts, is multiplied by the
    // scale. With scale 0.5 and offset 10, b is 5, and a raw 100 gives 55, the same as 0.5 x (100
    // + 10).
    append_line(text, "%1u,%s,%s,,%s,%1f,%1f,0,-32767,32767,%f,%f,S", c + 1, name.name, name.phase,
                info.units[c] != nullptr ? info.units[c] : "", static_cast<double>(scale),
                static_cast<double>(offset * scale), static_cast<double>(get<float>(record + 6)),
                static_cast<double>(get<float>(record + 10)));
  }
  append_line(text, "%2u", info.nominal_frequency);
  append_line(text, "%u", 1u);
  // Frequency and times come from the first present channel and stand for the whole event. When no
  // channel is present they stay 0, and the lines are still written so the file keeps its layout.
  const uint8_t* first = first_present(event, info);
  const float frequency = first != nullptr ? get<float>(header(first) + kFrequency) : 0.0f;
  // The sample count must equal the rows cmt_dataFile makes: 128 samples in 16 half cycles give
  // 2048.
  append_line(text, "%f,%u", static_cast<double>(frequency), uint32_t{info.samples} * info.half_cycles);
  uint32_t start_seconds = 0;
  uint32_t start_micros = 0;
  uint32_t trigger_seconds = 0;
  uint32_t trigger_micros = 0;
  if (first != nullptr && info.half_cycles != 0) {
    // The start time is that of the oldest half cycle, the one after the newest in the ring: with
    // 16 slots and the newest at 4, slot 5.
    const uint32_t oldest = (get<uint16_t>(header(first) + kNextSlot) + 1u) % info.half_cycles;
    const uint8_t* slot = slot_of(first, info, oldest);
    start_seconds = get<uint32_t>(slot + 2);
    start_micros = get<uint32_t>(slot + 6);
    trigger_seconds = get<uint32_t>(header(first) + kTriggerSeconds);
    trigger_micros = get<uint32_t>(header(first) + kTriggerMicros);
  }
  append_time(text, start_seconds, start_micros);
  append_time(text, trigger_seconds, trigger_micros);
  append_line(text, "%s", "BINARY");
  append_line(text, "%s", "1.0");
  return text;
}

std::vector<uint8_t> cmt_dataFile(const uint8_t* event, const CmtEventInfo& info) {
  // A row is a 4-byte number, a 4-byte time and 2 bytes per channel. Three channels give 14 bytes,
  // so 2048 rows take 28672.
  const uint32_t size = 8u + 2u * info.connected;
  std::vector<uint8_t> out(std::size_t{size} * info.samples * info.half_cycles);
  if (info.samples == 0 || info.half_cycles == 0) return out;
  std::array<const uint8_t*, CMT_MAX_RECORDERS> records{};
  for (uint32_t c = 0; c < info.connected; ++c) {
    const uint8_t* r = channel(event, info, c);
    records[c] = present(r) ? r : nullptr;
  }
  uint8_t* at = out.data();
  // Row numbers start at 1 and run on across half cycles.
  uint32_t number = 1;
  // Oldest half cycle first: step k takes slot (newest + 1 + k) of each
  // channel.
  for (uint32_t k = 0; k < info.half_cycles; ++k) {
    std::array<const uint8_t*, CMT_MAX_RECORDERS> samples{};
    for (uint32_t c = 0; c < info.connected; ++c)
      if (records[c] != nullptr) {
        // Each channel starts from its own newest slot, so rings that stand at different positions
        // still line up by age. With 16 slots and the newest at 5, step 0 takes slot 6 and step 15
        // takes (5 + 1 + 15) % 16 = 5.
        const uint32_t slot = (get<uint16_t>(header(records[c]) + kNextSlot) + 1u + k) % info.half_cycles;
        samples[c] = slot_of(records[c], info, slot) + DMM_WF_SLOT_HEADER_SIZE;
      }
    for (uint32_t s = 0; s < info.samples; ++s, at += size) {
      cmt_reorder32bitVal(at, number++);
      // The time field is all ones in every row, so sample times have to be worked out from the
      // start time and the sampling rate in the configuration.
      cmt_reorder32bitVal(at + 4, 0xFFFFFFFFu);
      for (uint32_t c = 0; c < info.connected; ++c)
        cmt_reorder16bitVal(at + 8 + 2 * c, samples[c] != nullptr ? get<uint16_t>(samples[c] + 2 * s) : 0x8000);
    }
  }
  return out;
}

bool cmt_writeEventFiles(const uint8_t* event, const CmtEventInfo& info, uint16_t record_number) {
  char cfg[32];
  char dat[32];
  cmt_fileName(cfg, sizeof cfg, record_number, ".cfg");
  cmt_fileName(dat, sizeof dat, record_number, ".dat");
  // The data file is tried only after the configuration is complete. If either fails, both names
  // are deleted, so no half pair is left behind.
  if (write_configuration(cfg, cmt_configurationText(event, info)) && write_data(dat, event, info)) return true;
  UFSI_deleteFile(kWriter, cfg);
  UFSI_deleteFile(kWriter, dat);
  return false;
}

// ---- the task ------------------------------------------------------------------------

bool cmt_writerStart() {
  for (int attempt = 0; attempt < CMT_RETRIES; ++attempt) {
    if (UFSI_becomeFileUser(kWriter) == 0) return true;
    retry_pause();
  }
  return false;
}

uint32_t cmt_writerWaitMask() {
  uint32_t mask = CMT_EV_WORK | CMT_EV_SHUTDOWN;
  for (uint16_t i = 0; i < CMT_NUM_INSTANCES; ++i) {
    mask |= CMT_EV_START(i) | CMT_EV_STOP(i);
    // The delete-all bit is waited for only while the instance runs, because a pass clears it only
    // then. Otherwise a bit left set would end every wait at once and keep the thread spinning.
    if (running(i)) mask |= CMT_EV_DELETE_ALL(i);
  }
  return mask;
}

bool cmt_writerPass() {
  bool did = false;
  for (uint16_t i = 0; i < CMT_NUM_INSTANCES; ++i) {
    // The start and delete-all tests use this snapshot, while the stop test below reads the group
    // afresh, so a stop signalled during a long write is seen in the same pass.
    const uint32_t bits = CMT_comtradeEventGrp.bits();
    if ((bits & CMT_EV_START(i)) != 0) {
      CMT_comtradeEventGrp.clear(CMT_EV_START(i));
      if (!running(i)) {
        UFSI_changeWorkingDirectory(kWriter, kFolders[i]);
        setup[i] = cmt_handlerSetup(i);
        cmt_updateNumFilesInFolder(i);
        // Set last, so whoever sees the instance running finds its setup taken and its files
        // counted. A start while it already runs changes nothing but the start bit.
        CMT_comtradeEventGrp.set(CMT_EV_RUNNING(i));
      }
      did = true;
    }
    if (running(i)) {
      bool overrun = false;
      bool caught_up = false;
      // At most one buffer per instance is handled in a pass, so a busy instance cannot hold up
      // the other. An overrun tail is skipped, not written, because the head has come round to it.
      switch (cmt_tailState(i, &overrun, &caught_up)) {
        case CMT_BUFFER_FILLED:
          if (overrun)
            cmt_skipTailBuffer(i);
          else
            write_event(i);
          did = true;
          break;
        case CMT_BUFFER_EMPTY:
          // An empty buffer behind the head is passed over. Delete-all is served only once the
          // tail has caught up, so events already waiting are written first and then deleted with
          // the rest.
          if (!caught_up) {
            cmt_skipTailBuffer(i);
            did = true;
          } else if ((bits & CMT_EV_DELETE_ALL(i)) != 0) {
            CMT_comtradeEventGrp.clear(CMT_EV_DELETE_ALL(i));
            cmt_deleteAllFiles(i);
            did = true;
          }
          break;
        default:  // written (or left being written): the tail moves on
          cmt_releaseTailEvent(i);
          did = true;
          break;
      }
    }
    // A stop deletes the folder's files even when the instance was not running. The running bit is
    // cleared last because cmt_stopCmtHandler waits for it and may give the memory back
    // afterwards.
    if ((CMT_comtradeEventGrp.bits() & CMT_EV_STOP(i)) != 0) {
      CMT_comtradeEventGrp.clear(CMT_EV_STOP(i));
      cmt_deleteAllFiles(i);
      CMT_comtradeEventGrp.clear(CMT_EV_RUNNING(i));
      did = true;
    }
  }
  return did;
}

// The bit only ends the wait; the task leaves its loop on the stop flag. Store that flag first, or
// the task wakes, finds it unset and goes round again with the bit still set.
void cmt_writerShutdown() { CMT_comtradeEventGrp.set(CMT_EV_SHUTDOWN); }

void cmtFileHandlerTask(const std::atomic<bool>& stop) {
  HOST_set_task_id(MAIN_TASK_ID_COMTRADE_WRITER);
  cmt_writerStart();
  while (!stop.load()) {
    // Cleared before the pass, not after: a buffer filled during the pass sets the bit again and
    // the wait returns at once. Clearing it later could lose that signal until the wait times out.
    CMT_comtradeEventGrp.clear(CMT_EV_WORK);
    // A pass that did something is followed by another without waiting, until the waiting buffers
    // are used up. The stop flag is looked at between passes, so buffers still waiting then are
    // left unwritten.
    if (cmt_writerPass()) continue;
    CMT_comtradeEventGrp.wait_any(cmt_writerWaitMask(), std::chrono::milliseconds(CMT_IDLE_WAIT_MS));
  }
  // Cleared on the way out so that a task started later on the same group does not wake at once
  // from an old request.
  CMT_comtradeEventGrp.clear(CMT_EV_SHUTDOWN);
}
