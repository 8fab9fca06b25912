// Text operations used with module names.
#pragma once
#include <cstddef>
#include <cstdint>

#include "framework/vynnames.h"

// Binary search over a table sorted by byte value of its names (such as
// `sorted_module_names`) for a name given by its first `length` characters,
// with case; the entry's name must be exactly `length` long. The class id,
// or 0.
uint32_t module_name_search(const SortedModuleName* table, std::size_t size, const char* name, std::size_t length);

// Scans `text` from `start`: blanks, tabs and line feeds (and "#" when
// `hash` is 1) are passed over; any other non-digit sets `*name_end` to its
// position; the first digit ends the scan with 1 and its position in
// `*number_pos`. No digit: 0. `*name_end` is written only at a name
// character, so the caller sets it beforehand.
int find_number_in_name(const char* text, int* number_pos, int* name_end, int start, int hash);

// Comparison ignoring letter case: 0 when equal, else the difference of the
// first differing characters as they stand (only equality is meaningful);
// -1 when either text is missing.
int strcmp_i(const char* a, const char* b);
