// Frame layer of the VYN link: cuts one link message into frames on transmit
// and rebuilds it from frames on receive, for one of several device types
// (frame formats). It builds every frame (and every ACK/NAK frame) into a
// buffer the data link writes, and checks every frame the data link hands it
// (sync, type byte, length, address, CRC-16 or LRC-8, first-frame bit,
// sequence). It does no input or output of its own.
//
// Device type 0x100AC is the format every caller of this system uses: up to
// 64 frames of at most 240 data bytes, 16-bit addresses and a CRC-16. Its
// frame, after the pad bytes (multi-byte fields low byte first):
//
//   0      sync 0x14
//   1      type byte 0xAC
//   2      control: bit 7 set unless the message's direction flag is set;
//          bit 6 set in ACK/NAK frames; bit 5 in a data frame "acknowledge
//          me", in an ACK/NAK frame 1 for ACK and 0 for NAK
//   3      L = data bytes + 7
//   4..5   source address
//   6..7   destination address (0xFFFF broadcast)
//   8      sequence: bit 6 first frame, bits 5..0 frames remaining
//   9      0
//   10..   data (L - 7 bytes)
//   L+3    CRC-16 over the L + 1 bytes from offset 2
//
// Every frame of every type is L + 5 bytes. Results are 0 for success or one
// of the negative codes below.
#pragma once
#include <cstdint>

// Message flags.
inline constexpr uint8_t CX_FLAG_RAW = 0x01;        // bytes moved without framing
inline constexpr uint8_t CX_FLAG_DIRECTION = 0x02;  // see cxMessage

// Device types.
inline constexpr uint32_t CX_DEVICE_100AC = 0x100AC;
inline constexpr uint32_t CX_DEVICE_100CD = 0x100CD;
inline constexpr uint32_t CX_DEVICE_200F5 = 0x200F5;
inline constexpr uint32_t CX_DEVICE_100B7 = 0x100B7;
inline constexpr uint32_t CX_DEVICE_100FD = 0x100FD;
inline constexpr uint32_t CX_DEVICE_200F2 = 0x200F2;
inline constexpr uint32_t CX_DEVICE_200F7 = 0x200F7;
inline constexpr uint32_t CX_DEVICE_200FC = 0x200FC;
inline constexpr uint32_t CX_DEVICE_200F3 = 0x200F3;
inline constexpr uint32_t CX_DEVICE_200F8 = 0x200F8;
inline constexpr uint32_t CX_DEVICE_200FA = 0x200FA;
inline constexpr uint32_t CX_DEVICE_200FE = 0x200FE;
inline constexpr uint32_t CX_DEVICE_20100 = 0x20100;

inline constexpr uint8_t CX_SYNC = 0x14;
inline constexpr uint8_t CX_SYNC_ALT = 0x27;
inline constexpr uint16_t CX_BROADCAST = 0xFFFF;
inline constexpr uint8_t CX_BROADCAST8 = 0xFF;
inline constexpr uint16_t CX_FRAME_DATA_MAX = 240;  // data bytes per frame
inline constexpr uint16_t CX_FRAMES_MAX = 64;       // frames per message
inline constexpr uint16_t CX_ACKNAK_LENGTH = 12;    // an ACK/NAK frame without pad

// Frame-layer results.
inline constexpr int CX_OK = 0;
inline constexpr int CX_NOT_ENOUGH = -4;       // read on: not enough bytes, noise, or our own frame
inline constexpr int CX_NO_SPACE = -5;         // frame or data does not fit
inline constexpr int CX_MAX_RETRIES = -6;      // retries exhausted (also a zero LRC of 0x100FD)
inline constexpr int CX_UNKNOWN_DEVICE = -10;  // device type not supported
inline constexpr int CX_NOT_ADDRESSED = -11;   // not addressed to me
inline constexpr int CX_NOT_ACKNAK = -12;      // expected an ACK/NAK frame
inline constexpr int CX_NOT_DATA = -13;        // expected a data frame
inline constexpr int CX_SEQUENCE = -15;        // length too short, first-frame bit wrong, out of sequence
inline constexpr int CX_BAD_CHECK = -16;       // bad CRC or LRC

// Link message: the unit the data link moves.
struct cxMessage {
  // Bit 0 raw. Bit 1 direction: on transmit it clears bit 7 of the frames'
  // control byte (other formats: sync 0x14 instead of 0x27); on receive it
  // is set when the first frame's control bit 7 was clear (other formats:
  // when its sync byte was 0x14).
  uint8_t flags = 0;
  uint32_t device_type = CX_DEVICE_100AC;
  uint16_t source = 0;
  // On receive: the receiver's own address at the start; the first frame
  // overwrites both addresses with its own.
  uint16_t destination = 0;
  // Transmit: data bytes. Receive: the capacity of `data` at the start, the
  // bytes received at the end.
  uint16_t length = 0;
  uint8_t* data = nullptr;  // the caller's bytes
};

// Frame context: one per link, used in turn for transmit and receive.
struct cxContext {
  cxMessage* message = nullptr;
  uint16_t offset = 0;            // data bytes moved so far
  uint16_t frame_count = 0;       // frames of the message
  uint16_t frames_remaining = 0;  // frames still to come after the current one
  uint16_t first_frame = 1;       // 1 until the first frame has been handled
  uint16_t use_acks = 1;          // from the link control
  uint8_t ack_wanted = 0;         // the current frame asks for an ACK
  uint8_t ack_result = 0;         // 1 after a good frame / a received ACK
  uint16_t retries = 3;           // the limit
  uint16_t retry_count = 0;       // failures of the current frame
  uint16_t group_mode = 0;        // compare addresses by groups of 32 (8-bit: by the top 3 bits)
  uint8_t pad_byte = 0xBB;        // written ahead of each frame
  uint8_t pad_count = 2;
  uint16_t own_address = 0;     // receive: the receiver's address
  uint16_t capacity = 0;        // receive: room in the message's data
  uint16_t zero_lrc_count = 0;  // 0x100FD frames refused for a zero LRC byte
};

void cxInstall(cxContext* context);
void cxRemove(cxContext* context);
void cxSetPad(cxContext* context, uint8_t pad_byte, uint8_t pad_count);
void cxSetUseAcks(cxContext* context, int use_acks);

// Transmit.
int cxTxBegin(cxContext* context, cxMessage* message, int retries, int group_mode);
// Builds the next frame: its length (pad included), or -5 / -10.
int cxTxFrameBegin(cxContext* context, uint16_t buffer_size, uint8_t* buffer);
void cxTxFrame(cxContext* context);
int cxTxAcking(cxContext* context);
// Looks for the ACK/NAK frame of the frame just sent in `count` received
// bytes: 0 when one was found, else a result; `consumed` gets the bytes used
// up (noise and the frame).
int cxTxAcknak(cxContext* context, const uint8_t* received, uint16_t count, uint16_t* consumed);
int cxTxFrameEnd(cxContext* context);  // 1: send the frame again (NAK)
int cxTxEnd(cxContext* context);       // 1: another frame follows

// Receive.
void cxRxBegin(cxContext* context, cxMessage* message, int retries, int group_mode);
void cxRxFrameBegin(cxContext* context);
// Takes one frame from `count` received bytes: 0, or a result; `consumed`
// gets the bytes used up (noise and the frame).
int cxRxFrame(cxContext* context, uint16_t count, const uint8_t* received, uint16_t* consumed);
int cxRxAcking(cxContext* context);
// Builds the ACK/NAK frame for the frame just taken: its length (pad
// included), or -5 when it does not fit.
int cxRxAcknak(cxContext* context, uint16_t buffer_size, uint8_t* buffer);
int cxRxFrameEnd(cxContext* context);  // 1: receive the frame again
int cxRxEnd(cxContext* context);       // 1: more frames follow; 0: the message's length is set
