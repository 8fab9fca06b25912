// Stand-ins for the services of framework/pending_sysmods.h until their
// parts are built.
#include "framework/pending_sysmods.h"

#include "framework/anydata.h"
#include "framework/common.h"
#include "framework/map2.h"

namespace {
constexpr uint16_t kTestModeRegister = 24731;
}  // namespace

uint16_t REVLK_Get_Hardware_Lock_Enable() { return 0; }
int REVLK_Get_Password_Security_Enable() { return 0; }
// Locked while "Test Mode Enble" (24731) reads false; a register that does
// not exist counts as unlocked, any other failed read as locked.
int REVLK_Get_Hardware_Lock_State() {
  AnyBuffer<32> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  if (Map2(kTestModeRegister, VYN_READ_VALUE, &a, REQUESTER_INTERNAL)) return AnyData_CastTo_Boolean(&a) == 0 ? 1 : 0;
  ExtException e{};
  return AnyData_Get_ExtExcept(&a, &e) && e.code == 9 ? 0 : 1;
}

int32_t MMSLITE_getIec61850StackState() { return 0; }
