// The Factory module's data, its registers in the catalogue and its
// initialisation.
#include <array>
#include <cstdio>

#include "framework/cells.h"
#include "framework/fac.h"
#include "framework/regdecl.h"
#include "host/ravo_interfaces.h"
#include "host/time_ravo.h"
#include "variant.h"

using regdecl::f32;

// Binds the module's settings and readings to typed AnyData cells, then lists the cells in
// constant tables that give each its handle and, where they apply, its size, bounds and default.
// FAC_registers joins those tables and the register names for the catalogue. A text cell holds
// only a pointer, so the character arrays here are the real storage. The calibration temperatures
// are held twice, as plain integers and as cells, and the setters and FAC_Factory_Init write both.
// FAC_PowerUp_Init fills in the MAC address text before it calls FAC_initOutPutRegisters.
char FAC_serial_number[15] = "";
// Holds 200 characters and the terminator. The FAC_Template row takes its size from sizeof this
// array, so a new length here reaches the register without a second edit.
char FAC_template_string[201] = "";
const char FAC_option_str[] = "";
// Sixty-four characters: the digits, both cases of the letters, the hyphen and the dot. Space and
// underscore are not among them. sizeof gives 65, as it counts the terminator.
const char FAC_ValidNameChars[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-.";

namespace {
// One in fixed point with six decimals, so 1000000 stands for 1.000000. Being constexpr, it lets
// the user-calibration cells take their value at compile time, before any start-up code runs.
constexpr AnyData fixed6_one() {
  AnyData a{};
  a.type = ADT_FIXED6;
  a.v.i32 = 1000000;
  return a;
}
}  // namespace

using cells::float_cell;
// All nine start at 1.0, which is also the middle figure of FAC_CalFactorBounds, the bounds their
// rows share. A new starting value has to be changed in both places and stay between 0.1 and 2.0.
AnyData V1Ncal = float_cell(1.0f), I1Ocal = float_cell(1.0f), V2Ncal = float_cell(1.0f), I1Ncal = float_cell(1.0f),
        V3Ncal = float_cell(1.0f), I2Ocal = float_cell(1.0f), I2Ncal = float_cell(1.0f), I3Ocal = float_cell(1.0f),
        I3Ncal = float_cell(1.0f);
// The same 0.072464 stands in FAC_VForceBounds, as the 0.000833 of I_force does in
// FAC_IForceBounds. Change each pair together, or the cell and its declared bounds disagree.
AnyData V_force = float_cell(0.072464f);
AnyData I_force = float_cell(0.000833f);
AnyData CALC_v1UserCal = fixed6_one(), CALC_v2UserCal = fixed6_one(), CALC_v3UserCal = fixed6_one();
AnyData CALC_i1NUserCal = fixed6_one(), CALC_i2NUserCal = fixed6_one(), CALC_i3NUserCal = fixed6_one();
AnyData CALC_i1OUserCal = fixed6_one(), CALC_i2OUserCal = fixed6_one(), CALC_i3OUserCal = fixed6_one();
// Typed as float with the value zero. Neither this cell nor Inom has a row in the tables below;
// NB_Set_FAC_DataTypes converts both.
AnyData Vnom{0, ADT_FLOAT, {0}};
AnyData Inom{0, ADT_FLOAT, {0}};

namespace {

// This text and the three after it are used twice, as the first content of a cell and as the
// default in that cell's row, so one edit changes both. Each has to fit the size of 16 given in
// its row.
constexpr const char* FAC_DeviceTypeText = "Tulm";
constexpr const char* FAC_ComplianceText = "VYN_COMPLIANT";
constexpr const char* FAC_RevisionText = "TulmV403";
constexpr const char* FAC_MeteringFWRevisionText = "1.4";

// The const_cast lets one helper serve both literals and writable buffers. Cells that point at
// constant text have rows marked read-only and ST_CONSTANT, since writing through such a pointer
// is undefined behaviour. A cell whose text may change must point at one of the char arrays
// instead.
constexpr AnyData text_cell(const char* text) { return AnyData{0, ADT_UINT8_ARRAY, {.ptr = const_cast<char*>(text)}}; }

// Buffers of the string registers that own one.
char FAC_namespace_text[81] = "";
char FAC_name_text[81] = "";
char FAC_owner_text[16] = "";
char FAC_tag1_text[16] = "";
char FAC_tag2_text[16] = "";
// Two hexadecimal digits for each of six bytes, plus the terminator.
char FAC_mac_text[13] = "";

// Names used in the default names of the Factory module's registers
// ("FAC1 Template"), by register-name index.
// clang-format off
constexpr std::array<const char*, 52> FAC_Register_Names = {
    "DeviceType",       "Compliance",   "Options",      "Revision",     "SerialNum",    "VYN Version",
    "Template",         "Default Template", "Metering FW Revision", "Feature Set", "Alt PT Prim", "Alt PT Sec",
    "Alt CT Prim",      "Alt CT Sec",   "Device Namespace", "Device Name", "Owner",     "Tag1",
    "Tag2",             "V1Ncal",       "V2Ncal",       "V3Ncal",       "I1Ncal",       "I2Ncal",
    "I3Ncal",           "I1Ocal",       "I2Ocal",       "I3Ocal",       "V1 User Cal",  "V2 User Cal",
    "V3 User Cal",      "I1N User Cal", "I2N User Cal", "I3N User Cal", "I1O User Cal", "I2O User Cal",
    "I3O User Cal",     "V_force",      "I_force",      "NomFreq",      "NomFreqNum",   "MAC Address",
    "Factory Cal Temp", "User Cal Temp", "Event",       "Alt I4 CT Prim", "Alt I4 CT Sec", "COM1 Enable",
    "COM2 Enable",      "COM3 Enable",  "COM4 Enable",  "Ethernet Enable",
};
// clang-format on

constexpr NBBounds FAC_VYNVersionBounds{ADT_UINT32, 9, 9, 9, ADT_UINT32};
// The limits apply to each side of a ratio by itself: a primary of 1 with a secondary of 5 is
// within them, although the ratio is below one.
constexpr NBBounds FAC_RatioBounds{ADT_FLOAT, f32(1.0f), f32(1.0f), f32(999999.0f), ADT_FLOAT};
constexpr NBBounds FAC_CalFactorBounds{ADT_FLOAT, f32(0.1f), f32(1.0f), f32(2.0f), ADT_FLOAT};
// In the units of fixed6_one this is 0.990094 to 1.010106, about one percent either side of
// 1.000000.
constexpr NBBounds FAC_UserCalBounds{ADT_FIXED6, 990094, 1000000, 1010106, ADT_FIXED6};
constexpr NBBounds FAC_VForceBounds{ADT_FLOAT, f32(0.0f), f32(0.072464f), f32(10.0f), ADT_FLOAT};
constexpr NBBounds FAC_IForceBounds{ADT_FLOAT, f32(0.0f), f32(0.000833f), f32(10.0f), ADT_FLOAT};
constexpr NBBounds FAC_NomFreqNumBounds{ADT_UINT32, 0, 60, 400, ADT_UINT32};

// The codes are enum values, not frequencies. FAC_NomFreq starts at code 0, "60Hz", which agrees
// with the 60 that FAC_NomFreqNum starts with.
constexpr std::array<EnumEntry, 2> FAC_NomFreqEntries = {{{0, "60Hz"}, {1, "50Hz"}}};
constexpr EnumList FAC_NomFreqEnum{FAC_NomFreqEntries.data(), static_cast<uint16_t>(FAC_NomFreqEntries.size())};
// Zero means enabled, so a cell must not be tested as a plain Boolean for "on". The FAC_CommEnable
// cells start at 1, "Disabled", the same code their rows give.
constexpr std::array<EnumEntry, 3> FAC_CommEnableEntries = {{{0, "Enabled"}, {1, "Disabled"}, {2, "Not Available"}}};
constexpr EnumList FAC_CommEnableEnum{FAC_CommEnableEntries.data(),
                                      static_cast<uint16_t>(FAC_CommEnableEntries.size())};

constexpr uint8_t RO = REG_READ_ONLY;
constexpr uint8_t KEEP = REG_KEEP;

using regdecl::bounded;
using regdecl::enumerated;
using regdecl::numeric;
using regdecl::string;

}  // namespace

AnyData FAC_DeviceType = text_cell(FAC_DeviceTypeText);
AnyData FAC_Compliance = text_cell(FAC_ComplianceText);
AnyData FAC_Options = text_cell(FAC_option_str);
AnyData FAC_Revision = text_cell(FAC_RevisionText);
// Points at the global array itself, so text copied into FAC_serial_number shows through the
// register without any change to this cell.
AnyData FAC_SerialNum = text_cell(FAC_serial_number);
// The bounds of this register are 9 at both ends, so a new version number has to be entered here
// and in FAC_VYNVersionBounds.
AnyData FAC_VYNVersion{0, ADT_UINT32, {.u32 = 9}};
AnyData FAC_Template = text_cell(FAC_template_string);
AnyData FAC_DefaultTemplate = text_cell(variant::kDefaultTemplate);
AnyData FAC_MeteringFWRevision = text_cell(FAC_MeteringFWRevisionText);
AnyData FAC_FeatureSet = text_cell(variant::kFeatureSet);
AnyData FAC_AltPTPrim{0, ADT_FLOAT, {.f = 1.0f}};
AnyData FAC_AltPTSec{0, ADT_FLOAT, {.f = 1.0f}};
AnyData FAC_AltCTPrim{0, ADT_FLOAT, {.f = 1.0f}};
AnyData FAC_AltCTSec{0, ADT_FLOAT, {.f = 1.0f}};
// Starts as an exception, not as 1.0 like the other ratio cells. FAC_Factory_Init puts this cell
// and FAC_AltI4CTSec back to an exception in every mode.
AnyData FAC_AltI4CTPrim{0, ADT_EXCEPTION, {0}};
AnyData FAC_AltI4CTSec{0, ADT_EXCEPTION, {0}};
AnyData FAC_DeviceNamespace = text_cell(FAC_namespace_text);
AnyData FAC_DeviceName = text_cell(FAC_name_text);
AnyData FAC_Owner = text_cell(FAC_owner_text);
AnyData FAC_Tag1 = text_cell(FAC_tag1_text);
AnyData FAC_Tag2 = text_cell(FAC_tag2_text);
AnyData FAC_NomFreq{0, ADT_UINT16, {.u16 = 0}};
AnyData FAC_NomFreqNum{0, ADT_UINT32, {.u32 = 60}};
AnyData FAC_MACAddress = text_cell(FAC_mac_text);
AnyData FAC_FactoryCalTemp{0, ADT_EXCEPTION, {0}};
AnyData FAC_UserCalTemp{0, ADT_EXCEPTION, {0}};
// The five cells exist in every variant; FAC_NUM_OTHER_REGISTERS decides whether their rows reach
// the catalogue.
std::array<AnyData, FAC_NUM_COMM_ENABLES> FAC_CommEnable = {{
    {0, ADT_UINT16, {.u16 = 1}},
    {0, ADT_UINT16, {.u16 = 1}},
    {0, ADT_UINT16, {.u16 = 1}},
    {0, ADT_UINT16, {.u16 = 1}},
    {0, ADT_UINT16, {.u16 = 1}},
}};

// This value and the three after it repeat what FAC_Factory_Init sets, so the module begins in the
// same state whether or not that function has run.
uint16_t FAC_State = 1;
uint32_t FAC_SetupCount = 0;
uint16_t FAC_Setup_Flag = 0;
uint16_t FAC_Recalc_Flag = 1;
uint16_t FAC_Prev_CRC = 0;
// A zero time goes with an absent calibration: FAC_setFacCalTemp writes it again when it is given
// FAC_NO_CAL_TEMP.
TimeStamp FAC_factoryCalTime{0, 0};
TimeStamp FAC_userCalTime{0, 0};

namespace {

// The calibration temperatures as last stored (999: not calibrated); the
// output registers show them while they are not 999.
int32_t fac_factory_cal_temp = FAC_NO_CAL_TEMP;
int32_t fac_user_cal_temp = FAC_NO_CAL_TEMP;

// In the order of the setup-handle list (method 1004).
constexpr std::array<RegisterDecl, FAC_number_setup_regs_on_this_platform> FAC_Setup_Registers = {
    string(RO, 0, FAC_DEVICE_TYPE_HANDLE, &FAC_DeviceType, 16, FAC_DeviceTypeText, ST_CONSTANT),
    string(RO, 1, FAC_COMPLIANCE_HANDLE, &FAC_Compliance, 16, FAC_ComplianceText, ST_CONSTANT),
    string(RO, 2, FAC_OPTIONS_HANDLE, &FAC_Options, 32, FAC_option_str, ST_CONSTANT),
    string(RO, 3, FAC_REVISION_HANDLE, &FAC_Revision, 16, FAC_RevisionText, ST_CONSTANT),
    string(RO | KEEP, 4, FAC_SERIAL_NUMBER_HANDLE, &FAC_SerialNum, sizeof FAC_serial_number, "", ST_COPY_INTO),
    bounded(RO, 5, FAC_VYN_VERSION_HANDLE, &FAC_VYNVersion, &FAC_VYNVersionBounds),
    string(0, 6, FAC_TEMPLATE_HANDLE, &FAC_Template, sizeof FAC_template_string, "", ST_COPY_INTO),
    string(RO, 7, FAC_DEFAULT_TEMPLATE_HANDLE, &FAC_DefaultTemplate, 32, variant::kDefaultTemplate, ST_CONSTANT),
    string(RO, 8, FAC_METERING_FW_REVISION_HANDLE, &FAC_MeteringFWRevision, 16, FAC_MeteringFWRevisionText,
           ST_CONSTANT),
    string(RO, 9, FAC_FEATURE_SET_HANDLE, &FAC_FeatureSet, 16, variant::kFeatureSet, ST_CONSTANT),
    bounded(0, 10, FAC_ALT_PT_PRIM_HANDLE, &FAC_AltPTPrim, &FAC_RatioBounds),
    bounded(0, 11, FAC_ALT_PT_PRIM_HANDLE + 1, &FAC_AltPTSec, &FAC_RatioBounds),
    bounded(0, 12, FAC_ALT_PT_PRIM_HANDLE + 2, &FAC_AltCTPrim, &FAC_RatioBounds),
    bounded(0, 13, FAC_ALT_PT_PRIM_HANDLE + 3, &FAC_AltCTSec, &FAC_RatioBounds),
    string(KEEP, 14, FAC_DEVICE_NAMESPACE_HANDLE, &FAC_DeviceNamespace, sizeof FAC_namespace_text,
           "EnterDeviceNamespaceHere", ST_BUFFER, FAC_namespace_text),
    string(KEEP, 15, FAC_DEVICE_NAME_HANDLE, &FAC_DeviceName, sizeof FAC_name_text, "EnterDeviceNameHere", ST_BUFFER,
           FAC_name_text),
    string(0, 16, FAC_OWNER_HANDLE, &FAC_Owner, sizeof FAC_owner_text, "", ST_BUFFER, FAC_owner_text),
    string(0, 17, FAC_OWNER_HANDLE + 1, &FAC_Tag1, sizeof FAC_tag1_text, "", ST_BUFFER, FAC_tag1_text),
    string(0, 18, FAC_OWNER_HANDLE + 2, &FAC_Tag2, sizeof FAC_tag2_text, "", ST_BUFFER, FAC_tag2_text),
    bounded(RO | KEEP, 19, 30127, &V1Ncal, &FAC_CalFactorBounds),
    bounded(RO | KEEP, 20, 30128, &V2Ncal, &FAC_CalFactorBounds),
    bounded(RO | KEEP, 21, 30129, &V3Ncal, &FAC_CalFactorBounds),
    bounded(RO | KEEP, 22, 30145, &I1Ncal, &FAC_CalFactorBounds),
    bounded(RO | KEEP, 23, 30146, &I2Ncal, &FAC_CalFactorBounds),
    bounded(RO | KEEP, 24, 30147, &I3Ncal, &FAC_CalFactorBounds),
    bounded(RO | KEEP, 25, 30150, &I1Ocal, &FAC_CalFactorBounds),
    bounded(RO | KEEP, 26, 30151, &I2Ocal, &FAC_CalFactorBounds),
    bounded(RO | KEEP, 27, 30152, &I3Ocal, &FAC_CalFactorBounds),
    bounded(RO | KEEP, 28, 47455, &CALC_v1UserCal, &FAC_UserCalBounds),
    bounded(RO | KEEP, 29, 47456, &CALC_v2UserCal, &FAC_UserCalBounds),
    bounded(RO | KEEP, 30, 47457, &CALC_v3UserCal, &FAC_UserCalBounds),
    bounded(RO | KEEP, 31, 47459, &CALC_i1NUserCal, &FAC_UserCalBounds),
    bounded(RO | KEEP, 32, 47460, &CALC_i2NUserCal, &FAC_UserCalBounds),
    bounded(RO | KEEP, 33, 47461, &CALC_i3NUserCal, &FAC_UserCalBounds),
    bounded(RO | KEEP, 34, 47462, &CALC_i1OUserCal, &FAC_UserCalBounds),
    bounded(RO | KEEP, 35, 47463, &CALC_i2OUserCal, &FAC_UserCalBounds),
    bounded(RO | KEEP, 36, 47464, &CALC_i3OUserCal, &FAC_UserCalBounds),
    bounded(RO | KEEP, 37, FAC_V_FORCE_HANDLE, &V_force, &FAC_VForceBounds),
    bounded(RO | KEEP, 38, FAC_I_FORCE_HANDLE, &I_force, &FAC_IForceBounds),
    enumerated(RO | KEEP, 39, FAC_NOM_FREQ_HANDLE, &FAC_NomFreq, &FAC_NomFreqEnum, 0),
    bounded(RO | KEEP, 40, FAC_NOM_FREQ_NUM_HANDLE, &FAC_NomFreqNum, &FAC_NomFreqNumBounds),
    string(RO, 41, FAC_MAC_ADDRESS_HANDLE, &FAC_MACAddress, sizeof FAC_mac_text, "", ST_BUFFER, FAC_mac_text),
};

// In the order of the output-handle list (method 1003), before the event
// register.
constexpr std::array<RegisterDecl, 2> FAC_Output_Registers = {
    numeric(0, 42, FAC_FACTORY_CAL_TEMP_HANDLE, &FAC_FactoryCalTemp),
    numeric(0, 43, FAC_USER_CAL_TEMP_HANDLE, &FAC_UserCalTemp),
};

// The alternate I4 CT ratio, and in variant C the communication-enable
// registers of its limit on enabled ports.
constexpr std::array<RegisterDecl, 7> FAC_Other_Registers = {
    bounded(0, 45, FAC_ALT_I4_CT_PRIM_HANDLE, &FAC_AltI4CTPrim, &FAC_RatioBounds),
    bounded(0, 46, FAC_ALT_I4_CT_SEC_HANDLE, &FAC_AltI4CTSec, &FAC_RatioBounds),
    enumerated(0, 47, FAC_COMM_ENABLE_FIRST_HANDLE, &FAC_CommEnable[0], &FAC_CommEnableEnum, 1),
    enumerated(0, 48, FAC_COMM_ENABLE_FIRST_HANDLE + 1, &FAC_CommEnable[1], &FAC_CommEnableEnum, 1),
    enumerated(0, 49, FAC_COMM_ENABLE_FIRST_HANDLE + 2, &FAC_CommEnable[2], &FAC_CommEnableEnum, 1),
    enumerated(0, 50, FAC_COMM_ENABLE_FIRST_HANDLE + 3, &FAC_CommEnable[3], &FAC_CommEnableEnum, 1),
    enumerated(0, 51, FAC_COMM_ENABLE_FIRST_HANDLE + 4, &FAC_CommEnable[4], &FAC_CommEnableEnum, 1),
};
// The catalogue takes this many rows from the front of FAC_Other_Registers, so the two I4 rows
// must stay first: a count of 2 then drops exactly the five enable rows. Adding a row means
// revising these counts.
constexpr std::size_t FAC_NUM_OTHER_REGISTERS = variant::kHasCommPortLimit ? 7 : 2;

// Turns a stored temperature into what the register shows: 25 becomes the integer 25, while 999
// becomes an exception, so that a reader cannot take the marker for a measurement.
void fac_show_temperature(AnyData* cell, int32_t temperature) {
  if (temperature == FAC_NO_CAL_TEMP)
    AnyData_Set_Exception(cell, 0);
  else
    AnyData_Set_INT32(cell, temperature);
}

}  // namespace

// The second argument of each row is its index into FAC_Register_Names: 42 finds "Factory Cal
// Temp" and 45 finds "Alt I4 CT Prim". Index 44, "Event", has no row in these tables. A name
// inserted in the middle would shift every later one, so new names belong at the end.
const ModuleRegisters FAC_registers{
    FAC_CLASS_ID,
    FAC_MODULE_HANDLE,
    0,
    1,
    FAC_Output_Registers,
    FAC_Setup_Registers,
    std::span<const RegisterDecl>(FAC_Other_Registers.data(), FAC_NUM_OTHER_REGISTERS),
    FAC_Register_Names,
};

// Resets the working state in every mode and then treats the calibration record by mode: 1 erases
// it, 2 keeps it and rebuilds the two cells, and any other value leaves times, stored temperatures
// and their cells alone.
void FAC_Factory_Init(int mode) {
  FAC_Setup_Flag = 0;
  FAC_Recalc_Flag = 1;
  FAC_State = 1;
  FAC_SetupCount = 0;
  AnyData_Set_Exception(&FAC_AltI4CTPrim, 0);
  AnyData_Set_Exception(&FAC_AltI4CTSec, 0);
  if (mode == 1) {
    FAC_factoryCalTime = TimeStamp{0, 0};
    FAC_userCalTime = TimeStamp{0, 0};
    // The stored integers are cleared along with the cells; if only the cells were, a later call
    // with mode 2 would bring the old temperatures back.
    fac_factory_cal_temp = FAC_NO_CAL_TEMP;
    fac_user_cal_temp = FAC_NO_CAL_TEMP;
    AnyData_Set_Exception(&FAC_FactoryCalTemp, 0);
    AnyData_Set_Exception(&FAC_UserCalTemp, 0);
  } else if (mode == 2) {
    // The calibration times are not touched on this path, so a temperature that is kept also keeps
    // its date.
    fac_show_temperature(&FAC_FactoryCalTemp, fac_factory_cal_temp);
    fac_show_temperature(&FAC_UserCalTemp, fac_user_cal_temp);
  }
}

void FAC_PowerUp_Init() {
  // The desktop host supplies no address: the register shows twelve zeros.
  std::array<uint8_t, 6> address{};
  enet_get_addr(address.data());
  // The leading zero matters: a byte of 10 prints as "0a", so the text has twelve digits for any
  // address and exactly fills the buffer with its terminator.
  std::snprintf(FAC_mac_text, sizeof FAC_mac_text, "%02x%02x%02x%02x%02x%02x", address[0], address[1], address[2],
                address[3], address[4], address[5]);
  // The type is set after the pointer, so the cell ends as a character array whatever type the
  // pointer call leaves in it.
  AnyData_Set_VoidPtr(&FAC_MACAddress, FAC_mac_text);
  AnyData_Set_Type(&FAC_MACAddress, ADT_UINT8_ARRAY);
  FAC_initOutPutRegisters();
}

// Converts the values instead of only changing the type tag, which would leave the old bits to be
// read as a float.
void NB_Set_FAC_DataTypes() {
  AnyData_ConvertTo(&Vnom, ADT_FLOAT);
  AnyData_ConvertTo(&Inom, ADT_FLOAT);
}

// Returns the stored integer, so without a calibration the caller gets 999 where the register
// shows an exception, and has to test for FAC_NO_CAL_TEMP.
int32_t FAC_getFacCalTemp() { return fac_factory_cal_temp; }

int32_t FAC_getUserCalTemp() { return fac_user_cal_temp; }

// Stores the value, dates it and updates the cell before it triggers the backup, so all three are
// current by then. Passing 999 withdraws the calibration: the date returns to zero and the
// register to an exception. The result is 0 in every case.
int FAC_setFacCalTemp(int32_t temperature) {
  fac_factory_cal_temp = temperature;
  if (temperature == FAC_NO_CAL_TEMP) {
    FAC_factoryCalTime = TimeStamp{0, 0};
  } else {
    TimeGet(&FAC_factoryCalTime);
  }
  fac_show_temperature(&FAC_FactoryCalTemp, temperature);
  VYNStore_Trigger_Backup();
  return 0;
}

// Writes the integer as well as the cell, because FAC_Factory_Init in mode 2 rebuilds the cell
// from the integer; a change to the cell alone would be lost there.
void FAC_setUserCalTemp(int32_t temperature) {
  TimeGet(&FAC_userCalTime);
  fac_user_cal_temp = temperature;
  AnyData_Set_INT32(&FAC_UserCalTemp, temperature);
}
