// AnyData: the one tagged value of the object framework. Every register
// value, method argument, method result and exception is an AnyData.
//
// Layout in memory: byte 0 belongs to the owner of the cell (a register keeps
// its create flag there) and no AnyData operation touches it; byte 1 is the
// tag; the value slot holds a 32-bit value in place (16-bit forms in its low
// half, 8-bit forms in its low byte, complex as one 32-bit word with the real
// part low) or a pointer. The slot is pointer-wide on this platform; where an
// AnyData is sent, stored or shared, its 6-byte wire form (flag, tag, 32-bit
// value) is written by the code that owns that format.
//
// Setters of in-place forms store the value in the first bytes of the slot
// and clear the rest of it. Everything reached through the slot's pointer is
// read and written with memcpy, so it may be unaligned. A pointer form whose
// slot is null reads as 0 and its setters only set the tag.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/timestamp.h"

enum AnyDataTag : uint8_t {
  ADT_NONE = 0,
  ADT_FLOAT = 1,
  ADT_INT32 = 2,
  ADT_UINT32 = 3,
  ADT_INT16 = 4,
  ADT_UINT16 = 5,
  ADT_INT8 = 6,
  ADT_UINT8 = 7,
  ADT_COMPLEX = 8,
  ADT_DELTA = 9,
  ADT_BOOLEAN = 10,
  ADT_VOID = 11,
  ADT_EXCEPTION = 12,  // also "not available"
  ADT_FLOAT_PTR = 13,
  ADT_INT32_PTR = 14,
  ADT_UINT32_PTR = 15,
  ADT_INT16_PTR = 16,
  ADT_UINT16_PTR = 17,
  ADT_INT8_PTR = 18,
  ADT_UINT8_PTR = 19,
  ADT_COMPLEX_PTR = 20,
  ADT_BOOLEAN_PTR = 21,
  ADT_FLOAT_ARRAY = 22,
  ADT_INT32_ARRAY = 23,
  ADT_UINT32_ARRAY = 24,
  ADT_INT16_ARRAY = 25,
  ADT_UINT16_ARRAY = 26,
  ADT_INT8_ARRAY = 27,
  ADT_UINT8_ARRAY = 28,  // byte string or NUL-terminated text
  ADT_COMPLEX_ARRAY = 29,
  ADT_BOOLEAN_ARRAY = 30,
  ADT_EXT_EXCEPTION = 31,
  ADT_STRING_LIST = 32,
  ADT_PTR_PTR = 33,
  ADT_TIMESTAMP_PTR = 34,
  ADT_DRE_RECORD = 35,
  ADT_WAVEFORM_RECORD = 36,
  ADT_INPUT_CLASSES = 37,
  ADT_HANDLE_LIST = 38,
  ADT_HANDLE_PTR = 39,
  ADT_EVENT_LOG_ENTRY = 40,
  ADT_MAKE_NOT_AVAILABLE = 41,  // write argument only
  ADT_SECURITY_PTR = 42,
  ADT_SECURITY_PAIRS = 43,
  ADT_LOG_POSITION_LIST = 44,
  ADT_FIXED3 = 45,
  ADT_FIXED3_PTR = 46,
  ADT_CALENDAR_DATA = 47,
  ADT_PROFILE = 48,
  ADT_CALENDAR_BLOCK = 49,  // value form of a calendar register
  ADT_UPDATE_RATE_PTR = 50,
  ADT_VOID_PTR = 51,
  ADT_FIXED6 = 52,
  ADT_FIXED6_PTR = 53,
  ADT_DOUBLE_PTR = 54,
};

struct AnyData {
  uint8_t flag;  // owner's byte (create flag of a register); never read or written by AnyData operations
  uint8_t type;  // AnyDataTag
  union Slot {
    uint32_t u32;
    int32_t i32;
    float f;
    uint16_t u16;
    int16_t i16;
    uint8_t u8;
    int8_t i8;
    void* ptr;
    uint64_t raw;
  } v;
};

// The record of an extended exception (tag 31), written into the buffer the
// AnyData points at.
struct ExtException {
  uint16_t code;
  int32_t value;
  const char* text;
};

// Any buffer a caller hands to a method for its result must hold at least this
// many bytes (and be suitably aligned), so that an extended exception fits.
inline constexpr std::size_t ANYDATA_MIN_RESULT_BUFFER = sizeof(ExtException);

// A result buffer for calls whose reply is small; `alignas` keeps the
// exception record and pointer-sized fields naturally aligned.
template <std::size_t N>
struct alignas(8) AnyBuffer {
  static_assert(N >= ANYDATA_MIN_RESULT_BUFFER);
  unsigned char bytes[N];
  void* data() { return bytes; }
};

// AnyData_PrintToString writes numbers and "TRUE"/"FALSE" in at most this
// many bytes (the NUL included); a text (tags 27 and 28) is copied whole, so
// for those the buffer must hold the text and its NUL.
inline constexpr std::size_t ANYDATA_PRINT_BUFFER = 48;

// Two signed 16-bit parts of a complex AnyData.
struct AnyComplex {
  int16_t re;
  int16_t im;
};

// ---- setters -----------------------------------------------------------
void AnyData_Set_Type(AnyData* a, uint8_t tag);
void AnyData_Set_Exception(AnyData* a, int32_t code);
void AnyData_Set_Float(AnyData* a, float value);
void AnyData_Set_INT32(AnyData* a, int32_t value);
void AnyData_Set_UINT32(AnyData* a, uint32_t value);
void AnyData_Set_INT16(AnyData* a, int16_t value);
void AnyData_Set_UINT16(AnyData* a, uint16_t value);
void AnyData_Set_INT8(AnyData* a, int8_t value);
void AnyData_Set_UINT8(AnyData* a, uint8_t value);
void AnyData_Set_Complx(AnyData* a, uint32_t word);  // real in the low half, imaginary in the high half
void AnyData_Set_Delta(AnyData* a, uint16_t count);
void AnyData_Set_Boolean(AnyData* a, uint32_t value);
void AnyData_Set_Fixed3(AnyData* a, int32_t thousandths);
void AnyData_Set_Fixed6(AnyData* a, int32_t millionths);
void AnyData_Set_VoidPtr(AnyData* a, void* buffer);

void AnyData_Set_Float_Point(AnyData* a, float value);
void AnyData_Set_Double_Point(AnyData* a, double value);
void AnyData_Set_INT32_POINT(AnyData* a, int32_t value);
void AnyData_Set_UINT32_POINT(AnyData* a, uint32_t value);
void AnyData_Set_INT16_POINT(AnyData* a, int16_t value);
void AnyData_Set_UINT16_POINT(AnyData* a, uint16_t value);
void AnyData_Set_INT8_POINT(AnyData* a, int8_t value);
void AnyData_Set_UINT8_POINT(AnyData* a, uint8_t value);
void AnyData_Set_Complex_Point(AnyData* a, uint32_t word);
void AnyData_Set_Boolean_Point(AnyData* a, uint32_t value);
void AnyData_Set_Fixed3_Point(AnyData* a, int32_t thousandths);
void AnyData_Set_Fixed6_Point(AnyData* a, int32_t millionths);
void AnyData_Set_VoidPointer_Point(AnyData* a, void* pointer);
void AnyData_Set_Timestamp_Point(AnyData* a, const TimeStamp* ts);
void AnyData_Set_Timestamp_Point_Seconds(AnyData* a, uint32_t seconds);
void AnyData_Set_Handle_POINT(AnyData* a, uint16_t handle);
void AnyData_Set_Security_POINT(AnyData* a, uint16_t level);
void AnyData_Set_UpdateRate_POINT(AnyData* a, uint16_t rate);

void AnyData_Set_INT32_ARRAY(AnyData* a, const int32_t* src, uint32_t n);
void AnyData_Set_UINT32_ARRAY(AnyData* a, const uint32_t* src, uint32_t n);
void AnyData_Set_UINT16_ARRAY(AnyData* a, const uint16_t* src, uint32_t n);
void AnyData_Set_FARRAY(AnyData* a, const uint8_t* bytes, uint32_t n);
void AnyData_Set_UINT8_ARRAY(AnyData* a, const uint8_t* text, uint32_t n);
void AnyData_Set_UINT16_ARRAY_Pointer(AnyData* a, uint16_t* p);
void AnyData_Set_UINT16_ARRAY_Element(AnyData* a, uint16_t value, uint32_t i);
void AnyData_Set_UINT32_ARRAY_Element(AnyData* a, uint32_t value, uint32_t i);
// Writes the record into the buffer the AnyData points at when it holds a
// pointer form (AnyData_IsPointerTag) with a non-null slot; otherwise the slot
// is pointed at a record of a per-thread ring of 8, valid until this thread
// has raised eight more. Sets tag 31 in both cases.
void AnyData_Set_ExtExcept(AnyData* a, uint16_t code, int32_t value, const char* text);
void AnyData_Set_CalendarData(AnyData* a, uint16_t w, uint8_t b1, uint8_t b2, uint32_t n, const uint32_t* days);
void AnyData_Set_Profile(AnyData* a, uint32_t n_index, const uint16_t* index, uint32_t n_act, const uint32_t* act);
void AnyData_Set_Simple_Type_and_Value(AnyData* a, uint8_t tag, uint32_t bits);

// ---- readers and casts -------------------------------------------------
// Float sources never cast with undefined results: the int32, int64, fixed3
// and fixed6 casts saturate at their target's limits and give 0 for NaN; the
// uint32, 16-bit and 8-bit casts take their low bits from the value truncated
// to 64 bits (saturated the same way). The fixed3 cast of a float in place
// rounds to nearest, halves away from zero; of a fixed6 value it is the value
// / 1000, truncated toward zero.
void* AnyData_CastTo_VoidPtr(const AnyData* a);
uint32_t AnyData_Get_UINT32_ARRAY_Element(const AnyData* a, uint32_t i);
uint16_t AnyData_Get_UINT16_ARRAY_Element(const AnyData* a, uint32_t i);
// Element i of a table of pointer-wide entries (a string list: element 0 the
// count, then the text pointers).
const char* AnyData_Get_StrPtr_ARRAY_Element(const AnyData* a, uint32_t i);
uint32_t AnyData_Get_ComplxMagnitude(const AnyData* a);
double AnyData_CastTo_Double(const AnyData* a);
float AnyData_CastTo_Float(const AnyData* a);
int32_t AnyData_CastTo_INT32(const AnyData* a);
int64_t ANYDATA_castToInt64(const AnyData* a);
uint32_t AnyData_CastTo_UINT32(const AnyData* a);
int32_t AnyData_CastTo_Fixed3(const AnyData* a);
int32_t AnyData_CastTo_Fixed6(const AnyData* a);
int16_t AnyData_CastTo_INT16(const AnyData* a);
uint16_t AnyData_CastTo_UINT16(const AnyData* a);
int8_t AnyData_CastTo_INT8(const AnyData* a);
uint8_t AnyData_CastTo_UINT8(const AnyData* a);
AnyComplex AnyData_CastTo_Complex(const AnyData* a);
uint32_t AnyData_CastTo_Boolean(const AnyData* a);
int32_t AnyData_RoundTo_INT32(const AnyData* a);
float AnyData_CastArrayElement_Float(const AnyData* a, uint32_t i);

// ---- comparisons (1 or 0, first operand against the second) -------------
int AnyData_Less(const AnyData* a, const AnyData* b);
int AnyData_LessEqual(const AnyData* a, const AnyData* b);
int AnyData_Greater(const AnyData* a, const AnyData* b);
int AnyData_GreaterEqual(const AnyData* a, const AnyData* b);
int AnyData_LessAbs(const AnyData* a, const AnyData* b);
int AnyData_GreaterAbs(const AnyData* a, const AnyData* b);

// ---- copies and conversion -----------------------------------------------
void AnyData_Copy(const AnyData* src, AnyData* dst);
void AnyData_Copy_SimpleToPoint(const AnyData* src, AnyData* dst);
void AnyData_Copy_PointToSimple(const AnyData* src, AnyData* dst);
void AnyData_Copy_ToArray(const AnyData* src, AnyData* array, uint32_t i);
void AnyData_Absolute(const AnyData* src, AnyData* dst);
void AnyData_ConvertTo(AnyData* a, uint8_t tag);
uint8_t AnyData_Get_ArrayTypeEquiv(const AnyData* a);

// ---- checks and text -------------------------------------------------------
int AnyData_CheckNumeric(const AnyData* a);
int AnyData_CheckSimpleNumeric(const AnyData* a);
// The tags AnyData_CheckSimpleNumeric accepts: the in-place numbers, boolean
// and exception.
constexpr bool AnyData_IsSimpleNumericTag(uint8_t t) {
  constexpr uint64_t tags = [] {
    uint64_t bits = 1ull << ADT_BOOLEAN | 1ull << ADT_EXCEPTION | 1ull << ADT_FIXED3 | 1ull << ADT_FIXED6;
    for (unsigned n = ADT_FLOAT; n <= ADT_COMPLEX; ++n) bits |= 1ull << n;
    return bits;
  }();
  return t < 64 && ((tags >> t) & 1) != 0;
}
int AnyData_CheckPointNumeric(const AnyData* a);
// 1 printed, 0 not printable (buffer left empty; also a text form with a null
// slot). See ANYDATA_PRINT_BUFFER for the size the buffer needs.
int AnyData_PrintToString(const AnyData* a, char* buffer);

// ---- helpers of this implementation ----------------------------------------
// True for the tags whose slot holds a pointer: 13-40 (31 points at its
// exception record), 42-44, 46-51, 53 and 54. Not 41 (a write argument with
// no slot meaning), nor the in-place forms 1-12, 45 and 52.
bool AnyData_IsPointerTag(uint8_t tag);
// Reads the extended exception an AnyData carries (tag 31); false otherwise.
bool AnyData_Get_ExtExcept(const AnyData* a, ExtException* out);
// A simple AnyData of the given tag and 32-bit value (flag byte 0).
AnyData AnyData_Make(uint8_t tag, uint32_t bits);
// An AnyData that points at a caller's buffer (tag 51).
AnyData AnyData_MakeBuffer(void* buffer);

// ---- constant texts used as event values -----------------------------------
// The alert service's message texts and the Alert and Log Export modules'
// event texts.
// clang-format off
#define ANYSTR_ALERT_LIST(X)                                                                       \
  X(AlertM100, "MSG1: No response from modem for ''ATZ'' command.")                                \
  X(AlertM99, "MSG3: Modem returns error for USER initialization string.")                         \
  X(AlertM98, "MSG6: No response from modem for USER initialization string.")                      \
  X(AlertM97, "MSG7: Modem did not connect to destination.")                                       \
  X(AlertM87, "MSG8: No ACK received from VYN Alarm Server.")                                      \
  X(AlertM96, "MSG9: posIORead error.")                                                            \
  X(AlertM91, "MSG10: Unable to open serial port.")                                                \
  X(AlertM95, "MSG12: No dial tone.")                                                              \
  X(AlertM94, "MSG14: Dialing - have busy signal.")                                                \
  X(AlertM93, "MSG15: Serial port is busy, unable to send alert.")                                 \
  X(AlertM92, "MSG16: Unable to block config changes on serial port.")                             \
  X(AlertM90, "MSG18: Have carrier drop.")                                                         \
  X(AlertM81, "MSG19: Email alert send FAILURE.")                                                  \
  X(AlertM86, "MSG20: Overall alert timeout. Alert protocol has not unloaded and may be hungup.")  \
  X(AlertM85, "MSG22: Module has Invalid alert state.")                                            \
  X(AlertM88, "MSG23: Force disconnect while paging.")                                             \
  X(AlertM84, "MSG24: Alert service - invalid calling handle.")                                    \
  X(AlertM83, "MSG25: Alert service is already being used by other module.")                       \
  X(AlertM82, "MSG27: Alert protocol already running.")                                            \
  X(AlertM89, "MSG28: Alphanumeric paging timeout.")                                               \
  X(AlertM80, "MSG29: Port hardware is not installed.")                                            \
  X(Alert0, "MSG30: Alert send was SUCCESSFUL.")                                                   \
  X(Alert17, "MSG31: Pending send was canceled by reset pulse.")                                   \
  X(Alert15, "MSG32: Module received trigger pulse.")                                              \
  X(Alert16, "MSG33: Module was triggered while sending alert.")                                   \
  X(Alert1, "MSG34: Enter lockout period.")                                                        \
  X(Alert2, "MSG35: Exit lockout period.")                                                         \
  X(Alert3, "MSG36: Lockout canceled by reset pulse.")                                             \
  X(Alert4, "MSG37: Retry canceled by reset pulse.")                                               \
  X(Alert11, "MSG38: Initiate Email alert.")                                                       \
  X(Alert10, "MSG39: Initiate Numericpager alert.")                                                \
  X(Alert9, "MSG40: Initiate Alphanumeric alert.")                                                 \
  X(Alert8, "MSG42: Initiate VYN (Velorin) alert.")                                                \
  X(Alert12, "MSG43: Initiate Ascii alert.")                                                       \
  X(Alert13, "MSG44: Initiate MV90 sequence.")                                                     \
  X(Alert14, "MSG47: Re-send alert after power outage.")                                           \
  X(Alert5, "MSG48: Enter retry state.")                                                           \
  X(Alert6, "MSG49: Exit retry state.")                                                            \
  X(Alert7, "MSG50: Final alert attempt done, going to IDLE state.")                               \
  X(Alert18, "MSG51: Alert parameters changed.")                                                   \
  X(Alert19, "Null message.")                                                                      \
  X(AlertEvent, "Alert Event")                                                                     \
  X(EmailExchangeError, "Email message exchange error")                                            \
  X(EmailSendFailed, "Email send failed")                                                          \
  X(SendFailed, "Send failed")                                                                     \
  X(NoRecordsToSend, "Send pulsed but no records to send")                                         \
  X(AlreadySending, "Send pulsed while already sending")                                          

// Each is {0, tag 28, pointer to its constant text}, except AnyStr_Void.
#define ANYSTR_LIST(X)                                                                   \
  X(CalibrationKAL, "Standard calibration")                                             \
  X(CalibrationKALO, "Standard offset calibration")                                     \
  X(CalibrationKWRP, "Calibration phases written")                                      \
  X(CalibrationKWRN, "Calibration NL's written")                                        \
  X(CalibrationKWR, "Calibration constants written")                                    \
  X(CalibrationKOWR, "Calibration o-terms written")                                     \
  X(RecoveredError, "Recovered Error")                                                  \
  X(Information, "Information")                                                         \
  X(SecondsChanged, "Seconds changed")                                                  \
  X(SecondsSkipped, "Seconds skipped")                                                  \
  X(SecondsRepeated, "Seconds repeated")                                                \
  X(IOREMOVE, "I/O Expander Removed")                                                   \
  X(IOUNK, "Incompatible I/O Expander Attached")                                        \
  X(IOADDED, "I/O Expander Attached")                                                   \
  X(EthernetParameterUpdatedByBOOTP, "Ethernet parameters updated by BootP")            \
  X(FailedToClearRecorder, "Failed Clear Data Recorder")                                \
  X(MasterResetNotCompleted, "Master Reset Not Completed")                              \
  X(MasterResetCompleted, "Master Reset Completed")                                     \
  X(TermLockout, "Serial Terminal Locked Out")                                          \
  X(TelnetLockedOut, "Telnet Locked Out")                                               \
  X(HardwareSecurityEnabled, "Hardware Security Enabled")                               \
  X(HardwareSecurityDisabled, "Hardware Security Disabled")                             \
  X(MeterPasswordChanged, "Meter Password Changed")                                     \
  X(SoftwareSecurityEnabled, "Password Security Enabled")                               \
  X(SoftwareSecurityDisabled, "Password Security Disabled")                             \
  X(eventLimitReached, "Event log has exceeded its threshold of 70 events per second.") \
  X(LimitExceeded, "Limit Exceeded")                                                    \
  X(Incremented, "Incremented")                                                         \
  X(BooleanValueFalse, "Boolean Value False")                                           \
  X(BooleanValueTrue, "Boolean Value True")                                             \
  X(RideThruExceeded, "Power Loss Ride through exceeded")                               \
  X(SwitchToNormalPWRMode, "Switch to Normal PWR mode")                                 \
  X(SwitchToRideThruPWRMode, "Switch to ride through PWR mode")                         \
  X(LineVoltDetected, "Power Supply Line Voltage Detected")                             \
  X(LineVoltLost, "Power Supply Line Voltage Loss Detected")                            \
  X(PexoError, "Pexo Error")                                                            \
  X(TLConnectError, "Transport Layer Connect Failure")                                  \
  X(FWIncompatible, "Rosk/Pexo Firmware Incompatible")                                  \
  X(PexoProb, "Pexo Config Problem")                                                    \
  X(TLDisabled, "Transport Layer Disabled")                                             \
  X(MallocFailed, "Memory Allocate Failed")                                             \
  X(Warning, "Warning")                                                                 \
  X(SchedulerEnded, "Ended")                                                            \
  X(CalendarExpired, "Expired")                                                         \
  X(SchedulerEndSoon, "Ending on Expiry")                                               \
  X(CalendarExpiring, "Impending Expiry")                                               \
  X(DisturbanceEnd, "Disturbance End")                                                  \
  X(DisturbanceStart, "Disturbance Start")                                              \
  X(SetupChanged, "SetupChanged")                                                       \
  X(ModuleDestroyed, "Module Destroyed")                                                \
  X(ModuleCreated, "Module Created")                                                    \
  X(OffLabelErased, "Off-Label Erased")                                                 \
  X(OnLabelErased, "On-Label Erased")                                                   \
  X(LabelErased, "Label Erased")                                                        \
  X(OffLabelWritten, "Off-Label Written")                                               \
  X(OnLabelWritten, "On-Label Written")                                                 \
  X(LabelWritten, "Label Written")                                                      \
  X(InputNA, "Input Not Available")                                                     \
  X(NotAvailable, "Not Available")                                                      \
  X(IrregularPU, "Internal Event")                                                      \
  X(PleaseCallKVT, "Please Call KVT")                                                   \
  X(AXSeepCorrupt, "AX SEEP Corrupt")                                                   \
  X(MBSeepCorrupt, "MB SEEP Corrupt")                                                   \
  X(NoHandle, "No Handle")                                                              \
  X(NoPoint, "No Pointer")                                                              \
  X(Reinit, "Re-initialize")                                                            \
  X(Internal, "Internal Error")                                                         \
  X(PulseFin, "Pulse Finished")                                                         \
  X(OldBatteryRemaining, "Old Battery % Remaining")                                     \
  X(NewBatteryRemaining, "New Battery % Remaining")                                     \
  X(ValueChanged, "Value Changed")                                                      \
  X(PartialFactoryInit, "Partial Factory Init")                                         \
  X(MemoryUpgrade, "Memory Upgrade")                                                    \
  X(FirmwareUpgrade, "Firmware Upgrade")                                                \
  X(FactoryInit, "Factory Init")                                                        \
  X(PowerUp, "Power Up")                                                                \
  X(PowerDown, "Power Down")                                                            \
  X(BatteryLow, "Battery Low")                                                          \
  X(Pulsed, "Pulsed")                                                                   \
  X(Reset, "Reset")                                                                     \
  X(Shutdown, "Shutdown")                                                               \
  X(FreqHigh, "Freq Too High")                                                          \
  X(Extern, "External")                                                                 \
  X(Extreme, "Extreme")                                                                 \
  X(Inactive, "Inactive")                                                               \
  X(Active, "Active")                                                                   \
  X(InputsChanged, "Inputs Changed")                                                    \
  X(SecondsAdjusted, "Seconds Changed")                                                 \
  X(SecondsToBeAdjusted, "Seconds about to change")                                     \
  X(SecondsDrifted, "Adjustment done")                                                  \
  X(ClockFineTuning, "Fine clock tuning needed")                                        \
  X(TimeChangeReq, "Time Change Request")                                               \
  X(ChangedTime, "Changed Time")                                                        \
  X(ChangedSetup, "Changed Setup")                                                      \
  X(external_control_action, "Wrote Control Action")                                    \
  X(DSTNeedsReprogramming, "DST Needs Reprogramming")                                   \
  X(DSTEnd, "DST Ended")                                                                \
  X(DSTStart, "DST Started")                                                            \
  X(Integrator_Result_Preset, "Integrator Value Preset")                                \
  X(BadDataRecord, "Bad Data Record Found")                                             \
  X(NominalNotPositive, "Nominal is <= 0")                                              \
  X(VoltsModeChanged, "VoltsMode changed")                                              \
  X(ModuleDisabled, "Module Disabled")                                                  \
  X(DefaultUser, "Default User")                                                        \
  X(User1, "User 1")                                                                    \
  X(User2, "User 2")                                                                    \
  X(User3, "User 3")                                                                    \
  X(User4, "User 4")                                                                    \
  X(User5, "User 5")                                                                    \
  X(User6, "User 6")                                                                    \
  X(User7, "User 7")                                                                    \
  X(User8, "User 8")                                                                    \
  X(User9, "User 9")                                                                    \
  X(User10, "User 10")                                                                  \
  X(User11, "User 11")                                                                  \
  X(User12, "User 12")                                                                  \
  X(User13, "User 13")                                                                  \
  X(User14, "User 14")                                                                  \
  X(User15, "User 15")                                                                  \
  X(User16, "User 16")                                                                  \
  X(FactoryUser, "Factory User")                                                        \
  X(AuthVYN, "VYN")                                                                     \
  X(AuthHTTP, "HTTP")                                                                   \
  X(AuthTelnet, "Telnet")                                                               \
  X(AuthFTP, "FTP")                                                                     \
  X(AuthFactory, "Factory")                                                             \
  X(AuthFactoryL2, "Factory L2")                                                        \
  X(AuthFrontPanel, "Front Panel")                                                      \
  X(AuthOK, "Auth OK")                                                                  \
  X(AuthFail, "Auth FAIL")                                                              \
  X(AuthLockedOut, "Auth FAIL, locked out.")                                           \
  ANYSTR_ALERT_LIST(X)                                                                  \
  X(seasonChange, "Season Changed")
// clang-format on

// The events of the power-quality evaluations: a harmonic order's two
// texts for orders 2 to 50 ("H2 Out of Range", "H2 Back Within Range" ...).
#define ANYSTR_HARMONIC_ORDER(X, n)           \
  X(H##n##OutOfRange, "H" #n " Out of Range") \
  X(H##n##BackWithinRange, "H" #n " Back Within Range")
// clang-format off
#define ANYSTR_HARMONIC_ORDERS(Y, X) \
  Y(X, 2) Y(X, 3) Y(X, 4) Y(X, 5) Y(X, 6) Y(X, 7) Y(X, 8) Y(X, 9) Y(X, 10) Y(X, 11) \
  Y(X, 12) Y(X, 13) Y(X, 14) Y(X, 15) Y(X, 16) Y(X, 17) Y(X, 18) Y(X, 19) Y(X, 20) Y(X, 21) \
  Y(X, 22) Y(X, 23) Y(X, 24) Y(X, 25) Y(X, 26) Y(X, 27) Y(X, 28) Y(X, 29) Y(X, 30) Y(X, 31) \
  Y(X, 32) Y(X, 33) Y(X, 34) Y(X, 35) Y(X, 36) Y(X, 37) Y(X, 38) Y(X, 39) Y(X, 40) Y(X, 41) \
  Y(X, 42) Y(X, 43) Y(X, 44) Y(X, 45) Y(X, 46) Y(X, 47) Y(X, 48) Y(X, 49) Y(X, 50)
#define ANYSTR_PQ_LIST(X)                                                  \
  X(RuleTrue, "Rule True")                                                 \
  X(InvalidRule, "Invalid Rule")                                           \
  X(TransientDetected, "Transient Detected")                               \
  X(HarmonicLimitExceeded, "Harmonic Limit Exceeded")                      \
  X(InterharmonicLimitExceeded, "Interharmonic Limit Exceeded")            \
  X(HarmonicLimitRegained, "Harmonic Limit Regained")                      \
  X(InterharmonicLimitRegained, "Interharmonic Limit Regained")            \
  X(THDOutOfRange, "THD Out of Range")                                     \
  X(THDBackWithinRange, "THD Back Within Range")                           \
  X(SignalOutOfAllowedRange, "Signal Out of Allowed Range")                \
  X(LimitOK, "Limit OK")                                                   \
  X(SignalBackWithinAllowedRange, "Signal Back Within Allowed Range")      \
  ANYSTR_HARMONIC_ORDERS(ANYSTR_HARMONIC_ORDER, X)
// clang-format on

// The events of the Modbus master modules.
#define ANYSTR_MODBUS_MASTER_LIST(X) X(WriteNowPulsedWhileBusy, "Write Now Pulsed While Busy")

// The field-bus glue's event values (the IEC 61850 log file's no-space
// event).
// clang-format off
#define ANYSTR_FIELDBUS_LIST(X)                                   \
  X(Iec61850NoSpace, "No space in IEC61850 FTP folder.")          \
  X(Iec61850LogNotWritten, "Could not write IEC61850 log file.")
// clang-format on

// Every constant text, in table order.
#define ANYSTR_ALL(X) ANYSTR_LIST(X) ANYSTR_MODBUS_MASTER_LIST(X) ANYSTR_PQ_LIST(X) ANYSTR_FIELDBUS_LIST(X)

#define ANYSTR_DECLARE(name, text) extern const AnyData AnyStr_##name;
ANYSTR_ALL(ANYSTR_DECLARE)
#undef ANYSTR_DECLARE
extern const AnyData AnyStr_Void;  // tag 11, null slot

// The constant texts in one table, in the order above with AnyStr_Void last,
// so that a stored or sent AnyData can name one by its index.
#define ANYSTR_ONE(name, text) +1
inline constexpr uint32_t ANYSTR_COUNT = 1 ANYSTR_ALL(ANYSTR_ONE);
#undef ANYSTR_ONE
const AnyData* AnyStr_ByIndex(uint32_t index);  // null beyond the table
int32_t AnyStr_IndexOf(const AnyData* a);       // by content: tag 28 with a constant's text pointer, or
                                                // any tag 11 (AnyStr_Void); -1 otherwise
int32_t AnyStr_IndexOfText(const char* text);   // -1 when no constant has that text pointer
