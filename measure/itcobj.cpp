// The Instrument Transformer Correction modules' state, registers,
// initialisation and curve validation.
#include <cmath>

#include "framework/err.h"
#include "framework/shared_constants.h"
#include "measure/itc.h"

// clang-format off
const std::array<ItcElement, ITC_NUM_MODULES> ITC_Element = {{
    {0x0F07, 0x0F16}, {0x0F08, 0x0F17}, {0x0F09, 0x0F18}, {0x0F0A, 0x0F19}, {0x0F0B, 0x0F1A}, {0x0F0C, 0x0F1B},
}};
// clang-format on

std::array<AnyData, ITC_NUM_MODULES> ITC_RatioType{}, ITC_PhaseType{};
// The characters of these texts lie in ITC_RatioText and ITC_PhaseText, which text_decl ties to
// the cells.
std::array<AnyData, ITC_NUM_MODULES> ITC_RatioData{}, ITC_PhaseData{};
std::array<AnyData, ITC_NUM_MODULES> ITC_Rating{};
// The parsed form of the two texts: index 0 is the ratio curve, index 1 the phase curve. Power-up
// and the online check both write it and must agree on these indexes.
std::array<std::array<ItcCorrectionTable, 2>, ITC_NUM_MODULES> ITC_Correction{};
MODHELP_DEFINE_FIXED_STATE(ITC, ITC_NUM_MODULES, 2);

namespace {

// 120 characters and the closing NUL, 121 bytes.
constexpr std::size_t kTextSize = ITC_MAX_TEXT + 1;
std::array<std::array<char, kTextSize>, ITC_NUM_MODULES> ITC_RatioText{};
std::array<std::array<char, kTextSize>, ITC_NUM_MODULES> ITC_PhaseText{};

// The online check takes values up to 1 as defined (type_defined in itcmap.cpp), so a further type
// has to be admitted there as well.
constexpr std::array<EnumEntry, 2> kTypeEntries = {{{0, "None"}, {1, "Piecewise Linear"}}};
constexpr EnumList kTypes{kTypeEntries.data(), 2};
// The limits are bit patterns of 32-bit floats. 0x42F00000 has the exponent 133 - 127 = 6 and the
// significand 1.875, and 1.875 * 64 = 120.
constexpr NBBounds kVoltageRating{ADT_FLOAT, 0x3DCCCCCD /* 0.1 */, 0x42F00000 /* 120 */, 0x447A0000 /* 1000 */,
                                  ADT_FLOAT};
constexpr NBBounds kCurrentRating{ADT_FLOAT, 0x3A83126F /* 0.001 */, 0x40A00000 /* 5 */, 0x41A00000 /* 20 */,
                                  ADT_FLOAT};

// Register-name columns.
enum ItcColumn : uint16_t {
  // These values index ITC_Register_Names, so both lists must keep one order. itcmap.cpp uses the
  // same columns as plain numbers, 2 to 6 in kFamilies and 7 in kCorrColumn, which have to move
  // along.
  ITC_COL_SOURCE = 0,
  ITC_COL_ENABLE,
  ITC_COL_RATIO_TYPE,
  ITC_COL_PHASE_TYPE,
  ITC_COL_RATIO_DATA,
  ITC_COL_PHASE_DATA,
  ITC_COL_RATING,
  ITC_COL_CORR,
};
// clang-format off
constexpr std::array<const char*, 9> ITC_Register_Names = {
    "Source",         "Enable", "Ratio Correction Type", "Phase Correction Type", "Ratio Correction Data",
    "Phase Correction Data", "Secondary Nominal Rating", "CORR", "Event",
};
// clang-format on

constexpr RegisterDecl decl(RegClass cls, uint16_t column, std::array<HandleRun, REGCAT_MAX_RUNS> runs,
                            std::array<AnyData, ITC_NUM_MODULES>& cells) {
  // Sets what the setup registers have in common; type_decl, text_decl and rating_decl add their
  // own members to the result.
  return {.cls = cls, .flags = REG_CREATED, .name_index = column, .runs = runs, .cells = MODHELP_cells(cells)};
}
constexpr RegisterDecl type_decl(uint16_t column, uint16_t base, std::array<AnyData, ITC_NUM_MODULES>& cells) {
  RegisterDecl d = decl(RegClass::Enumerated, column, MODHELP_run(base, ITC_NUM_MODULES), cells);
  d.enums = &kTypes;
  return d;
}
constexpr RegisterDecl text_decl(uint16_t column, uint16_t base, std::array<AnyData, ITC_NUM_MODULES>& cells,
                                 const char* text, std::array<std::array<char, kTextSize>, ITC_NUM_MODULES>& buffers) {
  RegisterDecl d = decl(RegClass::String, column, MODHELP_run(base, ITC_NUM_MODULES), cells);
  d.text_size = kTextSize;
  d.text_default = text;
  d.text_kind = ST_BUFFER;
  // The rows of the nested array lie one after the other, so a pointer and a stride reach them
  // all: the text of instance 2 starts 242 characters after the first.
  d.text_buffers = Strided<char>{buffers[0].data(), static_cast<std::ptrdiff_t>(kTextSize)};
  return d;
}
// Both rating declarations share the cells and the column; they differ in the handles they cover
// and in their bounds.
constexpr RegisterDecl rating_decl(std::array<HandleRun, REGCAT_MAX_RUNS> runs, const NBBounds* bounds) {
  RegisterDecl d = decl(RegClass::BoundedNumeric, ITC_COL_RATING, runs, ITC_Rating);
  d.bounds = bounds;
  return d;
}

// The setup list of method 1004 is written out per instance (itcmap.cpp):
// the rating has two declarations, for its two bounds.
constexpr std::array<RegisterDecl, 5> ITC_Setups = {
    type_decl(ITC_COL_RATIO_TYPE, ITC_RATIO_TYPE_HANDLE, ITC_RatioType),
    type_decl(ITC_COL_PHASE_TYPE, ITC_PHASE_TYPE_HANDLE, ITC_PhaseType),
    text_decl(ITC_COL_RATIO_DATA, ITC_RATIO_DATA_HANDLE, ITC_RatioData, "{100,1.000},{10,1.000}", ITC_RatioText),
    text_decl(ITC_COL_PHASE_DATA, ITC_PHASE_DATA_HANDLE, ITC_PhaseData, "{100,0},{10,0}", ITC_PhaseText),
    rating_decl(MODHELP_run(ITC_RATING_HANDLE, 3), &kVoltageRating),
};
// The current channels' ratings: handle 0 (none) for the voltage channels.
constexpr std::array<RegisterDecl, 1> ITC_Others = {
    rating_decl({{{0, 1}, {0, 1}, {0, 1}, {ITC_RATING_HANDLE + 3, 3}}}, &kCurrentRating),
};

}  // namespace

// Gives the parser a pointer that is never null, whatever the cell holds.
const char* ITC_text_of(const AnyData& cell) {
  const auto* text = static_cast<const char*>(AnyData_CastTo_VoidPtr(&cell));
  return text != nullptr ? text : "";
}

constinit const ModuleRegisters ITC_registers{ITC_CLASS_ID, ITC_MODULE_HANDLE, 0,          ITC_NUM_MODULES,
                                              {},           ITC_Setups,        ITC_Others, ITC_Register_Names};

void ITC_Factory_Init() {
  // Runs ahead of the loop, so that the state and links written below are the ones that remain.
  MODHELP_factory_init(ITC_Type);
  // The Enable register belongs to a module that may not exist yet: without
  // its value the input reads always off.
  const AnyData* enable = ERR_value_pointer(ITC_ENABLE_HANDLE);
  for (uint16_t i = 0; i < ITC_NUM_MODULES; ++i) {
    ITC_State[i] = 1;
    ITC_setInputHandle(i, ITC_Element[i].source);
    ITC_setEnableHandle(i, ITC_ENABLE_HANDLE);
    // All instances share one Enable handle, so a single lookup before the loop serves them. The
    // handle is stored even where the value falls back to _BV_always_off.
    ITC_setEnablePointer(i, enable != nullptr ? enable : &_BV_always_off);
  }
}

// Rebuilds the parsed curves from the stored texts. The return values are not used: a failed parse
// leaves count 0, or count 8 with the first eight points where the text has a ninth.
void ITC_PowerUp_Init() {
  for (uint16_t i = 0; i < ITC_NUM_MODULES; ++i) {
    ITC_Parse_Data(ITC_text_of(ITC_PhaseData[i]), &ITC_Correction[i][1]);
    ITC_Parse_Data(ITC_text_of(ITC_RatioData[i]), &ITC_Correction[i][0]);
  }
}

// An index out of range is ignored without a report, here and in the two setters below.
void ITC_setInputHandle(uint16_t i, uint16_t handle) {
  if (i < ITC_NUM_MODULES) ITC_Input[i][0].handle = handle;
}
void ITC_setEnableHandle(uint16_t i, uint16_t handle) {
  if (i < ITC_NUM_MODULES) ITC_Input[i][1].handle = handle;
}
// Keeps the pointer and not the value, so the AnyData behind it must live as long as the link.
void ITC_setEnablePointer(uint16_t i, const AnyData* value) {
  if (i < ITC_NUM_MODULES) ITC_Input[i][1].value = value;
}
