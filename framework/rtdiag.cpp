// Diagnostic events and the diagnostic loop.
#include "framework/rtdiag.h"

#include "framework/anydata.h"
#include "framework/evr.h"
#include "framework/fwlock.h"
#include "framework/labels.h"
#include "framework/map2.h"

namespace {
inline constexpr uint16_t METHOD_SANITY_CHECK = 30029;
}

void RTD_generate_event(uint16_t effect_handle, uint32_t code) {
  AnyData cause = AnyData_Make(ADT_UINT32, code);
  EVR_writeEventWithCurrentTime(255, 0, RTD_DIAGNOSTICS_HANDLE, &cause, effect_handle, &AnyStr_IrregularPU);
}

void Diagnostic_Task() {
  for (;;) {
    // The guard lives for one pass, so the framework lock is released before the next pass takes
    // it again.
    FrameworkLock guard;
    AnyBuffer<64> buffer;
    AnyData a = AnyData_MakeBuffer(buffer.data());
    // The sweep's result is not looked at, so the label check runs whatever it answers.
    Map2(HANDLE_FEATURE_MANAGER, METHOD_SANITY_CHECK, &a, REQUESTER_INTERNAL);
    LABELS_CheckSanity();
  }
}
