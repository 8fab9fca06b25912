// The stand-in IEC 61850 stack's CID reader on arbitrary input: the whole
// input is one CID file. The answer is "accepted" or one of the error
// numbers the log has texts for (never 1: there is no MD2 check); an
// accepted file names one logical device, at most the thirteen logical nodes
// the meter takes, and no kept text beyond its bound.
#pragma once
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "netmods/iec61850glue.h"
#include "netmods/iec61850scl.h"

namespace fuzz {

inline void cid_file_input(const uint8_t* data, std::size_t size) {
  IEC61850GLUE_initializeParsedInformation();
  SclConfiguration configuration;
  const int result = IEC61850SCL_parse(reinterpret_cast<const char*>(data), size, &configuration);
  check(result == IEC61850SCL_ACCEPTED || (result >= 0 && result <= 16 && result != 1),
        "an answer that is no error number");
  check(std::strlen(IEC61850GLUE_getLogicalDeviceName()) <= IEC61850GLUE_NAME_LENGTH, "a name beyond 64 characters");
  if (result != IEC61850SCL_ACCEPTED) {
    check(configuration.nodes.empty(), "a refused file left a configuration");
    return;
  }
  check(!configuration.logical_device.empty(), "an accepted file without a logical device");
  check(configuration.nodes.size() <= 13, "more logical nodes than the meter takes");
  check(IEC61850GLUE_areAllDefaultLogicalNodesPresent() == 1, "an accepted file without the fixed nodes");
  for (const SclNode& node : configuration.nodes) {
    check(node.name.size() <= IEC61850SCL_TEXT, "a node name beyond its bound");
    check(node.attributes.size() <= IEC61850SCL_MAX_ATTRIBUTES, "more attributes than kept");
    for (const SclAttribute& a : node.attributes)
      check(a.mapping.size() <= IEC61850SCL_TEXT && !a.mapping.empty(), "a mapping text beyond its bound");
  }
}

}  // namespace fuzz
