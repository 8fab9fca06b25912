// Security User (class 585, handles 0x2400 to 0x240F) and Security Options
// (class 586, handle 0x2480) modules.
//
// Until these module types are built, placeholder definitions in
// framework/pending_registers.cpp stand in for what other classes ask of
// them; the module types replace them.
#pragma once
#include <cstdint>

// 1 when the handle is one of the security-related modules (a Security User
// or the Security Options module), whose setup changes are logged without
// their values; else 0.
int SEC_is_security_module(uint16_t handle);
