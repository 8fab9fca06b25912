// The central list of the module types (and system objects) of this build
// whose registers the catalogue holds. Each module type declares its
// `ModuleRegisters` next to its own code; when a type is built it adds its
// header here and one line to the list.
#include <vector>

#include "display/dis.h"
#include "display/dop.h"
#include "display/scl.h"
#include "comms/cmm.h"
#include "comms/msr.h"
#include "framework/clk.h"
#include "framework/dia.h"
#include "framework/elc.h"
#include "framework/fac.h"
#include "framework/regcat.h"
#include "framework/sec.h"
#include "framework/sop.h"
#include "measure/harmonics.h"
#include "measure/itc.h"
#include "measure/measmods.h"
#include "measure/pow.h"
#include "measure/symmtric.h"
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
#include "storage/dre.h"
#include "storage/wre.h"
#include "variant.h"

// Supplies the register records from which the catalogue's element tables are built. The first
// call runs the lambda, which fills a vector with the records' addresses; later calls return a
// view of that same vector. The language runs this initialisation once even when threads arrive
// together, and building on demand avoids relying on the start-up order of globals in other source
// files. The list holds pointers only, so the records stay with their modules.
std::span<const ModuleRegisters* const> REGCAT_all_modules() {
  // The COMTRADE modules' registers exist in variant A only.
  static const std::vector<const ModuleRegisters*> modules = [] {
    // A type left out here gets no rows, so looking up its handles finds nothing; one entered
    // twice declares its registers twice, which the build reports as a problem. CMM and HAR are
    // arrays of records, hence one entry per element, 0 to 5.
    std::vector<const ModuleRegisters*> list = {
      &ELC_registers,
      &FAC_registers,
      &CLK_registers,
      &DIA_registers,
      &SEC_registers,
      &SOP_registers,
      &POW_registers,
      &MSR_registers,
      &CMM_registers[0], &CMM_registers[1], &CMM_registers[2],
      &CMM_registers[3], &CMM_registers[4], &CMM_registers[5],
      &HAR_registers[0], &HAR_registers[1], &HAR_registers[2],
      &HAR_registers[3], &HAR_registers[4], &HAR_registers[5],
      &SYM_registers,
      &FFT_registers,
      &DAQ_registers,
      &ITC_registers,
      &ENV_registers,
      &EBV_registers,
      &EPU_registers,
      &INT_registers,
      &CNT_registers,
      &PER_registers,
      &OST_registers,
      &PUL_registers,
      &DIO_registers,
      &ART_registers,
      &SCH_registers,
      &AND_registers,
      &PMG_registers,
      &SET_registers,
      &MAX_registers,
      &MIN_registers,
      &AVG_registers,
      &DII_registers,
      &ANO_registers,
      &CAP_registers,
      &TOU_registers,
      &DIS_registers,
      &DOP_registers,
      &SCL_registers,
      &BIN_registers,
      &DAN_registers,
      &FLK_registers,
      &HEV_registers,
      &MSE_registers,
      &HME_registers,
      &PWH_registers,
      &SLE_registers,
      &TRA_registers,
      &VSL_registers,
      &DRE_registers,
      &WRE_registers,
      &RSP_registers,
      &CNV_registers,
      &FBK_registers,
      &STO_registers,
      &TMD_registers,
      &SWD_registers,
      &SAG_registers,
      &PQA_registers,
    };
    // Outside a template the skipped branch is still checked, so CMT_registers must be declared in
    // every variant, though it needs no definition where the branch is dropped.
    if constexpr (variant::kHasComtrade) list.push_back(&CMT_registers);
    return list;
  }();
  // The span copies nothing; it stays valid after the return because the vector is static and
  // const.
  return modules;
}
