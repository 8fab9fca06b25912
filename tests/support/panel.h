// The front panel in process: a meter after the factory and power-up
// passes with the persistent modules and the default framework installed
// (as start-up leaves it), the display task started as its thread starts
// it, a fixed clock, and the display-message rings read back.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "display/dis_tsk.h"
#include "framework/fwlock.h"
#include "framework/modsetup.h"
#include "host/dispmsg_ravo.h"
#include "support/module_kit.h"

namespace paneltest {

// Every message waiting in the rings, oldest first.
inline std::vector<DispMessage> take_messages() {
  std::vector<DispMessage> out;
  DispMessage m{};
  while (DISPMSG_RAVO_getNextMsgFromQueue(&m) == 1) out.push_back(m);
  return out;
}

inline std::vector<uint32_t> codes(const std::vector<DispMessage>& messages) {
  std::vector<uint32_t> out;
  for (const DispMessage& m : messages) out.push_back(m.code);
  return out;
}

class Panel {
 public:
  Panel() {
    FrameworkLock lock;
    MODSETUP_Main(MODSETUP_PersistentModules());
    MODSETUP_Main(MODSETUP_DefaultModules());
    meter.pass();
    DIS_TSK_state = DisTskState{0, DIS_MODE_NORMAL, 0};
    dis_tsk_demandResetLockoutTimeRemaining = 0;
    DIS_TSK_start();
    take_messages();
  }
  ~Panel() { take_messages(); }
  // Serves one message as the display thread does.
  void serve(DispMessage m) {
    FrameworkLock lock;
    DIS_TSK_HandleMessage(m);
  }
  void serve(uint32_t code) { serve(DispMessage{code, 0, 0}); }

  modkit::Meter meter;
};

}  // namespace paneltest
