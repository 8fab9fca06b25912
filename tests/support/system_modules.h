// The factory and power-up passes of the register classes and the system
// modules (Factory, Clock, Diagnostics, and the External modules, whose
// test-mode switch the access gate reads), in the start-up order, for the
// tests of those modules.
#pragma once
#include <cstring>

#include "app/main.h"
#include "framework/anydata.h"
#include "framework/bvreg.h"
#include "framework/clk.h"
#include "framework/dia.h"
#include "framework/dtreg.h"
#include "framework/enreg.h"
#include "framework/fac.h"
#include "framework/fea.h"
#include "framework/labels.h"
#include "framework/man.h"
#include "framework/nbreg.h"
#include "framework/nvreg.h"
#include "framework/streg.h"
#include "host/battery.h"
#include "modules/ext.h"
#include "support/common_calls.h"

namespace sysmod {

inline void factory_pass() {
  comtest::reset_event_log();
  NV_Factory_Init();
  BV_Factory_Init();
  NB_Factory_Init(1);
  EN_Factory_Init(1);
  DT_Factory_Init();
  ST_Factory_Init(1);
  MAN_Factory_Init();
  FEA_Factory_Init();
  DIA_Factory_Init();
  ENV_Factory_Init();
  EBV_Factory_Init();
  EPU_Factory_Init();
  FAC_Factory_Init(1);
  CLK_Factory_Init();
  LABELS_Factory_Init();
  DT_Factory_Init_Create_Flags();
}

inline void power_up_pass() {
  ST_PowerUp_Init();
  MAN_PowerUp_Init();
  FEA_PowerUp_Init();
  CLK_PowerUp_Init();
  FAC_PowerUp_Init();
  LABELS_PowerUp_Init();
  BATT_factoryInit(1);
  DIA_PowerUp_Init();
  NV_PowerUp_Init();
  BV_PowerUp_Init();
}

// What the program holds when it starts, before the start-up order runs:
// default options, battery settings and counters 0, no template name and no
// serial number.
inline void fresh_program_state() {
  MAIN_reset_options();
  batt_capacity_mAh = 0.0f;
  batt_load_uA = 0.0f;
  batt_shelfLife_years = 0.0f;
  batt_onSeconds = 0;
  batt_offSeconds = 0;
  FAC_template_string[0] = '\0';
  FAC_serial_number[0] = '\0';
}

// A float pointer argument (tag 13) in the call's own buffer.
inline comtest::Call& float_arg(comtest::Call& c, float v) {
  c.a = AnyData_MakeBuffer(c.buffer.data());
  AnyData_Set_Float_Point(&c.a, v);
  return c;
}

// The text a register reads (method 21).
inline std::string read_text(uint16_t handle) {
  comtest::Call c;
  if (c.run(handle, VYN_READ_VALUE) == 0) return "(failed)";
  return c.reply_text();
}

}  // namespace sysmod
