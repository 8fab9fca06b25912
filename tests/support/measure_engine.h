// The measurement engine of a test from the factory state: a fresh event
// log, the register classes and the Power Meter at their factory values,
// the full scales of the factory calibration and the calculation set up
// from them.
#pragma once
#include "framework/bvreg.h"
#include "framework/enreg.h"
#include "framework/nbreg.h"
#include "framework/nvreg.h"
#include "measure/calc_JZ.h"
#include "measure/calibrat.h"
#include "measure/pow.h"
#include "support/event_log.h"

namespace fixture {

inline void start_measurement_engine() {
  reset_event_log();
  EN_Factory_Init(1);
  NB_Factory_Init(1);
  NV_Factory_Init();
  BV_Factory_Init();
  POW_Factory_Init();
  VN_FullScale.flag = 1;
  cali_FullScales_Init();
  CalcInit();
}

}  // namespace fixture
