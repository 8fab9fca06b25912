// Serial channel of the port object: a serial device of the host. The
// channel fills the port object's operation slots, sets its type word to 0
// and keeps its state in the port's channel part; creating it does not open
// the device. The device name has been checked by posIoParseCommPortName and
// lasts only for the call.
#pragma once

struct posIo;

// The serial channel's part of a port object.
struct posIoSerialChannel {};

int posIoSerialCreate(posIo* port, const char* device);
// Closes the device when it is open; 0. Also called for a port that no
// channel filled.
int posIoSerialDestroy(posIo* port);
