// A small Alert module type, written the way a new module type is added
// (docs/design.md section 9), for the scratch build of the unit tests
// (scratch_type_tests): it takes the Alert class, and so replaces that
// class's type (`replaces_type`: the meter's own Alert type) in this build
// only.
//
// Class 558 ("Alert"), 10 instances at 0x1880 to 0x1889, manager 0xA2.
// Inputs: five sources (numeric, boolean or pulse), of which the fifth, the
// Trigger, gives the speed. Output: Sent (numeric), the steps taken since
// the instance went online.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/modhelp.h"

inline constexpr uint16_t SCA_CLASS_ID = 558;
inline constexpr uint16_t SCA_FIRST_HANDLE = 0x1880;
inline constexpr uint16_t SCA_NUM_INSTANCES = 10;
inline constexpr uint16_t SCA_MANAGER_HANDLE = 0xA2;
inline constexpr std::size_t SCA_NUM_INPUTS = 5;
inline constexpr uint16_t SCA_SENT_HANDLE =
    0xB32D;  // Sent of instance 1 (instance n at + n - 1), numbers no class uses

MODHELP_DECLARE_STATE(SCA, SCA_NUM_INSTANCES, SCA_NUM_INPUTS);
extern std::array<AnyData, SCA_NUM_INSTANCES> SCA_Sent;

extern const ModuleRegisters SCA_registers;
extern const ModuleType SCA_Type;

void SCA_Factory_Init();
void SCA_PowerUp_Init();
// The step, for each instance online at the class's speed.
void SCA_Operate(uint16_t instance);
