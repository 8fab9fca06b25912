// Modbus transport: the unit identifier. A slave accepts the frames of its
// own unit, broadcasts (unit 0) and, on a TCP channel, every unit, and
// answers to the unit of the request (never to unit 0); a master accepts
// only the replies of the unit it last sent to.
#pragma once
#include <cstdint>

#include "comms/moddl.h"

inline constexpr int MODTL_SLAVE = 0;
inline constexpr int MODTL_MASTER = 1;
inline constexpr uint8_t MODTL_BROADCAST = 0;
inline constexpr uint8_t MODTL_MAX_UNIT_ID = 247;
// Result of a transport call whose connection is broken or closed.
inline constexpr int MODTL_BROKEN = -6;

struct modtlContext {
  int role = MODTL_SLAVE;
  uint8_t unit_id = 0;       // the slave's own unit
  uint8_t request_unit = 0;  // slave: the unit of the request being served
  uint8_t sent_unit = 0;     // master: the unit of the last request
  moddlLink link;
};

// 1, or 0 for a role other than slave or master.
int modtlInstall(modtlContext* tl, int role);
// 1, or 0 (unit id unchanged) above 247.
int modtlSetUnitID(modtlContext* tl, uint32_t unit_id);
// Opens the link by name; a slave's unit id must be accepted, else the open
// fails and the unit id is 0.
int modtlOpen(modtlContext* tl, const char* port_name, uint32_t unit_id);
void modtlClose(modtlContext* tl);
int modtlSetBaud(modtlContext* tl, uint32_t baud);
int modtlGetBaud(modtlContext* tl, uint32_t* baud);
void modtlGetControl(const modtlContext* tl, moddlControl* control);
void modtlSetControl(modtlContext* tl, const moddlControl* control);
void modtlLastReceiveTime(modtlContext* tl, uint32_t out[3]);
// 0 sent (or, for a slave, a broadcast not answered), a link result (< 0)
// otherwise.
int modtlSend(modtlContext* tl, uint8_t unit_id, const moddlFrame* frame);
// 1 a frame for us, 0 nothing (time-out, failure, foreign frame),
// MODTL_BROKEN when the connection is broken.
int modtlReceive(modtlContext* tl, moddlFrame* frame);
