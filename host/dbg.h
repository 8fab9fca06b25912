// Debug levels per module index (0 to 96), each 0 to 10.
#pragma once
#include <array>
#include <cstdint>

inline constexpr int DBG_MAX_INDEX = 96;
inline constexpr int DBG_MAX_LEVEL = 10;

extern std::array<uint8_t, DBG_MAX_INDEX + 1> DBG_Level;

// Every level 0.
void DBG_init();
void DBG_clear();
// A negative level is refused with 1; an index outside 0 to 96 or a level
// above 10 is refused with 0; otherwise the level is stored and the index
// returned.
int DBG_setlevel(int index, int level);
// Listing and help print nothing in this program.
void DBG_list();
void DBG_listall();
void DBG_help();
