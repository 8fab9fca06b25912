/*
 * Puts unit addressing on top of the moddl link, which moves the frames. The role set by
 * modtlInstall decides how modtlOpen, modtlSend and modtlReceive behave, so it has to be set
 * before the open. Send and receive are coupled through the context: a slave's receive records the
 * unit its next send answers as, and a master's send records the unit its next receive accepts.
 * The other calls mostly hand over to the link or its port.
 */
#include "comms/modtl.h"

int modtlInstall(modtlContext* tl, int role) {
  if (role != MODTL_SLAVE && role != MODTL_MASTER) return 0;
  tl->role = role;
  return 1;
}

int modtlSetUnitID(modtlContext* tl, uint32_t unit_id) {
  if (unit_id > MODTL_MAX_UNIT_ID) return 0;
  tl->unit_id = static_cast<uint8_t>(unit_id);
  return 1;
}

int modtlOpen(modtlContext* tl, const char* port_name, uint32_t unit_id) {
  if (tl->role == MODTL_SLAVE && !modtlSetUnitID(tl, unit_id)) {
    tl->unit_id = 0;
    return 0;
  }
  const int opened = moddlOpenWithName(&tl->link, port_name);
  // Rewritten from the role on each open, whatever the open returned; a later modtlInstall does
  // not reach the link until the next open.
  tl->link.control.master = tl->role == MODTL_MASTER ? 1 : 0;
  return opened;
}

void modtlClose(modtlContext* tl) { moddlClose(&tl->link); }

int modtlSetBaud(modtlContext* tl, uint32_t baud) {
  return posIoControl(&tl->link.port, POS_CTL_SET_BAUD, baud) == POS_OK ? 1 : 0;
}

int modtlGetBaud(modtlContext* tl, uint32_t* baud) {
  return posIoControl(&tl->link.port, POS_CTL_GET_BAUD, posIoArgOf(baud)) == POS_OK ? 1 : 0;
}

void modtlGetControl(const modtlContext* tl, moddlControl* control) { moddlGetControl(&tl->link, control); }
void modtlSetControl(modtlContext* tl, const moddlControl* control) { moddlSetControl(&tl->link, control); }
void modtlLastReceiveTime(modtlContext* tl, uint32_t out[3]) { moddlLastReceiveTime(&tl->link, out); }

int modtlSend(modtlContext* tl, uint8_t unit_id, const moddlFrame* frame) {
  moddlFrame out = *frame;
  if (tl->role == MODTL_MASTER) {
    tl->sent_unit = unit_id;
    out.unit = unit_id;
  } else {
    // A slave ignores the unit_id argument and answers as the unit modtlReceive stored, which on
    // TCP can differ from its own.
    if (tl->request_unit == MODTL_BROADCAST) return 0;
    out.unit = tl->request_unit;
  }
  return moddlTransmit(&tl->link, &out);
}

int modtlReceive(modtlContext* tl, moddlFrame* frame) {
  for (;;) {
    const int result = moddlReceive(&tl->link, frame);
    if (result == MODDL_BROKEN) return MODTL_BROKEN;
    if (result != MODDL_OK) return 0;
    if (tl->role == MODTL_MASTER) return frame->unit == tl->sent_unit ? 1 : 0;
    if (frame->unit == MODTL_BROADCAST || frame->unit == tl->unit_id || tl->link.control.tcp) {
      tl->request_unit = frame->unit;
      return 1;
    }
    // Another unit's frame: look at the next one at once when it is already
    // here.
    if (!frame->more) return 0;
  }
}
