// The VYN value-encoding reader: turns the bytes of a program into value
// nodes, one top-level statement per call.
//
// The lexer's meaning of the next nibbles depends on its mode (keys, raw
// value, method number, handle, element count, structure key), which the
// parser sets before each token it reads. The parser is a predictive parser
// over the encoding's grammar: statements (method call F6, handle value F7,
// bare value), simple values, arrays, structures (key 7) and lists (key 8).
//
// Every read is bounded by the stream: a length, count or key that runs past
// the end is a syntax error, never a read outside the buffer. The nodes live
// in the caller's arena; nothing is kept between calls except the stream's
// own reader flags, so threads with their own streams and arenas parse at
// the same time.
#pragma once
#include <cstddef>
#include <cstdint>

#include "comms/vynt.h"

// Structures and lists nest at most this deep; deeper input is a syntax error.
inline constexpr int VYN_PARSE_MAX_NESTING = 20;

enum ipLexMode : uint8_t {
  IPLEX_KEYS = 0,
  IPLEX_RAW = 1,
  IPLEX_METHOD = 2,
  IPLEX_HANDLE = 3,
  IPLEX_COUNT = 4,
  IPLEX_STRUCT_KEY = 5,
};

// The parser record: the stream, the lexer mode, the value of the last
// token and the result node.
struct ipParser {
  ipStream* stream;
  IP_stack* arena;
  uint8_t mode;     // ipLexMode of the next token
  uint32_t number;  // count, handle or method of the last token
  ipRawValue raw;   // length and bytes of the last raw value
  VYNType* result;
  int lookahead;  // a token read but not yet used
  uint8_t held;   // 1 while `lookahead` holds one
  int depth;      // structures and lists open
};

// Sets the stream over the program with its reader flags clear: 1, or 26
// when an argument is missing. The reader never writes to the program.
int initialize_vyn_protocol_parser(const uint8_t* program, std::size_t length, ipStream* stream);

// 1 while the stream is not at its end.
int ip_parser_check(const ipStream* stream);

// Reads one statement into the arena (set up afresh) and answers 0 with its
// node, or an error code (VYNParseCode): 26 without a stream, 2 without an
// arena. The node stays valid until the arena is used again.
int VYN_protocol_parse(ipStream* stream, void* arena_buffer, std::size_t arena_size, VYNType** node);

template <std::size_t N>
int VYN_protocol_parse(ipStream* stream, IP_ArenaBuffer<N>& arena, VYNType** node) {
  return VYN_protocol_parse(stream, arena.data(), arena.size(), node);
}

int ip_parse(ipParser* parser);  // 0 and parser->result, or an error code
int ip_lex(ipParser* parser);    // the next token in parser->mode

void ip_parser_install();
void ip_parser_remove();
