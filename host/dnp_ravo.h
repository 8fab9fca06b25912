// Entry points of the DNP3 slave protocol engine, which is not part of this
// program: the host answers them so the DNP slave modules run unchanged.
//
// Every entry point goes through one table of functions, the engine in use.
// The programs keep the desktop engine: nothing is stored and no event is
// queued; additions answer 1, the analog dead-band value is NaN (so no analog
// change passes a dead-band test) and the counter dead-band value 0. A test
// installs an engine of its own with `DNP_use_engine` (one that records the
// calls and serves the modules from its own thread).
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

// The DNP ports (one per DNP Slave Options module).
inline constexpr int DNP_NUM_PORTS = 3;

// Export and import points: export additions answer 1.
int DNP_dbasAddExportPnt(int static_type, int instance, uint32_t point, int source, int event_class, int frozen_statics,
                         int frozen_events);
int DNP_dbasAddOrModifyExportPnt(int static_type, int instance, uint32_t point, int source, int event_class,
                                 int frozen_statics, int frozen_events);
void DNP_dbasDeleteExportPntsOwnedByModule(int instance);
// `object_group` 0 analog output, 1 binary output.
void DNP_dbasAddImportPoint(int instance, uint32_t point, int object_group);
void DNP_dbasDeleteImportPoint(int instance, uint32_t point);
void DNP_dbasDeleteImportPntsOwnedByModule(int instance);
void DNP_dbasUpdateImportList();
int DNP_dbasCheckForMmiCommLoss();  // 0

// Frozen statics, and change and frozen events, for port 0 to 2.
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

// A point value as the dead-band tests take it: as a float (analog inputs)
// and as an unsigned 32-bit number (counters, frozen counters).
float dnputil_getAnlgDBandValueFloat(const DNP_PointValue* value);
uint32_t dnputil_getAnlgDBandValueULong(const DNP_PointValue* value);

// The engine's functions, one per entry point above; none may be null.
struct DnpEngine {
  int (*addExportPnt)(int static_type, int instance, uint32_t point, int source, int event_class, int frozen_statics,
                      int frozen_events);
  int (*addOrModifyExportPnt)(int static_type, int instance, uint32_t point, int source, int event_class,
                              int frozen_statics, int frozen_events);
  void (*deleteExportPntsOwnedByModule)(int instance);
  void (*addImportPoint)(int instance, uint32_t point, int object_group);
  void (*deleteImportPoint)(int instance, uint32_t point);
  void (*deleteImportPntsOwnedByModule)(int instance);
  void (*updateImportList)();
  int (*checkForMmiCommLoss)();
  void (*freezeBinCounter)(int port, uint32_t point, uint32_t value, uint8_t flags, const TimeStamp* time);
  void (*freezeAnalogInput)(int port, uint32_t point, const DNP_PointValue* value, uint8_t flags,
                            const TimeStamp* time);
  void (*addBinInputEvent)(int port, uint32_t point, uint8_t flags, const TimeStamp* time);
  void (*addBinCntrEvent)(int port, uint32_t point, uint32_t value, uint8_t flags, const TimeStamp* time);
  void (*addAnlgInputEvent)(int port, uint32_t point, const DNP_PointValue* value, uint8_t flags,
                            const TimeStamp* time);
  void (*addFrzBinCntrEvent)(int port, uint32_t point, uint32_t value, uint8_t flags, const TimeStamp* time);
  void (*addFrzAnlgInputEvent)(int port, uint32_t point, const DNP_PointValue* value, uint8_t flags,
                               const TimeStamp* time);
  void (*commPowerUpInit)();
  void (*dbasPowerUpInit)();
  void (*notifyThatDSOChanged)(int options_instance);
  float (*dbandValueFloat)(const DNP_PointValue* value);
  uint32_t (*dbandValueULong)(const DNP_PointValue* value);
};

// The desktop engine of the programs.
extern const DnpEngine DNP_desktopEngine;

// The engine the entry points call: `engine`, or the desktop engine for
// null. Only tests and benchmarks install another, before the threads that
// reach the modules start or while none of them runs; it must outlive its
// use.
void DNP_use_engine(const DnpEngine* engine);
const DnpEngine& DNP_engine();
