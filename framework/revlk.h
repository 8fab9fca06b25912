// Revenue lock and access approval: the access control every method call
// passes before it reaches an object.
//
//   - the revenue (hardware) lock: an enable flag, and a lock state that
//     holds while the meter is not in test mode (register 24731 reads
//     false); while enabled and locked, the listed revenue modules cannot
//     be reconfigured;
//   - passwords: the meter password (user 0), which also switches plain
//     password security on and off, and the factory user's (user 255); the
//     security users 1 to 16 keep theirs in the Security Options module
//     (framework/sop.h);
//   - per-task security records: each task (a connection, the front panel)
//     holds the password field its client presented, whether that login is
//     valid, whether it found the user locked out, its protocol and a comm
//     flag. Records are keyed by the task identity (`cjtkid`), so each
//     connection's login is its own;
//   - the gate `REVLK_Map2_Approve_Revenue`, which Map2 calls for every
//     request.
//
// The meter-model half (lock state, user-0 and factory passwords, start-up
// hooks) is framework/revlkJZ.cpp, the common half (records, lists, gate)
// framework/revlk.cpp.
//
// Locks: the record table is guarded by `sempass` (taken for at most
// 1000 ms); no other lock is taken while it is held, and the gate copies the
// caller's record and releases it before its nested calls. The rest is
// framework data, under the framework lock of the caller.
//
// Passwords are never printed, logged, traced or put in a reply, event or
// exception.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "framework/anydata.h"

// ---- access rights -----------------------------------------------------------

inline constexpr uint16_t REVLK_ACCESS_READ = 1;
inline constexpr uint16_t REVLK_ACCESS_PEAK_DEMAND_RESET = 2;
inline constexpr uint16_t REVLK_ACCESS_TIME_SYNC = 4;
inline constexpr uint16_t REVLK_ACCESS_FULL_CONFIG = 8;
inline constexpr uint16_t REVLK_ACCESS_TEST_MODE = 16;
inline constexpr uint16_t REVLK_ACCESS_SECURITY_CONFIG = 32;

// ---- users and password fields -----------------------------------------------

inline constexpr uint8_t REVLK_USER_METER = 0;           // the meter user
inline constexpr uint8_t REVLK_USER_FACTORY = 255;       // the factory user
inline constexpr uint8_t REVLK_NUM_SECURITY_USERS = 16;  // users 1 to 16

// A password field: {u8 flags; u8 user; 6 value bytes}. Numeric (flags 0):
// bytes 2 and 3 zero, bytes 4 to 7 the number, big-endian (the wire order,
// so the 2-byte header form, value in bytes 6 and 7, is the same number).
// Alphanumeric (flags 0x80): up to 6 characters right-aligned in bytes 2 to
// 7, zero-filled on the left.
inline constexpr std::size_t REVLK_PASSWORD_FIELD_SIZE = 8;
inline constexpr uint8_t REVLK_PASSWORD_ALPHANUMERIC = 0x80;
using PasswordField = std::array<uint8_t, REVLK_PASSWORD_FIELD_SIZE>;

// Passwords are numbers 0 to 99999999; -1 as the user-0 password means
// password security is off.
inline constexpr uint32_t REVLK_PASSWORD_LIMIT = 100000000;
inline constexpr int32_t REVLK_PASSWORD_SECURITY_OFF = -1;

// 1 when the two 8-byte fields are equal, in time that does not depend on
// where they differ (the header login and the gate compare with it).
int REVLK_PasswordFieldsEqual(const uint8_t* a, const uint8_t* b);
// {flags 0, user, 0, 0, the number big-endian}.
void REVLK_BuildPassword_From_UserNumValueNum(uint16_t user, uint32_t number, uint8_t* field);
// The number of a numeric field (bytes 4 to 7).
uint32_t REVLK_PasswordNumber(const uint8_t* field);
// 1 when the field is numeric: flags 0 and bytes 2 and 3 zero.
int REVLK_IsNumericPasswordField(const uint8_t* field);

// The user text ("USER<n>", n at most 16 or 255, or "FACTORY"; upper-cased
// in place) and password text (digits only, at most 8: numeric; else at most
// 6 characters: alphanumeric) as a field; 1, or 0 for anything else. User 0
// and the factory user take only numeric values.
int REVLK_buildPasswordFieldFromStrings(char* user_text, const char* password_text, uint8_t* field);

// ---- revenue lock ---------------------------------------------------------------

inline constexpr uint16_t REVLK_TEST_MODE_HANDLE = 24731;          // boolean; false = not in test mode (locked)
inline constexpr uint16_t REVLK_PEAK_DEMAND_RESET_HANDLE = 26798;  // pulse

// 1 while the meter is locked: register 24731 reads false. A register that
// does not exist (exception 9) counts as unlocked (0); any other failure as
// locked.
int REVLK_Get_Hardware_Lock_State();
// Writes NOT unlock to register 24731 as the given requester.
int REVLK_Set_Hardware_Lock_State(int unlock, uint16_t requester);
uint16_t REVLK_Get_Hardware_Lock_Enable();
// Stores the flag (1 enabled, anything else disabled) with its security
// event, and publishes it in the Diagnostics module.
void REVLK_Set_Hardware_Lock_Enable(uint16_t enable);
// Start-up parks the enable flag while the templates run and puts it back.
void REVLK_INIT_Save_HWLockEnableFlag();
void REVLK_INIT_Restore_HWLockEnableFlag();

int REVLKJQ_Is_Handle_PeakDemandReset(uint16_t handle);
int REVLKJQ_Is_Handle_TestMode(uint16_t handle);

// ---- passwords --------------------------------------------------------------------

// 1 while password security is on (the user-0 password is not -1).
int REVLK_Get_Password_Security_Enable();
// 1 when the number is a password (below 100000000).
int REVLK_CheckPasswdRange(uint32_t n);
// The user-0 password, or 0 while password security is off.
uint32_t REVLKJQ_GetUser0Password();
// Sets the user-0 password (switching password security on); 0 and nothing
// changed when out of range. Events "Password Security Enabled" or "Meter
// Password Changed" (none when equal).
int REVLKJQ_SetUser0Password(uint32_t n);
// Password security off, with its event.
void REVLK_Set_Password_Security_Disabled();
uint32_t REVLK_GetBackdoorPassword();
int REVLK_SetBackdoorPassword(uint32_t n);
// User 0 and the factory user by number; other users: 0.
uint32_t REVLKJQ_GetUserPassword(uint16_t user);
int REVLKJQ_SetUserPassword(uint16_t user, uint32_t n);

// The stored field of a user: users 1 to 16 from Security Options (an
// absent user: 0, zeros, which no presented field matches), any other user
// the numeric field of its number. 1, or 0 when the user has none.
int REVLK_GetUserPassword(uint16_t user, uint8_t* field);
// Sets a user's password from a field: users 1 to 16 in Security Options,
// user 0 and the factory user from a numeric field only. 1 when set.
int REVLK_SetUserPassword(uint16_t user, const uint8_t* field);

// ---- start-up -----------------------------------------------------------------------

// Full factory init (kind 1): factory password to its default, lock enable
// off, password security off (each with its event).
void REVLK_FactoryInit(int kind);
// Frees every task record and publishes the lock and password state in the
// Diagnostics module.
void REVLK_PowerUpInit();
void REVLK_PowerUpInitCommon();

// ---- task records -----------------------------------------------------------------
//
// Each setter finds the calling task's record, or makes one. A record the
// protocol, comm-flag, valid or lockout setters make starts not valid and
// names no user: a record holds a login only once a password has been set
// in it (a header password the login log accepted, or one a local task
// sets), and only while that field matches its user's current password.

inline constexpr std::size_t REVLK_NUM_TASK_RECORDS = 16;
inline constexpr int32_t REVLK_RECORD_WAIT_MS = 1000;

// Protocols of a task record.
inline constexpr uint32_t REVLK_PROTOCOL_VYN = 0;
inline constexpr uint32_t REVLK_PROTOCOL_MODBUS_RTU = 1;
inline constexpr uint32_t REVLK_PROTOCOL_FACTORY = 3;
inline constexpr uint32_t REVLK_PROTOCOL_FACTORY_200 = 200;
inline constexpr uint32_t REVLK_PROTOCOL_MODBUS_TCP = 203;

void REVLK_SetTaskPassword(uint32_t n);  // {numeric, user 0, n}
void REVLK_SetEightByteTaskPassword(const uint8_t* field);
void REVLK_SetTaskProtocol(uint32_t protocol);
void REVLK_SetTaskCommFlag(uint32_t flag);
void REVLK_setTaskAuthValidFlag(uint32_t valid);
void REVLK_setTaskLockoutFlag(uint32_t lockout);
// Frees the calling task's record (and only that one).
void REVLK_ClearTaskPassword();
// 1 and the task's field, or 0 and zeros when it holds none.
int REVLK_GetTaskPassword(uint8_t* field);
// 1 and the user of the task's field, or 0.
int REVLK_GetTaskUser(uint8_t* user);
// 1 when no security is on; else 1 when the task holds a valid login whose
// user has every one of the bits.
int REVLK_ValidTaskPassword(uint32_t bits);

// The serving of one request (a Modbus request, a VYN message): the calling
// task's record is read once when the scope begins, and the access gate and
// the task's own checks answer from that copy instead of taking `sempass`
// and searching the table for every call; the task's own record changes
// inside the scope keep the copy current. Taken under the framework lock,
// so no other thread changes a record while it lives. An inner scope on a
// thread that has one changes nothing.
class RevlkRequestRecord {
 public:
  RevlkRequestRecord();
  ~RevlkRequestRecord();
  RevlkRequestRecord(const RevlkRequestRecord&) = delete;
  RevlkRequestRecord& operator=(const RevlkRequestRecord&) = delete;

 private:
  bool owner_;
};

// ---- security modes ----------------------------------------------------------------

int REVLK_Get_Phase2_Security_Enabled();  // advanced security in force
// 1 when advanced or password security is on.
int REVLK_Get_Security_Enabled();
// 1 when a time set needs a login with time-sync rights: advanced security
// on and broadcast time syncs not allowed.
int REVLK_TimesyncAuthorizationRequired();

// ---- lock lists ---------------------------------------------------------------------

template <std::size_t N>
struct RevlkHandleList {
  std::array<uint16_t, N> handles{};
  uint16_t count = 0;
  static constexpr std::size_t capacity = N;
  bool contains(uint16_t handle) const {
    for (uint16_t i = 0; i < count; ++i)
      if (handles[i] == handle) return true;
    return false;
  }
};

inline constexpr std::size_t REVLK_FULLY_LOCKED_CAPACITY = 500;
inline constexpr std::size_t REVLK_WRITABLE_LOCKED_CAPACITY = 50;
inline constexpr std::size_t REVLK_FRONT_PANEL_LOCKED_CAPACITY = 20;
inline constexpr std::size_t REVLK_PERSISTENT_CAPACITY = 20;

struct RevlkLockLists {
  RevlkHandleList<REVLK_FULLY_LOCKED_CAPACITY> fully_locked;
  RevlkHandleList<REVLK_WRITABLE_LOCKED_CAPACITY> writable_locked;
  RevlkHandleList<REVLK_FRONT_PANEL_LOCKED_CAPACITY> front_panel_locked;
  RevlkHandleList<REVLK_PERSISTENT_CAPACITY> persistent;
};

// The variant's lists, read once from its template data
// (variants/<v>/templates/revenue_lock.tpl). Lines that do not read are
// counted in `problems` (a unit test holds the shipped data to none).
struct RevlkStaticLists {
  RevlkLockLists lists;
  int problems = 0;
};
const RevlkStaticLists& REVLK_Static_Locked_Lists();
// Reads lock-list text in the template's form into `out` (counts beyond a
// list's capacity are dropped); answers the number of lines or handles that
// did not read.
int REVLK_parse_locked_lists(const char* text, std::size_t size, RevlkLockLists* out);

// The configurable copies, which the gate reads.
extern RevlkLockLists REVLK_Configurable_Lists;
void REVLK_CopyStaticLockedLists();
void REVLK_WriteFullyLockedList(uint16_t count, const uint16_t* handles);
void REVLK_WriteWritableLockedList(uint16_t count, const uint16_t* handles);
void REVLK_WriteFrontPanelLockedList(uint16_t count, const uint16_t* handles);
void REVLK_WritePersistentLockedList(uint16_t count, const uint16_t* handles);
int REVLK_Is_Module_Persistent(uint16_t handle);

// ---- user names -------------------------------------------------------------------

// "Default User", "User 1" ... "User 16", "Factory User": user 255 the
// factory user's, 1 to 16 theirs, anything else the default user's.
const char* REVLK_getUserStringFromId(uint16_t user);
const AnyData* REVLK_getUserAnyDataStringFromId(uint16_t user);

// ---- the gate --------------------------------------------------------------------

// Exception texts of the gate.
inline constexpr const char REVLK_Str_InvalidSecurityLevel[] = "Invalid security level";
inline constexpr const char REVLK_Str_FrontPanelLocked[] = "Attempt to write Front Panel Locked module denied";
inline constexpr const char REVLK_Str_PersistentModule[] = "Attempt to delete Persistent module denied";
inline constexpr const char REVLK_Str_NotInTestMode[] = "Device Must be in Test Mode";
inline constexpr uint16_t REVLK_EXC_LOCKED_OUT = 10;  // also every lock refusal
inline constexpr uint16_t REVLK_EXC_NO_ACCESS = 11;

// The requester handle of the Alert module manager, approved like the
// framework's own requests.
inline constexpr uint16_t REVLK_REQUESTER_ALERT_MANAGER = 0x00A2;

// 1 when the call may go ahead; 0 with the refusal (an extended exception)
// in the AnyData, except the Modbus map refusal, which leaves it as it was.
int REVLK_Map2_Approve_Revenue(uint16_t handle, uint16_t method, AnyData* a, uint16_t requester);
// Under advanced security, Modbus clients reach every object while "Modbus
// Map Access" is 1, else only the Modbus Slave modules (class 553) and
// their registers. 1 approve, 0 refuse (no exception is written).
int REVLK_Map2_Approve_Modbus(uint16_t handle);
// The access bits a method needs on an object (as the gate classifies it).
uint16_t REVLK_required_bits(uint16_t handle, uint16_t method);
