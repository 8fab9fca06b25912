// The program executor.
#include "comms/exec.h"

#include "comms/vynt_reader.h"

int exec(execWork* work, uint32_t program_length, const uint8_t* program, uint32_t result_capacity,
         uint8_t* result_area, uint32_t* result_length) {
  if (work == nullptr || result_length == nullptr || result_area == nullptr) return 1;
  *result_length = 0;
  ipStream results{};
  // A capacity of 20 or less gives no room at all instead of wrapping round; a capacity of 276
  // leaves 256 bytes for results.
  const uint32_t room = result_capacity > EXEC_RESULT_RESERVE ? result_capacity - EXEC_RESULT_RESERVE : 0;
  init_ip_stream(&results, result_area, room);

  ipStream stream{};
  if (initialize_vyn_protocol_parser(program, program_length, &stream) != 1) return 1;
  while (ip_parser_check(&stream)) {
    VYNType* statement = nullptr;
    if (VYN_protocol_parse(&stream, work->arena, &statement) != VYN_OK || statement == nullptr ||
        statement->type != VYNT_METHOD_INVOCATION)
      return 1;
    const ipMethodInvocation& call = statement->u.invocation;
    // An exception raised by a method is written as its result and counts as success here, so the
    // program goes on. Failure means the result stream could not take the answer, and the length
    // stays 0.
    if (Map3(call.handle, call.method, call.argument, &results, &work->scratch) == 0) return 1;
  }
  *result_length = static_cast<uint32_t>(bytes_in_stream(&results));
  return 0;
}

int execInstall() {
  ip_parser_install();
  return 1;
}
