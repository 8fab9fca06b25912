// The program-message handler.
#include "comms/pmh.h"

#include "comms/picmsg.h"
#include "framework/fwlock.h"

int pmhHandle(pmhHandler* handler, uint32_t /*requester_address*/, uint32_t request_length, uint8_t* request,
              uint32_t reply_capacity, uint8_t* reply, uint32_t* reply_length) {
  if (handler == nullptr || request == nullptr || reply == nullptr || reply_length == nullptr) return 0;
  picmsgHeader in{};
  if (picmsgDecode(&in, request_length, request) == 0 || (in.flags & PICMSG_REQUEST) == 0) return 0;
  if ((in.flags & PICMSG_EXECUTE) == 0) return 0;

  picmsgHeader out{};
  out.program_tag = in.program_tag;
  out.frequency = in.frequency;
  out.priority = in.priority;
  out.status = PICMSG_STATUS_OK;
  // With bit 0 clear the flags describe a reply, so the status byte becomes part of the header.
  out.flags = static_cast<uint16_t>(in.flags & ~PICMSG_REQUEST);
  // Bit 5 also counts towards the frequency and priority mask: request flags 0x0025 become 0x0024
  // and then 0x0004, so that reply carries neither field although both were copied above.
  if ((in.flags & PICMSG_BITS_4_5) != 0) out.flags = static_cast<uint16_t>(out.flags & ~PICMSG_BITS_4_5);
  // Encoded once with no results, the header places the result area.
  if (picmsgEncode(&out, reply_capacity, reply) == 0) return 0;
  const auto area_at = static_cast<uint32_t>(out.result - reply);

  uint32_t results = 0;
  int failed = 0;
  {
    FrameworkLock lock;
    failed = exec(&handler->work, in.program_length, in.program, reply_capacity - area_at, out.result, &results);
  }
  if (failed) {
    out.status = PICMSG_STATUS_FAILED;
    // The execute bits include bit 2, so a failed reply also loses its result length field. It is
    // still sent, with the failed status.
    out.flags = static_cast<uint16_t>(out.flags & ~PICMSG_EXECUTE);
    results = 0;
  }
  out.result_length = results;
  // The second pass writes the final status and length, and moves the results if the header now
  // takes a different number of bytes. When they do not fit, `reply_length` stays unwritten.
  const uint32_t length = picmsgEncode(&out, reply_capacity, reply);
  if (length == 0) return 0;
  *reply_length = length;
  return 1;
}

int pmhFactory(pmhHandler* /*handler*/) { return 1; }
int pmhInstall(pmhHandler* /*handler*/) { return execInstall(); }
int pmhRemove(pmhHandler* /*handler*/) { return 1; }
int pmhReset(pmhHandler* /*handler*/) { return 1; }
int pmhWipe(pmhHandler* /*handler*/) { return 1; }
