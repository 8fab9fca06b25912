// The e-mail task: delivers the e-mail requests of the alert service
// (netmods/alert.h) and the Log Export modules (netmods/lox.h) by SMTP.
//
// A request is a 455-byte record (little-endian, offsets below) posted as
// the message {kind: 0 alert e-mail, 1 log export; the record} to the
// task's message exchange (`EMAIL_MX`, cjmxsend): the alert e-mail with
// priority 0, a log export with priority 3. The task sets the record's
// status to 2 (sent) or 3 (failed). Pointer fields hold 32-bit references
// (`EMAIL_reference`), never addresses.
//
// Without `-e` no task runs and the exchange is not made: a post is
// accepted and never answered (status 1). With it (`EMAIL_set_enabled`
// before the task starts), `EMAIL_task` takes each message, copies the
// record (and for a log export the log's new records and the gatewayed
// device strings) under the framework lock, sends it without the lock to
// the Ethernet port's "SMTP Server" (dotted address, optional ":port",
// else 25; every wait bounded by "SMTP Connection Timeout"), and writes the
// outcome under the framework lock: status 2 on the final 250, else 3.
// The queue's own lock is a leaf.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/amx_ravo.h"

inline constexpr std::size_t EMAIL_RECORD_SIZE = 455;
using EmailRecord = std::array<uint8_t, EMAIL_RECORD_SIZE>;

// Offsets and sizes of the record's fields.
inline constexpr std::size_t EMAIL_FROM = 0;                // 81, NUL-terminated
inline constexpr std::size_t EMAIL_TO = 162;                // 81
inline constexpr std::size_t EMAIL_FLAG = 243;              // 1: always 1
inline constexpr std::size_t EMAIL_SUBJECT = 244;           // 81 (alert e-mail)
inline constexpr std::size_t EMAIL_MIME_TYPE = 325;         // 81 (log export)
inline constexpr std::size_t EMAIL_EXTENSION = 406;         // 21 (log export)
inline constexpr std::size_t EMAIL_STATUS = 427;            // u32
inline constexpr std::size_t EMAIL_BODY_LIST = 433;         // u32 reference (alert e-mail)
inline constexpr std::size_t EMAIL_BODY_COUNT = 437;        // u16 (alert e-mail)
inline constexpr std::size_t EMAIL_LOG_HANDLE = 433;        // u16 (log export)
inline constexpr std::size_t EMAIL_MAX_RECORDS = 435;       // u32
inline constexpr std::size_t EMAIL_LOG_POSITION = 439;      // u32
inline constexpr std::size_t EMAIL_RECORDS_SENT = 443;      // u32
inline constexpr std::size_t EMAIL_INSTANCE = 447;          // u16
inline constexpr std::size_t EMAIL_NAMESPACE_HANDLE = 449;  // u16
inline constexpr std::size_t EMAIL_NAME_HANDLE = 451;       // u16
inline constexpr std::size_t EMAIL_TYPE_HANDLE = 453;       // u16
inline constexpr std::size_t EMAIL_ADDRESS_SIZE = 81;
inline constexpr std::size_t EMAIL_EXTENSION_SIZE = 21;

// Status values.
inline constexpr uint32_t EMAIL_IDLE = 0;
inline constexpr uint32_t EMAIL_POSTED = 1;
inline constexpr uint32_t EMAIL_SENT = 2;
inline constexpr uint32_t EMAIL_FAILED = 3;

// Message kinds.
inline constexpr uint32_t EMAIL_KIND_ALERT = 0;
inline constexpr uint32_t EMAIL_KIND_LOG_EXPORT = 1;

// The message posted to the exchange.
struct EmailMessage {
  uint32_t kind;
  uint32_t record;  // reference of the record
};

// The e-mail thread's task identity.
inline constexpr int EMAIL_TASK_ID = 24;

// The e-mail task's exchange; null while no task serves it.
extern KernelExchange* EMAIL_MX;

// Field access of a record.
uint32_t EMAIL_get_u32(const EmailRecord& r, std::size_t offset);
uint16_t EMAIL_get_u16(const EmailRecord& r, std::size_t offset);
void EMAIL_put_u32(EmailRecord& r, std::size_t offset, uint32_t value);
void EMAIL_put_u16(EmailRecord& r, std::size_t offset, uint16_t value);
// A text field of `size` bytes: at most size - 1 characters, NUL-filled.
void EMAIL_put_text(EmailRecord& r, std::size_t offset, std::size_t size, const char* text);
std::string EMAIL_get_text(const EmailRecord& r, std::size_t offset, std::size_t size);

// 32-bit references of the objects a record names (records, body lists,
// body texts); 0 names nothing. Called under the framework lock.
uint32_t EMAIL_reference(const void* object);
const void* EMAIL_resolve(uint32_t reference);

// Posts {kind, record} to `EMAIL_MX` (cjmxsend); 0 accepted, else refused.
int EMAIL_post(uint32_t kind, EmailRecord* record, int priority);

// `-e`: the task serves the exchange (set before the task starts).
void EMAIL_set_enabled(bool on);
bool EMAIL_enabled();
// Takes the oldest message the exchange holds (false: none). The task
// serves what it takes; a test may take messages itself and act as the
// task.
bool EMAIL_next_message(EmailMessage* out);
// The task's body, until `stop` is set (it wakes within 100 ms).
void EMAIL_task(const std::atomic<bool>& stop);
// Messages the task has finished (tests wait on it).
uint32_t EMAIL_completed();

// What the task sends, for tests: the SMTP server text's address and port
// ("127.0.0.1:2525"), false when it is no dotted address with an optional
// port.
bool EMAIL_parse_server(const char* text, uint32_t* address, uint16_t* port);
// Lines of a body as SMTP carries them: CR LF line ends, a '.' that starts
// a line doubled.
std::string EMAIL_dot_stuff(const std::string& body);
// A text may go into an SMTP command or header: no control character.
bool EMAIL_safe_header(const std::string& text);
// Text escaped for XML content and attribute values.
std::string EMAIL_xml_escape(const std::string& text);

// A string register's text read through Map2 (method 21, requester 0), at
// most size - 1 characters; false (and "") when it cannot be read.
bool EMAIL_read_string(uint16_t handle, char* out, std::size_t size);

// The sender address a new Alert or Log Export instance starts with:
// `prefix`, the instance number (from 1) and "@", then the meter's serial
// number, the first five characters of its device type, or "meter"; at
// most size - 1 characters.
void EMAIL_default_sender(const char* prefix, int number, char* out, std::size_t size);
