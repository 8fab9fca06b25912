// Channel entry points of the port object that are not built yet. Each
// answers as a channel that cannot be made: creating fails with "General
// failure", so the port is never opened, and destroying has nothing to do.
// The TCP socket channel and the serial channel replace these.
#include "comms/port.h"

int posIoSocketCreateServer(posIo*, const char*) { return POS_ERR_GENERAL; }
int posIoSocketCreateClient(posIo*, const char*, const char*) { return POS_ERR_GENERAL; }
int posIoSocketDestroy(posIo*) { return POS_OK; }

int posIoSerialCreate(posIo*, const char*) { return POS_ERR_GENERAL; }
int posIoSerialDestroy(posIo*) { return POS_OK; }

// The socket channel's part of the port object: nothing to close until the
// socket channel is built.
#include "host/tcp_channel.h"
posIoSocketChannel::posIoSocketChannel(posIoSocketChannel&&) noexcept {}
posIoSocketChannel& posIoSocketChannel::operator=(posIoSocketChannel&&) noexcept { return *this; }
posIoSocketChannel::~posIoSocketChannel() = default;
