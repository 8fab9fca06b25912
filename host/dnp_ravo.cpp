#include "host/dnp_ravo.h"

#include <bit>

int DNP_dbasAddExportPnt(int, int, uint32_t, int, int, int, int) { return 1; }
int DNP_dbasAddOrModifyExportPnt(int, int, uint32_t, int, int, int, int) { return 1; }
void DNP_dbasDeleteExportPntsOwnedByModule(int) {}
void DNP_dbasAddImportPoint(int, uint32_t, int) {}
void DNP_dbasDeleteImportPoint(int, uint32_t) {}
void DNP_dbasDeleteImportPntsOwnedByModule(int) {}
void DNP_dbasUpdateImportList() {}
int DNP_dbasCheckForMmiCommLoss() { return 0; }

void DNP_dbasFreezeBinCounter(int, uint32_t, uint32_t, uint8_t, const TimeStamp*) {}
void DNP_dbasFreezeAnalogInput(int, uint32_t, const DNP_PointValue*, uint8_t, const TimeStamp*) {}
void DNP_commAddBinInputEvent(int, uint32_t, uint8_t, const TimeStamp*) {}
void DNP_commAddBinCntrEvent(int, uint32_t, uint32_t, uint8_t, const TimeStamp*) {}
void DNP_commAddAnlgInputEvent(int, uint32_t, const DNP_PointValue*, uint8_t, const TimeStamp*) {}
void DNP_commAddFrzBinCntrEvent(int, uint32_t, uint32_t, uint8_t, const TimeStamp*) {}
void DNP_commAddFrzAnlgInputEvent(int, uint32_t, const DNP_PointValue*, uint8_t, const TimeStamp*) {}

void DNP_commPowerUpInit() {}
void DNP_dbasPowerUpInit() {}
void DNP_commNotifyThatDSOChanged(int) {}

float dnputil_getAnlgDBandValueFloat(const DNP_PointValue*) { return std::bit_cast<float>(uint32_t{0x7FC00000}); }
uint32_t dnputil_getAnlgDBandValueULong(const DNP_PointValue*) { return 0; }
