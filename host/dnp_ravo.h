// Entry points of the DNP3 protocol engine, which is not part of this
// program: the host answers them so the DNP slave modules run unchanged.
// Nothing is stored and no event is queued.
#pragma once
#include <cstdint>

#include "host/timestamp.h"

// A point value handed to the engine.
inline constexpr uint32_t DNP_POINT_KIND_UINT32 = 3;
inline constexpr uint32_t DNP_POINT_KIND_FLOAT64 = 7;
struct DNP_PointValue {
  uint32_t kind;
  union {
    uint32_t u32;
    double f64;
  } value;
};

// Export and import points: export additions answer 1.
int DNP_dbasAddExportPnt(int static_type, int instance, uint32_t point, int source, int event_class,
                         int frozen_statics, int frozen_events);
int DNP_dbasAddOrModifyExportPnt(int static_type, int instance, uint32_t point, int source, int event_class,
                                 int frozen_statics, int frozen_events);
void DNP_dbasDeleteExportPntsOwnedByModule(int instance);
void DNP_dbasAddImportPoint(int instance, uint32_t point, int object_group);
void DNP_dbasDeleteImportPoint(int instance, uint32_t point);
void DNP_dbasDeleteImportPntsOwnedByModule(int instance);
void DNP_dbasUpdateImportList();
int DNP_dbasCheckForMmiCommLoss();  // 0

// Frozen statics and events.
void DNP_dbasFreezeBinCounter(int port, uint32_t point, uint32_t value, uint8_t flags, const TimeStamp* time);
void DNP_dbasFreezeAnalogInput(int port, uint32_t point, const DNP_PointValue* value, uint8_t flags,
                               const TimeStamp* time);
void DNP_commAddBinInputEvent(int port, uint32_t point, uint8_t flags, const TimeStamp* time);
void DNP_commAddBinCntrEvent(int port, uint32_t point, uint32_t value, uint8_t flags, const TimeStamp* time);
void DNP_commAddAnlgInputEvent(int port, uint32_t point, const DNP_PointValue* value, uint8_t flags,
                               const TimeStamp* time);
void DNP_commAddFrzBinCntrEvent(int port, uint32_t point, uint32_t value, uint8_t flags, const TimeStamp* time);
void DNP_commAddFrzAnlgInputEvent(int port, uint32_t point, const DNP_PointValue* value, uint8_t flags,
                                  const TimeStamp* time);

// Engine start and option changes.
void DNP_commPowerUpInit();
void DNP_dbasPowerUpInit();
void DNP_commNotifyThatDSOChanged(int options_instance);

// Dead-band values: NaN (bits 0x7FC00000) for analogs, so no analog change
// passes a dead-band test; 0 for counters.
float dnputil_getAnlgDBandValueFloat(const DNP_PointValue* value);
uint32_t dnputil_getAnlgDBandValueULong(const DNP_PointValue* value);
