// Comm trace: a switchable trace of the data links to the console and to a
// log file. Both switches are off unless someone turns them on, and nothing
// in the program does, so the trace lines of the data links print nothing.
// The switches and the log file may be used from several connection threads
// at once; a trace line is written whole.
#pragma once
#include <cstddef>

// Both switches off.
void debugInstall();
// Closes the log file if logging is on.
void debugRemove();

// Console trace on / off.
void debugOn();
void debugOff();

// Opens an existing file for reading and writing without truncating it and
// turns log-file tracing on exactly when that succeeded; trace lines are
// added after the file's present content. Answers 1 or 0.
int debugLogOn(const char* path);
// Closes the file; logging off.
void debugLogOff();

// printf-style text to the console when the console switch is on and to the
// log file when logging is on.
void debugMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "(%u) " with the length, "%02x " for every byte, then a newline; under the
// same switches.
void debugBuffer(std::size_t length, const void* data);
