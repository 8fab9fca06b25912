// The stand-in stack's reader of a configuration (CID) file, an IEC 61850-6
// SCL document: it checks what the meter allows through the glue's parse
// bookkeeping (netmods/iec61850glue.h) and keeps, per logical node, its data
// objects, each data attribute's mapping text (sAddr) and each "db"
// attribute's deadband.
//
// Outside input: the text is parsed with expat and nothing else; a DOCTYPE,
// an entity declaration or reference and any external reference are refused
// (error 0), nothing is expanded or fetched; nesting, element counts and the
// texts kept are bounded.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::size_t IEC61850SCL_MAX_BYTES = 220160;  // the folder's limit
inline constexpr std::size_t IEC61850SCL_MAX_DEPTH = 32;
inline constexpr std::size_t IEC61850SCL_MAX_ELEMENTS = 65536;
inline constexpr std::size_t IEC61850SCL_MAX_ATTRIBUTES = 2048;  // data attributes kept per node
inline constexpr std::size_t IEC61850SCL_MAX_OBJECTS = 512;      // data objects kept per node
inline constexpr std::size_t IEC61850SCL_TEXT = 64;              // longest name, path piece or text kept
inline constexpr int IEC61850SCL_ACCEPTED = -1;

struct SclAttribute {
  std::string path;     // the data object, its sub-objects and the attribute, joined by "$"
  std::string mapping;  // its mapping text (sAddr)
};
struct SclDeadband {
  std::string reference;  // "CF$" + path ("CF$TotW$db")
  uint32_t value;
};
struct SclNode {
  std::string name;  // prefix + class + instance ("M03_MMXU1")
  std::vector<std::string> objects;
  std::vector<SclAttribute> attributes;
  std::vector<SclDeadband> deadbands;
};
struct SclConfiguration {
  std::string ied;
  std::string config_version;
  std::string logical_device;
  std::vector<SclNode> nodes;
};

// Parses `size` bytes (the caller has begun the parse bookkeeping with
// IEC61850GLUE_initializeParsedInformation): IEC61850SCL_ACCEPTED with the
// configuration filled, else the error number of the first failed check
// (0 to 16, never 1).
int IEC61850SCL_parse(const char* data, std::size_t size, SclConfiguration* out);
