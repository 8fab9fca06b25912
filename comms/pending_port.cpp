// Channel entry points of the port object that are not built yet. Each
// answers as a channel that cannot be made: creating fails with "General
// failure", so the port is never opened, and destroying has nothing to do.
// The serial channel replaces these.
#include "comms/port.h"

int posIoSerialCreate(posIo*, const char*) { return POS_ERR_GENERAL; }
int posIoSerialDestroy(posIo*) { return POS_OK; }
