// A module type that owns the registers of a register-class test: its
// instances answer the module methods a register asks of its module (class,
// name, parent, handle lists, 30002 names, 30003 / 30004 setup checks, 30041
// output writes, create) and record what they were asked.
//
//   fixture::Map2Override map2;
//   regtest::ParentModule parent(map2, MY_REGISTERS);  // MY_REGISTERS.first_handle
//                                                      // = regtest::PARENT_FIRST_HANDLE
//   parent.create(0);                                   // 30011: creates its registers too
//
// The type sits in Map2 row 28 (handles 0x0E00 + instance, class 596); one
// ParentModule lives at a time. Its registers are added to the catalogue
// while it lives (with any further fixture types given).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/anydata.h"
#include "framework/evr.h"
#include "framework/regcat.h"
#include "support/event_log.h"
#include "support/fixture_classes.h"

namespace regtest {

inline constexpr uint16_t PARENT_FIRST_HANDLE = 0x0E00;
inline constexpr uint32_t PARENT_CLASS_ID = 596;
inline constexpr uint16_t PARENT_MAX_INSTANCES = 8;

// How the module answers 30003 and 30004.
enum class Answer {
  Accept,
  RefuseWithException,  // exception 3 "No Setup Changes in ONLINE State"
  RefuseSilently,       // 0, the argument left as it came
};

// One call of 30003, 30004 or 30041 as the module saw it.
struct Call {
  uint16_t instance;
  uint16_t method;
  uint16_t requester;
  uint8_t tag;
  std::string text;  // the argument's text when it is one (tag 28)
  uint32_t number;   // the argument cast to uint32 otherwise
};

class ParentModule {
 public:
  ParentModule(fixture::Map2Override& map2, const ModuleRegisters& registers,
               std::vector<const ModuleRegisters*> more = {});
  ~ParentModule();
  ParentModule(const ParentModule&) = delete;
  ParentModule& operator=(const ParentModule&) = delete;

  uint16_t handle(uint16_t instance) const { return static_cast<uint16_t>(PARENT_FIRST_HANDLE + instance); }
  // 30011 through Map2 from requester 0: the module and its registers.
  int create(uint16_t instance);
  bool created(uint16_t instance) const;

  Answer may_change = Answer::Accept;
  Answer changed = Answer::Accept;
  std::vector<Call> calls;

 private:
  std::unique_ptr<fixture::CatalogueExtra> catalogue_;
};

// The value of one call: an AnyData over a buffer of its own, large enough
// for every reply of the register classes.
struct Value {
  AnyBuffer<512> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());

  Value() = default;
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;

  Value& text(const char* t);      // tag 28 with the text
  Value& u16(uint16_t v);          // tag 17 (uint16 pointer) with the value
  Value& boolean(uint32_t v);      // tag 21 (boolean pointer) with the value
  Value& tag(uint8_t t);           // the tag alone
  const char* reply_text() const;  // the buffer as a text
  uint32_t reply_u32() const;      // the first four bytes of the buffer
  ExtException exception() const;  // code 0 when there is none
};

// The highest handle from `last` down to `first` that no register of the
// installed catalogue uses; 0 when there is none.
uint16_t free_between(uint16_t first, uint16_t last);

// Registers a test needs at fixed handles, the handles whose meaning the
// register classes know. A handle that a module of the build already
// declares is used as built (read it through the catalogue: `row`); the
// others are declared here, as one module type's other registers, for the
// ParentModule to add to the catalogue (`module`).
class AtFixedHandles {
 public:
  AtFixedHandles(uint16_t class_id, uint16_t module_handle, std::vector<RegisterDecl> decls);
  AtFixedHandles(const AtFixedHandles&) = delete;
  AtFixedHandles& operator=(const AtFixedHandles&) = delete;

  const ModuleRegisters* module() const { return &module_; }
  // The row of a handle in the installed catalogue; fails the test when the
  // handle has none.
  static const RegisterRow& row(uint16_t handle);

 private:
  std::vector<RegisterDecl> decls_;
  ModuleRegisters module_{};
};

// Map2 from a client (requester 0x0C04, the Ethernet port).
inline constexpr uint16_t CLIENT = 0x0C04;
int call(uint16_t handle, uint16_t method, Value& v, uint16_t requester = CLIENT);

// A fresh event log (factory depth, default cutoff, eventing on), and the
// records written to it since.
using fixture::logged_events;
using fixture::reset_event_log;

}  // namespace regtest
