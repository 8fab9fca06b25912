/*
 * Answers one Modbus request by walking its registers in ascending order, turning each into a
 * target, handle and method, and then running a short list of actions on it. modslvServiceRequest
 * checks the request and picks the read or write kind, serve_registers drives the loop, and
 * modslvTransaction carries the register in hand between map and actions. Objects are reached
 * through Map2, while the clock and the recorder window have their own routines. The window
 * outlives a request, so a recorder or record chosen by one write is what later reads see. Reads
 * are repeated when the Modbus Slave map changes under them; writes run once.
 */
#include "comms/modslv.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "comms/map3.h"
#include "comms/msr.h"
#include "framework/common.h"
#include "framework/map2.h"
#include "framework/regcat.h"
#include "framework/revlk.h"
#include "framework/sop.h"
#include "host/time_ravo.h"
#include "variant.h"

namespace {

// ---- the register map ---------------------------------------------------------

constexpr uint32_t kMsrFirst = 400001, kMsrLast = 401865;
constexpr uint32_t kTextFirst = 401901, kTextLast = 401912;
// The seconds pair is writable, the microseconds pair is not.
constexpr uint32_t kClockFirst = 401926, kClockLast = 401929, kClockWritableLast = 401927;
constexpr uint32_t kPulseFirst = 402001, kPulseLast = 402128;
constexpr uint32_t kBoolFirst = 402201, kBoolLast = 402285;
constexpr uint32_t kNumFirst = 402301, kNumLast = 402380;
// Writable are word 0, the recorder number, and words 1-2, the requested record number.
constexpr uint32_t kWindowFirst = 403001, kWindowLast = 403153, kWindowWritableLast = 403003;
constexpr uint32_t kEnumFirst = 404001, kEnumLast = 406000;
constexpr uint32_t kBoundedFirst = 406001, kBoundedLast = 409999;

constexpr uint16_t kRevisionHandle = 0x1303;
// These three bases are added to a register's distance from the start of its window, so register
// order and handle order must agree. Pulse register 402003 is 0x68AE + 2 = 0x68B0.
constexpr uint16_t kPulseBase = 0x68AE;
constexpr uint16_t kEnumBase = 0x7800;
constexpr uint16_t kBoundedBase = 0x7000;

// Not writable from Modbus: the Factory module's nominal frequency, handles
// this model does not have, and the Factory module's bounded numerics.
constexpr uint32_t kNominalFrequencyRegister = 404396;
constexpr uint32_t kNoObjectFirst = 405980, kNoObjectLast = 405988;
constexpr std::array<HandleRun, 2> kFactoryBounded = {{{0x71EB, 0x7211 - 0x71EB + 1}, {0x75AF, 0x75CC - 0x75AF + 1}}};

// The External Boolean and External Numeric outputs in their modules'
// output order.
constexpr std::array<HandleRun, 3> kExternalBooleans = {{{0x608F, 32}, {0x633E, 28}, {0x64F0, 25}}};
// The run lengths must add up to the register window: 8 + 12 + 20 = 40 handles for the 80
// registers 402301-402380. Reordering the runs would renumber registers that clients already use.
constexpr std::array<HandleRun, 3> kExternalNumerics = {{{0x5ADC, 8}, {0x5E42, 12}, {0x4B7A, 20}}};

// Treats the runs as one joined list and takes each run's length off the index until it falls
// inside one. Boolean index 35 passes the first 32 handles, leaving 3 in the second run: 0x633E +
// 3 = 0x6341. An index past the last run gives 0.
template <std::size_t N>
uint16_t handle_in_runs(const std::array<HandleRun, N>& runs, uint32_t index) {
  for (const HandleRun& run : runs) {
    if (index < run.count) return static_cast<uint16_t>(run.first + index);
    index -= run.count;
  }
  return 0;
}

template <std::size_t N>
bool handle_among(const std::array<HandleRun, N>& runs, uint16_t handle) {
  for (const HandleRun& run : runs)
    if (handle >= run.first && handle < run.first + run.count) return true;
  return false;
}

// The data-recorder log registers and depth setups, recorder 1 first.
constexpr std::array<HandleRun, 2> kRecorderLogs = {{{0x0F80, 20}, {0x0FA2, 30}}};
// Must be split at the same place as kRecorderLogs, since one recorder number indexes both:
// recorder 21 has log 0x0FA2 and depth setup 0x4171.
constexpr std::array<HandleRun, 2> kRecorderDepths = {{{0x719C, 20}, {0x4171, 30}}};
constexpr uint16_t kRecorderModuleBase = 0x0800;
// Equals the 20 + 30 entries of the two tables above; a larger number would find handle 0 there.
constexpr uint16_t kRecorderLimit = 50;

constexpr uint16_t kLogReadRecord = 21;
constexpr uint16_t kLogRecordsHeld = 35;
constexpr uint16_t kLogPosition = 40;
// Also serves as a mark: the write map knows an enumerated register by this method and swaps in
// kEnumWriteNumber.
constexpr uint16_t kEnumReadNumber = 30013;
constexpr uint16_t kEnumWriteNumber = 30014;

constexpr uint16_t kAccessTimeSync = 4;

// ---- the host -------------------------------------------------------------------

const modslvHost kMeterHost = {
    SOP_is_the_security_phase_2_system_enabled,
    SOP_is_the_modbus_map_accessible,
    SOP_are_broadcast_timesyncs_allowed,
    REVLK_TimesyncAuthorizationRequired,
    REVLK_ValidTaskPassword,
    TimeSet,
    nullptr,
};
// Never null, since modslvSetHost puts the meter's own table in place of a null, so host()
// dereferences it unchecked. Only the pointer is kept: a table put in place must outlive its use.
std::atomic<const modslvHost*> current_host{&kMeterHost};
const modslvHost& host() { return *current_host.load(); }

// Where this holds, the clock and window registers count as unmapped: reads give 0xFFFF and writes
// are skipped, with no exception.
bool advanced_security_blocks() { return host().advanced_security_on() && !host().modbus_map_access(); }

// ---- small helpers ------------------------------------------------------------

using Buffer = AnyBuffer<256>;

// Map2 with a fresh result buffer of the caller's.
int call(uint16_t handle, uint16_t method, AnyData* a, Buffer* buffer, uint16_t requester) {
  *a = AnyData_MakeBuffer(buffer->data());
  // The result may point into the buffer, so the caller keeps the buffer in scope for as long as
  // it uses the value.
  return Map2(handle, method, a, requester);
}

// The 32-bit pattern of a register's value: a float as int32, saturating.
uint32_t pattern_of(const AnyData* v) {
  // A float gives its integer value, not its IEEE bits: 2.0 reads as 0x00000002 and -2.0 as
  // 0xFFFFFFFE.
  if (v->type == ADT_FLOAT || v->type == ADT_FLOAT_PTR || v->type == ADT_DOUBLE_PTR)
    return static_cast<uint32_t>(AnyData_CastTo_INT32(v));
  return AnyData_CastTo_UINT32(v);
}

// Map2 can answer success and still hand back an exception as the value, so read_pattern tests for
// both.
bool not_available(const AnyData* v) { return v->type == ADT_EXCEPTION || v->type == ADT_EXT_EXCEPTION; }

// Reads a register's value as its 32-bit pattern; false when it cannot be
// read.
bool read_pattern(const modslvTransaction* t, uint16_t handle, uint16_t method, uint32_t* out) {
  Buffer buffer;
  AnyData a;
  if (!call(handle, method, &a, &buffer, t->requester) || not_available(&a)) return false;
  *out = pattern_of(&a);
  return true;
}

// The index is clamped to the last element, so a wrong index could spoil the last word but never
// write outside the array.
uint16_t& response_word(modslvTransaction* t, uint16_t i) {
  return t->response_items[std::min<uint16_t>(i, MODPL_MAX_REGISTERS - 1)];
}

// Not clamped, unlike response_word. Callers pass done, or done + 1 once pair_words has found that
// a second word was requested.
uint16_t request_word(const modslvTransaction* t, uint16_t i) { return t->request_items[i]; }

uint16_t window_index(const modslvTransaction* t) { return static_cast<uint16_t>(t->reg - kWindowFirst); }

// A two-word register at t->reg: both words when it is the odd one and one
// more is requested, else the one half.
void pair_words(modslvTransaction* t) {
  // Both pair windows start at an odd register, so odd means the high word. A request for three
  // registers from 402302 takes the low half of the first pair alone, then 402303 and 402304
  // together as one two-word step.
  const bool odd = (t->reg % 2) == 1;
  if (odd && t->done + 1 < t->requested) {
    t->words = 2;
    t->high_half = true;
  } else {
    t->words = 1;
    t->high_half = odd;
  }
}

// Leaves the step one word wide, so the pair windows must call pair_words after this, not before.
void set_object(modslvTransaction* t, uint16_t handle, uint16_t method, uint32_t cls) {
  t->target = modslvTarget::Object;
  t->handle = handle;
  t->method = method;
  t->cls = cls;
  t->words = 1;
  t->high_half = false;
}

// High word first: words 0x0001, 0x0002 give 0x00010002, or 65538. Word i + 1 must still lie in
// the window.
uint32_t get32(const std::array<uint16_t, MODSLV_WINDOW_WORDS>& w, std::size_t i) {
  return (static_cast<uint32_t>(w[i]) << 16) | w[i + 1];
}
void put32(std::array<uint16_t, MODSLV_WINDOW_WORDS>& w, std::size_t i, uint32_t v) {
  w[i] = static_cast<uint16_t>(v >> 16);
  w[i + 1] = static_cast<uint16_t>(v);
}
// Both ends are included, so a fill up to 152 stops just short of the clock words at 153.
void fill(std::array<uint16_t, MODSLV_WINDOW_WORDS>& w, std::size_t from, std::size_t to) {
  std::fill(w.begin() + static_cast<std::ptrdiff_t>(from), w.begin() + static_cast<std::ptrdiff_t>(to) + 1, 0xFFFF);
}

// ---- the data-recorder window -----------------------------------------------

uint16_t recorder(const modslvTransaction* t) { return t->window[0]; }
// The module handles run on without the split of the logs and depths: recorder 21 is 0x0814.
uint16_t recorder_module(uint16_t n) { return static_cast<uint16_t>(kRecorderModuleBase + n - 1); }
// A number of 0 wraps to a huge index here and so gives handle 0, not some other recorder's log.
uint16_t recorder_log(uint16_t n) { return handle_in_runs(kRecorderLogs, n - 1u); }
uint16_t recorder_depth(uint16_t n) { return handle_in_runs(kRecorderDepths, n - 1u); }

bool valid_recorder(uint32_t n) {
  return n >= 1 && n <= kRecorderLimit && n <= static_cast<uint32_t>(variant::kMaxDataRecorders);
}

// A record takes 6 words for number, seconds and microseconds plus 2 per source. With 4 sources
// that is 14 words, so 8 records fit in 114; with 16 sources, 3 fit. Word 3 can still be 0xFFFF
// after a failed source read, and the cap at 16 covers that.
uint16_t records_per_request(const modslvTransaction* t) {
  const uint16_t sources = std::min<uint16_t>(t->window[3], MODSLV_WINDOW_MAX_SOURCES);
  return static_cast<uint16_t>(MODSLV_WINDOW_RECORD_WORDS / (2 * sources + 6));
}

// Words 5-10: records per request, records in the window, first and last.
bool refresh_info(modslvTransaction* t) {
  const uint16_t n = recorder(t);
  // The three reads come before the first change to the window, so a failure leaves words 5-10 as
  // they were.
  uint32_t position = 0, held = 0, depth = 0;
  if (!read_pattern(t, recorder_log(n), kLogPosition, &position) ||
      !read_pattern(t, recorder_log(n), kLogRecordsHeld, &held) ||
      !read_pattern(t, recorder_depth(n), VYN_READ_VALUE, &depth))
    return false;
  // With position 100, 35 held and a depth of 30, held becomes 30, and the window shows records 70
  // to 99.
  held = std::min(held, depth);
  held = std::min(held, position);  // a log never holds more than it was given
  const uint16_t per_request = records_per_request(t);
  const uint32_t requested = get32(t->window, 1);
  t->window[5] = per_request;
  put32(t->window, 7, position - held);
  // An empty log has position 0, which makes this word pair 0xFFFFFFFF. Word 6 is then 0, and
  // requested_is_held tests that first.
  put32(t->window, 9, position - 1);
  // Never wraps: an empty log, or a record beyond the last, gives 0.
  const uint32_t after = requested < position ? position - requested : 0;
  // Taking position 100, 30 held and 8 per request: asking for record 95 gives 5, asking for 80
  // gives 8. A record older than the first one held can still give a count here; requested_is_held
  // is what turns it down.
  t->window[6] = static_cast<uint16_t>(std::min<uint32_t>({after, held, per_request}));
  // Lets the reads of words 5-10 in one pass share a single look at the log. serve_registers
  // clears it at the start of a pass.
  t->info_refreshed = true;
  return true;
}

bool requested_is_held(const modslvTransaction* t) {
  const uint32_t requested = get32(t->window, 1);
  return t->window[6] > 0 && requested >= get32(t->window, 7) && requested <= get32(t->window, 9);
}

// Words 3 and 137-152: the linked sources. The recorder's inputs are its 16
// Sources, then Enable, Record and Rearm, which are no sources.
bool read_sources(modslvTransaction* t) {
  // Element 0 of the list is its length and the handles follow from element 1, hence the extra
  // word.
  AnyBuffer<(COM_MAX_HANDLE_LIST + 1) * 2> buffer;
  AnyData a = AnyData_MakeBuffer(buffer.data());
  if (!Map2(recorder_module(recorder(t)), VYN_READ_INPUT_HANDLES, &a, t->requester) || a.type != ADT_HANDLE_LIST)
    return false;
  // The cap at 16 is what keeps Enable, Record and Rearm out of the source list.
  const uint16_t count = std::min<uint16_t>(AnyData_Get_UINT16_ARRAY_Element(&a, 0), MODSLV_WINDOW_MAX_SOURCES);
  // Unlinked inputs, handle 0, are passed over and the rest move up: inputs A, 0, B fill words 137
  // and 138 and make word 3 equal to 2. Words beyond the last linked one are not touched, so
  // callers fill the area first.
  uint16_t linked = 0;
  for (uint16_t i = 1; i <= count; ++i) {
    const uint16_t h = AnyData_Get_UINT16_ARRAY_Element(&a, i);
    if (h != 0) t->window[MODSLV_WINDOW_SOURCES + linked++] = h;
  }
  t->window[3] = linked;
  return true;
}

// read_window compares this count with the one kept in word 4 to notice that the recorder's setup
// has changed.
bool read_setup_count(modslvTransaction* t, uint32_t* count) {
  return read_pattern(t, recorder_module(recorder(t)), VYN_READ_SETUP_COUNT, count);
}

// Words 11-124: the records from the requested one on.
bool fill_records(modslvTransaction* t) {
  // Word 6 was limited by records_per_request from this same source count, so the records end
  // inside the 114-word area. That holds because request_record calls refresh_info just before.
  const uint16_t sources = std::min<uint16_t>(t->window[3], MODSLV_WINDOW_MAX_SOURCES);
  const uint16_t size = static_cast<uint16_t>(6 + 2 * sources);
  const uint32_t first = get32(t->window, 1);
  for (uint16_t k = 0; k < t->window[6]; ++k) {
    AnyBuffer<4 + 8 + 6 * 16 + 16> buffer;
    const uint32_t number = first + k;
    // The same buffer carries the record number in and offers room for the record coming back, so
    // it is set up afresh for each record.
    std::memcpy(buffer.bytes, &number, sizeof number);
    AnyData a{0, ADT_UINT32_PTR, {}};
    a.v.ptr = buffer.data();
    // A failure part way leaves the records already stored in the window; the caller reports the
    // exception.
    if (!Map2(recorder_log(recorder(t)), kLogReadRecord, &a, t->requester) || a.type != ADT_DRE_RECORD ||
        a.v.ptr == nullptr)
      return false;
    const auto* p = static_cast<const uint8_t*>(a.v.ptr);
    uint32_t record_size = 0, seconds = 0, microseconds = 0;
    std::memcpy(&record_size, p, 4);
    std::memcpy(&seconds, p + 4, 4);
    std::memcpy(&microseconds, p + 8, 4);
    // The size counts the 8 time bytes and 6 bytes per value, but not its own field: a size of 32
    // means 4 values. The test for 8 keeps the unsigned subtraction from wrapping.
    const uint32_t values = record_size >= 8 ? (record_size - 8) / 6 : 0;
    // With 4 sources a record is 14 words long, so the third one (k = 2) starts at word 11 + 28 =
    // 39.
    const std::size_t at = MODSLV_WINDOW_RECORD_AREA + static_cast<std::size_t>(k) * size;
    put32(t->window, at, number);
    put32(t->window, at + 2, seconds);
    put32(t->window, at + 4, microseconds);
    for (uint16_t s = 0; s < sources; ++s) {
      // A source for which the record holds no value reads as 0.0.
      float f = 0;
      if (s < values && s < 16) {
        uint32_t bits = 0;
        // Values start at byte 12, and in each group of 6 the type is byte 1 and the value bytes
        // 2-5. For s = 1 that is the type at 19 and the value at 20.
        std::memcpy(&bits, p + 12 + 6 * s + 2, 4);
        const AnyData v = AnyData_Make(p[12 + 6 * s + 1], bits);
        f = AnyData_CastTo_Float(&v);
      }
      uint32_t fbits = 0;
      std::memcpy(&fbits, &f, 4);
      // Record values go out as IEEE float bits, unlike the numeric registers, which pattern_of
      // turns into integers.
      put32(t->window, at + 6 + 2 * s, fbits);
    }
  }
  return true;
}

// Selecting a recorder (a write of 403001).
void select_recorder(modslvTransaction* t, uint16_t n) {
  // A number no recorder of this build has selects nothing.
  if (!valid_recorder(n)) {
    modslvReportException(t, MODPL_ILLEGAL_VALUE);
    return;
  }
  // Set first, because the reads below take the recorder from word 0. Words 1-2 are kept, so the
  // record number asked for earlier now applies to the new recorder.
  t->window[0] = n;
  fill(t->window, 3, 152);
  uint32_t count = 0;
  // The sources must be read before refresh_info, which works out the records per request from
  // word 3.
  if (!read_sources(t) || !read_setup_count(t, &count)) {
    modslvReportException(t, MODPL_ILLEGAL_VALUE);
    return;
  }
  t->window[4] = static_cast<uint16_t>(count);
  if (!refresh_info(t)) modslvReportException(t, MODPL_ILLEGAL_VALUE);
}

// Writing the low word is what starts the fetch; the high word is just stored beforehand. Record
// 70000 is 1 to 403002, then 0x1170 to 403003, which one ascending write of both registers does in
// the right order.
void request_record(modslvTransaction* t, uint16_t low) {
  t->window[2] = low;
  if (!refresh_info(t)) {
    modslvReportException(t, MODPL_ILLEGAL_VALUE);
    return;
  }
  // Cleared before the checks, so a refused or shorter request does not leave the previous records
  // on show.
  fill(t->window, MODSLV_WINDOW_RECORD_AREA, MODSLV_WINDOW_RECORD_AREA + MODSLV_WINDOW_RECORD_WORDS - 1);
  if (!requested_is_held(t) || !fill_records(t)) modslvReportException(t, MODPL_ILLEGAL_VALUE);
}

// A read of one window word.
uint16_t read_window(modslvTransaction* t) {
  const uint16_t i = window_index(t);
  // Read again for every window word, so a new setup is noticed even in the middle of a request.
  uint32_t count = 0;
  if (!read_setup_count(t, &count)) {
    modslvReportException(t, MODPL_ILLEGAL_VALUE);
    return 0xFFFF;
  }
  if (static_cast<uint16_t>(count) != t->window[4]) {
    // The recorder was set up anew: the client starts over.
    t->window[4] = static_cast<uint16_t>(count);
    fill(t->window, MODSLV_WINDOW_RECORD_AREA, 152);
    // The results are ignored because this read answers an exception either way. With word 4
    // brought up to date, the next read goes through unless the setup changes again.
    read_sources(t);
    refresh_info(t);
    modslvReportException(t, MODPL_ILLEGAL_VALUE);
    return 0xFFFF;
  }
  if (i >= 5 && i <= 10 && !t->info_refreshed && !refresh_info(t)) {
    modslvReportException(t, MODPL_ILLEGAL_VALUE);
    return 0xFFFF;
  }
  // The area is shown only while the requested record lies in the range last read into words 7-10.
  // A later refresh may find that the log has moved past it, and the area then reads 0xFFFF.
  if (i >= MODSLV_WINDOW_RECORD_AREA && i < MODSLV_WINDOW_RECORD_AREA + MODSLV_WINDOW_RECORD_WORDS &&
      !requested_is_held(t))
    return 0xFFFF;
  return t->window[i];
}

// ---- the clock ------------------------------------------------------------------

uint16_t read_clock(modslvTransaction* t) {
  // One clock reading serves the whole pass. With a reading per register, the two halves of the
  // seconds could come from either side of a carry.
  if (!t->clock_read) {
    TimeStamp now{};
    TimeGet(&now);
    put32(t->window, MODSLV_WINDOW_CLOCK_READ, now.seconds);
    t->clock_read = true;
    t->clock_microseconds = now.microseconds;
  }
  const uint32_t seconds = get32(t->window, MODSLV_WINDOW_CLOCK_READ);
  const uint32_t micro = t->clock_microseconds;
  switch (t->reg) {
    case kClockFirst: return static_cast<uint16_t>(seconds >> 16);
    case kClockFirst + 1: return static_cast<uint16_t>(seconds);
    case kClockFirst + 2: return static_cast<uint16_t>(micro >> 16);
    default: return static_cast<uint16_t>(micro);
  }
}

// Under advanced security without "Modbus Map Access", and (for the time
// sync) when the connection's login lacks the time-sync right, the clock is
// not reached by a write.
bool clock_writable() {
  // Either right is enough to write under advanced security, while reading the clock needs Modbus
  // map access. The authorization check below applies with advanced security off as well.
  const modslvHost& h = host();
  if (h.advanced_security_on() && !h.broadcast_timesyncs_allowed() && !h.modbus_map_access()) return false;
  // The same check as the VYN time-set service.
  return !(h.timesync_authorization_required() && !h.valid_task_password(kAccessTimeSync));
}

void write_clock(modslvTransaction* t, uint16_t word) {
  // The high word only waits in the window; the low word sets the clock. A low word written alone
  // is joined to the high word of the last write, or to 0 after a reset.
  if (t->reg == kClockFirst) {
    t->window[MODSLV_WINDOW_CLOCK_PENDING] = word;
    return;
  }
  t->window[MODSLV_WINDOW_CLOCK_PENDING + 1] = word;
  const uint32_t seconds = get32(t->window, MODSLV_WINDOW_CLOCK_PENDING);
  // The meter's present time goes along as the time of receipt.
  TimeStamp now{};
  TimeGet(&now);
  const SCUTILS_Timetag received{static_cast<uint64_t>(now.seconds), 0};
  host().time_set(seconds, 0, &received);
}

// ---- parents --------------------------------------------------------------------

// Takes the register's parent offline when it is online; false when that
// fails (the parent cannot be read or refuses).
bool take_parent_offline(modslvTransaction* t) {
  Buffer buffer;
  AnyData a;
  if (!call(t->handle, VYN_READ_PARENT, &a, &buffer, t->requester)) return false;
  const uint16_t parent = AnyData_CastTo_UINT16(&a);
  if (!call(parent, VYN_READ_STATE, &a, &buffer, t->requester)) return false;
  // A parent that was already offline is not noted in parent_offline, so the post actions leave it
  // offline.
  if (AnyData_CastTo_Boolean(&a) == 0) return true;
  a = AnyData_MakeBuffer(buffer.data());
  AnyData_Set_Boolean_Point(&a, 0);
  if (!Map2(parent, VYN_WRITE_STATE, &a, t->requester)) return false;
  // Noted only after the parent accepted the change, since this is what makes modslvwrPostActions
  // put it back online.
  t->parent_offline = parent;
  return true;
}

// Reads the register's current value and puts the word into its half.
bool compose_half(modslvTransaction* t, uint16_t word) {
  uint32_t current = 0;
  if (!read_pattern(t, t->handle, VYN_READ_VALUE, &current)) return false;
  // With a current value of 0x00010002, writing 5 gives 0x00050002 at the odd register and
  // 0x00010005 at the even one.
  if (t->high_half)
    current = (current & 0x0000FFFFu) | (static_cast<uint32_t>(word) << 16);
  else
    current = (current & 0xFFFF0000u) | word;
  t->value = static_cast<int32_t>(current);
  return true;
}

bool compose_pair(modslvTransaction* t) {
  const uint16_t first = request_word(t, t->done);
  if (t->words == 2) {
    t->value = static_cast<int32_t>((static_cast<uint32_t>(first) << 16) | request_word(t, t->done + 1));
    return true;
  }
  return compose_half(t, first);
}

// The form a composed 32-bit value is written in: uint32 for a register of
// unsigned bounds, int32 otherwise.
uint8_t pair_form(uint16_t handle) {
  // The distinction matters from 0x80000000 up: 0xFFFFFFFF is 4294967295 as uint32 but -1 as
  // int32. A handle with no catalogue row or no bounds is written as int32.
  const RegisterRow* row = REGCAT_find_handle(handle);
  if (row != nullptr && row->decl->bounds != nullptr && row->decl->bounds->tag == ADT_UINT32) return ADT_UINT32_PTR;
  return ADT_INT32_PTR;
}

// map_msr tells a read from a write by the address of this object, so a read must use this one and
// not a copy.
constexpr modslvKind kReadKind = {modslvrdMapRegisterToVYN, {modslvrdInvokeMethod, modslvrdPostActions, nullptr}, 2};
constexpr modslvKind kWriteKind = {
    modslvwrMapRegisterToVYN, {modslvwrPriorActions, modslvwrInvokeMethod, modslvwrPostActions}, 3};

}  // namespace

void modslvSetHost(const modslvHost* h) { current_host.store(h != nullptr ? h : &kMeterHost); }

void modslvResetWindow(modslvTransaction* t) {
  t->window.fill(0xFFFF);
  t->window[0] = 1;
  // A setup count of 0 in word 4 means that a recorder with another count is treated as newly set
  // up at the first window read: that read answers an exception and loads the sources.
  std::fill(t->window.begin() + 1, t->window.begin() + 11, 0);
  t->window[MODSLV_WINDOW_CLOCK_PENDING] = 0;
  t->window[MODSLV_WINDOW_CLOCK_PENDING + 1] = 0;
}

// Reporting does not stop the pass. Registers after the failing one are still served, so later
// writes of the same request take effect although the answer is an exception.
void modslvReportException(modslvTransaction* t, uint8_t code) {
  if (t->exception == 0) t->exception = code;
}

void modslvrdInitTransaction(modslvTransaction* t) { t->kind = &kReadKind; }
void modslvwrInitTransaction(modslvTransaction* t) { t->kind = &kWriteKind; }

// ---- reads ----------------------------------------------------------------------

namespace {

// ---- the read map, window by window ---------------------------------------------

// The output handles of the Modbus Slave modules, module by module.
using MsrHandles = std::array<std::array<uint16_t, MSR_NUM_OUTPUTS>, MSR_NUM_MODULES>;
const MsrHandles& msr_handles() {
  // Built at the first call and kept from then on, so a read looks its handles up in the table.
  static const MsrHandles table = [] {
    MsrHandles out{};
    for (uint16_t i = 0; i < MSR_NUM_MODULES; ++i)
      for (uint16_t k = 0; k < MSR_NUM_OUTPUTS; ++k) out[i][k] = MSR_ModVal_handle(i, k);
    return out;
  }();
  return table;
}

// A read takes the registers of one run of the map in one step (a write
// looks each register up, since a write may change the map).
int map_msr(modslvTransaction* t) {
  const uint32_t reg = t->reg;
  if (t->kind != &kReadKind) {
    // Class 25 is shared with the external numerics; the write actions tell the two apart by
    // register number.
    const uint16_t h = mbmi_RegToHandle(reg);
    if (h == 0) return 0;
    set_object(t, h, VYN_READ_VALUE, 25);
    return 1;
  }
  // The empty run set at the start of a pass has length 0, which forces a lookup for the first
  // register. Unmapped runs are kept too, so a gap is looked up once.
  if (reg < t->run_first || reg - t->run_first >= t->run.length) {
    t->run_first = reg;
    t->run = mbmi_RegToRun(reg, std::min<uint32_t>(kMsrLast, reg + (t->requested - t->done) - 1u));
  }
  const uint32_t k = t->run.offset + (reg - t->run_first);
  if (!t->run.mapped || k >= MSR_NUM_OUTPUTS) return 0;
  t->target = modslvTarget::Outputs;
  t->method = VYN_READ_VALUE;
  t->cls = 25;
  t->handle = msr_handles()[t->run.module][k];
  // The step ends at whichever comes first: the end of the run, the module's last output or the
  // end of the request.
  t->words = static_cast<uint16_t>(std::min<uint32_t>(
      {t->run.length - (reg - t->run_first), MSR_NUM_OUTPUTS - k, static_cast<uint32_t>(t->requested - t->done)}));
  return 1;
}

int map_text(modslvTransaction* t) {
  t->target = modslvTarget::Text;
  t->handle = kRevisionHandle;
  t->method = VYN_READ_VALUE;
  t->cls = 47;
  // A request for 5 registers from 401911 takes 2 words here; the other 3 are mapped afresh.
  t->words = static_cast<uint16_t>(std::min<uint32_t>(kTextLast - t->reg + 1, t->requested - t->done));
  return 1;
}

int map_clock(modslvTransaction* t) {
  if (advanced_security_blocks()) return 0;
  t->target = modslvTarget::Clock;
  return 1;
}

int map_pulse(modslvTransaction* t) {
  set_object(t, static_cast<uint16_t>(kPulseBase + (t->reg - kPulseFirst)), VYN_READ_VALUE, 26);
  return 1;
}

int map_boolean(modslvTransaction* t) {
  set_object(t, handle_in_runs(kExternalBooleans, t->reg - kBoolFirst), VYN_READ_VALUE, 21);
  return 1;
}

int map_numeric(modslvTransaction* t) {
  // Two registers share a handle: 402301 and 402302 give index 0, and 402317 gives index 8, the
  // first handle of the second run.
  set_object(t, handle_in_runs(kExternalNumerics, (t->reg - kNumFirst) / 2), VYN_READ_VALUE, 25);
  pair_words(t);
  return 1;
}

int map_window(modslvTransaction* t) {
  if (advanced_security_blocks()) return 0;
  t->target = modslvTarget::Window;
  return 1;
}

int map_enumerated(modslvTransaction* t) {
  set_object(t, static_cast<uint16_t>(kEnumBase + (t->reg - kEnumFirst)), kEnumReadNumber, 22);
  return 1;
}

int map_bounded(modslvTransaction* t) {
  // 406001 and 406002 both name 0x7000, and 406003 names 0x7001.
  set_object(t, static_cast<uint16_t>(kBoundedBase + (t->reg - kBoundedFirst) / 2), VYN_READ_VALUE, 24);
  pair_words(t);
  return 1;
}

struct ReadWindow {
  uint32_t first;
  uint32_t last;
  modslvRoutine map;
};
// Both bounds are inclusive and the windows do not overlap. Registers in the gaps, such as
// 401866-401900, are found in none and so are unmapped.
constexpr std::array<ReadWindow, 9> kReadWindows = {{
    {kMsrFirst, kMsrLast, map_msr},
    {kTextFirst, kTextLast, map_text},
    {kClockFirst, kClockLast, map_clock},
    {kPulseFirst, kPulseLast, map_pulse},
    {kBoolFirst, kBoolLast, map_boolean},
    {kNumFirst, kNumLast, map_numeric},
    {kWindowFirst, kWindowLast, map_window},
    {kEnumFirst, kEnumLast, map_enumerated},
    {kBoundedFirst, kBoundedLast, map_bounded},
}};

// The fixed window of the register in hand: the one of the register before
// while the request stays in it, else looked up.
const ReadWindow* window_of(modslvTransaction* t) {
  const uint32_t reg = t->reg;
  // The block is the index plus 1, so that 0 can mean no window.
  if (t->block != 0) {
    const ReadWindow& w = kReadWindows[t->block - 1u];
    if (reg >= w.first && reg <= w.last) return &w;
  }
  for (std::size_t i = 0; i < kReadWindows.size(); ++i) {
    if (reg >= kReadWindows[i].first && reg <= kReadWindows[i].last) {
      t->block = static_cast<uint8_t>(i + 1);
      return &kReadWindows[i];
    }
  }
  t->block = 0;
  return nullptr;
}

}  // namespace

int modslvrdMapRegisterToVYN(modslvTransaction* t) {
  t->words = 1;
  t->high_half = false;
  const ReadWindow* w = window_of(t);
  return w != nullptr ? w->map(t) : 0;
}

int modslvrdInvokeMethod(modslvTransaction* t) {
  switch (t->target) {
    case modslvTarget::Outputs: {
      // The low word of each output's value, 0xFFFF for one that cannot be
      // read.
      const uint16_t* handles = &msr_handles()[t->run.module][t->run.offset + (t->reg - t->run_first)];
      for (uint16_t w = 0; w < t->words; ++w) {
        uint32_t value = 0;
        response_word(t, t->done + w) =
            read_pattern(t, handles[w], VYN_READ_VALUE, &value) ? static_cast<uint16_t>(value) : 0xFFFF;
      }
      return 1;
    }
    case modslvTarget::Clock: response_word(t, t->done) = read_clock(t); return 1;
    case modslvTarget::Window: response_word(t, t->done) = read_window(t); return 1;
    case modslvTarget::Text: {
      Buffer buffer;
      AnyData a;
      const bool ok =
          call(t->handle, t->method, &a, &buffer, t->requester) && a.type == ADT_UINT8_ARRAY && a.v.ptr != nullptr;
      const char* text = ok ? static_cast<const char*>(a.v.ptr) : "";
      // The length limit stops the scan at the buffer size if the text has no terminator.
      const std::size_t length = strnlen(text, sizeof buffer.bytes);
      for (uint16_t w = 0; w < t->words; ++w) {
        // Two characters per register, the first in the high byte: 401903 holds characters 4 and
        // 5, and "AB" reads as 0x4142. Registers past the end of the text read 0.
        const std::size_t at = 2 * (t->reg - kTextFirst + w);
        const auto hi = static_cast<uint8_t>(at < length ? text[at] : 0);
        const auto lo = static_cast<uint8_t>(at + 1 < length ? text[at + 1] : 0);
        response_word(t, t->done + w) = ok ? static_cast<uint16_t>((hi << 8) | lo) : 0xFFFF;
      }
      return 1;
    }
    case modslvTarget::Object: break;
  }
  uint32_t value = 0;
  // A value that cannot be read is answered with 0xFFFF and no exception, so the other registers
  // of the request still come back.
  if (!read_pattern(t, t->handle, t->method, &value)) {
    for (uint16_t w = 0; w < t->words; ++w) response_word(t, t->done + w) = 0xFFFF;
    return 1;
  }
  if (t->words == 2) {
    response_word(t, t->done) = static_cast<uint16_t>(value >> 16);
    response_word(t, t->done + 1) = static_cast<uint16_t>(value);
  } else {
    response_word(t, t->done) = t->high_half ? static_cast<uint16_t>(value >> 16) : static_cast<uint16_t>(value);
  }
  return 1;
}

int modslvrdPostActions(modslvTransaction*) { return 1; }

// ---- writes ---------------------------------------------------------------------

int modslvwrMapRegisterToVYN(modslvTransaction* t) {
  const uint32_t reg = t->reg;
  t->words = 1;
  t->high_half = false;
  t->parent_offline = 0;
  // The clock and window are settled before the general lookup, since they have their own access
  // rules and the read map would also accept their read-only registers.
  if (reg >= kClockFirst && reg <= kClockWritableLast) {
    if (!clock_writable()) return 0;
    t->target = modslvTarget::Clock;
    return 1;
  }
  if (reg >= kWindowFirst && reg <= kWindowWritableLast) {
    if (advanced_security_blocks()) return 0;
    t->target = modslvTarget::Window;
    return 1;
  }
  if (reg == kNominalFrequencyRegister || (reg >= kNoObjectFirst && reg <= kNoObjectLast)) return 0;
  if ((reg >= kTextFirst && reg <= kTextLast) || (reg >= kClockFirst && reg <= kClockLast) ||
      (reg >= kWindowFirst && reg <= kWindowLast))
    return 0;
  // Reuses the read map for handle, class and width, and then replaces the read method.
  if (!modslvrdMapRegisterToVYN(t)) return 0;
  if (t->method == kEnumReadNumber)
    t->method = kEnumWriteNumber;
  else
    t->method = VYN_WRITE_VALUE;
  if (t->cls == 24 && handle_among(kFactoryBounded, t->handle)) return 0;
  return 1;
}

namespace {

// The argument of the write in hand, in the form its class takes.
AnyData write_argument(modslvTransaction* t, AnyBuffer<16>* buffer) {
  // The argument may point into the caller's buffer, which must therefore last until Map2 has run.
  AnyData a = AnyData_MakeBuffer(buffer->data());
  const uint16_t word = request_word(t, t->done);
  switch (t->cls) {
    case 21: AnyData_Set_Boolean_Point(&a, word); break;
    case 22: AnyData_Set_UINT16_POINT(&a, word); break;
    case 26: AnyData_Set_UINT16_POINT(&a, word); break;
    case 25:
      if (t->reg >= kMsrFirst && t->reg <= kMsrLast) {
        AnyData_Set_UINT16_POINT(&a, word);
        break;
      }
      AnyData_Set_INT32_POINT(&a, t->value);
      break;
    default:
      // Uses the value composed by modslvwrPriorActions, which must have run first.
      if (pair_form(t->handle) == ADT_UINT32_PTR)
        AnyData_Set_UINT32_POINT(&a, static_cast<uint32_t>(t->value));
      else
        AnyData_Set_INT32_POINT(&a, t->value);
      break;
  }
  return a;
}

// Asks for the object's class as a harmless probe: an object that answers exists, even if it
// refused the write.
bool register_exists(const modslvTransaction* t) {
  Buffer buffer;
  AnyData a;
  return call(t->handle, VYN_READ_CLASS, &a, &buffer, t->requester) != 0;
}

// A write that cannot be carried out: exception 3 for a register that
// exists, 2 for one that does not.
void write_failed(modslvTransaction* t) {
  modslvReportException(t, register_exists(t) ? MODPL_ILLEGAL_VALUE : MODPL_ILLEGAL_ADDRESS);
}

}  // namespace

// Answering 0 skips the later actions, modslvwrPostActions included, so it must not be done once a
// parent has been taken offline. The failing paths here keep to that, as take_parent_offline fails
// only before the parent has changed.
int modslvwrPriorActions(modslvTransaction* t) {
  if (t->target != modslvTarget::Object) return 1;
  switch (t->cls) {
    case 21: return 1;
    case 22:
      if (take_parent_offline(t)) return 1;
      write_failed(t);
      return 0;
    case 24:
      // The value is composed first, so a failed read of the other half leaves the parent online.
      if (compose_pair(t) && take_parent_offline(t)) return 1;
      write_failed(t);
      return 0;
    case 25:
      if (t->reg >= kMsrFirst && t->reg <= kMsrLast) return 1;
      if (compose_pair(t)) return 1;
      write_failed(t);
      return 0;
    case 26:
      // A zero word pulses nothing.
      return request_word(t, t->done) != 0 ? 1 : 0;
    default: return 1;
  }
}

int modslvwrInvokeMethod(modslvTransaction* t) {
  if (t->target != modslvTarget::Object) return 1;
  AnyBuffer<16> buffer;
  AnyData a = write_argument(t, &buffer);
  // A refused write still answers 1, so that the post actions run and bring the parent back
  // online.
  if (!Map2(t->handle, t->method, &a, t->requester)) write_failed(t);
  return 1;
}

int modslvwrPostActions(modslvTransaction* t) {
  const uint16_t word = request_word(t, t->done);
  switch (t->target) {
    case modslvTarget::Clock: write_clock(t, word); return 1;
    case modslvTarget::Window:
      // Only words 0-2 get here, as the write map admits no others, so the default is word 2.
      switch (window_index(t)) {
        case 0: select_recorder(t, word); break;
        case 1: t->window[1] = word; break;
        default: request_record(t, word); break;
      }
      return 1;
    default: break;
  }
  if (t->parent_offline != 0) {
    Buffer buffer;
    AnyData a = AnyData_MakeBuffer(buffer.data());
    AnyData_Set_Boolean_Point(&a, 1);
    // The value stays written; the register answers that its module could
    // not go back online.
    if (!Map2(t->parent_offline, VYN_WRITE_STATE, &a, t->requester)) modslvReportException(t, MODPL_ILLEGAL_VALUE);
    t->parent_offline = 0;
  }
  return 1;
}

// ---- one request ----------------------------------------------------------------

namespace {

// One pass over the request's registers.
void serve_registers(modslvTransaction* t) {
  const bool read = (t->request.flags & MODPL_OP_MASK) == MODPL_OP_READ;
  t->done = 0;
  // Request addresses count from 0: a start of 1925 is register 401926.
  t->reg = t->request.start + MODSLV_FIRST_REGISTER;
  // What was remembered from an earlier pass is dropped, so a repeated read takes the clock, the
  // log and the map afresh.
  t->clock_read = false;
  t->info_refreshed = false;
  t->block = 0;
  t->run_first = 0;
  t->run = mbmiRun{};
  while (t->done < t->requested) {
    t->words = 1;
    if (t->kind->map(t) == 0) {
      if (read) response_word(t, t->done) = 0xFFFF;
    } else {
      for (uint8_t i = 0; i < t->kind->count; ++i)
        if (t->kind->actions[i](t) == 0) break;
    }
    if (read && host().after_read_register != nullptr) host().after_read_register(t);
    // At least 1, so the loop moves on past unmapped registers, and at most what is left, so done
    // ends exactly at requested.
    const uint16_t step = std::max<uint16_t>(1, std::min<uint16_t>(t->words, t->requested - t->done));
    t->reg += step;
    t->done = static_cast<uint16_t>(t->done + step);
  }
}

}  // namespace

int modslvServiceRequest(modslvTransaction* t) {
  modplPdu& rq = t->request;
  modplPdu& rs = t->response;
  rs = modplPdu{};
  rs.flags = static_cast<uint8_t>(rq.flags & (MODPL_OP_MASK | MODPL_SINGLE | MODPL_WORDS));
  rs.function = rq.function;
  rs.items = t->response_items.data();
  rs.capacity = static_cast<uint16_t>(t->response_items.size());
  t->exception = 0;
  t->requester = MAP3_get_callers_handle();

  const auto finish = [&] {
    rs.table = rq.table;
    rs.start = rq.start;
    rs.count = t->done;
    // A write of one item answers with the request's address and value,
    // whatever its register did with it.
    if ((rq.flags & MODPL_SINGLE) != 0) rs.items[0] = request_word(t, 0);
    // Must follow the setting of the table above, because an exception response carries its code
    // in that field.
    if (t->exception != 0) {
      rs.function = static_cast<uint8_t>(rs.function | MODPL_EXCEPTION_BIT);
      rs.table = t->exception;
    }
    return 1;
  };

  if (rq.table != MODPL_HOLDING_REGISTERS) {
    modslvReportException(t, MODPL_ILLEGAL_FUNCTION);
    t->done = 0;
    return finish();
  }
  t->requested = rq.count;
  t->done = 0;
  // The sum is taken in 32 bits so it cannot wrap. A start of 65534 with count 1 is accepted,
  // 65535 is refused.
  if (rq.count == 0 || rq.count > MODPL_MAX_REGISTERS || static_cast<uint32_t>(rq.start) + rq.count > 65535) {
    modslvReportException(t, MODPL_ILLEGAL_ADDRESS);
    return finish();
  }
  const bool read = (rq.flags & MODPL_OP_MASK) == MODPL_OP_READ;
  // Writes get a single pass, since repeating one would carry it out twice.
  if (!read) {
    modslvwrInitTransaction(t);
    serve_registers(t);
    return finish();
  }
  modslvrdInitTransaction(t);
  uint16_t attempts_used = 0;
  bool settled = false;
  while (attempts_used < MODSLV_READ_ATTEMPTS) {
    // A counter that has moved by the end of the pass means the map was written meanwhile and the
    // answer may mix two maps, so the pass is thrown away and run again.
    const uint16_t noted = MSR_getMapWriteCounter();
    t->exception = 0;  // each attempt starts clean
    serve_registers(t);
    if (MSR_getMapWriteCounter() == noted) {
      settled = true;
      break;
    }
    ++attempts_used;
  }
  // Counts the spoiled passes even when a later one succeeded.
  if (attempts_used != 0) MSR_incrementReadMissCounter(attempts_used);
  // After MODSLV_READ_ATTEMPTS spoiled passes nothing is sent, rather than an answer that may be
  // mixed.
  if (!settled) return 0;
  return finish();
}
