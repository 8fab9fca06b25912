// What the front panel needs of access control and of the login-attempt
// log until those are built: the task password of the calling task, the
// user-0 password and its factory default, and the reset of the login
// sessions. display/pending_security.cpp stands in for them; the access
// control replaces both files.
#pragma once
#include <cstdint>

// Stores the numeric password {numeric, user 0, n} in the calling task's
// security record.
void REVLK_SetTaskPassword(uint32_t n);
// The user-0 password, or 0 while password security is off.
uint32_t REVLKJQ_GetUser0Password();
// Sets the user-0 password; 1 when set.
int REVLKJQ_SetUser0Password(uint32_t n);
// The factory-default password of a user (0 the meter user).
uint32_t REVLK_factory_default_password(uint16_t user);
// Clears every login-attempt slot.
void AUTHLOG_resetSessionData();
