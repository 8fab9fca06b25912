// The program-message handler: serves a VYN program message (application
// service 0). It decodes the message header, has the executor run the
// program through Map3, and builds the reply header in front of the results
// of all calls of the program.
#pragma once
#include <cstdint>

#include "comms/exec.h"

// The handler of one connection: the working memory of its programs. It
// keeps nothing from one message to the next.
struct pmhHandler {
  execWork work;
};

// 1 when a reply was built (its length in `reply_length`), 0 when the
// request gets no reply: a header that does not decode, a message without
// the request bit, or a request without execution bits. The requester
// address is not used. The request and the reply are separate buffers.
int pmhHandle(pmhHandler* handler, uint32_t requester_address, uint32_t request_length, uint8_t* request,
              uint32_t reply_capacity, uint8_t* reply, uint32_t* reply_length);

// Hold no state; answer 1.
int pmhFactory(pmhHandler* handler);
int pmhInstall(pmhHandler* handler);  // installs the executor and the reader
int pmhRemove(pmhHandler* handler);
int pmhReset(pmhHandler* handler);
int pmhWipe(pmhHandler* handler);
