// The login-attempt log: every password presented to the meter, through a
// protocol or at the front panel, is registered here per interface,
// protocol and user. Failed attempts count against the protocol's limit; a
// user who reaches it on one interface and protocol is locked out there for
// the configured time. Successes, failures and lockouts become events, each
// with its own priority. The factory user is further held to the factory
// access window, which opens whenever "Factory Access Minutes" is written.
// Limits, durations and priorities are setup registers of the Security
// Options module (framework/sop.h), read when they are needed; one that
// cannot be read counts as 0.
//
// Time: the lockout counter is the host clock's seconds since
// `AUTHLOG_powerupInit`, read at each check. A lockout ends once the counter
// passes its end, or when the clock reads earlier than its start.
//
// A slot keeps no password: only a keyed digest of the last value
// presented (a key drawn at power-up), to tell a repeat from a new one.
//
// Locks: the slots have a lock of their own, taken after the settings are
// read and released before an event is written.
#pragma once
#include <cstdint>

// Interfaces.
inline constexpr uint16_t AUTHLOG_IFACE_COM1 = 0;
inline constexpr uint16_t AUTHLOG_IFACE_COM2 = 1;
inline constexpr uint16_t AUTHLOG_IFACE_COM3 = 2;
inline constexpr uint16_t AUTHLOG_IFACE_COM4 = 3;
inline constexpr uint16_t AUTHLOG_IFACE_FRONT_PANEL = 4;
inline constexpr uint16_t AUTHLOG_IFACE_ETHERNET = 5;
inline constexpr uint16_t AUTHLOG_NUM_INTERFACES = 6;
inline constexpr uint16_t AUTHLOG_NO_INTERFACE = 0xFFFF;

// Protocols.
inline constexpr uint16_t AUTHLOG_PROTOCOL_VYN = 0;
inline constexpr uint16_t AUTHLOG_PROTOCOL_HTTP = 1;
inline constexpr uint16_t AUTHLOG_PROTOCOL_TELNET = 2;
inline constexpr uint16_t AUTHLOG_PROTOCOL_FTP = 3;
inline constexpr uint16_t AUTHLOG_PROTOCOL_FACTORY = 4;
inline constexpr uint16_t AUTHLOG_PROTOCOL_FACTORY_L2 = 5;
inline constexpr uint16_t AUTHLOG_PROTOCOL_FRONT_PANEL = 6;
inline constexpr uint16_t AUTHLOG_NUM_PROTOCOLS = 7;

// Bytes of a password value (bytes 2 to 7 of a password field).
inline constexpr unsigned AUTHLOG_VALUE_SIZE = 6;

// Registers one login attempt: answers the caller's verdict `success`, or 0
// when the user is refused (the factory window closed, or locked out).
// `locked_out` (may be null) is 1 when the user is (now) locked out.
// `value` (6 bytes, may be null) is the password value presented.
int AUTHLOG_registerAuthEvent(uint16_t interface, uint16_t protocol, uint16_t user, int success, const uint8_t* value,
                              uint32_t* locked_out);
// 1 while that slot is locked out (an expired lockout is cleared).
int AUTHLOG_isLockedOut(uint16_t interface, uint16_t protocol, uint16_t user);
// 1 while the factory access window is open.
int AUTHLOG_isFactoryAccessAllowed();
// Opens the factory access window now.
void AUTHLOG_updateFactoryAccessTime();
// Clears every slot of every table.
void AUTHLOG_resetSessionData();
// Power-up: every slot clear, the lockout counter starts at 0, a new key,
// the factory window opened at time 0 (so closed).
void AUTHLOG_powerupInit();
// The lockout counter: seconds since power-up.
int64_t AUTHLOG_lockoutCounter();
// Comm-port index 0 to 5 -> that interface; anything else none.
uint16_t AUTHLOG_getAuthlogIfaceFromCmmId(int comm_index);

// Diagnostic printouts to the debug writer of a slot and of their usage.
void AUTHLOG_displayLoginAttempts(uint32_t slot, uint16_t interface, uint16_t protocol, uint16_t user);
void AUTHLOG_displayLoginAttemptsHelp(uint32_t slot);
