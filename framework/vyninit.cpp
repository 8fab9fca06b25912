// The factory and power-up passes over every class (see vyninit.h).
//
// Both lists keep the meter's order in full. A class whose code is not part
// of the program yet keeps its place as a commented call; the call goes in
// at that place when the class is built. Variants B and C have no COMTRADE
// module, so both passes leave out its inits there.
#include "framework/vyninit.h"
#include "display/dis.h"
#include "display/dop.h"
#include "display/scl.h"

#include "comms/cmm.h"
#include "comms/msr.h"
#include "framework/bvreg.h"
#include "framework/calreg.h"
#include "framework/clk.h"
#include "framework/dia.h"
#include "framework/dtreg.h"
#include "framework/elc.h"
#include "framework/enreg.h"
#include "framework/evl.h"
#include "framework/fac.h"
#include "framework/fea.h"
#include "framework/labels.h"
#include "framework/logreg.h"
#include "framework/man.h"
#include "framework/nbreg.h"
#include "framework/nvreg.h"
#include "framework/sec.h"
#include "framework/sop.h"
#include "framework/sqr.h"
#include "framework/streg.h"
#include "host/ravo_interfaces.h"
#include "measure/itc.h"
#include "measure/measmods.h"
#include "measure/pow.h"
#include "modules/and.h"
#include "modules/ano.h"
#include "modules/art.h"
#include "modules/avg.h"
#include "modules/bin.h"
#include "modules/cap.h"
#include "modules/cnt.h"
#include "modules/cnv.h"
#include "modules/dan.h"
#include "modules/dii.h"
#include "modules/dio.h"
#include "modules/ext.h"
#include "modules/fbk.h"
#include "modules/flk.h"
#include "modules/flksrv.h"
#include "modules/hev.h"
#include "modules/hme.h"
#include "modules/int.h"
#include "modules/max.h"
#include "modules/mse.h"
#include "modules/ost.h"
#include "modules/per.h"
#include "modules/pmg.h"
#include "modules/pqa.h"
#include "modules/pul.h"
#include "modules/pwh.h"
#include "modules/rsp.h"
#include "modules/sag.h"
#include "modules/sch.h"
#include "modules/set.h"
#include "modules/sle.h"
#include "modules/sto.h"
#include "modules/swd.h"
#include "modules/tmd.h"
#include "modules/tou.h"
#include "modules/tra.h"
#include "modules/vsl.h"
#include "storage/cmt.h"
#include "storage/dmm.h"
#include "storage/dre.h"
#include "storage/wre.h"
#include "variant.h"

void VYNINIT_factory(int full, int full_memory) {
  SQR_factory_init();
  DMM_Factory_Init(full_memory);
  NV_Factory_Init();
  BV_Factory_Init();
  NB_Factory_Init(full);
  EN_Factory_Init(full);
  DT_Factory_Init();
  CAL_Factory_Init();
  ST_RTCString_Initialize();
  ST_Factory_Init(full);
  CMM_Factory_Init();
  MIN_Factory_Init();
  MAX_Factory_Init();
  INT_Factory_Init();
  TMD_Factory_Init();
  SWD_Factory_Init();
  MAN_Factory_Init();
  FEA_Factory_Init();
  DRE_Factory_Init();
  PER_Factory_Init();
  SET_Factory_Init();
  ELC_Factory_Init();
  EVL_Factory_Init();
  AND_Factory_Init();
  PMG_Factory_Init();
  PUL_factoryInit();
  DIO_Factory_Init();
  DII_Factory_Init();
  if constexpr (variant::kHasComtrade) CMTOBJ_factoryInit();
  CNT_Factory_Init();
  OST_Factory_Init();
  POW_Factory_Init();
  WRE_Factory_Init();
  DIA_Factory_Init();
  ENV_Factory_Init();
  EBV_Factory_Init();
  EPU_Factory_Init();
  FAC_Factory_Init(full);
  SYM_Factory_Init();
  HAR_Factory_Init();
  FFT_Factory_Init();
  DAQ_Factory_Init();
  SAG_Factory_Init();
  PQA_factoryInit();
  SCH_Factory_Init();
  ART_Factory_Init();
  CLK_Factory_Init();
  MSR_Factory_Init();
  FBK_Factory_Init();
  DIS_Factory_Init();
  DOP_Factory_Init();
  // DSO_Factory_Init();        DNP Slave Options
  // DSE_Factory_Init();        DNP Slave Export
  // DSI_Factory_Init();        DNP Slave Import
  CNV_Factory_Init();
  RSP_Factory_Init();
  PWH_Factory_Init();
  TRA_Factory_Init();
  // ALR_Factory_Init();        Alert
  SCL_Factory_Init();
  STO_Factory_Init();
  TOU_Factory_Init();
  CAP_Factory_Init();
  ANO_Factory_Init();
  FLK_Factory_Init();
  FLKSRV_Factory_Init();
  BIN_Factory_Init();
  HEV_Factory_Init();
  MSE_Factory_Init();
  DAN_Factory_Init();
  HME_Factory_Init();
  VSL_Factory_Init();
  SLE_Factory_Init();
  // LOX_Factory_Init();        Log Export
  SEC_Factory_Init(full);
  SOP_Factory_Init(full);
  // MMO_Factory_Init();        Modbus Master Options
  // MMI_Factory_Init();        Modbus Master Import
  // MME_Factory_Init();        Modbus Master Export
  // MMM_Factory_Init();        Modbus Master Map
  // MDM_Factory_Init();        Modbus Master Device
  // WEP_Factory_Init();        Web Page
  ITC_Factory_Init();
  LABELS_Factory_Init();
  LOG_Factory_Init();
  AVG_Factory_Init();
  // MXUOBJ_factoryInit();      IEC 61850 logical nodes: MMXU
  // MTROBJ_factoryInit();      MMTR
  // MSTOBJ_factoryInit();      MSTA
  // MSQOBJ_factoryInit();      MSQI
  // GCAOBJ_factoryInit();      GGIO analogue
  // GCDOBJ_factoryInit();      GGIO counter
  // GIOOBJ_factoryInit();      GGIO inputs
  // GIEOBJ_factoryInit();      GGIO events
  // MHAOBJ_factoryInit();      MHAI
  DT_Factory_Init_Create_Flags();
}

void VYNINIT_powerUp([[maybe_unused]] int full) {
  ELC_PowerUp_Init();
  EVL_PowerUp_Init();
  SQR_powerup_init();
  DMM_PowerUp_Init();
  DT_PowerUp_Init();
  NB_PowerUp_Init();
  EN_PowerUp_Init();
  CAL_PowerUp_Init();
  ST_PowerUp_Init();
  MIN_PowerUp_Init();
  MAX_PowerUp_Init();
  INT_PowerUp_Init();
  TMD_PowerUp_Init();
  SWD_PowerUp_Init();
  MAN_PowerUp_Init();
  FEA_PowerUp_Init();
  DRE_PowerUp_Init();
  PER_PowerUp_Init();
  SET_PowerUp_Init();
  AND_PowerUp_Init();
  PMG_PowerUp_Init();
  CNT_PowerUp_Init();
  if constexpr (variant::kHasComtrade) CMTOBJ_powerUpInit();
  PUL_powerUpInit();
  DIO_PowerUp_Init();
  DII_Powerup_Init();
  OST_PowerUp_Init();
  WRE_PowerUp_Init();
  HAR_PowerUp_Init();
  SAG_PowerUp_Init();
  PQA_powerUpInit();
  SCH_PowerUp_Init();
  ART_PowerUp_Init();
  CLK_PowerUp_Init();
  MSR_PowerUp_Init();
  FBK_PowerUp_Init();
  DIS_PowerUp_Init();
  DOP_PowerUp_Init();
  // DSO_PowerUp_Init();        DNP Slave Options
  // DSE_PowerUp_Init();        DNP Slave Export
  // DSI_PowerUp_Init();        DNP Slave Import
  CNV_PowerUp_Init();
  RSP_PowerUp_Init();
  PWH_PowerUp_Init();
  TRA_PowerUp_Init();
  // ALR_PowerUp_Init();        Alert
  SCL_PowerUp_Init();
  STO_PowerUp_Init();
  TOU_PowerUp_Init();
  CAP_PowerUp_Init();
  ANO_PowerUp_Init();
  FLK_PowerUp_Init();
  FLKSRV_PowerUp_Init();
  BIN_PowerUp_Init();
  DAN_PowerUp_Init();
  HEV_PowerUp_Init();
  MSE_PowerUp_Init();
  HME_PowerUp_Init();
  VSL_PowerUp_Init();
  SLE_PowerUp_Init();
  // LOX_PowerUp_Init();        Log Export
  SEC_PowerUp_Init();
  SOP_PowerUp_Init();
  // MMO_PowerUp_Init(full);    Modbus Master Options
  // MMI_PowerUp_Init();        Modbus Master Import
  // MME_PowerUp_Init();        Modbus Master Export
  // MDM_PowerUp_Init();        Modbus Master Device
  // MMM_PowerUp_Init();        Modbus Master Map
  // WEP_PowerUp_Init();        Web Page
  ITC_PowerUp_Init();
  AVG_PowerUp_Init();
  FAC_PowerUp_Init();
  LABELS_PowerUp_Init();
  LOG_PowerUp_Init();
  DIA_PowerUp_Init();
  // MXUOBJ_powerUpInit();      IEC 61850 logical nodes: MMXU
  // MTROBJ_powerUpInit();      MMTR
  // MSTOBJ_powerUpInit();      MSTA
  // MSQOBJ_powerUpInit();      MSQI
  // GCAOBJ_powerUpInit();      GGIO analogue
  // GCDOBJ_powerUpInit();      GGIO counter
  // GIOOBJ_powerUpInit();      GGIO inputs
  // GIEOBJ_powerUpInit();      GGIO events
  // MHAOBJ_powerUpInit();      MHAI
  DIA_PowerUp_Init();  // a second time, after the IEC 61850 nodes
  NV_PowerUp_Init();
  BV_PowerUp_Init();
  stckmonInit();
  CMM_PowerUp_Init(full);

  AnyData_Set_UINT32(&FAC_NomFreqNum, AnyData_CastTo_UINT16(&FAC_NomFreq) == 1 ? 50 : 60);
}
