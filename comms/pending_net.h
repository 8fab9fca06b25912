// What the VYN application needs of the access control and of the login-
// attempt log before those are built: the per-task security record of the
// calling task, the users' stored passwords and the registration of a login
// attempt. The definitions in comms/pending_net.cpp stand in for them; the
// revenue-lock and login-log components replace them (and take over these
// declarations).
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t REVLK_PASSWORD_FIELD_SIZE = 8;

// Per-task security record of the calling task (keyed by cjtkid()). Each
// setter creates the record when the task has none.
void REVLK_setTaskAuthValidFlag(uint32_t valid);
void REVLK_setTaskLockoutFlag(uint32_t lockout);
void REVLK_SetEightByteTaskPassword(const uint8_t* field);
void REVLK_SetTaskProtocol(uint32_t protocol);
void REVLK_SetTaskCommFlag(uint32_t flag);
// Frees the calling task's record (and only that one).
void REVLK_ClearTaskPassword();
// 1 and the 8-byte field, or 0 and zeros when the task has no record.
int REVLK_GetTaskPassword(uint8_t* field);
// 1 when the task's record holds a valid login (1 when no security is on).
int REVLK_ValidTaskPassword(uint32_t access_bits);
int REVLK_TimesyncAuthorizationRequired();

// The stored password field of a user.
void REVLK_GetUserPassword(uint16_t user, uint8_t* field);
// 1 when the user's password was changed.
int REVLK_SetUserPassword(uint16_t user, const uint8_t* field);
void REVLK_Set_Password_Security_Disabled();

inline constexpr uint16_t AUTHLOG_NO_INTERFACE = 0xFFFF;
inline constexpr uint16_t AUTHLOG_PROTOCOL_VYN = 0;
// Comm-port index 0 to 5 -> that interface; anything else none.
uint16_t AUTHLOG_getAuthlogIfaceFromCmmId(int comm_index);
// Registers one login attempt: answers the caller's verdict, or 0 when the
// user is refused (locked out, factory window closed); `locked_out` is 1
// when the user is (now) locked out.
int AUTHLOG_registerAuthEvent(uint16_t interface, uint16_t protocol, uint16_t user, int success,
                              const uint8_t* value, uint32_t* locked_out);
