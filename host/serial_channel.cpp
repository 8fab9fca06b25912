/*
 * Runs a serial device as a posIo port, with reads and writes that wait in poll under the
 * channel's time-outs. posIoSerialCreate puts the channel into the port and installs the static
 * functions; after that the port is opened, used and closed through them. Line settings live in
 * the channel and reach the device when it is opened or when a control changes them. All channels
 * share one shut-down state, whose flag and event descriptor end waits in progress and refuse new
 * transfers until SERCH_restart. A created channel also switches RTS itself around each write.
 */
#include "host/serial_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#include "host/pos_io.h"

namespace {

// The shut-down event every wait polls beside its device.
struct Shutdown {
  // Set before wake_fd is signalled and checked on both sides of each poll.
  std::atomic<bool> down{false};
  // Waiting threads poll this but do not read it, so one signal stays visible to all of them.
  // Non-blocking, so SERCH_restart can drain it even when nothing was written.
  int wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  std::atomic<int> waiting{0};  // the threads inside a wait now (SERCH_waiting)
};
Shutdown& shutdown_state() {
  // Built on first use, which makes it ready for callers in other static initialisers too.
  static Shutdown state;
  return state;
}
bool is_down() { return shutdown_state().down.load(std::memory_order_acquire); }

posIoSerialChannel* channel_of(posIo* port) {
  // Null for a missing port and for a port that holds another kind of channel; callers turn both
  // into POS_ERR_INVALID_ARG.
  return port == nullptr ? nullptr : std::get_if<posIoSerialChannel>(&port->channel);
}

// Host errors to port results; the error is kept in the channel.
int handle_error(posIoSerialChannel* c, int error) {
  // Keeps the exact host error, since several of them share one port result below.
  c->last_error = error;
  switch (error) {
    case EBADF: return POS_ERR_INVALID_ARG;
    case ENOENT:
    case ENXIO:
    case ENODEV: return POS_ERR_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EWOULDBLOCK: return POS_ERR_ACCESS;
    case EIO:
    case EPIPE: return POS_ERR_BROKEN;
    case ECANCELED: return POS_ERR_ABORTED;
    default: return POS_ERR_GENERAL;
  }
}

// An unlisted rate returns false and leaves *speed unchanged.
bool to_speed(uint32_t baud, speed_t* speed) {
  switch (baud) {
    case 300: *speed = B300; return true;
    case 600: *speed = B600; return true;
    case 1200: *speed = B1200; return true;
    case 2400: *speed = B2400; return true;
    case 4800: *speed = B4800; return true;
    case 9600: *speed = B9600; return true;
    case 19200: *speed = B19200; return true;
    case 38400: *speed = B38400; return true;
    case 57600: *speed = B57600; return true;
    case 115200: *speed = B115200; return true;
    case 230400: *speed = B230400; return true;
    default: return false;
  }
}

void compute_byte_time(posIoSerialChannel* c) {
  // Counts ten bits per byte whatever the framing: 10 * 1000 / 9600 is about 1.04 ms. Baud 0 is
  // caught to avoid dividing by zero.
  c->byte_time_ms = c->baud == 0 ? 0.0f : 10000.0f / static_cast<float>(c->baud);
}

// The line settings of the channel onto the open device, and back.
int apply(posIoSerialChannel* c) {
  if (c->fd < 0) return POS_OK;  // kept for the next open
  termios t{};
  // Starts from the device's present settings, so what is not changed below stays as it was.
  if (::tcgetattr(c->fd, &t) != 0) return handle_error(c, errno);
  ::cfmakeraw(&t);
  speed_t speed = B9600;
  // An unsupported rate is refused before the device has been touched.
  if (!to_speed(c->baud, &speed)) return handle_error(c, EINVAL);
  ::cfsetispeed(&t, speed);
  ::cfsetospeed(&t, speed);
  // Cleared first, because the lines below only add bits and would otherwise mix with the previous
  // framing.
  t.c_cflag &= static_cast<tcflag_t>(~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS));
  t.c_cflag |= CREAD | CLOCAL;
  // Codes 0 to 5 mean 8 data bits, 6 to 11 the same series with 7. Code 9 gives 7 bits, 9 % 6 = 3
  // for even parity, and two stop bits because it is odd.
  t.c_cflag |= c->framing < 6 ? CS8 : CS7;
  const uint32_t parity = c->framing % 6;  // 0, 1 none; 2, 3 even; 4, 5 odd
  if (parity >= 2) t.c_cflag |= PARENB;
  if (parity >= 4) t.c_cflag |= PARODD;
  if (c->framing % 2 == 1) t.c_cflag |= CSTOPB;
  if (c->cts == 1) t.c_cflag |= CRTSCTS;
  t.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF | IXANY));
  // With both at 0 a read returns at once with what is there; all waiting is left to wait_for.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (::tcsetattr(c->fd, TCSANOW, &t) != 0) return handle_error(c, errno);
  // DTR as set; RTS is the channel's own in manual mode.
  int bits = TIOCM_DTR;
  ::ioctl(c->fd, c->dtr == 0 ? TIOCMBIC : TIOCMBIS, &bits);
  // In manual mode serial_write drives RTS, and setting it here could disturb a transmission.
  if (!c->manual_rts) {
    bits = TIOCM_RTS;
    ::ioctl(c->fd, c->rts == 1 ? TIOCMBIS : TIOCMBIC, &bits);
  }
  return POS_OK;
}

// The DSR and carrier-detect lines that are on now (none on a device
// without modem lines).
int modem_lines(const posIoSerialChannel* c) {
  int status = 0;
  // A failed query counts as no line on, so such a device gets no expected lines at open and is
  // not reported as dropped later.
  if (c->fd < 0 || ::ioctl(c->fd, TIOCMGET, &status) != 0) return 0;
  return status & (TIOCM_DSR | TIOCM_CD);
}

bool line_dropped(const posIoSerialChannel* c) {
  // Only lines that were on when expected_lines was taken matter, and each of them must still be
  // on: if DSR and carrier were expected, losing either one counts.
  return c->expected_lines != 0 && (modem_lines(c) & c->expected_lines) != c->expected_lines;
}

void set_rts(const posIoSerialChannel* c, bool on) {
  int bits = TIOCM_RTS;
  ::ioctl(c->fd, on ? TIOCMBIS : TIOCMBIC, &bits);
}

// HungUp means the far side or the device went away; Failed means the poll itself or the
// descriptor was not usable.
enum class Wait { Ready, TimedOut, Aborted, HungUp, Failed };

// Waits for the device (events) until the deadline (none: for ever) or the
// shut-down.
Wait wait_for(int fd, short events, std::chrono::steady_clock::time_point deadline, bool limited) {
  for (;;) {
    if (is_down()) return Wait::Aborted;
    int ms = -1;
    if (limited) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // The remainder is cut to whole milliseconds, so less than one millisecond left already
      // counts as timed out.
      if (left.count() <= 0) return Wait::TimedOut;
      // Capped at 2^30 ms, about 12 days, to fit poll's int; a longer wait just goes round the
      // loop again.
      ms = static_cast<int>(std::min<int64_t>(left.count(), 1 << 30));
    }
    pollfd p[2] = {{fd, events, 0}, {shutdown_state().wake_fd, POLLIN, 0}};
    // Counted from after the look at the switch: a thread counted here
    // leaves the wait only through the poll.
    shutdown_state().waiting.fetch_add(1);
    const int r = ::poll(p, 2, ms);
    shutdown_state().waiting.fetch_sub(1);
    if (r < 0) {
      // A signal restarts the wait with the time left recalculated, so interruptions do not
      // lengthen it.
      if (errno == EINTR) continue;
      return Wait::Failed;
    }
    // The shut-down is looked at before the device, so it wins even when data is ready.
    if (p[1].revents != 0 || is_down()) return Wait::Aborted;
    if (r == 0) continue;  // the deadline is looked at again
    // Tested before the hang-up, so bytes still queued when the far side leaves are read first.
    if ((p[0].revents & events) != 0) return Wait::Ready;
    if ((p[0].revents & (POLLHUP | POLLERR)) != 0) return Wait::HungUp;
    if ((p[0].revents & POLLNVAL) != 0) return Wait::Failed;
  }
}

std::chrono::steady_clock::time_point after(uint32_t ms) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

void close_device(posIoSerialChannel* c) {
  // Does nothing on a closed channel, so the move assignment and the destructor can call it in any
  // state.
  if (c->fd < 0) return;
  ::flock(c->fd, LOCK_UN);
  ::close(c->fd);
  c->fd = -1;
}

int serial_open(posIo* port) {
  posIoSerialChannel* c = channel_of(port);
  if (c == nullptr) return POS_ERR_INVALID_ARG;
  if (is_down()) return POS_ERR_ABORTED;
  if (c->fd >= 0) return POS_ERR_IS_OPEN;
  // O_NOCTTY keeps the device from becoming the controlling terminal, and O_NONBLOCK keeps the
  // open from waiting for carrier.
  const int fd = ::open(c->device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return handle_error(c, errno);
  c->fd = fd;
  // Not shared: a second channel on the same device is refused.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0 || ::tcgetattr(fd, &c->saved) != 0) {
    // The error is taken before close, which could overwrite errno. A lock held elsewhere is
    // recorded as EBUSY.
    const int result = handle_error(c, errno == EWOULDBLOCK ? EBUSY : errno);
    ::close(fd);
    c->fd = -1;
    return result;
  }
  // From here on, closing or destroying the channel puts the former terminal settings back.
  c->saved_valid = true;
  const int result = apply(c);
  // A half-configured device is not left behind: the saved settings return and the channel is
  // closed again.
  if (result != POS_OK) {
    ::tcsetattr(fd, TCSANOW, &c->saved);
    close_device(c);
    return result;
  }
  if (c->manual_rts) {
    compute_byte_time(c);
    // RTS rests low between writes; serial_write raises it only while sending.
    set_rts(c, false);
  }
  // Read after apply has set DTR, so the lines are those seen with DTR in its configured state.
  c->expected_lines = modem_lines(c);
  return POS_OK;
}

int serial_close(posIo* port) {
  posIoSerialChannel* c = channel_of(port);
  if (c == nullptr) return POS_ERR_INVALID_ARG;
  if (c->fd < 0) return POS_ERR_NOT_OPEN;
  int result = POS_OK;
  // Unsent output is discarded rather than waited for. A device that is not a terminal answers
  // ENOTTY, which is no error here.
  if (::tcflush(c->fd, TCOFLUSH) != 0 && errno != ENOTTY) result = handle_error(c, errno);
  ::ioctl(c->fd, TIOCNXCL);
  // The settings are restored even after a failed flush, but the first error is the one returned.
  // The device is closed in either case.
  if (c->saved_valid && ::tcsetattr(c->fd, TCSANOW, &c->saved) != 0 && result == POS_OK)
    result = handle_error(c, errno);
  c->saved_valid = false;
  close_device(c);
  return result;
}

int serial_read(posIo* port, void* buffer, uint32_t length, uint32_t* count) {
  if (count == nullptr) return POS_ERR_INVALID_ARG;
  *count = 0;
  posIoSerialChannel* c = channel_of(port);
  if (c == nullptr || (buffer == nullptr && length > 0)) return POS_ERR_INVALID_ARG;
  if (is_down()) return POS_ERR_ABORTED;
  if (c->fd < 0) return POS_ERR_NOT_OPEN;
  if (length == 0) return POS_OK;
  auto* out = static_cast<uint8_t*>(buffer);
  // Fixed once for the whole read, so arriving bytes do not extend the total time-out.
  const bool limited = c->read_timeout_ms != SERCH_NO_TIMEOUT;
  const auto deadline = after(c->read_timeout_ms == SERCH_NO_TIMEOUT ? 0 : c->read_timeout_ms);
  uint32_t got = 0;
  while (got < length) {
    // After the first byte, a gap longer than the inter-byte time-out ends
    // the read.
    auto until = deadline;
    bool bounded = limited;
    if (got > 0) {
      const auto gap = after(c->interbyte_ms);
      // The earlier limit wins: with a 1000 ms time-out and a 20 ms gap, silence after a byte at
      // 300 ms ends the read at 320 ms, and after one at 990 ms at 1000 ms. Without a total
      // time-out the gap alone applies.
      if (!limited || gap < deadline) until = gap;
      bounded = true;
    }
    const Wait w = wait_for(c->fd, POLLIN, until, bounded);
    // Not yet an error: bytes already received are handed over below as a short read.
    if (w == Wait::TimedOut) break;
    if (w == Wait::Aborted) {
      *count = got;
      return POS_ERR_ABORTED;
    }
    if (w == Wait::HungUp) {
      *count = got;
      c->last_error = EIO;
      return POS_ERR_BROKEN;
    }
    if (w == Wait::Failed) return handle_error(c, errno);
    const ssize_t n = ::read(c->fd, out + got, length - got);
    if (n > 0) {
      got += static_cast<uint32_t>(n);
      continue;
    }
    if (n == 0) {  // end of file: the far side is gone
      *count = got;
      c->last_error = EIO;
      return POS_ERR_BROKEN;
    }
    // The data was gone or a signal came in between; wait again under the same limits.
    if (errno == EAGAIN || errno == EINTR) continue;
    const int result = handle_error(c, errno);
    *count = result == POS_ERR_BROKEN ? got : 0;
    return result;
  }
  *count = got;
  // Only an empty read is a time-out; a caller must look at count to see whether it got all it
  // asked for.
  if (got == 0) return POS_ERR_TIMEOUT;
  // The bytes read are still in the buffer and in count when this reports a broken line.
  if (line_dropped(c)) return POS_ERR_BROKEN;
  return POS_OK;
}

int serial_write(posIo* port, const void* data, uint32_t length, uint32_t* count) {
  if (count == nullptr) return POS_ERR_INVALID_ARG;
  *count = 0;
  posIoSerialChannel* c = channel_of(port);
  if (c == nullptr || (data == nullptr && length > 0)) return POS_ERR_INVALID_ARG;
  if (is_down()) return POS_ERR_ABORTED;
  if (c->fd < 0) return POS_ERR_NOT_OPEN;
  const uint32_t start = GetMilliSeconds();
  if (c->manual_rts) {
    set_rts(c, true);
    // Gives the transmitter about a millisecond after RTS rises, before the first byte goes out.
    waitUntil(start + 1);
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  const bool limited = c->write_timeout_ms != SERCH_NO_TIMEOUT;
  const auto deadline = after(limited ? c->write_timeout_ms : 0);
  uint32_t sent = 0;
  int result = POS_OK;
  while (sent < length) {
    const Wait w = wait_for(c->fd, POLLOUT, deadline, limited);
    // Leaves result at POS_OK for now; the amount sent decides the outcome after the loop.
    if (w == Wait::TimedOut) break;
    if (w == Wait::Aborted) {
      result = POS_ERR_ABORTED;
      break;
    }
    if (w == Wait::HungUp) {
      c->last_error = EIO;
      result = POS_ERR_BROKEN;
      break;
    }
    if (w == Wait::Failed) {
      result = handle_error(c, errno);
      break;
    }
    const ssize_t n = ::write(c->fd, bytes + sent, length - sent);
    if (n > 0) {
      sent += static_cast<uint32_t>(n);
      // The device may take only part of the data; the loop goes on with the rest under the same
      // deadline.
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    result = handle_error(c, n == 0 ? EIO : errno);
    // Only a broken line reports how much went out; other errors give a count of 0.
    sent = result == POS_ERR_BROKEN ? sent : 0;
    break;
  }
  *count = sent;
  if (result == POS_OK) {
    // Nothing sent is a time-out, a part sent is POS_ERR_EOF, and a full write still fails if an
    // expected modem line has gone off.
    if (length > 0 && sent == 0)
      result = POS_ERR_TIMEOUT;
    else if (sent < length)
      result = POS_ERR_EOF;
    else if (line_dropped(c))
      result = POS_ERR_BROKEN;
  }
  if (c->manual_rts) {
    if (result == POS_OK) {
      ::tcdrain(c->fd);  // the transmitter is empty
      // RTS is held for at least the time the bytes need on the wire, even if the drain returns
      // sooner. 100 bytes at 9600 baud take 104.2 ms, rounded up to 105, so it falls no earlier
      // than start + 107.
      const auto hold = static_cast<uint32_t>(std::ceil(static_cast<float>(sent) * c->byte_time_ms));
      waitUntil(start + 1 + hold + 1);
    }
    // Also reached after an error, without the hold, so a failed write does not leave RTS raised.
    set_rts(c, false);
  }
  return result;
}

// The integer argument of a control carries a pointer when a value is to be returned.
uint32_t* out_word(posIoArg argument) { return reinterpret_cast<uint32_t*>(argument); }

// Controls 258 and 259: the framing code and handshake byte.
int get_framing(posIoSerialChannel* c, posIoArg argument) {
  auto* f = reinterpret_cast<posIoFraming*>(argument);
  if (f == nullptr) return POS_ERR_INVALID_ARG;
  f->code = c->framing;
  uint8_t h = f->handshake;
  const auto field = [&](int shift, uint8_t value) {
    // Replaces two bits and keeps the others: value 1 at shift 4 clears 0x30 and sets 0x10.
    h = static_cast<uint8_t>((h & ~(3u << shift)) | (static_cast<unsigned>(value & 3u) << shift));
  };
  field(0, c->cts);
  field(2, c->dsr);
  // Reported as 0 in manual mode, matching set_framing, which does not store an RTS choice then.
  field(4, c->manual_rts ? 0 : c->rts);
  field(6, c->dtr);
  f->handshake = h;
  return POS_OK;
}

int set_framing(posIoSerialChannel* c, posIoArg argument) {
  const auto* f = reinterpret_cast<const posIoFraming*>(argument);
  if (f == nullptr) return POS_ERR_INVALID_ARG;
  // A code above 11 keeps the present framing, while the handshake byte is still taken.
  if (f->code <= 11) c->framing = f->code;
  const uint8_t h = f->handshake;
  // Four two-bit fields from the low end: 0x51 gives cts 1, dsr 0, rts 1 and dtr 1.
  const uint8_t cts = h & 3u, dsr = (h >> 2) & 3u, rts = (h >> 4) & 3u, dtr = (h >> 6) & 3u;
  // CTS has no keep value: anything other than 1 turns its flow control off.
  c->cts = cts == 1 ? 1 : 0;
  if (dsr != SERCH_FIELD_KEEP) c->dsr = dsr;
  if (rts != SERCH_FIELD_KEEP) c->rts = rts;
  if (c->manual_rts) c->rts = 0;
  const uint8_t old_dtr = c->dtr;
  if (dtr != SERCH_FIELD_KEEP) c->dtr = dtr;
  const int result = apply(c);
  // The far side may answer a DTR change on its own lines, so the expected set is taken anew;
  // otherwise the next transfer could report a broken line.
  if (result == POS_OK && c->dtr != old_dtr && c->fd >= 0) c->expected_lines = modem_lines(c);
  return result;
}

int serial_control(posIo* port, int code, posIoArg argument) {
  posIoSerialChannel* c = channel_of(port);
  if (c == nullptr) return POS_ERR_INVALID_ARG;
  switch (code) {
    case POS_CTL_PURGE_INPUT:
    case POS_CTL_PURGE_OUTPUT:
      // Purging a closed port succeeds, as there is nothing queued.
      if (c->fd >= 0 && ::tcflush(c->fd, code == POS_CTL_PURGE_INPUT ? TCIFLUSH : TCOFLUSH) != 0)
        return handle_error(c, errno);
      return POS_OK;
    case POS_CTL_GET_READ_TIMEOUT:
    case POS_CTL_GET_WRITE_TIMEOUT:
      if (out_word(argument) == nullptr) return POS_ERR_INVALID_ARG;
      *out_word(argument) = code == POS_CTL_GET_READ_TIMEOUT ? c->read_timeout_ms : c->write_timeout_ms;
      return POS_OK;
    // Takes effect with the next read, because a running one has already worked out its deadline.
    case POS_CTL_SET_READ_TIMEOUT: c->read_timeout_ms = static_cast<uint32_t>(argument); return POS_OK;
    case POS_CTL_SET_WRITE_TIMEOUT: c->write_timeout_ms = static_cast<uint32_t>(argument); return POS_OK;
    case POS_CTL_GET_BAUD:
      if (out_word(argument) == nullptr) return POS_ERR_INVALID_ARG;
      *out_word(argument) = c->baud;
      return POS_OK;
    case POS_CTL_SET_BAUD: {
      const uint32_t old = c->baud;
      c->baud = static_cast<uint32_t>(argument);
      compute_byte_time(c);
      const int result = apply(c);
      // A refused rate restores both the old baud and its byte time, so the stored values match
      // the device's last accepted rate.
      if (result != POS_OK) {
        c->baud = old;
        compute_byte_time(c);
      }
      return result;
    }
    case POS_CTL_GET_FRAMING: return get_framing(c, argument);
    case POS_CTL_SET_FRAMING: return set_framing(c, argument);
    case POS_CTL_GET_INTERBYTE_TIMEOUT:
      if (out_word(argument) == nullptr) return POS_ERR_INVALID_ARG;
      *out_word(argument) = c->interbyte_ms;
      return POS_OK;
    case POS_CTL_SET_INTERBYTE_TIMEOUT:
      // Raised to the minimum without an error, so reading the value back may give more than was
      // set.
      c->interbyte_ms = std::max(static_cast<uint32_t>(argument), SERCH_MIN_INTERBYTE_MS);
      return POS_OK;
    case POS_CTL_GET_RX_BUFFER_SIZE:
    case POS_CTL_GET_TX_BUFFER_SIZE:
      if (out_word(argument) == nullptr) return POS_ERR_INVALID_ARG;
      *out_word(argument) = code == POS_CTL_GET_RX_BUFFER_SIZE ? c->input_buffer : c->output_buffer;
      return POS_OK;
    case POS_CTL_SET_RX_BUFFER_SIZE:
    // Known codes whose sizes can be read but not changed, hence a different result from an
    // unknown code.
    case POS_CTL_SET_TX_BUFFER_SIZE: return POS_ERR_GENERAL;
    default: return POS_ERR_NOT_SUPPORTED;
  }
}

}  // namespace

// The assignment closes this object's descriptor first, so the member default of fd must be
// negative.
posIoSerialChannel::posIoSerialChannel(posIoSerialChannel&& o) noexcept { *this = std::move(o); }

posIoSerialChannel& posIoSerialChannel::operator=(posIoSerialChannel&& o) noexcept {
  if (this == &o) return *this;
  // A device this channel already holds is closed before the other's descriptor is taken over, or
  // it would leak.
  close_device(this);
  // The source is left closed, so its destructor neither closes nor reconfigures the device now
  // owned here.
  fd = std::exchange(o.fd, -1);
  last_error = o.last_error;
  input_buffer = o.input_buffer;
  output_buffer = o.output_buffer;
  byte_time_ms = o.byte_time_ms;
  manual_rts = o.manual_rts;
  expected_lines = o.expected_lines;
  device = std::move(o.device);
  baud = o.baud;
  framing = o.framing;
  cts = o.cts;
  dsr = o.dsr;
  rts = o.rts;
  dtr = o.dtr;
  read_timeout_ms = o.read_timeout_ms;
  write_timeout_ms = o.write_timeout_ms;
  interbyte_ms = o.interbyte_ms;
  saved = o.saved;
  saved_valid = std::exchange(o.saved_valid, false);
  return *this;
}

posIoSerialChannel::~posIoSerialChannel() {
  // Restores the terminal for a channel dropped without serial_close; it has to come before the
  // descriptor is closed.
  if (fd >= 0 && saved_valid) ::tcsetattr(fd, TCSANOW, &saved);
  close_device(this);
}

int posIoSerialCreate(posIo* port, const char* device) {
  if (port == nullptr || device == nullptr || device[0] == '\0') return POS_ERR_INVALID_ARG;
  // Replaces whatever channel the port held; an open serial channel there is closed by its
  // destructor.
  posIoSerialChannel& c = port->channel.emplace<posIoSerialChannel>();
  c.device = device;
  // Must stay set before the open, which reads it to decide on the resting state of RTS.
  c.manual_rts = true;  // the host's driver does not switch RTS around a transmission
  compute_byte_time(&c);
  port->open = serial_open;
  port->close = serial_close;
  port->control = serial_control;
  port->read = serial_read;
  port->write = serial_write;
  port->type = POS_IO_TYPE_SERIAL;
  return POS_OK;
}

int posIoSerialDestroy(posIo* port) {
  posIoSerialChannel* c = channel_of(port);
  // Closes only an open serial channel. The channel and the function pointers stay in the port,
  // and the result is POS_OK in every case.
  if (c != nullptr && c->fd >= 0) serial_close(port);
  return POS_OK;
}

uint32_t GetMilliSeconds() {
  using namespace std::chrono;
  // Wraps every 2^32 ms, so values are meant for differences, as in waitUntil.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void waitUntil(uint32_t time) {
  // The signed difference holds across the wrap: from 0xFFFFFFFE to 3 it is 5. The target must be
  // less than 2^31 ms ahead, or it counts as already past.
  while (static_cast<int32_t>(time - GetMilliSeconds()) > 0)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void SERCH_shutdown_all() {
  Shutdown& s = shutdown_state();
  // The flag goes first, so a thread woken by the event finds it set. A thread that checked the
  // flag just before still wakes, because the event stays readable.
  s.down.store(true, std::memory_order_release);
  const uint64_t one = 1;
  if (s.wake_fd >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(s.wake_fd, &one, sizeof one);
  }
}

// Counts threads around the poll only, so 0 does not mean that no read or write is in progress.
int SERCH_waiting() { return shutdown_state().waiting.load(); }

void SERCH_restart() {
  Shutdown& s = shutdown_state();
  uint64_t value = 0;
  if (s.wake_fd >= 0) {
    // One read clears the event however many shut-downs were signalled. It comes before the flag
    // is lowered, so a wait begun after the restart is not ended by the old signal.
    [[maybe_unused]] const ssize_t n = ::read(s.wake_fd, &value, sizeof value);
  }
  s.down.store(false, std::memory_order_release);
}
