// A module type that owns registers of the bounded numeric, numeric and pulse
// classes for their tests. While a `NumregParent` lives, Map2 runs over a
// copy of the dispatch in which row 3 (handles 0x0180 and 0x0181, no class in
// this meter) is this type, and the register catalogue holds its registers
// at handles no register of the build uses (spread over several handler
// blocks of each class). Its instances answer what a register asks of its
// module (class, parent, 30002 name, 30038 default label, 30003 / 30004
// setup checks, 30041 output writes) and record the 30003, 30004 and 30041
// calls.
//
//   numregtest::NumregParent parent;          // instance 0 exists, 1 does not
//   NB_Factory_Init(1);
//   parent.create_registers(0);               // 30011 on every register of instance 0
//   Map2(parent.nb(numregtest::NB_UINT), 22, &a, 0x0C04);
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "framework/anydata.h"
#include "framework/evr.h"
#include "framework/map2.h"
#include "framework/regcat.h"
#include "host/timestamp.h"
#include "support/event_log.h"

namespace numregtest {

inline constexpr uint16_t PARENT_FIRST_HANDLE = 0x0180;
inline constexpr uint16_t PARENT_CLASS_ID = 596;
inline constexpr uint16_t PARENT_INSTANCES = 2;
inline constexpr const char* PARENT_REFUSAL_TEXT = "No Setup Changes in ONLINE State";
inline constexpr const char* PARENT_REGISTER_NAME = "Fixture Register";

// Bounded numeric registers of the type.
enum NbReg : uint8_t {
  NB_UINT,        // uint32 0..100, default 10, no conversion
  NB_FLOAT,       // float 1.0..999999.0, default 120.0, no conversion
  NB_FLOAT_CONV,  // float -10.0..10.0, default 0.0, converted to float
  NB_FIX3_CONV,   // fixed3 -5.000..5.000, default 0, converted to fixed3
  NB_READ_ONLY,   // uint32 0..100, default 7, read-only
  NB_KEEP,        // uint32 0..100, default 3, kept at a partial factory init, exists from factory init
  NB_COUNT
};
// Numeric registers.
enum NvReg : uint8_t {
  NV_OUT,       // read-only output with a time stamp
  NV_EXT,       // writable output with a time stamp
  NV_EXT_BARE,  // writable output without a time stamp
  NV_COUNT
};
// Pulse registers.
enum DtReg : uint8_t {
  DT_OUT,  // read-only output
  DT_EXT,  // writable output
  DT_COUNT
};

enum class Answer {
  Accept,
  RefuseWithException,  // exception 3 PARENT_REFUSAL_TEXT
  RefuseSilently,       // 0, the argument left as it came
};

// One 30003, 30004 or 30041 call as the module saw it; `value` is the
// argument's plain value (tag 41 arguments are recorded with tag 41).
struct ParentCall {
  uint16_t instance;
  uint16_t method;
  uint16_t requester;
  AnyData value;
};

class NumregParent {
 public:
  NumregParent();
  ~NumregParent();
  NumregParent(const NumregParent&) = delete;
  NumregParent& operator=(const NumregParent&) = delete;

  uint16_t handle(uint16_t instance) const { return static_cast<uint16_t>(PARENT_FIRST_HANDLE + instance); }
  uint16_t nb(NbReg r, uint16_t instance = 0) const;
  uint16_t nv(NvReg r, uint16_t instance = 0) const;
  uint16_t dt(DtReg r, uint16_t instance = 0) const;
  AnyData& nb_cell(NbReg r, uint16_t instance = 0);
  AnyData& nv_cell(NvReg r, uint16_t instance = 0);
  AnyData& dt_cell(DtReg r, uint16_t instance = 0);
  TimeStamp& nv_stamp(NvReg r, uint16_t instance = 0);

  // 30011 through Map2 on every register of the instance that does not
  // exist; true when each exists afterwards.
  bool create_registers(uint16_t instance);

  // Whether each instance exists (answers its class); instance 0 does.
  std::array<bool, PARENT_INSTANCES> exists{true, false};
  Answer may_change = Answer::Accept;
  Answer changed = Answer::Accept;
  const char* default_label = nullptr;  // 30038 fails with exception 5 while null
  std::vector<ParentCall> calls;
};

// A fresh event log (factory depth, default cutoff, eventing on, per-second
// count reset), and the records written to it since.
void reset_event_log();
using fixture::logged_events;

}  // namespace numregtest
