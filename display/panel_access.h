// How the front panel reaches meter registers: every call through Map2 as
// requester 3073 (the front panel), with its argument and reply in a buffer
// of its own (display/dis_read.h), and writes under a password that is the
// display thread's own task password for the length of one operation.
#pragma once
#include <cstdint>

#include "display/dis_read.h"
#include "framework/revlk.h"

// One method call's argument and reply, in a buffer of its own (the data
// screens' reads are the same calls).
using PanelCall = disread::Read;

// A password as the display thread's task password while this lives: by
// default the user-0 password (the panel's own operations), or the one
// entered at the panel (setup-menu edits).
class PanelPassword {
 public:
  PanelPassword() : PanelPassword(REVLKJQ_GetUser0Password()) {}
  explicit PanelPassword(uint32_t password) { REVLK_SetTaskPassword(password); }
  ~PanelPassword() { REVLK_ClearTaskPassword(); }
  PanelPassword(const PanelPassword&) = delete;
  PanelPassword& operator=(const PanelPassword&) = delete;
};
