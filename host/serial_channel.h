// Serial channel of the port object (ioserial): a serial device of the host
// (a terminal device such as /dev/ttyS0, /dev/ttyUSB0 or a pseudo
// terminal). The channel fills the port object's operation slots, sets its
// type word to 0 and keeps its state in the port's channel part; creating it
// does not open the device. The device name has been checked by
// posIoParseCommPortName and lasts only for the call.
//
// On the host: the device is opened for exclusive use (no second channel
// opens it while it is open) and its own settings are put back at close;
// line settings are termios (hardware flow control on CTS is CRTSCTS), the
// modem lines are read and RTS is driven by ioctl, and every wait is a poll
// with a deadline that SERCH_shutdown_all wakes (result 8). RTS is raised
// by the channel around each transmission (manual RTS): 1 ms before the
// first byte, and dropped one byte time per character after the
// transmitter is empty (tcdrain). A pseudo terminal has no modem lines: its
// far side closing reads as 7 "Connection broken". Flow control on DSR has
// no termios form: it is kept and reported, not applied.
#pragma once
#include <termios.h>

#include <cstdint>
#include <string>

struct posIo;

inline constexpr uint32_t SERCH_BUFFER_SIZE = 1024;
inline constexpr uint32_t SERCH_NO_TIMEOUT = 0xFFFFFFFF;
inline constexpr uint32_t SERCH_MIN_INTERBYTE_MS = 5;

// The handshake byte of controls 258 and 259: 2-bit fields for CTS (bits
// 0-1), DSR (2-3), RTS (4-5) and DTR (6-7); 3 keeps the field as it is.
inline constexpr uint8_t SERCH_FIELD_KEEP = 3;

// The serial channel's part of a port object.
struct posIoSerialChannel {
  int fd = -1;         // closed: -1
  int last_error = 0;  // host error (errno) of the last failure
  uint32_t input_buffer = SERCH_BUFFER_SIZE;
  uint32_t output_buffer = SERCH_BUFFER_SIZE;
  float byte_time_ms = 10000.0f / 9600.0f;  // ten bits per character
  bool manual_rts = true;                   // the driver does not switch RTS by itself
  int expected_lines = 0;                   // TIOCM_DSR / TIOCM_CD on at open
  std::string device;
  // Settings.
  uint32_t baud = 9600;
  uint32_t framing = 0;  // 0 8N1 ... 11 7O2
  uint8_t cts = 0;       // 0 none, 1 output flow control on CTS
  uint8_t dsr = 0;       // 0 off, 1 sensitivity, 2 output flow control on DSR (kept only)
  uint8_t rts = 0;       // 0 disabled, 1 enabled, 2 toggled around transmission
  uint8_t dtr = 1;       // 0 disabled, 1 enabled, 2 handshake
  uint32_t read_timeout_ms = SERCH_NO_TIMEOUT;
  uint32_t write_timeout_ms = SERCH_NO_TIMEOUT;
  uint32_t interbyte_ms = 100;
  // The device's own settings, found at open and restored at close.
  termios saved{};
  bool saved_valid = false;

  posIoSerialChannel() = default;
  posIoSerialChannel(const posIoSerialChannel&) = delete;
  posIoSerialChannel& operator=(const posIoSerialChannel&) = delete;
  posIoSerialChannel(posIoSerialChannel&& other) noexcept;
  posIoSerialChannel& operator=(posIoSerialChannel&& other) noexcept;
  ~posIoSerialChannel();
};

int posIoSerialCreate(posIo* port, const char* device);
// Closes the device when it is open; 0. Also called for a port that no
// channel filled.
int posIoSerialDestroy(posIo* port);

// Milliseconds from the host's monotonic clock; waitUntil waits until it
// reaches `time`.
uint32_t GetMilliSeconds();
void waitUntil(uint32_t time);

// Wakes every serial wait for the end of the program: waits answer 8
// "Operation aborted", and so does every later open, read and write.
void SERCH_shutdown_all();
// How many threads are inside a serial wait now. Only tests call it, to
// know that a thread is really blocked before they go on.
int SERCH_waiting();
// Lets channels work again after SERCH_shutdown_all. Only tests call it.
void SERCH_restart();
