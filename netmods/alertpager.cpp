// Alphanumeric paging (TAP) over a connected modem: wake the terminal
// until it asks "ID=", sign on in automatic mode (ESC "PG1"), wait for the
// go-ahead, send one block and log off with EOT.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "host/pos_time.h"
#include "netmods/alert.h"

namespace {

constexpr char STX = 0x02, ETX = 0x03, EOT = 0x04, ACK = 0x06, NAK = 0x15, ESC = 0x1B, RS = 0x1E, CR = '\r';
constexpr uint32_t kPollMs = 25;
// Limit for the block up to and including its last CR; ETX, the checksum and the closing CR come
// on top.
constexpr std::size_t kMaxText = 75;

constexpr char sTAP_ID[] = "ID=";
constexpr char sTAP_ACK[] = {ACK, CR, 0};
constexpr char sTAP_NAK[] = {NAK, CR, 0};
constexpr char sTAP_RDY[] = {ESC, '[', 'p', CR, 0};
constexpr char sTAP_ABANDON[] = {RS, CR, 0};
constexpr char sTAP_DISCONNECT[] = {ESC, EOT, CR, 0};

using PagerText = AlertReplyText<ALERT_PAGER_BUFFER>;

// Reads what the port has after the text held: bit 7 cleared, a byte that
// is then 0 a blank. The text keeps its newest characters; `start`, a place
// in it, moves with them. Answers the bytes read.
uint32_t ReadAndStripIncoming(posIo* port, PagerText& text, std::size_t* start) {
  // Bit 7 carries parity and would defeat the text search: a CR received as 0x8D becomes 0x0D. A
  // byte of 0 would end the C string early and hide what follows, hence the blank.
  std::array<char, ALERT_PAGER_BUFFER> chunk{};
  uint32_t n = 0;
  const int result = posIoRead(port, chunk.data(), static_cast<uint32_t>(chunk.size()), &n);
  // A port error looks like a read without data; the caller goes on polling until its own
  // time-out.
  if (result != POS_OK && result != POS_ERR_TIMEOUT) return 0;
  n = std::min<uint32_t>(n, static_cast<uint32_t>(chunk.size()));
  for (uint32_t k = 0; k < n; ++k) {
    chunk[k] = static_cast<char>(chunk[k] & 0x7F);
    if (chunk[k] == 0) chunk[k] = ' ';
  }
  const std::size_t dropped = text.append(chunk.data(), n);
  // If 4 characters are pushed out, a start of 10 becomes 6 and still marks the same character; a
  // place that was itself pushed out becomes 0.
  if (start != nullptr) *start = *start > dropped ? *start - dropped : 0;
  return n;
}

// A fixed string with even parity.
template <std::size_t N>
std::array<char, N> with_parity(const char (&s)[N]) {
  std::array<char, N> out{};
  std::memcpy(out.data(), s, N);
  // The terminating NUL is left out of the conversion, so the result still works with
  // alertMdm_Write, which takes the length from strlen.
  EnsureEvenParity(out.data(), N - 1);
  return out;
}

// What a reading loop ends on: the next state for a reply class, or 0 to
// read on.
using NextState = int (*)(int reply);

// Reads for `timeout_ms`, classifying the text from `start` after every
// read with data; answers the state a reply leads to, or 0 at the time-out.
int read_for(posIo* port, PagerText& text, std::size_t* start, uint32_t timeout_ms, NextState next,
             std::size_t* found = nullptr) {
  const uint32_t begin = posTickCount();
  auto classify = [&]() {
    std::size_t at = 0;
    // Everything from `start` is searched again after each read, so a reply split over two reads
    // is found when its rest arrives.
    const int reply = InterpretTAPResponse(text.c_str() + std::min(*start, text.held), &at);
    const int state = next(reply);
    // The position is relative to the searched part, so the start is added to give a place in the
    // whole text.
    if (state != 0 && found != nullptr) *found = std::min(*start, text.held) + at;
    return state;
  };
  // Text left by the previous state is looked at before any read, as the awaited reply may already
  // be in it.
  if (const int state = text.held > *start ? classify() : 0; state != 0) return state;
  while (alert_ElapsedTimeInMilliseconds(begin) < timeout_ms) {
    if (ReadAndStripIncoming(port, text, start) > 0)
      if (const int state = classify(); state != 0) return state;
    posTickSleep(kPollMs);
  }
  return 0;
}

// None of the states may be 0, which read_for uses for "read on" and for its time-out.
constexpr int kWake = 1, kSignOn = 3, kGoAhead = 4, kBlock = 5, kDisconnected = 6, kLogOff = 7, kCarrier = 8,
              kTimeout = 9;

}  // namespace

void StripCtlCharacters(char* text) {
  for (; *text != '\0'; ++text) {
    const auto c = static_cast<unsigned char>(*text);
    if (c < 0x20 || c > 0x7E) *text = ' ';
  }
}

// Bit 7 is set when the lower seven bits hold an odd number of ones: 'A' (0x41, two ones) stays
// 0x41 and 'C' (0x43, three ones) becomes 0xC3. An old bit 7 is dropped first, so a second pass
// changes nothing.
void EnsureEvenParity(char* text, std::size_t length) {
  for (std::size_t k = 0; k < length; ++k) {
    const auto c = static_cast<unsigned char>(text[k] & 0x7F);
    const bool odd = (__builtin_popcount(c) & 1) != 0;
    text[k] = static_cast<char>(odd ? (c | 0x80) : c);
  }
}

int InterpretTAPResponse(const char* text, std::size_t* position) {
  struct Class {
    const char* text;
    int reply;
  };
  // The table order decides when several replies are present, not their place in the text. NAK
  // wins over ACK, and a go-ahead that came together with the ACK is reported as the go-ahead.
  static constexpr std::array<Class, 7> kClasses = {{{sTAP_NAK, TAP_NAK},
                                                     {sTAP_RDY, TAP_RDY},
                                                     {sTAP_ACK, TAP_ACK},
                                                     {sTAP_ID, TAP_ID},
                                                     {sTAP_ABANDON, TAP_RS},
                                                     {sTAP_DISCONNECT, TAP_DISCONNECT},
                                                     {"NO CARRIER", TAP_CARRIER}}};
  for (const Class& c : kClasses)
    if (const char* found = std::strstr(text, c.text); found != nullptr) {
      if (position != nullptr) *position = static_cast<std::size_t>(found - text);
      return c.reply;
    }
  if (position != nullptr) *position = 0;
  return TAP_NONE;
}

std::size_t alertAlphaPager_BuildBlock(const char* pager_id, const char* message, char* out, std::size_t size) {
  std::array<char, ALERT_PAGER_ID_SIZE> id{};
  std::array<char, ALERT_MESSAGE_SIZE> text{};
  std::snprintf(id.data(), id.size(), "%s", pager_id);
  std::snprintf(text.data(), text.size(), "%s", message);
  // Control characters in the id or the message could be taken for the block's own STX, CR or ETX,
  // so they become blanks before the block is put together.
  StripCtlCharacters(id.data());
  StripCtlCharacters(text.data());
  std::array<char, 2 * ALERT_MESSAGE_SIZE + 16> block{};
  int n = std::snprintf(block.data(), block.size(), "%c%s%c%s%c", STX, id.data(), CR, text.data(), CR);
  std::size_t length = n < 0 ? 0 : static_cast<std::size_t>(n);
  if (length > kMaxText) {
    // Bytes 71 to 74 become three dots and the CR that must end the message, giving exactly 75.
    // With a 10-character id the head takes 12 bytes, so up to 62 message characters fit uncut.
    std::memcpy(block.data() + 71, "...\r", 4);
    length = kMaxText;
  }
  block[length++] = ETX;
  uint32_t sum = 0;
  // The sum runs over the seven-bit values from STX to ETX, so it must be taken before parity is
  // added.
  for (std::size_t k = 0; k < length; ++k) sum += static_cast<unsigned char>(block[k]) % 128;
  // The low 12 bits go out as three characters of 4 bits each, counted up from '0'. A sum of 0x17B
  // gives "17;", because 11 above '0' is ';'.
  block[length++] = static_cast<char>('0' + ((sum >> 8) & 0xF));
  block[length++] = static_cast<char>('0' + ((sum >> 4) & 0xF));
  block[length++] = static_cast<char>('0' + (sum & 0xF));
  block[length++] = CR;
  EnsureEvenParity(block.data(), length);
  length = std::min(length, size);
  std::memcpy(out, block.data(), length);
  return length;
}

// Runs as a state machine: each state sends its text, reads with read_for and takes the next state
// from the reply. Silence leads to kTimeout, and the last states return the alert code. The modem
// must already be connected.
int alertAlphaPager_SendMessage(posIo* port, const AlertRequest& request) {
  std::array<char, 2 * ALERT_MESSAGE_SIZE + 16> block{};
  const std::size_t block_length =
      alertAlphaPager_BuildBlock(Trimmed(request.pager_id.data()), request.message.data(), block.data(), block.size());
  const auto cr = with_parity("\r");
  const auto pg1 = with_parity("\x1bPG1\r");
  const auto eot = with_parity("\x04\r");
  PagerText text;
  std::size_t start = 0;
  int state = kWake;
  int sign_on_restarts = 0;
  int block_restarts = 0;
  for (;;) {
    switch (state) {
      case kWake: {
        // Stays in force when all eight attempts of 3.5 s pass without a deciding reply.
        state = kTimeout;
        for (int k = 0; k < 8; ++k) {
          alertMdm_Write(port, cr.data());
          text.clear();
          start = 0;
          const int next = read_for(port, text, &start, 3500, [](int reply) {
            return reply == TAP_ID           ? kSignOn
                   : reply == TAP_DISCONNECT ? kDisconnected
                   : reply == TAP_CARRIER    ? kCarrier
                                             : 0;
          });
          if (next != 0) {
            state = next;
            break;
          }
        }
        break;
      }
      case kSignOn: {
        int next = 0;
        // Silence repeats the sign-on up to four times, while a NAK leaves the loop and enters the
        // state afresh.
        for (int k = 0; k < 4 && next == 0; ++k) {
          alertMdm_Write(port, pg1.data());
          text.clear();
          start = 0;
          std::size_t at = 0;
          next = read_for(
              port, text, &start, 10000,
              [](int reply) {
                switch (reply) {
                  case TAP_ACK: return kGoAhead;
                  case TAP_RDY: return kBlock;
                  case TAP_NAK: return kSignOn;
                  case TAP_DISCONNECT: return kDisconnected;
                  case TAP_CARRIER: return kCarrier;
                  default: return 0;
                }
              },
              &at);
          if (next == kGoAhead) {
            // The ACK and its CR are struck out and skipped but the text behind them is kept,
            // because the start of the go-ahead may already have arrived with them.
            text.text[at] = '~';
            text.text[at + 1] = '~';
            start = at + 2;
          }
        }
        // The first three NAKs restart the sign-on and the fourth ends it as a time-out, so a
        // terminal that keeps refusing can't hold the port for ever.
        if (next == kSignOn && ++sign_on_restarts > ALERT_TAP_NAK_RESTARTS) next = kTimeout;
        state = next == 0 ? kTimeout : next;
        break;
      }
      case kGoAhead: {
        // The text is deliberately not cleared here: read_for first looks at what kSignOn left
        // behind the ACK.
        const int next = read_for(port, text, &start, 10000, [](int reply) {
          return reply == TAP_RDY ? kBlock : reply == TAP_CARRIER ? kCarrier : 0;
        });
        state = next == 0 ? kTimeout : next;
        break;
      }
      case kBlock: {
        int next = 0;
        for (int k = 0; k < 4 && next == 0; ++k) {
          // A failed write uses up one of the four attempts without waiting for a reply.
          if (alertMdm_WriteBytes(port, block.data(), block_length) != 0) continue;
          text.clear();
          start = 0;
          next = read_for(port, text, &start, 10000, [](int reply) {
            switch (reply) {
              case TAP_ACK:
              case TAP_RS: return kLogOff;
              case TAP_NAK: return kBlock;
              case TAP_DISCONNECT: return kDisconnected;
              case TAP_CARRIER: return kCarrier;
              default: return 0;
            }
          });
        }
        // Counted apart from the sign-on restarts, with the same limit: the fourth NAK to the
        // block gives up.
        if (next == kBlock && ++block_restarts > ALERT_TAP_NAK_RESTARTS) next = kTimeout;
        state = next == 0 ? kTimeout : next;
        break;
      }
      case kDisconnected: return ALERT_ERR_FORCED_DISCONNECT;
      case kLogOff: {
        alertMdm_Write(port, eot.data());
        text.clear();
        start = 0;
        // The reply only shortens the wait of up to 10 s; the result is ALERT_SENT even if the
        // terminal stays silent.
        const int next = read_for(port, text, &start, 10000,
                                  [](int reply) { return reply == TAP_DISCONNECT || reply == TAP_CARRIER ? 1 : 0; });
        if (next != 0) posTickSleep(kPollMs);
        return ALERT_SENT;
      }
      case kCarrier: return ALERT_ERR_CARRIER;
      default: return ALERT_ERR_PAGING_TIMEOUT;
    }
  }
}
