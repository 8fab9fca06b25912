// Modbus PDU layer: turns a PDU record into request or response bytes and
// back, checks function codes and the per-table limits, answers diagnostics
// and protocol exceptions on its own, and parses Modbus address texts.
// Function codes 1-6, 8, 15 and 16 of the Modbus application protocol.
//
// The PDU record is shared by the slave service and the master engine.
#pragma once
#include <array>
#include <cstdint>

#include "comms/modtl.h"

inline constexpr int MODPL_SLAVE = MODTL_SLAVE;
inline constexpr int MODPL_MASTER = MODTL_MASTER;

// PDU record flags.
inline constexpr uint8_t MODPL_OP_MASK = 0x03;
inline constexpr uint8_t MODPL_OP_READ = 0;
inline constexpr uint8_t MODPL_OP_WRITE = 1;
inline constexpr uint8_t MODPL_OP_DIAGNOSTICS = 2;
inline constexpr uint8_t MODPL_SINGLE = 0x04;    // function codes 5 and 6
inline constexpr uint8_t MODPL_WORDS = 0x08;     // register data (clear: bits)
inline constexpr uint8_t MODPL_RESPONSE = 0x10;  // a response received by a master

inline constexpr uint8_t MODPL_EXCEPTION_BIT = 0x80;

// Tables.
inline constexpr uint16_t MODPL_COILS = 0;
inline constexpr uint16_t MODPL_DISCRETE_INPUTS = 1;
inline constexpr uint16_t MODPL_INPUT_REGISTERS = 3;
inline constexpr uint16_t MODPL_HOLDING_REGISTERS = 4;
inline constexpr std::size_t MODPL_TABLES = 5;

// Exception codes.
inline constexpr uint8_t MODPL_ILLEGAL_FUNCTION = 1;
inline constexpr uint8_t MODPL_ILLEGAL_ADDRESS = 2;
inline constexpr uint8_t MODPL_ILLEGAL_VALUE = 3;

// Most registers of one read request, and bits one PDU can carry.
inline constexpr uint16_t MODPL_MAX_REGISTERS = 125;
inline constexpr uint16_t MODPL_MAX_BITS = 2000;
// Items one decoded request can carry (bits of the longest PDU).
inline constexpr uint16_t MODPL_MAX_ITEMS = 2048;

struct modplPdu {
  uint8_t flags = 0;
  uint8_t function = 0;          // bit 7 set in an exception response
  uint16_t table = 0;            // the exception code in an exception; the sub-function in diagnostics
  uint16_t start = 0;            // zero-based; the data word in diagnostics
  uint16_t expected_length = 0;  // of the response, filled when a master builds a request
  uint16_t received_length = 0;  // of the PDU a master received
  uint16_t count = 0;
  uint16_t* items = nullptr;  // one word per register, one 0/1 word per bit
  uint16_t capacity = 0;      // items the buffer holds
};

struct modplLimit {
  uint16_t max_items = 0;
  uint16_t enabled = 0;
};

struct modplContext {
  int role = MODPL_SLAVE;
  std::array<modplLimit, MODPL_TABLES> limits{};
  modtlContext tl;
  std::array<uint8_t, MODDL_MAX_FRAME> pdu_buffer{};  // the PDU bytes of the frame in hand
};

// modplGetControl / modplSetControl: a nonzero fixed time-out replaces the
// baud-scaled one; the inter-frame delay goes to the link; the line framing
// to the channel (controls 258 and 259).
struct modplControlRecord {
  int32_t fixed_timeout_ms = 0;
  int32_t inter_frame_delay_ms = 0;
  int32_t line_framing = 0;
};

// Results of modplGet and modplPut.
inline constexpr int MODPL_BROKEN = -6;
inline constexpr int MODPL_UNDECODABLE = -2;
inline constexpr int MODPL_NOT_SENT = -3;

int modplInstall(modplContext* ctx, int role);
int modplOpen(modplContext* ctx, const char* port_name, uint32_t unit_id);
void modplClose(modplContext* ctx);
int modplSetBaud(modplContext* ctx, uint32_t baud);
int modplGetBaud(modplContext* ctx, uint32_t* baud);
int modplSetUnitID(modplContext* ctx, uint32_t unit_id);
void modplGetControl(modplContext* ctx, modplControlRecord* out);
void modplSetControl(modplContext* ctx, const modplControlRecord* in);
void modplLastReceiveTime(modplContext* ctx, uint32_t out[3]);

// Slave: 1 a request to serve in `pdu` (its items point into the caller's
// buffer); 0 nothing to act on (the layer may have answered on its own).
// Master: 1 a response in `pdu`. MODPL_BROKEN: connection broken;
// MODPL_UNDECODABLE: a reply that could not be decoded.
int modplGet(modplContext* ctx, modplPdu* pdu);
// 1 sent, 0 not sent (a slave never answers a broadcast), MODPL_BROKEN,
// MODPL_NOT_SENT (could not be encoded, or the link failed).
int modplPut(modplContext* ctx, uint8_t unit_id, modplPdu* pdu);

// The codecs on their own. Each answers the PDU length written (0 when the
// record cannot be encoded) or, for the decoders, the results below.
uint16_t modplBuildRequest(modplPdu* pdu, uint8_t* out, uint16_t capacity);
uint16_t modplBuildResponse(const modplPdu* pdu, uint8_t* out, uint16_t capacity);
// 1 decoded; 0 the item count differs from the count (ignored); -1 an
// unknown function code; -2 the PDU ends early.
int modplDecodeRequest(const uint8_t* bytes, uint16_t length, modplPdu* pdu);
// 1 decoded; -1 unknown function code; -2 short PDU, or more register words
// than the record's buffer holds (none stored past it).
int modplDecodeResponse(const uint8_t* bytes, uint16_t length, modplPdu* pdu);

// "40001" -> {4, 0}: the table digit (0, 1, 3 or 4) and a number 1-65536 of
// up to 5 further digits. 1, or 0 with {0, 0}.
int modplConvertStringToAddress(const char* text, uint16_t* table, uint16_t* offset);
