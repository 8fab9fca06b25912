// Debug levels per module index (see dbg.h).
#include "host/dbg.h"

std::array<uint8_t, DBG_MAX_INDEX + 1> DBG_Level{};

void DBG_init() { DBG_Level.fill(0); }
void DBG_clear() { DBG_Level.fill(0); }

int DBG_setlevel(int index, int level) {
  // The negative level is tested before the index, so index 200 with level -1 gives 1, while index
  // 200 with level 3 gives 0.
  if (level < 0) return 1;
  if (index < 0 || index > DBG_MAX_INDEX || level > DBG_MAX_LEVEL) return 0;
  DBG_Level[static_cast<std::size_t>(index)] = static_cast<uint8_t>(level);
  return index;
}

void DBG_list() {}
void DBG_listall() {}
void DBG_help() {}
