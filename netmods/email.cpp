// The e-mail task: SMTP delivery of the alert e-mails and log exports
// posted to its exchange (see email.h).
#include "netmods/email.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <vector>

#include "framework/anydata.h"
#include "framework/common.h"
#include "framework/fwlock.h"
#include "framework/logreg.h"
#include "framework/map2.h"
#include "host/time_ravo.h"

// Carries posted e-mail requests to an SMTP server on the thread that runs EMAIL_task. EMAIL_post
// swaps the record's pointer for a small reference and sends it to the exchange, whose deliver
// function appends it to a bounded queue. The task pops one message at a time and hands it to
// serve, which copies the request into a Mail under the framework lock, holds the SMTP dialogue
// without that lock, then takes it again to write the outcome into the record. The reference table
// is shared under the framework lock, the queue under its own.
KernelExchange* EMAIL_MX = nullptr;

namespace {

constexpr uint16_t kSmtpServer = 0x137F;
constexpr uint16_t kSmtpTimeout = 0x477F;
constexpr uint16_t kSmtpDefaultPort = 25;
constexpr uint32_t kDefaultTimeoutS = 60;
constexpr uint16_t kReadPosition = 40;
constexpr std::size_t kQueueCapacity = 64;
constexpr std::size_t kMaxReferences = 64;
// Checked before each read of up to 512 bytes, so the unread text can grow to 1024 + 512 = 1536
// bytes before read_line gives up on a line that has no CR LF.
constexpr std::size_t kMaxReplyLine = 1024;

// ---- references (under the framework lock) ------------------------------------

std::array<const void*, kMaxReferences> references{};

// ---- the exchange and its queue -------------------------------------------------

std::mutex queue_lock;  // a leaf
std::condition_variable queue_signal;
std::deque<EmailMessage> queue;
std::atomic<bool> enabled{false};
std::atomic<uint32_t> completed{0};

// Copies the message into the queue, so the sender's own copy may go away at once. The int
// argument is ignored and messages are served in arrival order. With 64 messages waiting the
// result is 1 and nothing is stored.
int deliver(const void* message, int) {
  std::lock_guard guard(queue_lock);
  if (queue.size() >= kQueueCapacity) return 1;
  queue.push_back(*static_cast<const EmailMessage*>(message));
  queue_signal.notify_one();
  return 0;
}
KernelExchange exchange{deliver};

// ---- what one mail carries ---------------------------------------------------------

struct Mail {
  // A self-contained copy of one request: take_request fills it under the framework lock, and
  // deliver_mail then needs neither the lock nor the record.
  std::string from, to, subject, body;
  // A log export's attachment.
  bool attachment = false;
  std::string mime_type, file_name, content;
  // Where it goes.
  uint32_t address = 0;
  uint16_t port = kSmtpDefaultPort;
  uint32_t timeout_ms = kDefaultTimeoutS * 1000;
  // A bad server text does not stop take_request; deliver_mail checks this flag and fails before
  // it opens a socket.
  bool server_ok = false;
  // The log export's outcome on success.
  uint32_t records = 0;
  uint32_t next_position = 0;
};

uint32_t read_u32_register(uint16_t handle, uint32_t fallback) {
  AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  if (Map2(handle, VYN_READ_VALUE, &a, 0) == 0) return fallback;
  return AnyData_CastTo_UINT32(&a);
}

void read_server(Mail& m) {
  std::array<char, 64> server{};
  m.server_ok = EMAIL_read_string(kSmtpServer, server.data(), server.size()) &&
                EMAIL_parse_server(server.data(), &m.address, &m.port);
  // The floor of one second matters because a timeout of 0 would make Smtp::wait fail at once. The
  // default of 60 becomes 60000 ms.
  m.timeout_ms = std::max<uint32_t>(1, read_u32_register(kSmtpTimeout, kDefaultTimeoutS)) * 1000;
}

// A log's position (method 40): the number its next record takes.
uint32_t log_position(uint16_t log) {
  AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  if (Map2(log, kReadPosition, &a, 0) == 0) return 0;
  return AnyData_CastTo_UINT32(&a);
}

// Uses UTC, which the literal Z states: 0 seconds gives 1970-01-01T00:00:00Z.
std::string iso_time(uint32_t seconds) {
  const auto t = static_cast<time_t>(seconds);
  tm parts{};
  gmtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// A value of a Data Recorder record: {0; tag; 4 value bytes}.
std::string value_text(const uint8_t* cell) {
  // Byte 0 of the cell is skipped; the tag and the raw bits rebuild an AnyData that the framework
  // can print. The memcpy is needed because the four value bytes may be unaligned.
  AnyData a{};
  a.type = cell[1];
  uint32_t raw = 0;
  std::memcpy(&raw, cell + 2, sizeof raw);
  a.v.raw = raw;
  std::array<char, 64> text{};
  if (AnyData_PrintToString(&a, text.data()) == 0 || text[0] == '\0') return "N/A";
  return text.data();
}

// The log's records after the request's position, at most its maximum, as
// the attachment's XML; the position after the last record taken.
void read_log(const EmailRecord& r, Mail& m) {
  const uint16_t log = EMAIL_get_u16(r, EMAIL_LOG_HANDLE);
  const uint32_t max = EMAIL_get_u32(r, EMAIL_MAX_RECORDS);
  uint32_t position = EMAIL_get_u32(r, EMAIL_LOG_POSITION);
  // The end is read once, so records the log gains later are left for the next export.
  const uint32_t end = log_position(log);
  std::array<char, 96> name_space{}, name{}, type{};
  // The results can be ignored: EMAIL_read_string leaves an empty string when a read fails, and
  // the export goes on with an empty name.
  EMAIL_read_string(EMAIL_get_u16(r, EMAIL_NAMESPACE_HANDLE), name_space.data(), name_space.size());
  EMAIL_read_string(EMAIL_get_u16(r, EMAIL_NAME_HANDLE), name.data(), name.size());
  EMAIL_read_string(EMAIL_get_u16(r, EMAIL_TYPE_HANDLE), type.data(), type.size());
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<LogExport namespace=\"" +
                    EMAIL_xml_escape(name_space.data()) + "\" name=\"" + EMAIL_xml_escape(name.data()) + "\" type=\"" +
                    EMAIL_xml_escape(type.data()) + "\">\r\n";
  uint32_t taken = 0;
  // A position that yields no record is passed over without counting against the maximum. From
  // position 10 with end 14, maximum 2 and 11 missing, records 10 and 12 are taken and the next
  // position is 13.
  for (; position != end && taken < max; ++position) {
    AnyBuffer<LOG_READ_BUFFER_SIZE> buffer{};
    AnyData a = AnyData_MakeBuffer(buffer.data());
    AnyData_Set_UINT32_POINT(&a, position);
    if (Map2(log, VYN_READ_VALUE, &a, 0) == 0 || a.type != ADT_DRE_RECORD) continue;  // no longer held
    uint32_t size = 0, seconds = 0;
    std::memcpy(&size, buffer.bytes, sizeof size);
    std::memcpy(&seconds, buffer.bytes + 4, sizeof seconds);
    // A size of 20 means (20 - 8) / 6 = 2 values, found at buffer offsets 12 and 18. The test for
    // 8 keeps a smaller size from wrapping round to a huge count, and the maximum caps what a
    // record may claim.
    const uint32_t values = std::min<uint32_t>(size >= 8 ? (size - 8) / 6 : 0, LOG_DRE_MAX_VALUES);
    xml += "  <Record position=\"" + std::to_string(position) + "\" time=\"" + iso_time(seconds) + "\">";
    for (uint32_t k = 0; k < values; ++k)
      xml += "<Value>" + EMAIL_xml_escape(value_text(buffer.bytes + 12 + 6 * k)) + "</Value>";
    xml += "</Record>\r\n";
    ++taken;
  }
  xml += "</LogExport>\r\n";
  m.content = std::move(xml);
  m.records = taken;
  m.next_position = position;
  // The stored instance counts from 0, the texts from 1.
  const uint16_t instance = EMAIL_get_u16(r, EMAIL_INSTANCE);
  m.subject = "[vistrel] LOG EXPORT " + std::string(name_space.data()) + "." + name.data();
  m.body = "Log Export " + std::to_string(instance + 1) + ": " + std::to_string(taken) + " records of " +
           name_space.data() + "." + name.data() + " (" + type.data() + ")\r\n";
  // On entry file_name holds just the extension, so instance 0 with "xml" becomes
  // "LogExport1.xml". This has to run exactly once per Mail.
  m.file_name = "LogExport" + std::to_string(instance + 1) + "." + m.file_name;
}

// What a message asks, copied under the framework lock; false when the
// request cannot be sent (its texts would change the SMTP dialogue).
bool take_request(const EmailMessage& msg, EmailRecord** record, Mail& m) {
  // Held for the whole copy, including the log reads, so the record and the texts it refers to are
  // read as one consistent state.
  FrameworkLock lock;
  auto* r = static_cast<EmailRecord*>(const_cast<void*>(EMAIL_resolve(msg.record)));
  *record = r;
  // The caller's pointer is already set to null here, which tells serve that there is no record to
  // write a status to.
  if (r == nullptr) return false;
  m.from = EMAIL_get_text(*r, EMAIL_FROM, EMAIL_ADDRESS_SIZE);
  m.to = EMAIL_get_text(*r, EMAIL_TO, EMAIL_ADDRESS_SIZE);
  read_server(m);
  if (msg.kind == EMAIL_KIND_ALERT) {
    m.subject = EMAIL_get_text(*r, EMAIL_SUBJECT, EMAIL_ADDRESS_SIZE);
    const auto* list = static_cast<const uint32_t*>(EMAIL_resolve(EMAIL_get_u32(*r, EMAIL_BODY_LIST)));
    const uint16_t count = EMAIL_get_u16(*r, EMAIL_BODY_COUNT);
    // References that resolve to nothing are left out of the body; they do not fail the mail.
    for (uint16_t k = 0; list != nullptr && k < count; ++k)
      if (const auto* text = static_cast<const char*>(EMAIL_resolve(list[k])); text != nullptr) m.body += text;
    return EMAIL_safe_header(m.from) && EMAIL_safe_header(m.to) && EMAIL_safe_header(m.subject);
  }
  m.attachment = true;
  m.mime_type = EMAIL_get_text(*r, EMAIL_MIME_TYPE, EMAIL_ADDRESS_SIZE);
  m.file_name = EMAIL_get_text(*r, EMAIL_EXTENSION, EMAIL_EXTENSION_SIZE);
  // These texts end up inside quoted header parameters, so besides control characters a quote, and
  // for the MIME type a semicolon, is refused: either would end the parameter early. Checking
  // before read_log avoids reading the log for a mail that cannot go out.
  if (!EMAIL_safe_header(m.from) || !EMAIL_safe_header(m.to) || !EMAIL_safe_header(m.mime_type) ||
      !EMAIL_safe_header(m.file_name) || m.mime_type.find_first_of("\";") != std::string::npos ||
      m.file_name.find_first_of("\"/\\") != std::string::npos)
    return false;
  read_log(*r, m);
  // The subject names the gatewayed device, whose strings a client may
  // have changed since the module went online.
  return EMAIL_safe_header(m.subject);
}

// ---- SMTP ---------------------------------------------------------------------------

class Smtp {
 public:
  // One connection, used in the order connect, reply for the greeting, then command for each step.
  // The timeout applies to each wait separately, so a whole dialogue may last longer than it.
  explicit Smtp(uint32_t timeout_ms) : timeout_ms_(timeout_ms) {}
  // Closes the socket on every way out of deliver_mail, including its early returns.
  ~Smtp() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  Smtp(const Smtp&) = delete;
  Smtp& operator=(const Smtp&) = delete;

  bool connect(uint32_t address, uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = address;
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
      // The socket is non-blocking, so a connection still under way reports EINPROGRESS. It turns
      // writable on failure as well as on success, which is why SO_ERROR has to be read
      // afterwards.
      if (errno != EINPROGRESS || !wait(POLLOUT)) return false;
      int error = 0;
      socklen_t length = sizeof error;
      if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return false;
    }
    return true;
  }
  bool send(const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
      // MSG_NOSIGNAL turns a connection closed by the server into an error return; without it
      // SIGPIPE could end the process.
      const ssize_t n = ::send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
        continue;
      }
      // A full socket buffer or an interrupted call waits for room and resumes at the first unsent
      // byte; other errors end the send.
      if (n < 0 && (errno == EAGAIN || errno == EINTR) && wait(POLLOUT)) continue;
      return false;
    }
    return true;
  }
  // The code of the server's next reply (its last line), -1 when none came.
  int reply() {
    for (;;) {
      std::string line;
      if (!read_line(&line)) return -1;
      if (line.size() < 3) return -1;
      // "250-SIZE" is skipped and "250 OK" ends the reply, so the whole answer is consumed and the
      // next command does not read a leftover line.
      if (line.size() > 3 && line[3] == '-') continue;  // a line of a longer reply
      return std::atoi(line.substr(0, 3).c_str());
    }
  }
  // Sends one step and waits for its answer. An `also` of 0 means there is no second accepted
  // code; a missing reply gives -1 and so fails.
  bool command(const std::string& text, int expected, int also = 0) {
    if (!send(text)) return false;
    const int code = reply();
    return code == expected || (also != 0 && code == also);
  }

 private:
  bool wait(short events) {
    // A fixed deadline on the steady clock: polls repeated after a signal get only the time that
    // is left, and changes to the system clock have no effect.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms_);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, events, 0};
      const int r = ::poll(&p, 1, static_cast<int>(left.count()));
      // A hang-up or error also counts as ready, so that the following socket call reports the
      // actual failure.
      if (r > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
      if (r < 0 && errno != EINTR) return false;
    }
  }
  // Takes bytes from pending_ first and reads the socket only when no full line is there. One read
  // may bring several lines; the rest stays for the next call.
  bool read_line(std::string* line) {
    for (;;) {
      const auto end = pending_.find("\r\n");
      if (end != std::string::npos) {
        *line = pending_.substr(0, end);
        pending_.erase(0, end + 2);
        return true;
      }
      if (pending_.size() > kMaxReplyLine || !wait(POLLIN)) return false;
      char chunk[512];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n > 0) {
        pending_.append(chunk, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      // Reached on a socket error and also when the server has closed the connection (n is 0).
      return false;
    }
  }
  int fd_ = -1;
  uint32_t timeout_ms_;
  std::string pending_;
};

std::string rfc5322_date() {
  TimeStamp now{};
  TimeGet(&now);
  const auto t = static_cast<time_t>(now.seconds);
  tm parts{};
  gmtime_r(&t, &parts);
  char text[64];
  // The offset can be the fixed text +0000 because gmtime_r breaks the time down in UTC.
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", &parts);
  return text;
}

// Each three bytes become four digits, with '=' in place of missing bytes: the single byte 'A'
// (0x41) gives the digits 16 and 16, so "QQ==".
std::string base64(const std::string& data) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t column = 0;
  for (std::size_t k = 0; k < data.size(); k += 3) {
    uint32_t v = static_cast<uint8_t>(data[k]) << 16;
    if (k + 1 < data.size()) v |= static_cast<uint8_t>(data[k + 1]) << 8;
    if (k + 2 < data.size()) v |= static_cast<uint8_t>(data[k + 2]);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += k + 1 < data.size() ? kDigits[(v >> 6) & 63] : '=';
    out += k + 2 < data.size() ? kDigits[v & 63] : '=';
    // Breaks the line after 19 groups of four, 76 characters, the longest line MIME allows for
    // base64.
    if ((column += 4) >= 76) {
      out += "\r\n";
      column = 0;
    }
  }
  if (column != 0) out += "\r\n";
  return out;
}

// The message as DATA carries it, before dot-stuffing.
std::string message_of(const Mail& m) {
  std::string text = "From: <" + m.from + ">\r\nTo: <" + m.to + ">\r\nSubject: " + m.subject +
                     "\r\nDate: " + rfc5322_date() + "\r\nMIME-Version: 1.0\r\n";
  if (!m.attachment) return text + "Content-Type: text/plain; charset=us-ascii\r\n\r\n" + m.body;
  // The base64 digits contain no underscore, so the encoded attachment cannot hold this boundary
  // by chance.
  const std::string boundary = "=_vyn_log_export_boundary";
  text += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  text += "--" + boundary + "\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" + m.body + "\r\n";
  text += "--" + boundary + "\r\nContent-Type: " + m.mime_type + "; name=\"" + m.file_name +
          "\"\r\nContent-Disposition: attachment; filename=\"" + m.file_name +
          "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64(m.content);
  text += "--" + boundary + "--\r\n";
  return text;
}

bool deliver_mail(const Mail& m) {
  if (!m.server_ok) return false;
  Smtp smtp(m.timeout_ms);
  if (!smtp.connect(m.address, m.port) || smtp.reply() != 220) return false;
  // HELO is the fallback for a server that refuses EHLO. The reply's extension lines are read but
  // not used.
  if (!smtp.command("EHLO meter\r\n", 250) && !smtp.command("HELO meter\r\n", 250)) return false;
  if (!smtp.command("MAIL FROM:<" + m.from + ">\r\n", 250)) return false;
  // 251 is accepted too: the recipient is not local, but the server will forward the mail.
  if (!smtp.command("RCPT TO:<" + m.to + ">\r\n", 250, 251)) return false;
  if (!smtp.command("DATA\r\n", 354)) return false;
  std::string data = EMAIL_dot_stuff(message_of(m));
  // The closing dot must stand alone on its line, so the text has to end in CR LF first. An alert
  // body need not end that way.
  if (data.size() < 2 || data.compare(data.size() - 2, 2, "\r\n") != 0) data += "\r\n";
  // The dot is added after the stuffing, which would otherwise double it. The server's 250 here
  // decides whether the mail counts as sent.
  const bool sent = smtp.command(data + ".\r\n", 250);
  // The reply to QUIT is not awaited; the outcome is already known.
  smtp.send("QUIT\r\n");
  return sent;
}

void serve(const EmailMessage& msg) {
  EmailRecord* record = nullptr;
  Mail mail;
  // take_request has released the framework lock by the time deliver_mail runs, so a slow server
  // does not hold up the rest of the framework.
  const bool ok = take_request(msg, &record, mail) && deliver_mail(mail);
  FrameworkLock lock;
  if (record == nullptr) return;
  // The log position moves on only after a successful send. A failed export leaves it alone, so
  // the next request with that record starts from the same records.
  if (msg.kind == EMAIL_KIND_LOG_EXPORT && ok) {
    EMAIL_put_u32(*record, EMAIL_RECORDS_SENT, mail.records);
    EMAIL_put_u32(*record, EMAIL_LOG_POSITION, mail.next_position);
  }
  EMAIL_put_u32(*record, EMAIL_STATUS, ok ? EMAIL_SENT : EMAIL_FAILED);
}

}  // namespace

// Put together byte by byte, since fields lie at odd offsets such as 427 and the record is
// little-endian whatever the host's byte order.
uint32_t EMAIL_get_u32(const EmailRecord& r, std::size_t offset) {
  return static_cast<uint32_t>(r[offset]) | static_cast<uint32_t>(r[offset + 1]) << 8 |
         static_cast<uint32_t>(r[offset + 2]) << 16 | static_cast<uint32_t>(r[offset + 3]) << 24;
}

uint16_t EMAIL_get_u16(const EmailRecord& r, std::size_t offset) {
  return static_cast<uint16_t>(r[offset] | r[offset + 1] << 8);
}

void EMAIL_put_u32(EmailRecord& r, std::size_t offset, uint32_t value) {
  for (int k = 0; k < 4; ++k) r[offset + k] = static_cast<uint8_t>(value >> (8 * k));
}

void EMAIL_put_u16(EmailRecord& r, std::size_t offset, uint16_t value) {
  r[offset] = static_cast<uint8_t>(value);
  r[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void EMAIL_put_text(EmailRecord& r, std::size_t offset, std::size_t size, const char* text) {
  // Clearing the whole field first supplies the terminator and removes remains of a longer earlier
  // text. It also means `text` must not point into this field, and `size` must be at least 1.
  std::fill(r.begin() + static_cast<std::ptrdiff_t>(offset), r.begin() + static_cast<std::ptrdiff_t>(offset + size), 0);
  if (text == nullptr) return;
  const std::size_t n = strnlen(text, size - 1);
  std::memcpy(r.data() + offset, text, n);
}

// Stops after size - 1 characters even if the terminator is missing, so an 81-byte field gives at
// most 80.
std::string EMAIL_get_text(const EmailRecord& r, std::size_t offset, std::size_t size) {
  const auto* start = reinterpret_cast<const char*>(r.data() + offset);
  return std::string(start, strnlen(start, size - 1));
}

// The reference is the slot number plus one, which leaves 0 free for "nothing". Slots fill from
// the front and are not released, so the first empty one ends the search and an object keeps its
// number. With all 64 taken, a new object gets 0.
uint32_t EMAIL_reference(const void* object) {
  if (object == nullptr) return 0;
  for (std::size_t k = 0; k < references.size(); ++k) {
    if (references[k] == object) return static_cast<uint32_t>(k + 1);
    if (references[k] == nullptr) {
      references[k] = object;
      return static_cast<uint32_t>(k + 1);
    }
  }
  return 0;
}

const void* EMAIL_resolve(uint32_t reference) {
  return reference == 0 || reference > references.size() ? nullptr : references[reference - 1];
}

// Refused with 1 when the record is null or no reference is left for it; otherwise the exchange's
// answer is passed on.
int EMAIL_post(uint32_t kind, EmailRecord* record, int priority) {
  const EmailMessage message{kind, EMAIL_reference(record)};
  if (message.record == 0) return 1;
  return cjmxsend(EMAIL_MX, &message, priority, 0);
}

void EMAIL_set_enabled(bool on) {
  enabled.store(on);
  EMAIL_MX = on ? &exchange : nullptr;
  // Drops messages still waiting; their records keep the status they had.
  if (!on) {
    std::lock_guard guard(queue_lock);
    queue.clear();
  }
}

bool EMAIL_enabled() { return enabled.load(); }

void EMAIL_task(const std::atomic<bool>& stop) {
  HOST_set_task_id(EMAIL_TASK_ID);
  while (!stop.load()) {
    EmailMessage message{};
    {
      std::unique_lock guard(queue_lock);
      // The wait ends at least every 100 ms, so a set `stop` is noticed even when no message
      // arrives.
      if (!queue_signal.wait_for(guard, std::chrono::milliseconds(100), [] { return !queue.empty(); })) continue;
      message = queue.front();
      queue.pop_front();
    }
    // The queue lock is released by now, so posts are accepted during the SMTP dialogue, and the
    // next message waits until this one is finished.
    serve(message);
    // Counts failed mails as well, and only after serve has written the outcome.
    completed.fetch_add(1);
  }
}

uint32_t EMAIL_completed() { return completed.load(); }

bool EMAIL_next_message(EmailMessage* out) {
  std::lock_guard guard(queue_lock);
  if (queue.empty()) return false;
  *out = queue.front();
  queue.pop_front();
  return true;
}

bool EMAIL_parse_server(const char* text, uint32_t* address, uint16_t* port) {
  if (text == nullptr) return false;
  std::string host = text;
  *port = kSmtpDefaultPort;
  if (const auto colon = host.find(':'); colon != std::string::npos) {
    const std::string digits = host.substr(colon + 1);
    host.erase(colon);
    // Five digits at most keep the number small enough for strtoul; the range check below then
    // refuses 0 and values such as 70000.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    const unsigned long value = std::strtoul(digits.c_str(), nullptr, 10);
    if (value == 0 || value > 65535) return false;
    *port = static_cast<uint16_t>(value);
  }
  in_addr a{};
  if (std::count(host.begin(), host.end(), '.') != 3 || ::inet_pton(AF_INET, host.c_str(), &a) != 1) return false;
  // The address stays in network byte order, which is what Smtp::connect puts into the socket
  // address.
  if (a.s_addr == 0) return false;  // "0.0.0.0": no server set
  *address = a.s_addr;
  return true;
}

// Without the doubling, a body line holding a single dot would end the mail early. "a\n.b" becomes
// "a", CR LF, "..b".
std::string EMAIL_dot_stuff(const std::string& body) {
  std::string out;
  bool line_start = true;
  for (std::size_t k = 0; k < body.size(); ++k) {
    const char c = body[k];
    if (c == '\r' && k + 1 < body.size() && body[k + 1] == '\n') continue;  // the LF ends the line
    // A lone CR or LF becomes a full CR LF as well, so a dot after either one counts as starting a
    // line.
    if (c == '\r' || c == '\n') {
      out += "\r\n";
      line_start = true;
      continue;
    }
    if (line_start && c == '.') out += '.';
    out += c;
    line_start = false;
  }
  return out;
}

bool EMAIL_safe_header(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

std::string EMAIL_xml_escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // Control characters other than tab become spaces, line breaks included, because XML 1.0
        // forbids most of them even when escaped.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
          out += ' ';
        } else {
          out += c;
        }
    }
  }
  return out;
}

bool EMAIL_read_string(uint16_t handle, char* out, std::size_t size) {
  if (size == 0) return false;
  // Emptied before the read, so callers may use the text without checking the result. With size 0
  // nothing is written.
  out[0] = '\0';
  AnyBuffer<512> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  if (handle == 0 || Map2(handle, VYN_READ_VALUE, &a, 0) == 0 || a.type != ADT_UINT8_ARRAY) return false;
  const auto* text = reinterpret_cast<const char*>(buffer.bytes);
  const std::size_t n = strnlen(text, std::min(size - 1, sizeof buffer.bytes - 1));
  std::memcpy(out, text, n);
  out[n] = '\0';
  return true;
}

void EMAIL_default_sender(const char* prefix, int number, char* out, std::size_t size) {
  // Both buffers live at function level because `who` may point into them until snprintf has run.
  std::array<char, 16> serial{};
  std::array<char, 6> type{};
  const char* who = "meter";
  // An empty serial number counts as missing. If neither register can be read, prefix "Alert" and
  // number 1 give "Alert1@meter".
  if (EMAIL_read_string(0x1304, serial.data(), serial.size()) && serial[0] != '\0') {
    who = serial.data();
  } else if (EMAIL_read_string(0x1300, type.data(), type.size())) {
    who = type.data();
  }
  std::snprintf(out, size, "%s%d@%s", prefix, number, who);
}
