// The Power Meter module type: its setup and output register cells, their
// declarations in the register catalogue, the setup accessors of the
// measurement engine and the method handler.
#include "measure/pow.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "framework/cells.h"
#include "framework/labels.h"
#include "framework/map2.h"
#include "framework/modhelp.h"
#include "framework/nbreg.h"
#include "framework/regdecl.h"
#include "framework/str_texts.h"
#include "framework/vynnames.h"
#include "measure/calc_JZ.h"
#include "measure/qcalc_JZ.h"

using cells::enum_cell;
using cells::float_cell;
using cells::not_available;

// One set of setup cells serves all three Power Meter instances, so a change made through one of
// them holds for the others too. An enumerated cell holds the value of an entry, not its place in
// the list: 0 is "9S - 4 Wire Wye/Delta", and 6 is the second entry.
AnyData POW_VoltsMode = enum_cell(0);
// Primary and secondary start equal, so each ratio starts at 1.0 (120 / 120, 5 / 5). The cells
// must stay floats; set_ratio_data_types converts them back to that type.
AnyData VPrim = float_cell(120.0f), VSec = float_cell(120.0f), IPrim = float_cell(5.0f), ISec = float_cell(5.0f);
AnyData I4Prim = float_cell(5.0f), I4Sec = float_cell(5.0f);
AnyData POW_V1Polarity = enum_cell(0), POW_V2Polarity = enum_cell(0), POW_V3Polarity = enum_cell(0);
AnyData POW_I1Polarity = enum_cell(0), POW_I2Polarity = enum_cell(0), POW_I3Polarity = enum_cell(0);
AnyData POW_PhaseOrder = enum_cell(0);
AnyData POW_PhaseLabels = enum_cell(0);
AnyData POW_kVA_tot_Method = enum_cell(0);

// In this module the two scales are only read, by may_setup_change, and crosswise: a new PT value
// is checked against Iscale and a new CT value against Vscale.
float Vscale = 0.0f;
float Iscale = 0.0f;

namespace {
// Every real-time cell starts not available.
constexpr AnyData kNA = not_available();
// The initialiser of POW_RT below writes out 41 entries a row. With a larger POW_RT_CELLS the
// language would fill the rest with default cells instead of kNA, without any error, so this stops
// the build until the rows are extended.
static_assert(POW_RT_CELLS == 41);
}  // namespace

// clang-format off
AnyData POW_RT[3][POW_RT_CELLS] = {
    {kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA,
    kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA},
    {kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA,
    kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA},
    {kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA,
    kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA},
};
// clang-format on
AnyData POW_Quadrant1 = not_available(), POW_Quadrant2 = not_available(), POW_Quadrant3 = not_available(),
        POW_Quadrant4 = not_available();
AnyData PhaseReversalRT = not_available();

// One state serves all three instances: 1 is online, 0 is offline. Setup registers may change only
// while it is 0, see may_setup_change.
uint16_t POW_State = 1;
// Setup counts are kept per instance, unlike the state. A change of a shared setup register
// therefore has to raise all three, as setup_changed does.
uint32_t POW_Counter[POW_NUM_INSTANCES] = {};

// clang-format off
const std::array<MethodSecurity, 21> POW_MethodSecurity = {{
    {1, SEC_READ},     {2, SEC_READ},     {3, SEC_READ},    {128, SEC_SETUP},  {129, SEC_READ},  {130, SEC_READ},
    {131, SEC_READ},   {132, SEC_READ},   {133, SEC_READ},  {1000, SEC_READ},  {1001, SEC_NEVER}, {1002, SEC_READ},
    {1007, SEC_READ},  {1003, SEC_READ},  {1004, SEC_READ}, {80, SEC_READ},    {81, SEC_NEVER},  {1005, SEC_READ},
    {1006, SEC_NEVER}, {1030, SEC_READ},  {1031, SEC_SETUP},
}};
// clang-format on

namespace {

// ---- register names ----------------------------------------------------------
// Inputs 0-9, setups 10-35, outputs 36-83.
// clang-format off
constexpr std::array<const char*, 84> PowerMeter_Module_Registers = {
    "V1", "V2", "V3", "V4", "I1", "I2", "I3", "I4", "I5", "Enable",
    "Volts Mode", "PT Prim", "PT Sec", "V4 PT Prim", "V4 PT Sec", "CT Prim", "CT Sec", "I4 CT Prim", "I4 CT Sec",
    "I5 CT Prim", "I5 CT Sec", "V1Polarity", "V2Polarity", "V3Polarity", "V4Polarity", "I1Polarity", "I2Polarity",
    "I3Polarity", "I4Polarity", "I5Polarity", "PhaseOrder", "Phase Lbls", "Current Probe", "kVA tot Method",
    "PF Sign Convention", "Nominal Frequency",
    "Vln a", "Vln b", "Vln c", "Vln avg", "Vll ab", "Vll bc", "Vll ca", "Vll avg", "I a", "I b", "I c", "I avg",
    "kW a", "kW b", "kW c", "kW tot", "kVAR a", "kVAR b", "kVAR c", "kVAR tot", "kVA a", "kVA b", "kVA c", "kVA tot",
    "Quadrant 1", "Quadrant 2", "Quadrant 3", "Quadrant 4", "PF sign a", "PF sign b", "PF sign c", "PF sign tot",
    "PF lead a", "PF lead b", "PF lead c", "PF lead tot", "PF lag a", "PF lag b", "PF lag c", "PF lag tot",
    "V unbal", "I unbal", "V 4", "I 4", "I 5", "Phase Rev", "Freq", "Event",
};
// clang-format on
constexpr uint16_t kFirstOutputName = 36;
// Index of "I 4" in the name list. It needs its own constant because the register has no position
// in the output list from which a name could be worked out.
constexpr uint16_t kNameI4 = 79;
constexpr uint16_t kNameI4CtPrim = 17;

// Input names 0, 1, 2, 4, 5, 6, 9 of the list.
constexpr std::array<uint16_t, 7> POW_InputNames = {0, 1, 2, 4, 5, 6, 9};
// The reply to method 1000 in its wire form: the count first, then the handles. The six signal
// inputs are linked to fixed references; the last one, "Enable", has no link and shows 0. The
// count must be kept equal to the number of handles after it.
constexpr std::array<uint16_t, 8> POW_input_links = {7, 0x0F16, 0x0F17, 0x0F18, 0x0F19, 0x0F1A, 0x0F1B, 0};
// Two groups: six signal inputs of class 29, "Enable" of class 21.
constexpr InputClassTable POW_InputClasses = MODHELP_input_classes({
    {6, {InputClass::ChannelReference}},
    {1, {InputClass::Boolean}},
});
constexpr std::array<uint16_t, 3> POW_UpdateRate = {3, 3, 7};
// Indexed by instance. The first Power Meter has no prefix, so its module and register names stand
// bare, while the others read "MU ..." and "HS ...".
constexpr std::array<const char*, 3> POW_Prefix = {"", "MU", "HS"};

// ---- enumerations and bounds ---------------------------------------------------
constexpr EnumEntry POW_Vmode_Entries[] = {
    {0, "9S - 4 Wire Wye/Delta"}, {6, "29S - 4 Wire Wye"}, {1, "35S - 3 Wire"}, {4, "36S - 4 Wire Wye"}, {3, "DEMO"}};
// The entry count is written by hand here and in the lists below, and must follow the array when
// an entry is added or removed.
constexpr EnumList POW_Vmode_Enums{POW_Vmode_Entries, 5};
constexpr EnumEntry POW_Polarity_Entries[] = {{0, "Normal"}, {1, "Inverted"}};
constexpr EnumList POW_Polarity_Enums{POW_Polarity_Entries, 2};
constexpr EnumEntry POW_PhaseOrder_Entries[] = {{0, "ABC"}, {1, "ACB"}};
constexpr EnumList POW_PhaseOrder_Enums{POW_PhaseOrder_Entries, 2};
constexpr EnumEntry POW_PhsLabels_Entries[] = {{0, "ABC"}, {1, "RST"}, {2, "XYZ"}, {3, "RYB"}, {4, "RWB"}, {5, "123"}};
// The values 1 to 5 also index the letter table in phase_labelled_name, which refuses anything
// above 5. A new label set needs an entry in both places and a higher limit there.
constexpr EnumList POW_PhsLabels_Enums{POW_PhsLabels_Entries, 6};
constexpr EnumEntry POW_kVA_Entries[] = {{0, "Vector Calculation"}, {1, "Sum of Phases"}};
constexpr EnumList POW_kVA_tot_Method_Enums{POW_kVA_Entries, 2};

// The middle value is the same as the starting value of VPrim; the outer two are the ends of the
// range.
constexpr NBBounds POW_VPrimaryBounds{ADT_FLOAT, regdecl::f32(1.0f), regdecl::f32(120.0f), regdecl::f32(999999.0f),
                                      ADT_FLOAT};
constexpr NBBounds POW_VSecondaryBounds{ADT_FLOAT, regdecl::f32(1.0f), regdecl::f32(120.0f), regdecl::f32(999999.0f),
                                        ADT_FLOAT};
// These bounds also serve the I4 CT primary, and the secondary bounds below the I4 CT secondary,
// so a change here moves the limits of both registers.
constexpr NBBounds POW_IPrimaryBounds{ADT_FLOAT, regdecl::f32(1.0f), regdecl::f32(5.0f), regdecl::f32(999999.0f),
                                      ADT_FLOAT};
constexpr NBBounds POW_ISecondaryBounds{ADT_FLOAT, regdecl::f32(1.0f), regdecl::f32(5.0f), regdecl::f32(999999.0f),
                                        ADT_FLOAT};

// ---- declarations -------------------------------------------------------------------
constexpr RegisterDecl setup_enum(uint16_t name, uint16_t handle, AnyData* cell, const EnumList* enums) {
  return regdecl::enumerated(0, name, handle, cell, enums, 0);
}

constexpr RegisterDecl setup_bounded(uint16_t name, uint16_t handle, AnyData* cell, const NBBounds* bounds) {
  return regdecl::bounded(0, name, handle, cell, bounds);
}

// Keeps a place in a list whose order is fixed by position. Removing a hole would shift every
// register after it.
constexpr RegisterDecl hole() { return RegisterDecl{}; }

// A numeric output with one handle per instance (0 where the instance lists
// another instance's register or none); the instances' cells are rows of
// POW_RT.
constexpr RegisterDecl rt(uint16_t name, int cell, uint16_t h0, uint16_t h1, uint16_t h2) {
  // The first run comes from the single-handle declaration, the other two are added for instances
  // 1 and 2, one handle each. The stride is the size of a whole row of POW_RT in bytes, so from
  // the cell in row 0 one step leads to the same column of the next instance.
  RegisterDecl d = regdecl::one(RegClass::Numeric, 0, name, h0, &POW_RT[0][cell]);
  d.runs[1] = HandleRun{h1, 1};
  d.runs[2] = HandleRun{h2, 1};
  d.cells.stride = static_cast<std::ptrdiff_t>(sizeof POW_RT[0]);
  return d;
}

constexpr RegisterDecl boolean(uint16_t name, uint16_t handle, AnyData* cell, const char* on, const char* off) {
  return regdecl::boolean(0, name, handle, cell, nullptr, on, off);
}

// In the order of the setup-handle list (method 1004).
// clang-format off
constexpr std::array<RegisterDecl, POW_NUM_SETUPS> POW_Setup_Registers = {
    setup_enum(10, POW_VOLTS_MODE_HANDLE, &POW_VoltsMode, &POW_Vmode_Enums),
    setup_bounded(11, POW_PT_PRIM_HANDLE, &VPrim, &POW_VPrimaryBounds),
    setup_bounded(12, POW_PT_SEC_HANDLE, &VSec, &POW_VSecondaryBounds),
    setup_bounded(15, POW_CT_PRIM_HANDLE, &IPrim, &POW_IPrimaryBounds),
    setup_bounded(16, POW_CT_SEC_HANDLE, &ISec, &POW_ISecondaryBounds),
    hole(), hole(), hole(), hole(), hole(), hole(),
    setup_enum(21, 0x7A4A, &POW_V1Polarity, &POW_Polarity_Enums),
    setup_enum(22, 0x7A4B, &POW_V2Polarity, &POW_Polarity_Enums),
    setup_enum(23, 0x7A4C, &POW_V3Polarity, &POW_Polarity_Enums),
    hole(),
    setup_enum(25, 0x7801, &POW_I1Polarity, &POW_Polarity_Enums),
    setup_enum(26, 0x7802, &POW_I2Polarity, &POW_Polarity_Enums),
    setup_enum(27, 0x7803, &POW_I3Polarity, &POW_Polarity_Enums),
    hole(), hole(),
    setup_enum(30, POW_PHASE_ORDER_HANDLE, &POW_PhaseOrder, &POW_PhaseOrder_Enums),
    hole(),
    setup_enum(31, POW_PHASE_LABELS_HANDLE, &POW_PhaseLabels, &POW_PhsLabels_Enums),
    hole(),
    setup_enum(33, POW_KVA_METHOD_HANDLE, &POW_kVA_tot_Method, &POW_kVA_tot_Method_Enums),
};
// clang-format on

// The output registers in list positions 1 to 48 (for the catalogue; the
// handle lists themselves are POW_Output_Handles).
constexpr std::array<RegisterDecl, 48> make_outputs() {
  std::array<RegisterDecl, 48> o{};
  // Here position, cell column and handle offset all run together. For k = 5 the name is 36 + 5 =
  // 41, "Vll bc", the column is 5 and the handles are 0x5805, 0x5B28 and 0x582D.
  for (uint16_t k = 0; k < 24; ++k)
    o[k] = rt(static_cast<uint16_t>(kFirstOutputName + k), k, static_cast<uint16_t>(0x5800 + k),
              static_cast<uint16_t>(0x5B23 + k), static_cast<uint16_t>(0x5828 + k));
  // The quadrants have cells of their own and a single handle each. They take no column of POW_RT,
  // which is why the columns of the outputs after them lag their positions by four.
  o[24] = boolean(kFirstOutputName + 24, 0x61FB, &POW_Quadrant1, nullptr, nullptr);
  o[25] = boolean(kFirstOutputName + 25, 0x61FC, &POW_Quadrant2, nullptr, nullptr);
  o[26] = boolean(kFirstOutputName + 26, 0x61FD, &POW_Quadrant3, nullptr, nullptr);
  o[27] = boolean(kFirstOutputName + 27, 0x61FE, &POW_Quadrant4, nullptr, nullptr);
  // Position 28 + k uses column 24 + k. For k = 12, "V unbal", that is position 40, name 76,
  // column 36, handles 0x5824 and 0x584C. Instance 1 gets 0 because it lists the register of
  // instance 0, and a handle must be declared only once.
  for (uint16_t k = 0; k < 14; ++k)  // PF sign, lead, lag; V unbal, I unbal
    o[28 + k] = rt(static_cast<uint16_t>(kFirstOutputName + 28 + k), 24 + k, static_cast<uint16_t>(0x5818 + k), 0,
                   static_cast<uint16_t>(0x5840 + k));
  // 43 "V 4" to 46: holes.
  o[46] = boolean(kFirstOutputName + 45, POW_PHASE_REV_HANDLE, &PhaseReversalRT, "ACB", "ABC");
  // From here on the name index is one behind the position: the four holes at 42 to 45 stand
  // against only three names, "V 4", "I 4" and "I 5". Position 47 thus takes name 36 + 46 = 82,
  // "Freq". register_name makes the same correction.
  o[47] = rt(kFirstOutputName + 46, RT_FREQ, 0x5827, 0, 0x584F);
  return o;
}
constexpr std::array<RegisterDecl, 48> POW_Output_Registers = make_outputs();

// Registers that belong to the module but stand in neither the output nor the setup list. The I4
// declaration must stay first, since register_name takes element 0 to recognise its handle.
constexpr std::array<RegisterDecl, 3> POW_Other_Registers = {
    rt(kNameI4, RT_I4, 0x5826, 0x5B3B, 0x584E),
    setup_bounded(kNameI4CtPrim, POW_I4_CT_PRIM_HANDLE, &I4Prim, &POW_IPrimaryBounds),
    setup_bounded(kNameI4CtPrim + 1, POW_I4_CT_SEC_HANDLE, &I4Sec, &POW_ISecondaryBounds),
};

// Method 1003 of each instance: 48 outputs and the event register.
constexpr std::array<std::array<uint16_t, POW_NUM_OUTPUTS>, 3> make_output_handles() {
  // Zeroed first, so whatever is not filled in below stays a hole: positions 42 to 45 in every
  // list, and for the third instance also the quadrants (24 to 27) and the phase reversal (46).
  std::array<std::array<uint16_t, POW_NUM_OUTPUTS>, 3> h{};
  for (uint16_t k = 0; k < 24; ++k) {
    h[0][k] = static_cast<uint16_t>(0x5800 + k);
    h[1][k] = static_cast<uint16_t>(0x5B23 + k);
    h[2][k] = static_cast<uint16_t>(0x5828 + k);
  }
  // The second instance repeats the handles of the first from here on; it has handles of its own
  // only for the first 24 outputs.
  for (uint16_t k = 0; k < 4; ++k) h[0][24 + k] = h[1][24 + k] = static_cast<uint16_t>(0x61FB + k);
  for (uint16_t k = 0; k < 14; ++k) {
    h[0][28 + k] = h[1][28 + k] = static_cast<uint16_t>(0x5818 + k);
    h[2][28 + k] = static_cast<uint16_t>(0x5840 + k);
  }
  h[0][46] = h[1][46] = POW_PHASE_REV_HANDLE;
  h[0][47] = h[1][47] = 0x5827;
  h[2][47] = 0x584F;
  for (auto& list : h) list[48] = HANDLE_EVENT_REGISTER;
  return h;
}
constexpr auto POW_Output_Handles = make_output_handles();

// Puts the exception into the reply and returns 0, the handler's result for a refused request; the
// successful paths return 1. Callers can therefore leave with "return fail(...)".
int fail(AnyData* a, uint16_t code, const char* text) {
  AnyData_Set_ExtExcept(a, code, 0, text);
  return 0;
}

int reply_text(AnyData* a, const char* text) {
  // Text longer than COM_NAME_SIZE - 1 characters is cut, which leaves room for the terminator.
  // The length sent, n + 1, includes that terminator.
  const std::size_t n = strnlen(text, COM_NAME_SIZE - 1);
  char copy[COM_NAME_SIZE];
  std::memcpy(copy, text, n);
  copy[n] = '\0';
  // The text is delivered only if the caller supplied a pointer. Otherwise the reply carries just
  // the array type with a zero value, and the request still counts as answered.
  if (AnyData_IsPointerTag(a->type) && a->v.ptr != nullptr) {
    AnyData_Set_UINT8_ARRAY(a, reinterpret_cast<const uint8_t*>(copy), static_cast<uint32_t>(n + 1));
  } else {
    a->type = ADT_UINT8_ARRAY;
    a->v.raw = 0;
  }
  return 1;
}

int reply_handles(AnyData* a, const uint16_t* list, uint32_t n) {
  AnyData_Set_UINT16_ARRAY(a, list, n);
  // The handles travel as a plain 16-bit array; the tag is put on last, so that it replaces the
  // one belonging to the array.
  a->type = ADT_HANDLE_LIST;
  return 1;
}

int read_name(uint16_t index, AnyData* a) {
  char name[COM_NAME_SIZE];
  // The name is fetched for instance 0 whatever the index, and told apart by the prefix alone:
  // instance 1 answers "MU" and the common name. The buffer for the joined text is twice the name
  // size; reply_text then cuts it to the limit.
  if (get_module_name(name, sizeof name, POW_CLASS_ID, 0) == nullptr) return fail(a, EXC_INTERNAL, Str_Internal);
  if (index == 0) return reply_text(a, name);
  char text[2 * COM_NAME_SIZE];
  std::snprintf(text, sizeof text, "%s %s", POW_Prefix[index], name);
  return reply_text(a, text);
}

int read_label(uint16_t index, AnyData* a) {
  // The failed label read may have changed the reply, and read_name needs the caller's original
  // pointer to deliver its text, so the request is kept here and put back before the fallback.
  const AnyData caller = *a;
  if (LABELS_Read_Label(a, static_cast<uint16_t>(POW_MODULE_HANDLE + index), LABEL_KIND_LABEL)) return 1;
  *a = caller;
  return read_name(index, a);
}

int write_state(uint16_t index, AnyData* a) {
  const uint32_t state = AnyData_CastTo_UINT32(a);
  // Only a boolean given by pointer is accepted, with the value 0 or 1. Any other type is refused
  // even if its value would convert to 0 or 1.
  if (a->type != ADT_BOOLEAN_PTR || state > 1) return fail(a, EXC_BAD_ARGUMENT, Str_WrongDataType);
  // Writing the state that already holds succeeds but does not raise the setup count.
  if (state != POW_State) {
    POW_Inc_SetupCount(index);
    POW_State = static_cast<uint16_t>(state);
  }
  AnyData_Set_Boolean_Point(a, 1);
  return 1;
}

// Position (0-based) of a handle in the instance's output list, or -1.
int output_position(uint16_t index, uint16_t handle) {
  // The holes in the list are stored as 0, so without this test handle 0 would be found at the
  // first hole, and register_name would give it a name.
  if (handle == 0) return -1;
  // The search ends before position 48, so the event register is not found here.
  for (int p = 0; p < 48; ++p)
    if (POW_Output_Handles[index][static_cast<std::size_t>(p)] == handle) return p;
  return -1;
}

// Method 30002: the name of one of the module's registers (the requester).
int register_name(uint16_t index, AnyData* a, uint16_t handle) {
  std::size_t which = 0;
  uint16_t instance = 0;
  // The setup registers are shared by the instances, so their names carry no prefix. Handle 0 is
  // kept out of the search because the setup list contains holes.
  if (handle != 0 && COM_Find_Register(handle, POW_Setup_Registers, &which, &instance))
    return COM_Get_RegNameWithCustomModulePrefix(a, nullptr, POW_CLASS_ID, POW_Setup_Registers[which].name_index, 0);
  if (handle == POW_I4_CT_PRIM_HANDLE || handle == POW_I4_CT_SEC_HANDLE)
    return COM_Get_RegNameWithCustomModulePrefix(
        a, nullptr, POW_CLASS_ID, handle == POW_I4_CT_PRIM_HANDLE ? kNameI4CtPrim : kNameI4CtPrim + 1, 0);
  uint16_t name = 0;
  if (const int p = output_position(index, handle); p >= 0) {
    // Up to position 41 name and position run together; behind the four holes the name is one
    // lower. Position 46 gives 36 + 46 - 1 = 81, "Phase Rev".
    name = static_cast<uint16_t>(p < 42 ? kFirstOutputName + p : kFirstOutputName + p - 1);
  } else if (handle == REGCAT_handle_of(POW_Other_Registers[0], index)) {
    name = kNameI4;
  } else {
    return fail(a, EXC_NOT_AVAILABLE, Str_BadHandle);
  }
  return COM_Get_RegNameWithCustomModulePrefix(a, POW_Prefix[index], POW_CLASS_ID, name, 0);
}

// Method 30003: may a setup register change now.
int may_setup_change(AnyData* a, uint16_t handle) {
  // The module must be offline for any setup change, including registers that have no scale check
  // below.
  if (POW_State != 0) return fail(a, EXC_BAD_ARGUMENT, Str_NoSetupChanges);
  // The value asked for, not yet stored. Each case pairs it with the stored other half of its
  // ratio, so changing primary and secondary one after the other is checked at each step.
  const double x = AnyData_CastTo_Double(a);
  double numerator = 0.0, divisor = 0.0;
  switch (handle) {
    case POW_PT_PRIM_HANDLE:
      // Works out primary x the other scale x the nominal value / secondary, which has to stay
      // below 3.3e10. For example, with a primary of 12000, a secondary of 120, Iscale 40 and Vnom
      // 120, it is 12000 x 40 x 120 / 120 = 480000, which passes.
      numerator = x * Iscale * AnyData_CastTo_Double(&Vnom);
      divisor = POW_Get_PtSecondary();
      break;
    case POW_PT_SEC_HANDLE:
      numerator = static_cast<double>(POW_Get_PtPrimary()) * Iscale * AnyData_CastTo_Double(&Vnom);
      divisor = x;
      break;
    case POW_CT_PRIM_HANDLE:
      numerator = x * Vscale * AnyData_CastTo_Double(&Inom);
      divisor = POW_Get_CtSecondary();
      break;
    case POW_CT_SEC_HANDLE:
      numerator = static_cast<double>(POW_Get_CtPrimary()) * Vscale * AnyData_CastTo_Double(&Inom);
      divisor = x;
      break;
    default: return 1;
  }
  // A zero secondary gives no scale to check (the calculation core then
  // takes the ratio as 1.0).
  if (divisor != 0.0 && numerator / divisor >= 3.3e10) return fail(a, EXC_BAD_ARGUMENT, Str_KVAOutOfBounds);
  return 1;
}

// Method 30004: a setup register changed.
int setup_changed(AnyData* a, uint16_t handle) {
  // All instances share the setup registers, so each one's setup count moves, whichever instance
  // received the call.
  for (uint16_t i = 0; i < POW_NUM_INSTANCES; ++i) POW_Inc_SetupCount(i);
  switch (handle) {
    case POW_VOLTS_MODE_HANDLE:
      // The volts mode affects the data types in both calculation parts; the ratios and polarities
      // below go through CalcInit_scales instead. In both cases the DSP update flag is raised
      // last, after that work is done. Other registers, such as the phase labels, only raise the
      // counts.
      CalcSet_DataTypes();
      QcalcSet_DataTypes();
      QCALC_setDspPowerMeterSettingsUpdateFlag();
      break;
    case POW_PT_PRIM_HANDLE:
    case POW_PT_SEC_HANDLE:
    case POW_CT_PRIM_HANDLE:
    case POW_CT_SEC_HANDLE:
    case 0x7A4A:
    case 0x7A4B:
    case 0x7A4C:
    case 0x7801:
    case 0x7802:
    case 0x7803:
      CalcInit_scales();
      QCALC_setDspPowerMeterSettingsUpdateFlag();
      break;
    default: break;
  }
  AnyData_Set_Boolean_Point(a, 1);
  return 1;
}

// Method 30038: an output's name with the phase letters of "Phase Lbls".
int phase_labelled_name(uint16_t index, AnyData* a, uint16_t handle) {
  static constexpr const char* letters[6] = {nullptr, "rst", "xyz", "ryb", "rwb", "123"};
  const uint16_t labels = AnyData_CastTo_UINT16(&POW_PhaseLabels);
  // With 0, "ABC", there is nothing to replace, as the names in the list already use a, b and c.
  // The request then fails like one for an unknown register.
  if (labels == 0 || labels > 5) return fail(a, EXC_NOT_AVAILABLE, Str_BadHandle);
  // Phase outputs: first position of each group of three, and its base name.
  struct Group {
    int first;
    const char* base;
  };
  // Each group covers only its three phase values. The fourth position, the average or total,
  // carries no phase letter and so falls through to the exception; "Vll avg" at position 7 is an
  // example.
  static constexpr Group groups[] = {{0, "Vln"},  {4, "Vll"},      {8, "I"},        {12, "kW"},    {16, "kVAR"},
                                     {20, "kVA"}, {28, "PF sign"}, {32, "PF lead"}, {36, "PF lag"}};
  const int p = output_position(index, handle);
  for (const Group& g : groups) {
    // A position of -1, for a handle not in the list, lies below every group and so also ends in
    // the exception.
    if (p < g.first || p > g.first + 2) continue;
    const int k = p - g.first;
    const char* l = letters[labels];
    const char one[2] = {l[k], '\0'};
    // The second letter of a line-to-line name is the next phase, wrapping round after the third.
    // With "RST", handle 0x5806 is position 6, so k = 2: the letters are "t" and letter 3 % 3 = 0,
    // "r", and the name is "Vll tr". The same position of instance 1, 0x5B29, reads "MU Vll tr".
    const char two[2] = {l[(k + 1) % 3], '\0'};
    const bool line_to_line = g.first == 4;
    char text[2 * COM_NAME_SIZE];
    if (index == 0) {
      if (line_to_line)
        std::snprintf(text, sizeof text, "%s %s%s", g.base, one, two);
      else
        std::snprintf(text, sizeof text, "%s %s", g.base, one);
    } else {
      if (line_to_line)
        std::snprintf(text, sizeof text, "%s %s %s%s", POW_Prefix[index], g.base, one, two);
      else
        std::snprintf(text, sizeof text, "%s %s %s", POW_Prefix[index], g.base, one);
    }
    return reply_text(a, text);
  }
  return fail(a, EXC_NOT_AVAILABLE, Str_BadHandle);
}

}  // namespace

// Built at compile time, so the record is complete before any start-up code runs. It refers to the
// cells and lists above, which therefore must have static lifetime.
constinit const ModuleRegisters POW_registers{
    POW_CLASS_ID,        POW_MODULE_HANDLE,           0, POW_NUM_INSTANCES, POW_Output_Registers, POW_Setup_Registers,
    POW_Other_Registers, PowerMeter_Module_Registers,
};

// ---- setup accessors -------------------------------------------------------------

uint16_t POW_Get_VoltsMode() { return AnyData_CastTo_UINT16(&POW_VoltsMode); }
uint16_t POW_Get_PhaseOrder() { return AnyData_CastTo_UINT16(&POW_PhaseOrder); }
// Mode 1 is "35S - 3 Wire". Mode 7 counts as three-wire too, although the volts mode list offers
// no entry with that value.
int POW_Is_3Wire() {
  const uint16_t mode = POW_Get_VoltsMode();
  return mode == 1 || mode == 7 ? 1 : 0;
}
float POW_Get_PtPrimary() { return AnyData_CastTo_Float(&VPrim); }
float POW_Get_PtSecondary() { return AnyData_CastTo_Float(&VSec); }
float POW_Get_CtPrimary() { return AnyData_CastTo_Float(&IPrim); }
float POW_Get_CtSecondary() { return AnyData_CastTo_Float(&ISec); }
// There is no V4 ratio to set, the setup list has holes there, so both halves are fixed and the
// ratio is 1.0.
float POW_Get_V4PtPrimary() { return 1.0f; }
float POW_Get_V4PtSecondary() { return 1.0f; }

uint16_t POW_Get_Polarity(uint16_t channel) {
  const AnyData* cells[7] = {&POW_V1Polarity, &POW_V2Polarity, &POW_V3Polarity, nullptr,
                             &POW_I1Polarity, &POW_I2Polarity, &POW_I3Polarity};
  // Channels run V1 V2 V3 V4 I1 I2 I3. V4 has no polarity register, and it reads as 0, "Normal",
  // as does any channel from 7 up. The range test must come first, since it guards the table
  // access.
  if (channel >= 7 || cells[channel] == nullptr) return 0;
  return AnyData_CastTo_UINT16(cells[channel]);
}

// ---- initialisation ------------------------------------------------------------------

void POW_Factory_Init() {
  for (uint32_t& c : POW_Counter) c = 0;
  POW_State = 1;
  // Only the type is overwritten, which is enough to make each real-time cell read as an
  // exception; the old value stays beneath it. The setup cells, the quadrants and the phase
  // reversal are left as they are.
  for (auto& set : POW_RT)
    for (AnyData& cell : set) cell.type = ADT_EXCEPTION;
}

void POW_Inc_SetupCount(uint16_t instance) {
  if (instance < POW_NUM_INSTANCES) POW_Counter[instance] += 1;
}

namespace {
void set_ratio_data_types() {
  // These are the six cells declared with float bounds. The enumerated setup cells are not
  // included.
  for (AnyData* cell : {&VPrim, &VSec, &IPrim, &ISec, &I4Prim, &I4Sec}) AnyData_ConvertTo(cell, ADT_FLOAT);
}
}  // namespace

constinit const NbCellOwner POW_NbCells{set_ratio_data_types};
PROVIDE(NB_CellOwners, POW_NbCells);

// ---- method handler ------------------------------------------------------------------

namespace {

int POW_Map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  if (index >= POW_NUM_INSTANCES) return MAP2_object_does_not_exist(a);
  const auto module_handle = static_cast<uint16_t>(POW_MODULE_HANDLE + index);
  switch (method) {
    // Answered ahead of the common check, so these three give "not implemented" whatever the
    // module's state. The security table marks the same methods as never allowed.
    case VYN_METHOD_81:
    case VYN_WRITE_INPUT_HANDLES:
    case VYN_METHOD_1006: return fail(a, EXC_NOT_IMPLEMENTED, Str_ToBeDone);
    default: break;
  }
  // Runs before any method is carried out; a result of 0 ends the request here.
  if (COM_check_module_method(POW_MODULE_HANDLE, index, method, a, 0, POW_State) == 0) return 0;
  switch (method) {
    case VYN_READ_CLASS: return COM_Module_Read_Class(a, POW_CLASS_ID);
    case VYN_READ_NAME: return read_name(index, a);
    case VYN_READ_LABEL: return read_label(index, a);
    case VYN_READ_SETUP_COUNT: return COM_Module_Read_SetupCount(a, POW_Counter[index]);
    case VYN_WRITE_LABEL: return LABELS_Write_Label(a, module_handle, LABEL_KIND_LABEL, requester);
    case VYN_READ_SECURITY_LEVEL: return COM_Read_SecurityLevel(a, POW_MethodSecurity);
    case VYN_READ_ALL_SECURITY_LEVELS: return COM_Read_AllSecurityLevels(a, POW_MethodSecurity);
    case VYN_READ_PARENT: return COM_Read_ParentHandle(a, POW_MANAGER_HANDLE);
    case VYN_READ_OWNERS: return COM_Read_Owners(a, module_handle);
    case VYN_IS_A: return COM_IsA(a, POW_CLASS_ID);
    case VYN_READ_INPUT_HANDLES: return reply_handles(a, POW_input_links.data(), POW_input_links.size());
    case VYN_READ_INPUT_CLASSES: return COM_Read_InputClasses(a, POW_InputClasses);
    case VYN_READ_OUTPUT_HANDLES: {
      // One element longer than the list itself, because the count goes in front of the handles.
      // The holes are sent as 0, so each output keeps its position for every instance.
      std::array<uint16_t, POW_NUM_OUTPUTS + 1> list{};
      list[0] = POW_NUM_OUTPUTS;
      std::copy(POW_Output_Handles[index].begin(), POW_Output_Handles[index].end(), list.begin() + 1);
      return reply_handles(a, list.data(), list.size());
    }
    case VYN_READ_SETUP_HANDLES: return COM_Read_Setup_Handles(0, a, POW_Setup_Registers);
    case VYN_READ_UPDATE_PERIOD: AnyData_Set_UpdateRate_POINT(a, POW_UpdateRate[index]); return 1;
    case VYN_READ_INPUT_NAMES:
      return COM_Read_InputNames(POW_CLASS_ID, a, POW_InputNames.data(), static_cast<uint16_t>(POW_InputNames.size()));
    case VYN_WRITE_SETUP_COUNT: return COM_write_setup_count(a, &POW_Counter[index]);
    case VYN_READ_STATE: return COM_Read_State(0, a, &POW_State);
    case VYN_WRITE_STATE: return write_state(index, a);
    // For the internal methods here the requester argument carries the handle of the register
    // concerned, not that of a caller.
    case VYN_INT_REGISTER_NAME: return register_name(index, a, requester);
    case VYN_INT_MAY_SETUP_CHANGE: return may_setup_change(a, requester);
    case VYN_INT_SETUP_CHANGED: return setup_changed(a, requester);
    case VYN_INT_SANITY_CHECK: AnyData_Set_Boolean_Point(a, 1); return 1;
    case VYN_INT_DEFAULT_LABEL: return phase_labelled_name(index, a, requester);
    default: return fail(a, EXC_INVALID_REQUEST, Str_GetLost);
  }
}

// The Power Meter answers on its own (it is no type of the helper); its
// description places the class. The third Power Meter (the high-speed one)
// runs at high speed.
constexpr std::array<uint8_t, POW_NUM_INSTANCES> kFixedSpeeds = {SQR_SPEED_ONE_SECOND, SQR_SPEED_ONE_SECOND,
                                                                 SQR_SPEED_HIGH};
// Ties the pieces together: the catalogue record, the manager, POW_Map as the handler, a fixed
// speed for each instance and POW_Factory_Init as the factory step. The speeds are in instance
// order and must stay as many as there are instances.
constinit const ModuleType POW_Type{.registers = &POW_registers,
                                    .manager = POW_MANAGER_HANDLE,
                                    .map = POW_Map,
                                    .sequencer = {.row = 1, .fixed_speeds = kFixedSpeeds},
                                    .factory = MODHELP_INIT(32, POW_Factory_Init)};
MODHELP_REGISTER(POW_Type);

}  // namespace
