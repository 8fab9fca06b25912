// The Factory module (class 527, one instance, handle 3, manager 151): the
// meter's identity (device type, compliance, options, revision, feature set,
// serial number, template names, device name and namespace, owner and tags,
// network hardware address), the alternate PT/CT ratios, the nominal
// frequency and the factory and user calibration factors with their
// calibration temperatures.
//
// It has no step of its own. Its handler checks the device name and
// namespace when the module goes online, and tells the calculation core to
// recompute its scales when a scaling or calibration register changes
// (`FAC_ConfirmSetupChange`). The module is online from factory
// initialisation on; while online its setup registers cannot change.
//
// The module holds the cells of the factory and user calibration constants,
// the force levels and the nominal voltage and current, which the
// calculation core (measure/calc_JZ.h, measure/calibrat.h) reads and
// writes; the core makes its scales and constants from them when the
// module asks (FAC_CalculationCore).
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/common.h"
#include "framework/provided.h"
#include "framework/regcat.h"
#include "host/timestamp.h"

inline constexpr uint16_t FAC_CLASS_ID = 527;
inline constexpr uint16_t FAC_MODULE_HANDLE = 0x0003;
inline constexpr uint16_t FAC_MANAGER_HANDLE = 151;

// Register handles.
inline constexpr uint16_t FAC_DEVICE_TYPE_HANDLE = 4864;
inline constexpr uint16_t FAC_COMPLIANCE_HANDLE = 4865;
inline constexpr uint16_t FAC_OPTIONS_HANDLE = 4866;
inline constexpr uint16_t FAC_REVISION_HANDLE = 4867;
inline constexpr uint16_t FAC_SERIAL_NUMBER_HANDLE = 4868;
inline constexpr uint16_t FAC_VYN_VERSION_HANDLE = 30510;
inline constexpr uint16_t FAC_TEMPLATE_HANDLE = 4989;
inline constexpr uint16_t FAC_DEFAULT_TEMPLATE_HANDLE = 4990;
inline constexpr uint16_t FAC_METERING_FW_REVISION_HANDLE = 22508;
inline constexpr uint16_t FAC_FEATURE_SET_HANDLE = 22509;
inline constexpr uint16_t FAC_ALT_PT_PRIM_HANDLE = 47409;  // 47409 to 47412: PT prim, PT sec, CT prim, CT sec
inline constexpr uint16_t FAC_ALT_I4_CT_PRIM_HANDLE = 47413;
inline constexpr uint16_t FAC_ALT_I4_CT_SEC_HANDLE = 47414;
inline constexpr uint16_t FAC_DEVICE_NAMESPACE_HANDLE = 22339;
inline constexpr uint16_t FAC_DEVICE_NAME_HANDLE = 22340;
inline constexpr uint16_t FAC_OWNER_HANDLE = 4933;  // 4933 to 4935: Owner, Tag1, Tag2
inline constexpr uint16_t FAC_V_FORCE_HANDLE = 29190;
inline constexpr uint16_t FAC_I_FORCE_HANDLE = 29191;
inline constexpr uint16_t FAC_NOM_FREQ_HANDLE = 31115;
inline constexpr uint16_t FAC_NOM_FREQ_NUM_HANDLE = 17007;
inline constexpr uint16_t FAC_MAC_ADDRESS_HANDLE = 39580;
inline constexpr uint16_t FAC_FACTORY_CAL_TEMP_HANDLE = 46745;
inline constexpr uint16_t FAC_USER_CAL_TEMP_HANDLE = 46746;
inline constexpr uint16_t FAC_COMM_ENABLE_FIRST_HANDLE = 49468;  // COM1 to COM4, then Ethernet
inline constexpr uint16_t FAC_NUM_COMM_ENABLES = 5;

inline constexpr uint16_t FAC_number_setup_regs_on_this_platform = 42;
inline constexpr uint16_t FAC_numberOutputHandlesOnThisPlatform = 3;

// A calibration temperature of 999 means "not calibrated".
inline constexpr int32_t FAC_NO_CAL_TEMP = 999;

// Identity texts: the serial number (14 characters and the NUL) and the
// template name written by the default framework (200 and the NUL), which
// the serial-number and template registers show; the options text, empty in
// this build.
extern char FAC_serial_number[15];
extern char FAC_template_string[201];
extern const char FAC_option_str[];
extern const char FAC_ValidNameChars[];

// Value cells of the module's own registers.
extern AnyData FAC_DeviceType, FAC_Compliance, FAC_Options, FAC_Revision, FAC_SerialNum;
extern AnyData FAC_VYNVersion, FAC_Template, FAC_DefaultTemplate, FAC_MeteringFWRevision, FAC_FeatureSet;
extern AnyData FAC_AltPTPrim, FAC_AltPTSec, FAC_AltCTPrim, FAC_AltCTSec, FAC_AltI4CTPrim, FAC_AltI4CTSec;
extern AnyData FAC_DeviceNamespace, FAC_DeviceName, FAC_Owner, FAC_Tag1, FAC_Tag2;
extern AnyData FAC_NomFreq;                                       // enumerated: 0 "60Hz", 1 "50Hz"
extern AnyData FAC_NomFreqNum;                                    // bounded uint32 0 to 400
extern AnyData FAC_MACAddress;                                    // twelve lower-case hexadecimal digits
extern AnyData FAC_FactoryCalTemp, FAC_UserCalTemp;               // numeric int32, or not available
extern std::array<AnyData, FAC_NUM_COMM_ENABLES> FAC_CommEnable;  // variant C only

// The calculation core's cells among the module's registers.
// Factory calibration constants of V1N, V2N, V3N, I1N, I2N, I3N, I1O, I2O,
// I3O: bounded registers 30127-30129, 30145-30147, 30150-30152 (float 0.1 to
// 2.0, default 1.0).
extern AnyData V1Ncal, I1Ocal, V2Ncal, I1Ncal, V3Ncal, I2Ocal, I2Ncal, I3Ocal, I3Ncal;
// Force levels in percent of full scale: bounded registers 29190 (V_force,
// float 0 to 10, default 0.072464) and 29191 (I_force, default 0.000833).
extern AnyData V_force, I_force;
// User calibration constants: bounded registers, fixed6 (tag 52), default
// 1.000000: 0xB95F V1, 0xB960 V2, 0xB961 V3, 0xB963 I1 normal, 0xB964 I2
// normal, 0xB965 I3 normal, 0xB966 I1 over-range, 0xB967 I2 over-range,
// 0xB968 I3 over-range ("V1 User Cal" .. "I3O User Cal").
extern AnyData CALC_v1UserCal, CALC_v2UserCal, CALC_v3UserCal;
extern AnyData CALC_i1NUserCal, CALC_i2NUserCal, CALC_i3NUserCal;
extern AnyData CALC_i1OUserCal, CALC_i2OUserCal, CALC_i3OUserCal;
// Nominal voltage and current (float cells): the voltage and nominal
// current full scales, which the core writes.
extern AnyData Vnom;
extern AnyData Inom;

// What the module asks of the calculation core: make its scales again, make
// its calibration constants again, and the user calibration-constant sets
// (methods of the module's own: the supported sets for a void argument,
// else one set's constants; and the write of a set), each answering like a
// method. Without the core nothing is made and the sets answer "Invalid
// request".
struct FacCalculationCore {
  void (*make_scales)();
  void (*make_cal_constants)();
  int (*supported_cal_sets)(AnyData* a);
  int (*user_cal_constants)(AnyData* a);
  int (*set_user_cal_constants)(AnyData* a);
};
extern Provided<FacCalculationCore> FAC_CalculationCore;

// Module state.
extern uint16_t FAC_State;  // 1 online, 0 offline
extern uint32_t FAC_SetupCount;
extern uint16_t FAC_Setup_Flag;
extern uint16_t FAC_Recalc_Flag;
extern uint16_t FAC_Prev_CRC;
extern TimeStamp FAC_factoryCalTime;
extern TimeStamp FAC_userCalTime;

// The module's registers in the catalogue (setups in the order of the
// setup-handle list), and its security levels.
extern const ModuleRegisters FAC_registers;
extern const std::array<MethodSecurity, 20> FAC_MethodSecurity;

// Factory: sanity flags, online, setup counter 0, the alternate I4 CT ratio
// not available. Mode 1 (full) clears both calibration times and sets both
// calibration temperatures to 999 (not available); mode 2 (partial) shows
// again each temperature whose stored value is not 999.
void FAC_Factory_Init(int mode);
// The network hardware address from the host (`enet_get_addr`) into the MAC
// Address register, as "%02x%02x%02x%02x%02x%02x".
void FAC_PowerUp_Init();
// The Factory module's part of the bounded registers' factory init: this
// model keeps no nominal voltage or current register of its own, so the
// calculation core's nominal cells (Vnom, Inom) are made float.
void NB_Set_FAC_DataTypes();

// Model hooks.
// After a setup register changed: the serial number, registers 29163 to
// 29193, NomFreq and NomFreqNum make the calculation core recompute its
// scales and calibration constants; the alternate PT/CT ratios (47409 to
// 47414) its scales. 1.
int FAC_ConfirmSetupChange(uint16_t register_handle);
int FAC_RequestSetupChange();  // 1
int32_t FAC_getFacCalTemp();
int32_t FAC_getUserCalTemp();
// 999 clears the factory calibration time and makes the temperature not
// available; any other value is stored and stamped with the current time.
// A persistent-store backup is requested. 0.
int FAC_setFacCalTemp(int32_t temperature);
// Stamps the user calibration time and stores the temperature.
void FAC_setUserCalTemp(int32_t temperature);
// 1 when the options text has "B" (IRIG-B) at index 15.
int FAC_IsIrigbOptionPresent();
void FAC_initOutPutRegisters();    // nothing in this model
void FAC_updateOutPutRegisters();  // nothing in this model

// Method handler.
int FAC_Map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester);
