// Stand-ins for the Security Options module's answers until it is built
// (see comms/pending_sop.h): advanced security is off, and both Modbus
// permissions are at their factory default "No".
#include "comms/pending_sop.h"

int SOP_is_the_security_phase_2_system_enabled() { return 0; }
int SOP_is_the_modbus_map_accessible() { return 0; }
int SOP_are_broadcast_timesyncs_allowed() { return 0; }
