/*
 * Converts between modplPdu records and Modbus PDU bytes and carries those bytes over the modtl
 * transport, for a slave or a master. The role set by modplInstall decides whether modplPut builds
 * a request or a response and which decoder modplGet runs. Both calls, and the answers a slave
 * sends on its own, share the one pdu_buffer of the context, so its bytes last only until the next
 * get or put. Decoded items are therefore copied into the caller's buffer, whose pointer and
 * capacity must be set in the record beforehand.
 */
#include "comms/modpl.h"

#include <algorithm>

namespace {

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// Writes big-endian fields into a bounded output; `ok` turns false once a
// field would not fit.
struct Writer {
  uint8_t* out;
  uint16_t capacity;
  uint16_t n = 0;
  bool ok = true;
  // A field that does not fit is dropped and `ok` stays false from then on, so callers can write a
  // whole PDU without testing each step.
  void byte(uint8_t b) {
    if (n >= capacity) {
      ok = false;
      return;
    }
    out[n++] = b;
  }
  void word(uint16_t w) {
    byte(static_cast<uint8_t>(w >> 8));
    byte(static_cast<uint8_t>(w));
  }
  // Zero after an overflow keeps a truncated PDU from being taken for a complete one.
  uint16_t done() const { return ok ? n : 0; }
};

// Operation and table of a function code; false for an unknown code.
bool function_kind(uint8_t function, uint8_t* flags, uint16_t* table) {
  switch (function) {
    case 1:
      *flags = MODPL_OP_READ;
      *table = MODPL_COILS;
      return true;
    case 2:
      *flags = MODPL_OP_READ;
      *table = MODPL_DISCRETE_INPUTS;
      return true;
    case 3:
      *flags = MODPL_OP_READ | MODPL_WORDS;
      *table = MODPL_HOLDING_REGISTERS;
      return true;
    case 4:
      *flags = MODPL_OP_READ | MODPL_WORDS;
      *table = MODPL_INPUT_REGISTERS;
      return true;
    case 5:
      *flags = MODPL_OP_WRITE | MODPL_SINGLE;
      *table = MODPL_COILS;
      return true;
    case 6:
      *flags = MODPL_OP_WRITE | MODPL_SINGLE | MODPL_WORDS;
      *table = MODPL_HOLDING_REGISTERS;
      return true;
    // Diagnostics has no table; the decoders put the sub-function in its place afterwards.
    case 8:
      *flags = MODPL_OP_DIAGNOSTICS;
      *table = 0;
      return true;
    case 15:
      *flags = MODPL_OP_WRITE;
      *table = MODPL_COILS;
      return true;
    case 16:
      *flags = MODPL_OP_WRITE | MODPL_WORDS;
      *table = MODPL_HOLDING_REGISTERS;
      return true;
    default: return false;
  }
}

// Unpacks up to `count` bits (least significant first) from `bytes` into
// the record's items; answers how many were unpacked.
uint16_t unpack_bits(const uint8_t* bytes, uint16_t byte_count, uint16_t count, modplPdu* pdu) {
  // The wire's byte count and the caller's buffer both bound the copy. With 2 bytes received, room
  // for 100 items and a count of 10, 16 bits are available and 10 are unpacked; the 6 padding bits
  // are dropped.
  const uint32_t available = std::min<uint32_t>(static_cast<uint32_t>(byte_count) * 8u, pdu->capacity);
  const uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(count, available));
  for (uint16_t i = 0; i < n; ++i) pdu->items[i] = (bytes[i / 8] >> (i % 8)) & 1u;
  return n;
}

// Writes the byte count and then the bits, first item in bit 0. Items 1,0,1,1,0,0,0,0,1,1 give n =
// 10 and the bytes 2, 0x0D, 0x03; the unused high bits of the last byte stay 0.
void pack_bits(Writer* w, const modplPdu* pdu) {
  const uint16_t n = std::min(pdu->count, pdu->capacity);
  const uint16_t bytes = static_cast<uint16_t>((n + 7) / 8);
  w->byte(static_cast<uint8_t>(bytes));
  for (uint16_t b = 0; b < bytes; ++b) {
    uint8_t v = 0;
    for (uint16_t bit = 0; bit < 8; ++bit) {
      const uint32_t i = b * 8u + bit;
      if (i < n && pdu->items[i] != 0) v = static_cast<uint8_t>(v | (1u << bit));
    }
    w->byte(v);
  }
}

// The slave answers on its own: an exception, or the echo of a diagnostics
// request.
int send_own_answer(modplContext* ctx, modplPdu* response) {
  uint8_t* out = ctx->pdu_buffer.data();
  const uint16_t n = modplBuildResponse(response, out, static_cast<uint16_t>(ctx->pdu_buffer.size()));
  // An answer that cannot be encoded, like a send that fails without breaking the connection, ends
  // as 0: the request is finished and modplGet's caller has nothing to serve. Only a broken
  // connection is passed up.
  if (n == 0) return 0;
  moddlFrame frame{0, n, out, n, 0};
  if (modtlSend(&ctx->tl, 0, &frame) == MODDL_BROKEN) return MODPL_BROKEN;
  return 0;
}

// The exception code travels in the table field, where modplBuildResponse looks for it once bit 7
// is set. Function 3 with code 1 goes out as 0x83, 0x01.
int send_exception(modplContext* ctx, uint8_t function, uint8_t code) {
  modplPdu response;
  response.function = static_cast<uint8_t>(function | MODPL_EXCEPTION_BIT);
  response.table = code;
  return send_own_answer(ctx, &response);
}

}  // namespace

int modplInstall(modplContext* ctx, int role) {
  if (role != MODPL_SLAVE && role != MODPL_MASTER) return 0;
  ctx->role = role;
  ctx->limits[MODPL_COILS] = {MODPL_MAX_BITS, 1};
  ctx->limits[MODPL_DISCRETE_INPUTS] = {MODPL_MAX_BITS, 1};
  // Table number 2 does not exist in Modbus; its disabled row also serves modplGet as the refusal
  // for a table out of range.
  ctx->limits[2] = {0, 0};
  ctx->limits[MODPL_INPUT_REGISTERS] = {MODPL_MAX_REGISTERS, 1};
  ctx->limits[MODPL_HOLDING_REGISTERS] = {MODPL_MAX_REGISTERS, 1};
  return modtlInstall(&ctx->tl, role);
}

// Each open sets the inter-frame delay to 0, so a delay wanted through modplSetControl has to be
// set after this call. The other link settings are read first and written back as they were,
// whether or not the open succeeded.
int modplOpen(modplContext* ctx, const char* port_name, uint32_t unit_id) {
  const int opened = modtlOpen(&ctx->tl, port_name, unit_id);
  // No fixed time-out (the baud-scaled one holds) and no inter-frame delay.
  moddlControl link;
  modtlGetControl(&ctx->tl, &link);
  link.inter_frame_delay_ms = 0;
  modtlSetControl(&ctx->tl, &link);
  return opened;
}

void modplClose(modplContext* ctx) { modtlClose(&ctx->tl); }
int modplSetBaud(modplContext* ctx, uint32_t baud) { return modtlSetBaud(&ctx->tl, baud); }
int modplGetBaud(modplContext* ctx, uint32_t* baud) { return modtlGetBaud(&ctx->tl, baud); }
int modplSetUnitID(modplContext* ctx, uint32_t unit_id) { return modtlSetUnitID(&ctx->tl, unit_id); }
void modplLastReceiveTime(modplContext* ctx, uint32_t out[3]) { modtlLastReceiveTime(&ctx->tl, out); }

void modplGetControl(modplContext* ctx, modplControlRecord* out) {
  moddlControl link;
  modtlGetControl(&ctx->tl, &link);
  // A timeout_chars of 0 marks a fixed time-out, the form modplSetControl writes; otherwise the
  // time-out depends on the character time and is reported as 0.
  out->fixed_timeout_ms = link.timeout_chars == 0 ? link.base_timeout_ms : 0;
  out->inter_frame_delay_ms = link.inter_frame_delay_ms;
  posIoFraming framing{0, 0};
  out->line_framing = posIoControl(&ctx->tl.link.port, POS_CTL_GET_FRAMING, posIoArgOf(&framing)) == POS_OK
                          ? static_cast<int32_t>(framing.code)
                          : 0;
}

void modplSetControl(modplContext* ctx, const modplControlRecord* in) {
  moddlControl link;
  modtlGetControl(&ctx->tl, &link);
  // Zeroing the character part leaves the base as the whole time-out. A fixed value of 0 leaves
  // the link's present time-out untouched.
  if (in->fixed_timeout_ms != 0) {
    link.timeout_chars = 0;
    link.base_timeout_ms = in->fixed_timeout_ms;
  }
  link.inter_frame_delay_ms = in->inter_frame_delay_ms;
  modtlSetControl(&ctx->tl, &link);
  // The handshake byte stays as the channel has it.
  posIoFraming framing{0, 0};
  posIoControl(&ctx->tl.link.port, POS_CTL_GET_FRAMING, posIoArgOf(&framing));
  framing.code = static_cast<uint32_t>(in->line_framing);
  posIoControl(&ctx->tl.link.port, POS_CTL_SET_FRAMING, posIoArgOf(&framing));
}

// Picks the function code from the operation, the table and, for writes, MODPL_SINGLE; MODPL_WORDS
// is not consulted. It also stores the function and, except for diagnostics, the expected reply
// length in the record, which is why the record is not const.
uint16_t modplBuildRequest(modplPdu* pdu, uint8_t* out, uint16_t capacity) {
  const uint8_t op = pdu->flags & MODPL_OP_MASK;
  uint8_t function = 0;
  if (op == MODPL_OP_READ) {
    switch (pdu->table) {
      case MODPL_COILS: function = 1; break;
      case MODPL_DISCRETE_INPUTS: function = 2; break;
      // The numbers cross over here: table 3 is read with function 4 and table 4 with function 3.
      case MODPL_INPUT_REGISTERS: function = 4; break;
      case MODPL_HOLDING_REGISTERS: function = 3; break;
      default: return 0;
    }
  } else if (op == MODPL_OP_WRITE) {
    const bool single = (pdu->flags & MODPL_SINGLE) != 0;
    if (pdu->table == MODPL_COILS)
      function = single ? 5 : 15;
    else if (pdu->table == MODPL_HOLDING_REGISTERS)
      function = single ? 6 : 16;
    else
      return 0;
  } else if (op == MODPL_OP_DIAGNOSTICS) {
    function = 8;
  } else {
    return 0;
  }
  pdu->function = function;
  switch (function) {
    case 1:
    // Function byte, byte count and data: 10 coils need 2 data bytes, so 4 in all, while 10
    // registers need 22.
    case 2: pdu->expected_length = static_cast<uint16_t>((pdu->count + 7) / 8 + 2); break;
    case 3:
    case 4: pdu->expected_length = static_cast<uint16_t>(2 * pdu->count + 2); break;
    case 8: break;
    // Write replies have a fixed size: the function byte and two words.
    default: pdu->expected_length = 5; break;
  }
  Writer w{out, capacity};
  w.byte(function);
  switch (function) {
    case 1:
    case 2:
    case 3:
    case 4:
      w.word(pdu->start);
      w.word(pdu->count);
      break;
    case 5:
    case 6: {
      if (pdu->items == nullptr || pdu->capacity < 1) return 0;
      uint16_t value = pdu->items[0];
      // A coil write has just two legal values on the wire, so any nonzero item becomes 0xFF00.
      if (function == 5) value = value != 0 ? 0xFF00 : 0x0000;
      w.word(pdu->start);
      w.word(value);
      break;
    }
    case 15:
    case 16: {
      // Refused rather than cut short, since the count word would otherwise promise more items
      // than the buffer can supply.
      if (pdu->count > pdu->capacity || (pdu->count > 0 && pdu->items == nullptr)) return 0;
      w.word(pdu->start);
      w.word(pdu->count);
      if (function == 15) {
        pack_bits(&w, pdu);
      } else {
        // The byte count is a single byte: 127 registers give 254 and fit, 128 give 256 and are
        // refused.
        if (2u * pdu->count > 0xFF) return 0;
        w.byte(static_cast<uint8_t>(2 * pdu->count));
        for (uint16_t i = 0; i < pdu->count; ++i) w.word(pdu->items[i]);
      }
      break;
    }
    case 8:
      w.word(pdu->table);
      w.word(pdu->start);
      break;
  }
  return w.done();
}

// Encodes the answer from the record's function code, not from its flags, so a served request
// record can be passed back once its items are filled in.
uint16_t modplBuildResponse(const modplPdu* pdu, uint8_t* out, uint16_t capacity) {
  Writer w{out, capacity};
  w.byte(pdu->function);
  if ((pdu->function & MODPL_EXCEPTION_BIT) != 0) {
    w.byte(static_cast<uint8_t>(pdu->table));
    return w.done();
  }
  switch (pdu->function) {
    case 1:
    case 2: pack_bits(&w, pdu); break;
    case 3:
    case 4: {
      // A read answer has no count of its own besides the byte count, so it is limited to what the
      // buffer holds.
      const uint16_t n = std::min(pdu->count, pdu->capacity);
      if (2u * n > 0xFF) return 0;
      w.byte(static_cast<uint8_t>(2 * n));
      for (uint16_t i = 0; i < n; ++i) w.word(pdu->items[i]);
      break;
    }
    case 5:
    case 6:
      w.word(pdu->start);
      // modplDecodeRequest keeps the raw data word, 0xFF00 for a coil switched on, so an unchanged
      // item 0 yields the echo the protocol asks for.
      w.word(pdu->items != nullptr && pdu->capacity > 0 ? pdu->items[0] : 0);
      break;
    case 8:
      w.word(pdu->table);
      w.word(pdu->start);
      break;
    case 15:
    case 16:
      w.word(pdu->start);
      w.word(pdu->count);
      break;
    default: return 0;
  }
  return w.done();
}

int modplDecodeRequest(const uint8_t* bytes, uint16_t length, modplPdu* pdu) {
  if (length < 1) return -2;
  const uint8_t function = bytes[0];
  // Stored before the check, because modplGet needs the code for its exception even when the
  // function is unknown.
  pdu->function = function;
  if (!function_kind(function, &pdu->flags, &pdu->table)) return -1;
  const uint8_t* p = bytes + 1;
  const uint16_t left = static_cast<uint16_t>(length - 1);
  // Each known request carries at least two words after the function code, so both can be read
  // before the cases part.
  if (left < 4) return -2;
  const uint16_t first = get16(p);
  const uint16_t second = get16(p + 2);
  switch (function) {
    case 8:
      pdu->table = first;
      pdu->start = second;
      pdu->count = 0;
      return 1;
    case 1:
    case 2:
    case 3:
    case 4:
      pdu->start = first;
      pdu->count = second;
      return 1;
    case 5:
    case 6:
      pdu->start = first;
      pdu->count = 1;
      if (pdu->items == nullptr || pdu->capacity < 1) return 0;
      pdu->items[0] = second;
      return 1;
    default: break;  // 15, 16
  }
  pdu->start = first;
  pdu->count = second;
  if (left < 5) return -2;
  const uint8_t byte_count = p[4];
  // The byte count comes from the sender and must be covered by the bytes actually received before
  // any data is read.
  if (left < 5u + byte_count) return -2;
  const uint8_t* data = p + 5;
  uint16_t received = 0;
  if (pdu->items != nullptr) {
    if (function == 15) {
      received = unpack_bits(data, byte_count, pdu->count, pdu);
    } else {
      // Checked before the copy, so an oversized register write stores nothing.
      if (byte_count / 2 > pdu->capacity) return 0;
      received = static_cast<uint16_t>(byte_count / 2);
      for (uint16_t i = 0; i < received; ++i) pdu->items[i] = get16(data + 2 * i);
    }
  }
  // Too few data bytes, or a buffer too small for all the bits, leaves `received` below the count,
  // and the request is not served. A null item buffer passes only with a count of 0.
  return received == pdu->count ? 1 : 0;
}

int modplDecodeResponse(const uint8_t* bytes, uint16_t length, modplPdu* pdu) {
  if (length < 1) return -2;
  const uint8_t function = bytes[0];
  pdu->function = function;
  pdu->received_length = length;
  // Tested first because function_kind knows no code with bit 7 set. An exception also decodes as
  // 1, so the caller has to look at that bit in `function` to tell it from data.
  if ((function & MODPL_EXCEPTION_BIT) != 0) {
    if (length < 2) return -2;
    uint8_t flags = 0;
    uint16_t table = 0;
    // The result is ignored on purpose of the flow: an unknown code leaves the flags at 0, and the
    // exception is still reported.
    function_kind(static_cast<uint8_t>(function & ~MODPL_EXCEPTION_BIT), &flags, &table);
    pdu->flags = static_cast<uint8_t>(flags | MODPL_RESPONSE);
    pdu->table = bytes[1];
    pdu->count = 0;
    return 1;
  }
  uint8_t flags = 0;
  uint16_t table = 0;
  if (!function_kind(function, &flags, &table)) return -1;
  pdu->flags = static_cast<uint8_t>(flags | MODPL_RESPONSE);
  pdu->table = table;
  const uint8_t* p = bytes + 1;
  const uint16_t left = static_cast<uint16_t>(length - 1);
  switch (function) {
    case 1:
    case 2:
    case 3:
    case 4: {
      if (left < 1) return -2;
      const uint8_t byte_count = p[0];
      if (left < 1u + byte_count) return -2;
      if (function <= 2) {
        // The count must still hold the number of bits requested, since the reply tells only whole
        // bytes; afterwards it holds the number unpacked.
        pdu->count = pdu->items != nullptr ? unpack_bits(p + 1, byte_count, pdu->count, pdu) : 0;
        return 1;
      }
      const uint16_t words = static_cast<uint16_t>(byte_count / 2);
      if (words > pdu->capacity || (words > 0 && pdu->items == nullptr)) return -2;
      for (uint16_t i = 0; i < words; ++i) pdu->items[i] = get16(p + 1 + 2 * i);
      // Here the count comes from the reply itself and replaces the one the record held: a byte
      // count of 20 gives 10.
      pdu->count = words;
      return 1;
    }
    default: {
      if (left < 4) return -2;
      const uint16_t first = get16(p);
      const uint16_t second = get16(p + 2);
      if (function == 8) {
        pdu->table = first;
        pdu->start = second;
      } else if (function == 5 || function == 6) {
        pdu->start = first;
        if (pdu->items != nullptr && pdu->capacity > 0) pdu->items[0] = second;
        pdu->count = 1;
      } else {
        pdu->start = first;
        pdu->count = second;
      }
      return 1;
    }
  }
}

// Receives one frame into the shared buffer and decodes it by role. A slave's request reaches the
// caller only after the function code, the diagnostics case and the table limits have been dealt
// with here.
int modplGet(modplContext* ctx, modplPdu* pdu) {
  moddlFrame frame{0, 0, ctx->pdu_buffer.data(), static_cast<uint16_t>(ctx->pdu_buffer.size()), 0};
  const int received = modtlReceive(&ctx->tl, &frame);
  if (received == MODTL_BROKEN) return MODPL_BROKEN;
  if (received != 1) return 0;
  if (ctx->role == MODPL_MASTER) {
    const int decoded = modplDecodeResponse(frame.pdu, frame.length, pdu);
    // Both decoder failures, unknown function and short PDU, become the one result.
    return decoded == 1 ? 1 : MODPL_UNDECODABLE;
  }
  const int decoded = modplDecodeRequest(frame.pdu, frame.length, pdu);
  if (decoded == -1) return send_exception(ctx, pdu->function, MODPL_ILLEGAL_FUNCTION);
  if (decoded != 1) return 0;
  if (pdu->function == 8) {
    // Sub-function 0, which returns the query data, is the one served; its data word goes back
    // unchanged.
    if (pdu->table != 0) return send_exception(ctx, pdu->function, MODPL_ILLEGAL_FUNCTION);
    modplPdu echo;
    echo.function = 8;
    echo.table = pdu->table;
    echo.start = pdu->start;
    return send_own_answer(ctx, &echo);
  }
  const modplLimit& limit = ctx->limits[pdu->table < MODPL_TABLES ? pdu->table : 2];
  // The limit covers reads and writes alike: 125 registers pass, 126 are answered with an
  // exception.
  if (limit.enabled && pdu->count <= limit.max_items) return 1;
  return send_exception(ctx, pdu->function, MODPL_ILLEGAL_FUNCTION);
}

int modplPut(modplContext* ctx, uint8_t unit_id, modplPdu* pdu) {
  uint8_t* out = ctx->pdu_buffer.data();
  const auto capacity = static_cast<uint16_t>(ctx->pdu_buffer.size() - 3);
  const uint16_t n =
      ctx->role == MODPL_MASTER ? modplBuildRequest(pdu, out, capacity) : modplBuildResponse(pdu, out, capacity);
  if (n == 0) return MODPL_NOT_SENT;
  // Tested after the build, so a response that cannot be encoded gives MODPL_NOT_SENT even for a
  // broadcast.
  if (ctx->role == MODPL_SLAVE && ctx->tl.request_unit == MODTL_BROADCAST) return 0;
  moddlFrame frame{unit_id, n, out, n, 0};
  const int sent = modtlSend(&ctx->tl, unit_id, &frame);
  if (sent == MODDL_OK) return 1;
  if (sent == MODDL_BROKEN) return MODPL_BROKEN;
  return MODPL_NOT_SENT;
}

int modplConvertStringToAddress(const char* text, uint16_t* table, uint16_t* offset) {
  *table = 0;
  *offset = 0;
  if (text == nullptr) return 0;
  const char first = text[0];
  if (first != '0' && first != '1' && first != '3' && first != '4') return 0;
  uint32_t number = 0;
  int digits = 0;
  // At most five digits are read, so the number stays within 99999 and cannot overflow.
  for (int i = 1; i < 6 && text[i] != '\0'; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    number = number * 10 + static_cast<uint32_t>(text[i] - '0');
    ++digits;
  }
  // The text counts from 1 and the offset from 0: "30010" gives {3, 9}, and "465536" gives {4,
  // 65535}, the largest offset 16 bits hold. A number of 0 has no offset and is refused.
  if (digits == 0 || number < 1 || number > 65536) return 0;
  *table = static_cast<uint16_t>(first - '0');
  *offset = static_cast<uint16_t>(number - 1);
  return 1;
}
