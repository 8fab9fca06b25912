// The Instrument Transformer Correction modules: per measured channel, the
// correction curves of the external instrument transformer (a ratio and a
// phase curve, each a text of points, measure/itc_parse.h) with the
// transformer's secondary nominal rating. Going online validates both
// curves; power-up parses them into tables. No step: nothing else reads the
// tables. Fixed objects, online from factory init.
//
//   class 590 "ITC" "Instr Xformer Correction", 6 instances 0x2800-0x2805
//   (V1 V2 V3 I1 I2 I3 CORR), manager 0xBF. Inputs fixed: Source (the
//   channel's reference) and Enable (0x608D).
//
// Setup registers, instance i at base + i (the handle blocks keep room for
// 12 instances): "Ratio Correction Type" 0x8DA5, "Phase Correction Type"
// 0x8DB1 (enumerated 0 "None", 1 "Piecewise Linear", default "None"),
// "Ratio Correction Data" 0x98DC, "Phase Correction Data" 0x98E8 (texts of
// at most 120 characters), "Secondary Nominal Rating" 0x47D6 (float;
// voltage channels 0.1 to 1000, default 120; current channels 0.001 to 20,
// default 5).
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/modhelp.h"
#include "framework/regcat.h"
#include "measure/itc_parse.h"

inline constexpr uint16_t ITC_CLASS_ID = 590;
inline constexpr uint16_t ITC_MODULE_HANDLE = 0x2800;
inline constexpr uint16_t ITC_NUM_MODULES = 6;
inline constexpr uint16_t ITC_MANAGER_HANDLE = 0xBF;
inline constexpr uint16_t ITC_RATIO_TYPE_HANDLE = 0x8DA5;
inline constexpr uint16_t ITC_PHASE_TYPE_HANDLE = 0x8DB1;
inline constexpr uint16_t ITC_RATIO_DATA_HANDLE = 0x98DC;
inline constexpr uint16_t ITC_PHASE_DATA_HANDLE = 0x98E8;
inline constexpr uint16_t ITC_RATING_HANDLE = 0x47D6;
inline constexpr uint16_t ITC_FAMILY_SIZE = 12;  // handles each setup family reserves
inline constexpr uint16_t ITC_ENABLE_HANDLE = 0x608D;

// The channel reference each instance corrects and its corrected output.
struct ItcElement {
  uint16_t source;
  uint16_t output;
};
extern const std::array<ItcElement, ITC_NUM_MODULES> ITC_Element;

// Setup values.
extern std::array<AnyData, ITC_NUM_MODULES> ITC_RatioType, ITC_PhaseType;
extern std::array<AnyData, ITC_NUM_MODULES> ITC_RatioData, ITC_PhaseData;
extern std::array<AnyData, ITC_NUM_MODULES> ITC_Rating;

// The parsed curves: [instance][0 ratio, 1 phase].
extern std::array<std::array<ItcCorrectionTable, 2>, ITC_NUM_MODULES> ITC_Correction;

MODHELP_DECLARE_FIXED_STATE(ITC, ITC_NUM_MODULES, 2);

extern const ModuleRegisters ITC_registers;
extern const ModuleType ITC_Type;

// Setup counts 0, every instance online with its fixed source and enable.
void ITC_Factory_Init();
// Every instance's phase text and ratio text parsed into its tables.
void ITC_PowerUp_Init();
// 2: "V1 CORR" .. "I3 CORR".
int ITC_Read_Name(uint16_t instance, AnyData* a);
// 1031 true: the first refusal of the instance's curves, null when both
// are sound (the tables keep what was parsed).
void ITC_setInputHandle(uint16_t instance, uint16_t handle);
void ITC_setEnableHandle(uint16_t instance, uint16_t handle);
void ITC_setEnablePointer(uint16_t instance, const AnyData* value);
// The text of a string register's cell ("" for none).
const char* ITC_text_of(const AnyData& cell);
