// The Web Page module's type description, online checks and the web
// server's methods.
#include <charconv>
#include <cstdio>
#include <cstring>

#include "framework/fac.h"
#include "framework/man.h"
#include "framework/regclass.h"
#include "framework/shared_constants.h"
#include "framework/str_texts.h"
#include "framework/streg.h"
#include "netmods/wep.h"

namespace {

// Ties the Web Page module to the framework through one ModuleType constant, which gathers its
// registers, input tables, hooks and sequencer entry and is registered at the end. The online
// check walks the setup texts in a fixed order and returns the first refusal, or null when the
// module may go online. The method hook answers reads; one AnyData carries the argument in and the
// reply or the exception out, so an argument has to be read before a reply is stored. Reads of a
// source's label or value both pass through source_of, which checks the index before an input is
// touched.
constexpr auto WEP_MethodSecurity = MODHELP_security<SECF_TYPICAL>();
constexpr InputClassTable WEP_InputClasses = MODHELP_input_classes({
    {WEP_NUM_INPUTS, {InputClass::Numeric, InputClass::Boolean, InputClass::BoundedNumeric}},
});
constexpr std::array<uint16_t, 1> WEP_InputNames = {0};
constexpr auto WEP_Unlinked = [] {
  std::array<const AnyData*, WEP_NUM_INPUTS> u{};
  // The braces above leave null pointers; the fill gives every input the same shared pointer
  // instead, so no entry of the table stays null.
  u.fill(NV_always_zero_ptr);
  return u;
}();

constexpr const char* kNoSource = "WEP Setup Error: At Least One Source Input Must Be Linked";
constexpr const char* kEmptyTitle = "WEP Setup Error: Invalid Page Title, cannot be empty.";
constexpr const char* kEmptyLocation = "WEP Setup Error: Invalid Page Location, cannot be empty.";
constexpr const char* kBadLocation =
    "WEP Setup Error: Invalid character in Page Location. Valid characters are (0-9, a-z, A-Z, \"-\", \".\")";
constexpr const char* kLocationCheckFailed = "WEP Setup Error: Page Location Check Failed.";
constexpr const char* kLocationInUse = "WEP Setup Error: Page Location In Use By Other Module.";
constexpr const char* kEmptyNamespace = "WEP Setup Error: Gatewayed Device Namespace cannot be empty.";
constexpr const char* kBadNamespace =
    "WEP Setup Error: Invalid character in Gatewayed Device Namespace. Valid characters are (0-9, a-z, A-Z, \"-\", "
    "\".\")";
constexpr const char* kEmptyName = "WEP Setup Error: Gatewayed Device Name cannot be empty.";
constexpr const char* kBadName =
    "WEP Setup Error: Invalid character in Gatewayed Device Name. Valid characters are (0-9, a-z, A-Z, \"-\", \".\")";
constexpr const char* kInputNotLinked = "Input not linked";
constexpr const char* kLabelReadFailed = "Label read failed";

// The first created Web Page module whose location is the text, as the
// manager answers it (0: none), or false when the search fails.
bool search_location(const char* location, uint16_t* found) {
  // The location is copied because the call's argument is also its answer: the handle found comes
  // back in `d`. The text with its terminator must fit in WEP_TEXT_SIZE + 8 bytes.
  AnyBuffer<WEP_TEXT_SIZE + 8> buffer{};
  std::memcpy(buffer.bytes, location, std::strlen(location) + 1);
  AnyData d = AnyData_MakeBuffer(buffer.data());
  d.type = ADT_UINT8_ARRAY;
  if (!Map2(WEP_MANAGER_HANDLE, MAN_INT_FIND_WEB_PAGE, &d, REQUESTER_INTERNAL)) return false;
  *found = AnyData_CastTo_UINT16(&d);
  return true;
}

// Another online module serves the location already. The manager's search
// names only the first created module of a location: a module created
// before the one that serves it would pass that check.
bool served_by_another(uint16_t i) {
  // Example: module 2 is online at "plant" and module 1, created earlier, is given the same text.
  // The manager answers module 1, which would match its own handle; this loop meets module 2 and
  // refuses. The comparison is case-sensitive, so "Plant" and "plant" count as two locations.
  for (uint16_t k = 0; k < WEP_NUM_INSTANCES; ++k)
    if (k != i && WEP_CreateFlag[k] == 0 && WEP_State[k] == 1 &&
        std::strcmp(WEP_PageLocation_Text[k].data(), WEP_PageLocation_Text[i].data()) == 0)
      return true;
  return false;
}

// The order matters. Each emptiness test comes before its character test, because
// WEP_is_valid_text accepts an empty string, and the manager is asked only about a location that
// has passed both. The texts returned are constants, so the caller has nothing to free.
const char* online_check(uint16_t i) {
  if (!MODHELP_any_linked(WEP_Type, i, 0, WEP_NUM_INPUTS)) return kNoSource;
  if (WEP_PageTitle_Text[i][0] == '\0') return kEmptyTitle;
  const char* location = WEP_PageLocation_Text[i].data();
  if (location[0] == '\0') return kEmptyLocation;
  if (!WEP_is_valid_text(location)) return kBadLocation;
  uint16_t found = 0;
  if (!search_location(location, &found)) return kLocationCheckFailed;
  // Both tests are needed: the first refuses when the search names another module or none, the
  // second when this module is the first created but a later one already serves the location.
  if (found != MODHELP_module_handle(WEP_Type, i) || served_by_another(i)) return kLocationInUse;
  if (WEP_Namespace_Text[i][0] == '\0') return kEmptyNamespace;
  if (!WEP_is_valid_text(WEP_Namespace_Text[i].data())) return kBadNamespace;
  if (WEP_DeviceName_Text[i][0] == '\0') return kEmptyName;
  if (!WEP_is_valid_text(WEP_DeviceName_Text[i].data())) return kBadName;
  return nullptr;
}

// Only the title and location texts are filled in here; the AnyData is not used, and the result is
// 1 in every case.
int create_values(uint16_t i, AnyData*) {
  WEP_set_instance_defaults(i);
  return 1;
}

// The source of a 30051 or 30052 argument (an index 0 to 49); null with the
// exception in `a` for another argument or an unlinked source.
const ModuleInput* source_of(uint16_t i, AnyData* a) {
  // The range tests rely on the order of the type tags: the numeric types must stay contiguous
  // from ADT_FLOAT to ADT_UINT8, and their pointer forms from ADT_FLOAT_PTR to ADT_UINT8_PTR. A
  // tag inserted into either run would be accepted as a number.
  const bool number =
      (a->type >= ADT_FLOAT && a->type <= ADT_UINT8) || (a->type >= ADT_FLOAT_PTR && a->type <= ADT_UINT8_PTR);
  if (!number) {
    REGCLASS_fail(a, EXC_BAD_ARGUMENT, Str_WrongDataType);
    return nullptr;
  }
  const uint32_t index = AnyData_CastTo_UINT32(a);
  // An index beyond the 50 sources names no linked input.
  if (index >= WEP_NUM_INPUTS || WEP_Input[i][index].handle == 0) {
    REGCLASS_fail(a, EXC_DOES_NOT_EXIST, kInputNotLinked);
    return nullptr;
  }
  return &WEP_Input[i][index];
}

int read_label(uint16_t i, AnyData* a, uint16_t requester) {
  const ModuleInput* source = source_of(i, a);
  if (source == nullptr) return 0;
  // The label replaces the index in `a`, which source_of has already used. A call that succeeds
  // but answers with something other than a character array also counts as a failed read.
  if (!Map2(source->handle, VYN_READ_LABEL, a, requester) || a->type != ADT_UINT8_ARRAY)
    return REGCLASS_fail(a, EXC_NOT_AVAILABLE, kLabelReadFailed);
  return 1;
}

int read_value(uint16_t i, AnyData* a, uint16_t requester) {
  const ModuleInput* source = source_of(i, a);
  if (source == nullptr) return 0;
  const AnyData* value = source->value;
  // The forms of "%.2f", "%ld" and "%lu".
  char text[64];
  // to_chars writes no terminator, so one byte of the 64 is held back for it. A number that needs
  // more than 63 characters, such as 1e100 with two decimals, gives an empty text rather than a
  // cut one. The decimal point does not depend on the locale.
  const auto reply_number = [&](auto number, auto... format) {
    const auto [end, ec] = std::to_chars(text, text + sizeof text - 1, number, format...);
    *(ec == std::errc{} ? end : text) = '\0';
    return REGCLASS_reply_text(a, text);
  };
  // A source without a value pointer is treated as ADT_NONE and ends in the default case, so the
  // pointer is not followed when null.
  switch (value == nullptr ? uint8_t{ADT_NONE} : value->type) {
    case ADT_FLOAT:
    case ADT_FLOAT_PTR:
    case ADT_FIXED3:
    case ADT_FIXED3_PTR:
    case ADT_FIXED6:
    case ADT_FIXED6_PTR: return reply_number(AnyData_CastTo_Double(value), std::chars_format::fixed, 2);
    case ADT_INT32:
    case ADT_INT16:
    case ADT_INT8:
    case ADT_INT32_PTR:
    case ADT_INT16_PTR:
    case ADT_INT8_PTR: return reply_number(static_cast<long>(AnyData_CastTo_INT32(value)));
    case ADT_UINT32:
    case ADT_UINT16:
    case ADT_UINT8:
    case ADT_UINT32_PTR:
    case ADT_UINT16_PTR:
    case ADT_UINT8_PTR: return reply_number(static_cast<unsigned long>(AnyData_CastTo_UINT32(value)));
    case ADT_BOOLEAN:
    case ADT_BOOLEAN_PTR: {
      const bool on = AnyData_CastTo_Boolean(value) != 0;
      // The source is asked for its own wording first, with method 30 for true and 31 for false.
      // The fixed "ON" or "OFF" is the fallback when that call fails or answers with another type.
      if (Map2(source->handle, on ? 30 : 31, a, requester) && a->type == ADT_UINT8_ARRAY) return 1;
      return REGCLASS_reply_text(a, on ? "ON" : "OFF");
    }
    default: return REGCLASS_fail(a, EXC_NOT_IMPLEMENTED, Str_GetLost);
  }
}

// A gatewayed-device string: the setup text, or the Factory module's when
// it is exactly "Default".
int read_device_text(const char* setup, uint16_t factory_register, AnyData* a) {
  // The match is exact and case-sensitive: "default" is replied as it stands. A null Factory text
  // becomes an empty reply.
  if (std::strcmp(setup, "Default") != 0) return REGCLASS_reply_text(a, setup);
  const char* factory = ST_Get_Value(factory_register);
  return REGCLASS_reply_text(a, factory != nullptr ? factory : "");
}

int method(uint16_t i, uint16_t m, AnyData* a, uint16_t requester) {
  switch (m) {
    case WEP_READ_SOURCE_LABEL: return read_label(i, a, requester);
    case WEP_READ_SOURCE_VALUE: return read_value(i, a, requester);
    case WEP_READ_TITLE: return REGCLASS_reply_text(a, WEP_PageTitle_Text[i].data());
    case WEP_READ_XSLT: return REGCLASS_reply_text(a, WEP_Xslt_Text[i].data());
    case WEP_READ_REFRESH_RATE: {
      char text[16];
      // The cast makes the argument match %lu whatever type uint32_t is on the platform. The
      // longest value, 4294967295, takes 10 characters and a terminator, within the 16 bytes.
      std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(AnyData_CastTo_UINT32(&WEP_RefreshRate[i])));
      return REGCLASS_reply_text(a, text);
    }
    case WEP_READ_EXPIRES: {
      const uint32_t expires = AnyData_CastTo_UINT32(&WEP_Expires[i]);
      // Unlike the refresh rate, this reply is a number. It goes through the requester's pointer
      // when one was passed, and into the AnyData itself otherwise, including for a pointer tag
      // that holds null.
      if (AnyData_IsPointerTag(a->type) && a->v.ptr != nullptr)
        AnyData_Set_UINT32_POINT(a, expires);
      else
        AnyData_Set_UINT32(a, expires);
      return 1;
    }
    case WEP_READ_LOCATION: return REGCLASS_reply_text(a, WEP_PageLocation_Text[i].data());
    case WEP_READ_NAMESPACE: return read_device_text(WEP_Namespace_Text[i].data(), FAC_DEVICE_NAMESPACE_HANDLE, a);
    case WEP_READ_DEVICE_NAME: return read_device_text(WEP_DeviceName_Text[i].data(), FAC_DEVICE_NAME_HANDLE, a);
    default: return MODHELP_PASS;
  }
}

}  // namespace

// constinit makes the compiler reject an initialiser that would need run-time code, so the table
// is complete before any dynamic initialisation can use it.
constinit const ModuleType WEP_Type{
    .registers = &WEP_registers,
    .manager = WEP_MANAGER_HANDLE,
    .security = WEP_MethodSecurity,
    .input_classes = WEP_InputClasses,
    .input_names = WEP_InputNames,
    .unlinked = WEP_Unlinked,
    MODHELP_STATE(WEP),
    .hooks = {.online_check = online_check, .create_values = create_values, .method = method},
    .sequencer = {.row = 66,
                  .dependencies = 50,
                  .speed_source = SQR_SOURCE_OR_OF_INPUTS,
                  .forced_speed = SQR_SPEED_ONE_SECOND,
                  .step = WEP_Operate,
                  .costs = MODHELP_one_second_cost(100)},
    .factory = MODHELP_INIT(82, WEP_Factory_Init),
    .powerup = MODHELP_INIT(69, WEP_PowerUp_Init),
};
MODHELP_REGISTER(WEP_Type);
