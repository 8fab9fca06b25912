// The on-board I/O port assignment (see ioclass.h).
#include "framework/ioclass.h"

#include <cstring>
#include <span>

#include "framework/common.h"
#include "framework/evr.h"
#include "framework/input.h"
#include "framework/map2.h"
#include "framework/output.h"
#include "framework/regclass.h"
#include "framework/str_texts.h"

namespace {

// clang-format off
constexpr EnumEntry kPortEntries[IO_PORTS] = {
    {0, "NotUsed"},
    {1, "WATT LED"},
    {2, "VAR LED"},
    {3, "I/O Exp FormC 1"},
    {4, "I/O Exp FormC 2"},
    {5, "I/O Exp FormC 3"},
    {6, "I/O Exp FormC 4"},
    {7, "I/O Exp FormA 1"},
    {8, "I/O Exp FormA 2"},
    {9, "I/O Exp FormA 3"},
    {10, "I/O Exp FormA 4"},
    {11, "I/O Exp In 1"},
    {12, "I/O Exp In 2"},
    {13, "I/O Exp In 3"},
    {14, "I/O Exp In 4"},
    {15, "I/O Exp In 5"},
    {16, "I/O Exp In 6"},
    {17, "I/O Exp In 7"},
    {18, "I/O Exp In 8"},
    {19, "I/O Exp AnOut 1"},
    {20, "I/O Exp AnOut 2"},
    {21, "I/O Exp AnOut 3"},
    {22, "I/O Exp AnOut 4"},
    {23, "On-Board FormC 1"},
    {24, "On-Board FormC 2"},
    {25, "On-Board FormC 3"},
    {26, "On-Board FormC 4"},
    {27, "On-Board FormA Out 1"},
    {28, "On-Board FormA 1"},
    {29, "On-Board FormA 2"},
    {30, "On-Board FormA 3"},
};
// clang-format on

// Room for the longest port name and its NUL.
constexpr std::size_t IO_NAME_BUFFER = 48;

constexpr uint32_t CLASS_ANALOG_OUTPUT = 503;
constexpr uint32_t CLASS_DIGITAL_INPUT = 504;

// Both ends are inclusive, so a range with first above last holds no port.
struct PortRange {
  uint16_t first;
  uint16_t last;
};
// Each row has exactly two ranges. A class with one block of ports fills the second with {1, 0},
// which no port can match since it would have to be at least 1 and at most 0.
struct ClassPorts {
  uint32_t class_id;
  std::array<PortRange, 2> ranges;
};
constexpr PortRange kOutputsLow{IO_PORT_WATT_LED, IO_PORT_EXPANDER_OUT_LAST};
constexpr PortRange kOutputsHigh{IO_PORT_ONBOARD_OUT_FIRST, IO_PORT_ONBOARD_OUT_LAST};
constexpr ClassPorts kClassPorts[] = {
    {CLASS_ANALOG_OUTPUT, {{{IO_PORT_ANALOG_OUT_FIRST, IO_PORT_ANALOG_OUT_LAST}, {1, 0}}}},
    {CLASS_DIGITAL_INPUT,
     {{{IO_PORT_EXPANDER_IN_FIRST, IO_PORT_EXPANDER_IN_LAST}, {IO_PORT_ONBOARD_IN_FIRST, IO_PORT_ONBOARD_IN_LAST}}}},
    {505, {{kOutputsLow, kOutputsHigh}}},  // Digital Out
    {506, {{kOutputsLow, kOutputsHigh}}},  // Pulser
    {574, {{kOutputsLow, kOutputsHigh}}},  // Calibration Pulser
};

// Null means the class owns no ports. Class 0, which owner_class gives when the module does not
// answer, has no row and ends here too.
const ClassPorts* ports_of_class(uint32_t class_id) {
  for (const ClassPorts& c : kClassPorts)
    if (c.class_id == class_id) return &c;
  return nullptr;
}

bool may_own(const ClassPorts& c, uint16_t port) {
  for (const PortRange& r : c.ranges)
    if (port >= r.first && port <= r.last) return true;
  return false;
}

// The class of the module that owns a port register (method 1).
uint32_t owner_class(uint16_t module) {
  // The reply is written into this local buffer, so the class must be cast to a number before the
  // function returns.
  AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  if (Map2(module, VYN_READ_CLASS, &a, 0) == 0) return 0;
  return AnyData_CastTo_UINT32(&a);
}

bool is_onboard_input(uint16_t port) { return port >= IO_PORT_ONBOARD_IN_FIRST && port <= IO_PORT_ONBOARD_IN_LAST; }
bool is_expander_input(uint16_t port) { return port >= IO_PORT_EXPANDER_IN_FIRST && port <= IO_PORT_EXPANDER_IN_LAST; }
// Valid for input ports only: port 11 gives slot 0, port 18 slot 7, port 28 slot 8 and port 30
// slot 10. For other ports the subtraction has no meaning, so callers test the port first.
std::size_t slot_of(uint16_t port) {
  return is_onboard_input(port) ? 8u + (port - IO_PORT_ONBOARD_IN_FIRST) : port - IO_PORT_EXPANDER_IN_FIRST;
}

// A port goes back to the pool: an output is switched off, an input slot
// cleared.
void release(uint16_t port) {
  IO_Handles[port] = 0;
  IO_Reset(port);
  if (is_expander_input(port) || is_onboard_input(port)) DII_clear_slot(slot_of(port));
  if (is_onboard_input(port)) {
    DII_set_default_state(port);
    // The test keeps the count from going below zero; IO_Write_Value stops sampling when it
    // reaches exactly 0.
    if (Num_OnBoard_DII_connected > 0) --Num_OnBoard_DII_connected;
  }
}

// Expects a free port that the class may own; IO_Write_Value checks both beforehand. Output and
// analog ports need only the owner entry, while a Digital Input also gets its slot bound to the
// module's registers.
void take(uint16_t port, uint32_t class_id, const RegisterRow& row) {
  IO_Handles[port] = row.parent;
  if (class_id != CLASS_DIGITAL_INPUT) return;
  if (is_expander_input(port) || is_onboard_input(port)) DII_bind_slot(slot_of(port), row);
  if (is_onboard_input(port)) ++Num_OnBoard_DII_connected;
}

const RegisterRow* port_register(uint16_t handle) {
  const RegisterRow* row = REGCAT_find_handle(handle);
  return row != nullptr && row->decl->cls == RegClass::Enumerated ? row : nullptr;
}

// Searches the register's own enumeration list, which need not be kPortEntries, so a value found
// here still has to be checked against IO_PORTS before it indexes IO_Handles.
const EnumEntry* entry_of_value(const RegisterRow& row, uint16_t value) {
  for (uint16_t i = 0; i < row.decl->enums->count; ++i)
    if (row.decl->enums->entries[i].value == value) return &row.decl->enums->entries[i];
  return nullptr;
}

// The match is exact, case included. A null text finds nothing and so is answered like an unknown
// name.
const EnumEntry* entry_of_text(const RegisterRow& row, const char* text) {
  if (text == nullptr) return nullptr;
  for (uint16_t i = 0; i < row.decl->enums->count; ++i)
    if (std::strcmp(row.decl->enums->entries[i].text, text) == 0) return &row.decl->enums->entries[i];
  return nullptr;
}

// The register's own text wins and the built-in name fills a gap. `port` must be below IO_PORTS,
// as the fallback indexes the table directly.
const char* port_name(const RegisterRow& row, uint16_t port) {
  const EnumEntry* e = entry_of_value(row, port);
  return e != nullptr ? e->text : kPortEntries[port].text;
}

}  // namespace

const EnumList IO_Port_Enums{kPortEntries, IO_PORTS};

std::array<uint16_t, IO_PORTS> IO_Handles{};

void IO_Factory() {
  IO_Handles.fill(0);
  for (std::size_t s = 0; s < IO_DII_SLOTS; ++s) DII_clear_slot(s);
  DII_set_default_state(DII_ALL_INPUTS);
  OnboardIOPowerShutdownState = 0;
  Num_OnBoard_DII_connected = 0;
}

// IO_Handles is left alone, so port ownership is not changed here.
void IO_PowerUp() {
  DII_set_default_state(DII_ALL_INPUTS);
  OUTPUT_FrontPanelLeds->turn_off(1);
  OUTPUT_FrontPanelLeds->turn_off(2);
  for (uint16_t port = 1; port < IO_PORTS; ++port) IO_Reset(port);
}

void IO_Reset(uint16_t port) {
  if (IO_is_output_port(port)) t_off_Digital_out_x(port);
}

int IO_Read_Enumerations(uint16_t register_handle, AnyData* a) {
  const RegisterRow* row = port_register(register_handle);
  if (row == nullptr) return REGCLASS_fail(a, EXC_DOES_NOT_EXIST, Str_DoesNotExist);
  const ClassPorts* ports = ports_of_class(owner_class(row->parent));
  if (ports == nullptr) return 0;
  const uint16_t current = AnyData_CastTo_UINT16(row->value);
  std::array<const char*, IO_PORTS + 1> texts{};
  std::size_t n = 0;
  texts[n++] = port_name(*row, IO_PORT_NOT_USED);
  // The register's own port has a non-zero owner, so the search for free ports below would miss
  // it. For an Analog Output on port 20 with 21 owned elsewhere, the list is NotUsed, then ports
  // 20, 19 and 22.
  if (current != IO_PORT_NOT_USED && current < IO_PORTS) texts[n++] = port_name(*row, current);
  for (uint16_t port = 1; port < IO_PORTS; ++port)
    if (port != current && may_own(*ports, port) && IO_Handles[port] == 0) texts[n++] = port_name(*row, port);
  if (auto* out = static_cast<unsigned char*>(AnyData_CastTo_VoidPtr(a))) {
    // The count takes a full pointer-sized word, so the text pointers start one word in. Only
    // pointers are copied; the texts stay in the enumeration tables.
    const uintptr_t count = n;
    std::memcpy(out, &count, sizeof count);
    std::memcpy(out + sizeof count, texts.data(), n * sizeof texts[0]);
  }
  AnyData_Set_Type(a, ADT_STRING_LIST);
  return 1;
}

int IO_Write_Value(uint16_t register_handle, uint16_t method, AnyData* a, uint16_t requester) {
  const RegisterRow* row = port_register(register_handle);
  if (row == nullptr) return REGCLASS_fail(a, EXC_DOES_NOT_EXIST, Str_DoesNotExist);

  const EnumEntry* entry = nullptr;
  if (method == VYN_WRITE_VALUE && a->type == ADT_UINT8_ARRAY) {
    entry = entry_of_text(*row, static_cast<const char*>(AnyData_CastTo_VoidPtr(a)));
    if (entry == nullptr) return REGCLASS_fail(a, EXC_BAD_ARGUMENT, Str_InvalidString);
  } else if (method == 30014 && a->type == ADT_UINT16_PTR) {
    entry = entry_of_value(*row, AnyData_CastTo_UINT16(a));
    if (entry == nullptr) return REGCLASS_fail(a, EXC_BAD_ARGUMENT, Str_OutOfBounds);
  } else {
    return REGCLASS_fail(a, EXC_BAD_ARGUMENT, Str_WrongDataType);
  }
  if (entry->value >= IO_PORTS) return REGCLASS_fail(a, EXC_BAD_ARGUMENT, Str_IOWrongPort);
  const uint16_t port = entry->value;

  // The module is asked with the port's name, in a buffer of our own: a
  // write by value brings a 16-bit argument, and the name never goes there.
  AnyBuffer<IO_NAME_BUFFER> name{};
  // The name is copied in afresh for every question, because the same buffer also carries the
  // module's reply. A non-zero Map2 result is consent; otherwise REGCLASS_parent_refused decides
  // and gets the caller's value to report through.
  auto ask = [&](uint16_t m) {
    std::memset(name.bytes, 0, sizeof name.bytes);
    std::memcpy(name.bytes, entry->text, strnlen(entry->text, IO_NAME_BUFFER - 1));
    AnyData asked = AnyData_MakeBuffer(name.data());
    AnyData_Set_Type(&asked, ADT_UINT8_ARRAY);
    if (Map2(row->parent, m, &asked, register_handle) != 0) return 1;
    return REGCLASS_parent_refused(&asked, a);
  };
  // Asked before anything changes, so a refusal leaves owners, slots and the register value as
  // they were.
  if (!ask(VYN_INT_MAY_SETUP_CHANGE)) return 0;
  // Rewriting the port already held succeeds at once, with no release and no event. Without this
  // the check below would see the port as owned and refuse it.
  if (port != IO_PORT_NOT_USED && IO_Handles[port] == row->parent) return REGCLASS_reply_true(a);

  const uint32_t class_id = owner_class(row->parent);
  const ClassPorts* ports = ports_of_class(class_id);
  // All checks come before the release, so a rejected port does not cost the module its old one.
  // NotUsed passes even for a class without ports.
  if (port != IO_PORT_NOT_USED && (ports == nullptr || !may_own(*ports, port) || IO_Handles[port] != 0))
    return REGCLASS_fail(a, EXC_BAD_ARGUMENT, Str_IOWrongPort);
  if (ports != nullptr) {
    // Goes through every port the class may own instead of trusting the register's old value, so
    // the module ends up with no port but the new one.
    for (uint16_t p = 1; p < IO_PORTS; ++p)
      if (may_own(*ports, p) && IO_Handles[p] == row->parent) release(p);
  }
  if (port != IO_PORT_NOT_USED) take(port, class_id, *row);
  // Decided after both release and take. Moving from port 28 to 29 takes a count of 1 to 0 and
  // back to 1, and sampling is started; moving from 28 to 11 leaves 0 and stops it.
  if (class_id == CLASS_DIGITAL_INPUT) {
    if (Num_OnBoard_DII_connected == 0)
      DII_Stop_Sampling();
    else
      DII_Start_Sampling();
  }

  // Stored before the second question, so the module sees the new port if it reads the register. A
  // refusal there returns 0 without an event, with the new assignment in place.
  AnyData_Set_UINT16(row->value, port);
  if (!ask(VYN_INT_SETUP_CHANGED)) return 0;
  // Points at the enumeration's text, not the name buffer, which may hold the module's reply by
  // now.
  const AnyData text{0, ADT_UINT8_ARRAY, {.ptr = const_cast<char*>(entry->text)}};
  EVR_writeEventWithCurrentTime(10, 0, requester, &AnyStr_ChangedSetup, register_handle, &text);
  return REGCLASS_reply_true(a);
}
