// The display task's display-test flag (see dis_tsk.h).
#include "display/dis_tsk.h"

#include <atomic>

namespace {

std::atomic<int> display_test_mode{0};

}  // namespace

int DIS_TSK_getDisplayTestModeState() { return display_test_mode.load(); }

void DIS_TSK_setDisplayTestModeState(int on) { display_test_mode.store(on != 0 ? 1 : 0); }
