// Front-panel register editing (see vyn_up.h).
#include "display/vyn_up.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "display/dis_dat.h"
#include "display/panel_access.h"
#include "framework/authlog.h"
#include "framework/common.h"
#include "framework/factory_passwords.h"
#include "framework/map2.h"
#include "framework/revlk.h"
#include "host/ravo_interfaces.h"

// Edits one register at a time from the front panel. Setup finds the register's class and loads
// its value, limits or choices into `upState`; steps and cursor moves change only that state, and
// a save writes it back. Texts are rendered from the state into the caller's edit record and never
// parsed back. The password typed for verification lives apart in `pw`, and register writes use
// it, so verification has to come before a save. Both are shared by all functions here, so a setup
// must succeed before editing, and a new one replaces the edit in progress.
VynEditBuffer VYNbuffer{};

namespace {

constexpr uint16_t kReadEnumeration = 520;
constexpr uint16_t kReadBounds = 540;
// Four address parts of three digits each; position 1 is the last digit of the last part.
constexpr uint32_t kAddressCursorMax = 12;
constexpr std::size_t kAddresses = vyn_up_TcpHandles.size();
// The entry shown as plain text: digit steps skip it, and its numeric slot is kept at 0 in both
// address arrays so that it never counts as changed.
constexpr uint32_t kMacIndex = 4;
constexpr const char kNone[] = "None";
constexpr const char kFacDefault[] = "FAC DEFAULT";
// The security choices.
constexpr const char* securityOptions[5] = {"PROCEED", "RETURN", "MODIFY PASSWORD", "TO RE-ENABLE", "SECURITY"};

// Enumerations are read as a list of text pointers into a buffer of ours.
constexpr std::size_t kEnumBufferBytes = 16384;
// Element 0 of the list holds the count, so one slot is not available for a text: with 8-byte
// pointers, 16384 / 8 - 1 = 2047 entries.
constexpr uint32_t kEnumMaxEntries = kEnumBufferBytes / sizeof(const char*) - 1;

// `regClass` tells which group of fields is in use. A setup fills only its own group, so the
// others may still hold values from an earlier edit and must not be read for another class.
struct UpState {
  int32_t regClass = 0;
  // Counted in digits from the right, 1 being the last, without the decimal point: for a float, 1
  // is the hundredths and 3 the units.
  uint32_t cursor = 1;
  // Class 24.
  AnyData value{};
  AnyData initial{};
  // A float register is stepped here in double precision; `value` keeps what was read until the
  // save converts this back to float.
  double working = 0;
  double initialDouble = 0;
  // Storage for the reply that `bounds` is built over, so the two must live equally long. Element
  // 1 is used as the minimum and element 2 as the maximum.
  alignas(8) std::array<unsigned char, 64> bounds_bytes{};
  AnyData bounds{};
  // Class 22.
  alignas(8) std::array<unsigned char, kEnumBufferBytes> texts_bytes{};
  AnyData texts{};
  uint32_t count = 0;
  // One-based, like the list itself, because element 0 is the count.
  uint32_t selected = 1;
  uint32_t initialSelected = 1;
  // Class 47.
  std::array<uint32_t, kAddresses> address{};
  std::array<uint32_t, kAddresses> initialAddress{};
  uint32_t addressIndex = 0;
  // Class 0xFFFF: the password being edited; while `fromDefault` the edit
  // still shows the factory default and its first step starts from zero.
  uint32_t password = 0;
  bool fromDefault = false;
  // Class 0xFFFE.
  uint32_t selection = 0;
  // 1 while password security is enabled, when two choices are offered; 2 while it is disabled,
  // when a fixed three-line text is shown instead.
  uint32_t highestSelection = 1;
};

struct PasswordEntry {
  // Larger than any eight-digit number, so this value, which marks that nothing is entered, cannot
  // equal a typed password.
  uint32_t entered = 0xFFFFFFFFu;
  uint32_t cursor = 1;
};

UpState upState;
PasswordEntry pw;

// A longer text is cut to fit and still ends with a null.
void put(std::array<char, VYN_UP_TEXT_SIZE>& out, const char* text) {
  std::snprintf(out.data(), out.size(), "%s", text);
}

void clear_texts(VynEditBuffer* edit) { edit->text1[0] = edit->text2[0] = edit->text3[0] = '\0'; }

uint32_t factory_password() { return REVLK_factory_default_password(REVLK_USER_METER); }

// Leaves out the last entry of the table, unlike `address_index_of`, which searches all of it.
bool is_address_handle(uint16_t handle) {
  for (std::size_t i = 0; i + 1 < kAddresses; ++i)
    if (vyn_up_TcpHandles[i] == handle) return true;
  return false;
}

// Returns -1 for a handle outside the table; callers must test for it before converting to the
// unsigned `addressIndex`.
int address_index_of(uint16_t handle) {
  for (std::size_t i = 0; i < kAddresses; ++i)
    if (vyn_up_TcpHandles[i] == handle) return static_cast<int>(i);
  return -1;
}

// ---- reads ------------------------------------------------------------------

bool read_class(uint16_t handle, uint32_t* out) {
  PanelCall c;
  if (!c.run(handle, VYN_READ_CLASS)) return false;
  *out = AnyData_CastTo_UINT32(&c.a);
  return true;
}

// A text register's value into `out` (at most its size - 1 characters).
bool read_text(uint16_t handle, char* out, std::size_t size) {
  const PanelCall c(handle, VYN_READ_VALUE);
  if (c.ok != 1 || c.text() == nullptr) return false;
  disread::copy_text(out, size, c.text());
  return true;
}

const char* enum_text(uint32_t index) {
  // Index 0 must not get through: that slot holds the count stored as a pointer, and reading it as
  // text would follow a number as an address.
  if (index < 1 || index > upState.count) return "";
  const char* text = AnyData_Get_StrPtr_ARRAY_Element(&upState.texts, index);
  return text != nullptr ? text : "";
}

// ---- numbers ------------------------------------------------------------------

bool is_float(const AnyData& a) { return a.type == ADT_FLOAT; }

// The value as the integer whose digits the cursor steps: a float x 100
// rounded half away from zero, fixed values as stored, the rest as 32-bit
// integers.
int64_t digit_value(const UpState& s) {
  // Rounding matters because 0.29 * 100.0 gives slightly less than 29 in binary, and cutting the
  // fraction off would show the cursor logic a last digit of 8 instead of 9.
  if (is_float(s.value)) return static_cast<int64_t>(std::llround(s.working * 100.0));
  if (s.value.type == ADT_UINT32) return AnyData_CastTo_UINT32(&s.value);
  return AnyData_CastTo_INT32(&s.value);
}

// The maximum scaled like the value (the bounds of the float and fixed
// kinds are floats), as an unsigned number.
uint64_t scaled_maximum(const UpState& s) {
  AnyData max{};
  // Without a maximum the result is 0, which keeps `VYN_UP_ShiftCursor` from moving the cursor
  // left.
  if (!AnyData_Copy_PointFromArray(&s.bounds, &max, 2)) return 0;
  double m = AnyData_CastTo_Double(&max);
  switch (s.value.type) {
    case ADT_FLOAT: m = std::round(m * 100.0); break;
    case ADT_FIXED3: m = std::round(m * 1000.0); break;
    case ADT_FIXED6: m = std::round(m * 1000000.0); break;
    default: break;
  }
  // The step through a signed integer is needed because converting a negative double straight to
  // an unsigned type is undefined.
  return static_cast<uint32_t>(static_cast<int64_t>(m));
}

void group_decimal_comma(char* text) {
  if (char* dot = std::strchr(text, '.')) *dot = ',';
}

// ---- texts ----------------------------------------------------------------------

// Every digit of an eight-digit text but the one at `position` (from the
// right, 1 = last) becomes '*'.
void mask_digits(char* text, uint32_t position) {
  const std::size_t n = std::strlen(text);
  // With position 3, "12345678" becomes "*****6**". Position 0 would mask every digit.
  for (std::size_t i = 0; i < n; ++i)
    if (n - i != position) text[i] = '*';
}

// With `always` false, a value equal to the factory password is shown by name and without a
// cursor; with `always` true the masked digits are shown whatever the value.
void write_password_text(VynEditBuffer* edit, uint32_t value, uint32_t position, bool always) {
  edit->lineCount = 1;
  if (!always && value == factory_password()) {
    put(edit->text1, kFacDefault);
    edit->cursor = 0;
    return;
  }
  std::snprintf(edit->text1.data(), edit->text1.size(), "%08u", value);
  mask_digits(edit->text1.data(), position);
  edit->cursor = static_cast<int32_t>(position);
}

void write_password_bounds(VynEditBuffer* edit) {
  std::snprintf(edit->text2.data(), edit->text2.size(), "%08u", 0u);
  std::snprintf(edit->text3.data(), edit->text3.size(), "%08u", VYN_UP_PASSWORD_MAX);
}

// One password digit step on `value` (the cursor at `position`), then the
// texts.
void edit_password(VynEditBuffer* edit, uint32_t position, uint32_t direction, uint32_t* value, bool always) {
  // Only the digit under the cursor changes, with no carry: at position 2, 195 stepped up becomes
  // 195 - 90 = 105, and 105 stepped down becomes 195. Any other direction leaves the value and
  // just rewrites the texts.
  const uint32_t step = VYN_UP_PowTen(position);
  if (direction == VYN_UP_DOWN)
    *value = VYN_UP_CompensateForRoll(position, direction, *value) ? *value + 9 * step : *value - step;
  else if (direction == VYN_UP_UP)
    *value = VYN_UP_CompensateForRoll(position, direction, *value) ? *value - 9 * step : *value + step;
  write_password_text(edit, *value, position, always);
}

void write_address_text(VynEditBuffer* edit, const UpState& s) {
  const uint32_t a = s.address[s.addressIndex];
  edit->lineCount = 1;
  put(edit->text2, "0.0.0.0");
  put(edit->text3, "255.255.255.255");
  if (a == 0 && s.cursor == 1) {
    put(edit->text1, kNone);
    edit->cursor = 0;
    return;
  }
  // Cursor 5 gives part 1 and digit width 2, the tens digit of the third part printed.
  const uint32_t part = (s.cursor - 1) / 3;  // 0 is the last part printed
  const int digit_width = static_cast<int>((s.cursor - 1) % 3) + 1;
  int width[4] = {0, 0, 0, 0};
  // Only the part under the cursor is padded, so that the selected digit exists on screen even
  // when it is a leading zero; the others print at their natural width.
  width[part] = digit_width;
  std::snprintf(edit->text1.data(), edit->text1.size(), "%0*u.%0*u.%0*u.%0*u", width[3], (a >> 24) & 0xFFu, width[2],
                (a >> 16) & 0xFFu, width[1], (a >> 8) & 0xFFu, width[0], a & 0xFFu);
  // The cursor's character position from the right: the parts after its
  // own, their dots, and its digit.
  const char* text = edit->text1.data();
  const std::size_t n = std::strlen(text);
  std::size_t dots = 0, i = n;
  while (i > 0 && dots < part) {
    --i;
    if (text[i] == '.') ++dots;
  }
  edit->cursor = static_cast<int32_t>(part > 0 ? n - i : 0) + digit_width;
}

void write_numeric_text(VynEditBuffer* edit, const UpState& s) {
  edit->lineCount = 1;
  // For a float this call matters for the cursor it returns; the text comes from `value`, which is
  // not stepped during the edit, and is overwritten from `working` just below.
  edit->cursor = VYN_UP_WriteNumericToBuffer(edit->text1.data(), edit->text1.size(), &s.value, s.cursor);
  if (is_float(s.value))
    std::snprintf(edit->text1.data(), edit->text1.size(), "%0*.2f", static_cast<int>(s.cursor + 1), s.working);
  AnyData bound{};
  edit->text2[0] = edit->text3[0] = '\0';
  if (AnyData_Copy_PointFromArray(&s.bounds, &bound, 1))
    VYN_UP_WriteNumericToBuffer(edit->text2.data(), edit->text2.size(), &bound, 0);
  if (AnyData_Copy_PointFromArray(&s.bounds, &bound, 2))
    VYN_UP_WriteNumericToBuffer(edit->text3.data(), edit->text3.size(), &bound, 0);
  // The comma is for display only. The save works from the numeric state, so it is never read
  // back.
  if (DIS_DAT_GetGroupInfo() == 2) {
    group_decimal_comma(edit->text1.data());
    group_decimal_comma(edit->text2.data());
    group_decimal_comma(edit->text3.data());
  }
}

void write_enum_texts(VynEditBuffer* edit, const UpState& s) {
  const uint32_t lines = s.count < 3 ? s.count : 3;
  edit->lineCount = static_cast<int32_t>(lines);
  edit->cursor = 0;
  clear_texts(edit);
  // Starts one entry before the selected one, wrapping at the top, so the selection lands on the
  // second line: with 5 entries and the first selected, the lines show 5, 1, 2. A list of one
  // entry shows just that entry on line one.
  uint32_t index = s.selected > 1 ? s.selected - 1 : s.count;
  std::array<char, VYN_UP_TEXT_SIZE>* rows[3] = {&edit->text1, &edit->text2, &edit->text3};
  for (uint32_t k = 0; k < lines; ++k) {
    put(*rows[k], enum_text(index));
    index = index >= s.count ? 1 : index + 1;
  }
}

void write_security_texts(VynEditBuffer* edit, const UpState& s) {
  edit->cursor = 0;
  clear_texts(edit);
  if (s.highestSelection == 2) {
    edit->lineCount = 3;
    put(edit->text1, securityOptions[2]);
    put(edit->text2, securityOptions[3]);
    put(edit->text3, securityOptions[4]);
    return;
  }
  edit->lineCount = 2;
  // The current choice is on the first line, so toggling the selection swaps the two lines.
  put(edit->text1, securityOptions[s.selection == 0 ? 0 : 1]);
  put(edit->text2, securityOptions[s.selection == 0 ? 1 : 0]);
}

// Builds the edit record's texts from the edit state.
void VYN_UP_WriteToUpdate(VynEditBuffer* edit, const UpState& s) {
  edit->regClass = s.regClass;
  switch (s.regClass) {
    case VYN_UP_CLASS_ENUM: write_enum_texts(edit, s); break;
    case VYN_UP_CLASS_NUMERIC: write_numeric_text(edit, s); break;
    case VYN_UP_CLASS_STRING:
      // `text1` is left alone here because `setup_address` has already read the register's text
      // into it.
      if (s.addressIndex == kMacIndex) {
        edit->lineCount = 1;
        edit->cursor = 0;
        edit->text2[0] = edit->text3[0] = '\0';
      } else {
        write_address_text(edit, s);
      }
      break;
    case VYN_UP_CLASS_PASSWORD:
      write_password_bounds(edit);
      if (s.fromDefault) {
        put(edit->text1, kFacDefault);
        edit->cursor = 0;
        edit->lineCount = 1;
      } else {
        write_password_text(edit, s.password, s.cursor, false);
      }
      break;
    case VYN_UP_CLASS_SECURITY: write_security_texts(edit, s); break;
    default: edit->lineCount = 1; break;
  }
}

// ---- starting an edit ---------------------------------------------------------

int setup_enum(VynEditBuffer* edit, uint16_t handle) {
  char current[VYN_UP_TEXT_SIZE] = {};
  if (!read_text(handle, current, sizeof current)) return 0;
  upState.texts_bytes.fill(0);
  upState.texts = AnyData_MakeBuffer(upState.texts_bytes.data());
  if (Map2(handle, kReadEnumeration, &upState.texts, REQUESTER_FRONT_PANEL) != 1 ||
      upState.texts.type != ADT_STRING_LIST)
    return 0;
  // The count is stored in the first pointer slot as a plain number; it is converted, never
  // followed.
  const auto count = reinterpret_cast<uintptr_t>(AnyData_Get_StrPtr_ARRAY_Element(&upState.texts, 0));
  // Keeps later lookups inside the text buffer and guarantees that at least one entry exists,
  // which the wrap-around in stepping and drawing relies on.
  if (count == 0 || count > kEnumMaxEntries) return 0;
  upState.count = static_cast<uint32_t>(count);
  // If the register's text matches no entry, the first one is selected and also taken as the
  // initial one, so an untouched edit does not count as a change.
  upState.selected = 1;
  for (uint32_t i = 1; i <= upState.count; ++i)
    if (std::strcmp(enum_text(i), current) == 0) {
      upState.selected = i;
      break;
    }
  upState.initialSelected = upState.selected;
  VYN_UP_WriteToUpdate(edit, upState);
  return 1;
}

int setup_numeric(VynEditBuffer* edit, uint16_t handle) {
  upState.cursor = 1;
  PanelCall c;
  if (!c.run(handle, VYN_READ_VALUE)) return 0;
  // The reply may carry a pointer to the value or the value itself; either way `upState.value`
  // ends up as a simple value that can be stepped and compared.
  if (AnyData_IsPointerTag(c.a.type))
    AnyData_Copy_PointToSimple(&c.a, &upState.value);
  else
    AnyData_Copy(&c.a, &upState.value);
  if (AnyData_CheckSimpleNumeric(&upState.value) == 0) return 0;
  upState.initial = upState.value;
  if (is_float(upState.value)) upState.working = upState.initialDouble = AnyData_CastTo_Double(&upState.value);
  upState.bounds_bytes.fill(0);
  upState.bounds = AnyData_MakeBuffer(upState.bounds_bytes.data());
  // No limits, no edit: the range check and the leftward cursor limit both depend on them.
  if (Map2(handle, kReadBounds, &upState.bounds, REQUESTER_FRONT_PANEL) != 1) return 0;
  VYN_UP_WriteToUpdate(edit, upState);
  return 1;
}

int setup_address(VynEditBuffer* edit, uint16_t handle) {
  upState.cursor = 1;
  // The caller has already refused handles outside the table, so the conversion never sees -1.
  upState.addressIndex = static_cast<uint32_t>(address_index_of(handle));
  if (handle == vyn_up_TcpHandles[kMacIndex] && !read_text(handle, edit->text1.data(), edit->text1.size())) return 0;
  // All the addresses are read, whichever one was asked for, because address, mask and gateway are
  // checked against each other and saved together. One failed read fails the setup.
  for (std::size_t i = 0; i + 1 < kAddresses; ++i) {
    char text[VYN_UP_TEXT_SIZE] = {};
    if (!read_text(vyn_up_TcpHandles[i], text, sizeof text)) return 0;
    const uint32_t a = std::strcmp(text, kNone) == 0 ? 0 : ravo::inet_addr(text);
    upState.address[i] = upState.initialAddress[i] = a;
  }
  upState.address[kMacIndex] = upState.initialAddress[kMacIndex] = 0;
  VYN_UP_WriteToUpdate(edit, upState);
  return 1;
}

// ---- saving ---------------------------------------------------------------------

int write_text_register(uint16_t handle, const char* text) {
  AnyBuffer<VYN_UP_TEXT_SIZE + 8> buffer{};
  std::snprintf(reinterpret_cast<char*>(buffer.bytes), VYN_UP_TEXT_SIZE, "%s", text);
  AnyData a = AnyData_MakeBuffer(buffer.data());
  // The type is set after the buffer is attached, so that the text is written as an array of
  // bytes.
  AnyData_Set_Type(&a, ADT_UINT8_ARRAY);
  return VYN_UP_WriteVynRegister(handle, &a);
}

int save_numeric_bounded(uint16_t handle) {
  // Brings the stepped value back into `value`, from which the write buffer is filled; without
  // this the register would get its old value again.
  if (is_float(upState.value)) AnyData_Set_Float(&upState.value, static_cast<float>(upState.working));
  if (VYN_UP_CheckRange(handle) != VYN_UP_RANGE_OK) return 0;
  AnyBuffer<16> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  AnyData_Copy_SimpleToPoint(&upState.value, &a);
  return VYN_UP_WriteVynRegister(handle, &a);
}

int save_addresses() {
  uint32_t& mask = upState.address[1];
  // A mask of all ones is treated as no mask. As this is a reference, the edit state changes too,
  // and a changed mask is then written as "None".
  if (mask == 0xFFFFFFFFu) mask = 0;
  // The network layer may correct an invalid mask or gateway here; the
  // desktop's checks accept everything and change nothing.
  if (mask != 0) daemonValidSubnet(upState.address[0], mask);
  if (upState.address[2] != 0) daemonValidGateway(upState.address[0], mask, upState.address[2]);
  for (std::size_t i = 0; i < kAddresses; ++i) {
    // Entries without a handle and entries equal to what was read are skipped, so an unchanged
    // address causes no write.
    if (vyn_up_TcpHandles[i] == 0 || upState.address[i] == upState.initialAddress[i]) continue;
    char text[16] = {};
    if (upState.address[i] == 0)
      std::snprintf(text, sizeof text, "%s", kNone);
    else
      ravo::InetToStr(text, upState.address[i]);
    // The first failed write ends the save; addresses written before it are not rolled back.
    if (!write_text_register(vyn_up_TcpHandles[i], text)) return 0;
  }
  return 1;
}

}  // namespace

// ---- lower-level operations -----------------------------------------------------

uint32_t VYN_UP_PowTen(uint32_t n) {
  // Position 1 gives 1 and position 3 gives 100. The factor stops at 1000000000, since the next
  // power of ten does not fit in 32 bits.
  uint32_t p = 1;
  for (uint32_t i = 1; i < n && i < 10; ++i) p *= 10;
  return p;
}

// Returns 1 when the step would carry into or borrow from the next digit, so that the caller can
// turn the digit round instead: 190 stepped up at position 2 has a 9 there and gives 1, while 180
// gives 0.
int VYN_UP_CompensateForRoll(uint32_t position, uint32_t direction, int64_t value) {
  const int64_t magnitude = value < 0 ? -value : value;
  const int64_t digit = (magnitude / VYN_UP_PowTen(position)) % 10;
  return (direction == VYN_UP_DOWN && digit == 0) || (direction == VYN_UP_UP && digit == 9) ? 1 : 0;
}

// Pads with zeros to `width` digits and returns the cursor's character position from the right,
// which is one more once the cursor is left of the point: 1.5 at width 3 prints "1.50" and returns
// 4, but at width 2 returns 2. Width 0 means no padding, as for the bounds. An unknown type leaves
// the buffer untouched.
int VYN_UP_WriteNumericToBuffer(char* text, std::size_t size, const AnyData* value, uint32_t width) {
  const int w = static_cast<int>(width);
  switch (value->type) {
    case ADT_FLOAT:
      std::snprintf(text, size, "%0*.2f", w + 1, AnyData_CastTo_Double(value));
      return width > 2 ? w + 1 : w;
    case ADT_INT32:
    case ADT_INT16:
    case ADT_UINT16:
    case ADT_INT8: std::snprintf(text, size, "%0*d", w, static_cast<int>(AnyData_CastTo_INT32(value))); return w;
    case ADT_UINT32:
    case ADT_UINT8: std::snprintf(text, size, "%0*u", w, static_cast<unsigned>(AnyData_CastTo_UINT32(value))); return w;
    case ADT_FIXED3:
      std::snprintf(text, size, "%0*.3f", w + 1, static_cast<int32_t>(value->v.u32) / 1000.0);
      return width > 3 ? w + 1 : w;
    case ADT_FIXED6:
      std::snprintf(text, size, "%0*.6f", w + 1, static_cast<int32_t>(value->v.u32) / 1000000.0);
      return width > 6 ? w + 1 : w;
    default: return w;
  }
}

// `n` counts from 0 and must lie inside the array, whose length is not known here. A null array or
// a type not listed below gives 0 and leaves `out` as it was.
int AnyData_Copy_PointFromArray(const AnyData* array, AnyData* out, uint32_t n) {
  const auto* p = static_cast<const unsigned char*>(AnyData_CastTo_VoidPtr(array));
  if (p == nullptr) return 0;
  // The first argument only supplies the element type, and with it the offset; copying by bytes
  // avoids any demand on the alignment of the source.
  auto element = [&](auto zero, auto set) {
    decltype(zero) v{};
    std::memcpy(&v, p + static_cast<std::size_t>(n) * sizeof v, sizeof v);
    set(out, v);
    return 1;
  };
  switch (array->type) {
    case ADT_FLOAT_ARRAY: return element(float{}, AnyData_Set_Float);
    case ADT_INT32_ARRAY: return element(int32_t{}, AnyData_Set_INT32);
    case ADT_UINT32_ARRAY: return element(uint32_t{}, AnyData_Set_UINT32);
    case ADT_INT16_ARRAY: return element(int16_t{}, AnyData_Set_INT16);
    case ADT_UINT16_ARRAY: return element(uint16_t{}, AnyData_Set_UINT16);
    case ADT_INT8_ARRAY: return element(int8_t{}, AnyData_Set_INT8);
    case ADT_UINT8_ARRAY: return element(uint8_t{}, AnyData_Set_UINT8);
    case ADT_BOOLEAN_ARRAY: return element(uint32_t{}, AnyData_Set_Boolean);
    default: return 0;
  }
}

int VYN_UP_WriteVynRegister(uint16_t handle, AnyData* value) {
  PanelCall owner_call;
  if (!owner_call.run(handle, VYN_READ_PARENT)) return 0;
  const uint16_t owner = AnyData_CastTo_UINT16(&owner_call.a);
  // Stays in scope until the function returns, so it covers taking the owner offline, the write
  // and bringing it back online.
  PanelPassword password(pw.entered);
  PanelCall offline;
  AnyData_Set_Boolean_Point(&offline.a, 0);
  if (!offline.run(owner, VYN_WRITE_STATE)) return 0;
  // The result is kept rather than acted on at once: the owner is offline by now and has to be
  // brought back online even if this write failed.
  const int written = Map2(handle, VYN_WRITE_VALUE, value, REQUESTER_FRONT_PANEL);
  PanelCall online;
  AnyData_Set_Boolean_Point(&online.a, 1);
  const int back = online.run(owner, VYN_WRITE_STATE);
  return written == 1 && back == 1 ? 1 : 0;
}

// ---- the edit -------------------------------------------------------------------

int VYN_UP_SetupVynEdit(VynEditBuffer* edit, uint16_t handle) {
  // The password and security handles are handled before any read, because their class is set here
  // and not asked of a register.
  if (handle == VYN_UP_PASSWORD_HANDLE) {
    upState.regClass = VYN_UP_CLASS_PASSWORD;
    upState.cursor = 1;
    // The edit starts from eight zeros, never from the stored password;
    // while security is off it shows the factory default by name.
    upState.fromDefault = REVLK_Get_Password_Security_Enable() == 0;
    upState.password = upState.fromDefault ? factory_password() : 0;
    VYN_UP_WriteToUpdate(edit, upState);
    return 1;
  }
  if (handle == VYN_UP_SECURITY_HANDLE) {
    upState.regClass = VYN_UP_CLASS_SECURITY;
    upState.selection = 0;
    upState.highestSelection = REVLK_Get_Password_Security_Enable() != 0 ? 1 : 2;
    VYN_UP_WriteToUpdate(edit, upState);
    return 1;
  }
  uint32_t cls = 0;
  if (!read_class(handle, &cls)) return 0;
  upState.regClass = static_cast<int32_t>(cls);
  switch (cls) {
    case VYN_UP_CLASS_ENUM: return setup_enum(edit, handle);
    case VYN_UP_CLASS_NUMERIC: return setup_numeric(edit, handle);
    case VYN_UP_CLASS_STRING:
      // Of the text registers, just those in the address table can be edited.
      if (address_index_of(handle) < 0) return 0;
      return setup_address(edit, handle);
    default: return 0;
  }
}

void VYN_UP_EditVynRegister(VynEditBuffer* edit, uint16_t handle, uint32_t direction) {
  (void)handle;
  UpState& s = upState;
  const bool step = direction == VYN_UP_UP || direction == VYN_UP_DOWN;
  switch (s.regClass) {
    case VYN_UP_CLASS_ENUM:
      // Up moves towards the start of the list, because the entries are drawn downwards; both ends
      // wrap round.
      if (direction == VYN_UP_UP) s.selected = s.selected <= 1 ? s.count : s.selected - 1;
      if (direction == VYN_UP_DOWN) s.selected = s.selected >= s.count ? 1 : s.selected + 1;
      break;
    case VYN_UP_CLASS_NUMERIC: {
      if (!step) break;
      const int64_t unit = VYN_UP_PowTen(s.cursor);
      const int64_t next = static_cast<int64_t>(VYN_UP_PowTen(s.cursor + 1));
      const bool roll = VYN_UP_CompensateForRoll(s.cursor, direction, digit_value(s)) != 0;
      int64_t delta = direction == VYN_UP_UP ? unit : -unit;
      // On a roll the net change is nine units the other way, so the neighbouring digits stay put:
      // 195 stepped up at cursor 2 changes by 10 - 100 = -90, giving 105. The limits are not
      // checked while stepping, only at the save.
      if (roll) delta += direction == VYN_UP_UP ? -next : next;
      switch (s.value.type) {
        // `delta` counts hundredths, matching the scale of `digit_value`.
        case ADT_FLOAT: s.working += static_cast<double>(delta) * 0.01; break;
        case ADT_INT32:
          AnyData_Set_INT32(&s.value, static_cast<int32_t>(AnyData_CastTo_INT32(&s.value) + delta));
          break;
        case ADT_FIXED3:
          AnyData_Set_Fixed3(&s.value, static_cast<int32_t>(static_cast<int32_t>(s.value.v.u32) + delta));
          break;
        case ADT_FIXED6:
          AnyData_Set_Fixed6(&s.value, static_cast<int32_t>(static_cast<int32_t>(s.value.v.u32) + delta));
          break;
        case ADT_INT16:
          AnyData_Set_INT16(&s.value, static_cast<int16_t>(AnyData_CastTo_INT16(&s.value) + delta));
          break;
        case ADT_INT8: AnyData_Set_INT8(&s.value, static_cast<int8_t>(AnyData_CastTo_INT8(&s.value) + delta)); break;
        case ADT_UINT32:
        case ADT_UINT16:
        case ADT_UINT8: {
          const int64_t v = AnyData_CastTo_UINT32(&s.value);
          // A step down is dropped when the value is smaller than the size of the change, even for
          // a roll: with the cursor on the tens, 105 rolls by +90 to 195, but 5 stays 5.
          if (direction == VYN_UP_DOWN && v < (delta < 0 ? -delta : delta)) break;
          const int64_t n = v + delta;
          if (s.value.type == ADT_UINT32) AnyData_Set_UINT32(&s.value, static_cast<uint32_t>(n));
          if (s.value.type == ADT_UINT16) AnyData_Set_UINT16(&s.value, static_cast<uint16_t>(n));
          if (s.value.type == ADT_UINT8) AnyData_Set_UINT8(&s.value, static_cast<uint8_t>(n));
          break;
        }
        default: break;
      }
      break;
    }
    case VYN_UP_CLASS_STRING: {
      if (!step || s.addressIndex >= kMacIndex) break;
      uint32_t& a = s.address[s.addressIndex];
      const uint32_t part = (s.cursor - 1) / 3;
      const uint32_t digit = (s.cursor - 1) % 3;
      const int32_t value = static_cast<int32_t>((a >> (8 * part)) & 0xFFu);
      const int32_t unit = static_cast<int32_t>(VYN_UP_PowTen(digit + 1));
      const bool roll = VYN_UP_CompensateForRoll(digit + 1, direction, value) != 0;
      int32_t n = value;
      if (direction == VYN_UP_DOWN) n = roll ? value + 9 * unit : value - unit;
      if (direction == VYN_UP_UP) n = roll ? value - 9 * unit : value + unit;
      // A part must fit in one byte: 195 stepped up at its hundreds digit would be 295, so nothing
      // changes.
      if (n < 0 || n > 255) break;  // refused: the address stays
      // Clears the edited byte and puts the new one in its place; the other three parts are kept.
      a = (a & ~(0xFFu << (8 * part))) | (static_cast<uint32_t>(n) << (8 * part));
      break;
    }
    case VYN_UP_CLASS_PASSWORD:
      if (step && s.fromDefault) {
        // The first step leaves the factory default behind and starts from eight zeros, so one
        // step up at cursor 1 gives 1, not the default plus 1.
        s.fromDefault = false;
        s.password = 0;
      }
      edit_password(edit, s.cursor, direction, &s.password, false);
      write_password_bounds(edit);
      edit->regClass = s.regClass;
      // Returns early because `edit_password` has already written the text and cursor.
      return;
    case VYN_UP_CLASS_SECURITY:
      if (step && REVLK_Get_Password_Security_Enable() != 0) s.selection = s.selection == 0 ? 1 : 0;
      break;
    default: break;
  }
  VYN_UP_WriteToUpdate(edit, s);
}

// Up moves to a higher digit, to the left. Only the state changes; the edit record shows the new
// position after the next call that writes the texts.
void VYN_UP_ShiftCursor(uint32_t direction) {
  UpState& s = upState;
  const bool movable =
      s.regClass == VYN_UP_CLASS_NUMERIC || s.regClass == VYN_UP_CLASS_STRING || s.regClass == VYN_UP_CLASS_PASSWORD;
  if (!movable) return;
  if (direction == VYN_UP_DOWN) {
    if (s.cursor > 1) s.cursor -= 1;
    return;
  }
  if (direction != VYN_UP_UP) return;
  switch (s.regClass) {
    case VYN_UP_CLASS_STRING:
      if (s.cursor < kAddressCursorMax) s.cursor += 1;
      break;
    case VYN_UP_CLASS_PASSWORD:
      if (s.cursor < VYN_UP_PASSWORD_DIGITS) s.cursor += 1;
      break;
    default: {
      // Worked out in 64 bits, since 1000000000 * 10 exceeds 32. The cursor moves left only while
      // the maximum has a digit there: a float maximum of 99.99 scales to 9999, so it stops at 4.
      const uint64_t power = static_cast<uint64_t>(VYN_UP_PowTen(s.cursor)) * 10u;
      if (s.cursor < 10 && scaled_maximum(s) / power != 0) s.cursor += 1;
      break;
    }
  }
}

void VYN_UP_ResetCursor() {
  if (upState.regClass == VYN_UP_CLASS_NUMERIC || upState.regClass == VYN_UP_CLASS_STRING ||
      upState.regClass == VYN_UP_CLASS_PASSWORD)
    upState.cursor = 1;
}

// Switches to another address of the same edit without reading anything again, so changes already
// made to the other addresses are kept until the save.
void VYN_UP_SelectIPEdit(VynEditBuffer* edit, uint16_t handle) {
  const int index = address_index_of(handle);
  if (index < 0) return;
  upState.addressIndex = static_cast<uint32_t>(index);
  upState.cursor = 1;
  VYN_UP_WriteToUpdate(edit, upState);
}

int VYN_UP_CheckUpdate(uint16_t handle) {
  const UpState& s = upState;
  switch (s.regClass) {
    case VYN_UP_CLASS_ENUM: return s.selected != s.initialSelected ? 1 : 0;
    case VYN_UP_CLASS_NUMERIC:
      if (s.value.type != s.initial.type) return 1;
      // The threshold is far below the smallest step of 0.01, so it hides rounding left by
      // stepping up and back but no real change.
      if (is_float(s.value)) return std::fabs(static_cast<float>(s.working - s.initialDouble)) >= 0.0001f ? 1 : 0;
      // Integers and fixed values compare as stored; other kinds count as
      // changed.
      if ((s.value.type >= ADT_INT32 && s.value.type <= ADT_UINT8) || s.value.type == ADT_FIXED3 ||
          s.value.type == ADT_FIXED6)
        return s.value.v.u32 != s.initial.v.u32 ? 1 : 0;
      return 1;
    case VYN_UP_CLASS_STRING:
      if (!is_address_handle(handle) && handle != vyn_up_TcpHandles[kMacIndex]) return 0;
      // A change to any address counts, whichever handle is asked about, because one save writes
      // them all.
      for (std::size_t i = 0; i + 1 < kAddresses; ++i)
        if (s.address[i] != s.initialAddress[i]) return 1;
      return 0;
    // A password counts as changed even if untouched, so confirming the factory default unedited
    // can still lead to a save.
    case VYN_UP_CLASS_PASSWORD: return 1;
    case VYN_UP_CLASS_SECURITY: return s.selection != 0 ? 1 : 0;
    default: return 0;
  }
}

int VYN_UP_CheckNBRange() {
  const UpState& s = upState;
  AnyData min{}, max{};
  // A missing limit counts as out of range. Both limits themselves are allowed values.
  if (!AnyData_Copy_PointFromArray(&s.bounds, &max, 2) || !AnyData_Copy_PointFromArray(&s.bounds, &min, 1)) return 0;
  if (is_float(s.value))
    return s.working > AnyData_CastTo_Double(&max) || s.working < AnyData_CastTo_Double(&min) ? 0 : 1;
  return AnyData_Greater(&s.value, &max) || AnyData_Less(&s.value, &min) ? 0 : 1;
}

int VYN_UP_CheckRange(uint16_t handle) {
  const UpState& s = upState;
  switch (s.regClass) {
    case VYN_UP_CLASS_ENUM:
    case VYN_UP_CLASS_PASSWORD:
    case VYN_UP_CLASS_SECURITY: return VYN_UP_RANGE_OK;
    case VYN_UP_CLASS_NUMERIC: return VYN_UP_CheckNBRange();
    case VYN_UP_CLASS_STRING: {
      if (!is_address_handle(handle)) return VYN_UP_RANGE_BAD;
      char ip[16] = {};
      if (s.address[0] == 0)
        std::snprintf(ip, sizeof ip, "%s", kNone);
      else
        ravo::InetToStr(ip, s.address[0]);
      if (!ravo::verifyINetString(ip)) return VYN_UP_RANGE_BAD;
      const uint32_t mask = s.address[1], gateway = s.address[2];
      // Checked in the order address, mask, gateway, and the first failure decides the code
      // returned. A mask or gateway of 0 means none and is not checked.
      if (mask != 0 && !daemonValidSubnet(s.address[0], mask)) return VYN_UP_RANGE_MASK;
      if (gateway != 0 && !daemonValidGateway(s.address[0], mask, gateway)) return VYN_UP_RANGE_GATEWAY;
      return VYN_UP_RANGE_OK;
    }
    default: return VYN_UP_RANGE_BAD;
  }
}

int VYN_UP_SaveVynRegister(uint16_t handle) {
  switch (upState.regClass) {
    // The register takes the text of the choice, not its index, just as `setup_enum` reads it.
    case VYN_UP_CLASS_ENUM: return write_text_register(handle, enum_text(upState.selected));
    case VYN_UP_CLASS_NUMERIC: return save_numeric_bounded(handle);
    case VYN_UP_CLASS_STRING:
      if (!is_address_handle(handle)) return 0;
      return save_addresses();
    case VYN_UP_CLASS_SECURITY:
      if (upState.selection == 1) REVLK_Set_Password_Security_Disabled();
      return 1;
    case VYN_UP_CLASS_PASSWORD:
      if (!REVLKJQ_SetUser0Password(upState.password)) return 0;
      // Later register writes present `pw.entered`, so it must follow the new password; it is
      // changed only once the new one has been accepted.
      pw.entered = upState.password;
      return 1;
    default: return 0;
  }
}

const char* VYN_UP_SelectedEnumText() {
  return upState.regClass == VYN_UP_CLASS_ENUM ? enum_text(upState.selected) : "";
}

// ---- password entry -------------------------------------------------------------

int VYN_UP_SetupVerify(VynEditBuffer* edit) {
  pw.entered = 0;
  pw.cursor = 1;
  edit->regClass = VYN_UP_CLASS_PASSWORD;
  // The digits are shown masked even if the typed number equals the factory password, so the entry
  // never switches to the default's name.
  write_password_text(edit, 0, 1, true);
  write_password_bounds(edit);
  return 1;
}

void VYN_UP_EditVerify(VynEditBuffer* edit, uint32_t direction) {
  edit_password(edit, pw.cursor, direction, &pw.entered, true);
  write_password_bounds(edit);
}

// Moves the cursor between 1 and the number of password digits without redrawing; the next
// `VYN_UP_EditVerify` shows it.
void VYN_UP_ShiftVerifyCursor(uint32_t direction) {
  if (direction == VYN_UP_DOWN && pw.cursor > 1) pw.cursor -= 1;
  if (direction == VYN_UP_UP && pw.cursor < VYN_UP_PASSWORD_DIGITS) pw.cursor += 1;
}

void VYN_UP_ResetVerifyCursor() { pw.cursor = 1; }

void VYN_UP_ClearVerify() {
  // Back to the value that no eight digits can produce, so an earlier entry is not used for later
  // writes.
  pw.entered = 0xFFFFFFFFu;
  pw.cursor = 1;
}

int VYN_UP_DoVerify() {
  PasswordField entered{}, stored{};
  // The typed and the stored number are built into fields by the same function, so the comparison
  // is between like forms.
  REVLK_BuildPassword_From_UserNumValueNum(REVLK_USER_METER, pw.entered, entered.data());
  REVLK_BuildPassword_From_UserNumValueNum(REVLK_USER_METER, REVLKJQ_GetUser0Password(), stored.data());
  const int match = REVLK_PasswordFieldsEqual(entered.data(), stored.data());
  uint32_t locked_out = 0;
  // Every attempt is registered, matching or not, and the answer decides the outcome rather than
  // `match` itself. On a refusal, `locked_out` separates a lock-out from a wrong password.
  const int answer = AUTHLOG_registerAuthEvent(AUTHLOG_IFACE_FRONT_PANEL, AUTHLOG_PROTOCOL_FRONT_PANEL,
                                               REVLK_USER_METER, match, entered.data() + 2, &locked_out);
  if (answer == 1) return VYN_UP_VERIFY_OK;
  return locked_out != 0 ? VYN_UP_VERIFY_LOCKED_OUT : VYN_UP_VERIFY_WRONG;
}
