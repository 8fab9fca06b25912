// The program executor: reads a program one statement at a time and passes
// every method call to Map3, whose results go into the result area.
#pragma once
#include <cstddef>
#include <cstdint>

#include "comms/map3.h"
#include "comms/vynt.h"

// Bytes kept free at the end of the result area.
inline constexpr uint32_t EXEC_RESULT_RESERVE = 20;

// The working memory of one program: the statement arena the reader decodes
// into and Map3's scratch buffer. It belongs to the connection (or to the
// call) that runs the program, so connections run programs at the same time.
struct execWork {
  IP_StatementArena arena;
  Map3Scratch scratch;
};

// 0 on success with the number of result bytes written; 1 on failure (a
// parse error, a statement other than a method call, or a result that did
// not fit). The calls before a failure have taken effect.
int exec(execWork* work, uint32_t program_length, const uint8_t* program, uint32_t result_capacity,
         uint8_t* result_area, uint32_t* result_length);

int execInstall();
