// The Event Log Controller's state, its registers in the catalogue, its
// initialisation and the logging paths.
#include <array>

#include "framework/elc.h"
#include "framework/evl.h"
#include "framework/logmem.h"
#include "framework/map2.h"
#include "framework/regdecl.h"

std::atomic<uint32_t> ELC_number_events_this_second{0};
std::atomic<uint16_t> ELC_event_log_enable{0};

AnyData ELC_Depth{0, ADT_UINT32, {.u32 = ELC_DEPTH_DEFAULT}};
AnyData ELC_AlmPri{0, ADT_UINT32, {.u32 = ELC_PROTECTION_PRIORITY}};
AnyData ELC_CutoffPri{0, ADT_UINT32, {.u32 = ELC_CUTOFF_DEFAULT}};

uint16_t ELC_MHandle = 0;
uint16_t ELC_State = 1;
uint32_t ELC_SetupCount = 0;
uint16_t ELC_Setup_Flag = 0;
uint16_t ELC_Recalc_Flag = 1;
uint16_t ELC_Prev_CRC = 0;

KernelSemaphore semevnt{1};

namespace {

// Names used in the default names of the controller's registers, in the
// order of its register numbering: input, setups, output.
constexpr std::array<const char*, 5> ELC_Register_Names = {"Event", "Depth", "Protection", "Cutoff", "Event Log"};

constexpr NBBounds ELC_DepthBounds{ADT_UINT32, 0, ELC_DEPTH_DEFAULT, ELC_DEPTH_MAX, ADT_UINT32};
constexpr NBBounds ELC_AlmPriBounds{ADT_UINT32, ELC_PROTECTION_PRIORITY, ELC_PROTECTION_PRIORITY,
                                    ELC_PROTECTION_PRIORITY, ADT_UINT32};
constexpr NBBounds ELC_CutoffBounds{ADT_UINT32, 0, ELC_CUTOFF_DEFAULT, 255, ADT_UINT32};

// In the order of the setup-handle list (method 1004).
constexpr std::array<RegisterDecl, 3> ELC_Setup_Registers = {
    regdecl::bounded(0, 1, ELC_DEPTH_HANDLE, &ELC_Depth, &ELC_DepthBounds),
    regdecl::bounded(0, 2, ELC_PROTECTION_HANDLE, &ELC_AlmPri, &ELC_AlmPriBounds),
    regdecl::bounded(0, 3, ELC_CUTOFF_HANDLE, &ELC_CutoffPri, &ELC_CutoffBounds),
};

enum class Limit { None, Alarm, Event };

// The one append of the event log. The per-second test, the append and the
// count happen under the event lock, so two writers can never both take the
// last places of a second.
void append(const EventRecord* record, Limit limit) {
  if (ELC_event_log_enable.load() == 0) return;
  if (record->priority <= AnyData_CastTo_UINT16(&ELC_CutoffPri)) return;
  if (cjsmwait(&semevnt, 0, ELC_LOCK_TIMEOUT) != CJ_OK) return;
  uint32_t n = ELC_number_events_this_second.load();
  if (limit == Limit::None || n < ELC_EVENTS_PER_SECOND) {
    EVL_Write_EventRecord(record);
    ELC_number_events_this_second.fetch_add(1);
  } else if (n == ELC_EVENTS_PER_SECOND) {
    EventRecord threshold = *record;
    threshold.effect_handle = ELC_MODULE_HANDLE;
    threshold.effect_value = AnyStr_eventLimitReached;
    if (limit == Limit::Event) threshold.state = 0;
    EVL_Write_EventRecord(&threshold);
    ELC_number_events_this_second.fetch_add(1);
  }
  cjsmrls(&semevnt);
}

}  // namespace

const ModuleRegisters ELC_registers{
    ELC_CLASS_ID, ELC_MODULE_HANDLE, 0, 1, {}, ELC_Setup_Registers, {}, ELC_Register_Names,
};

void ELC_write_log(const EventRecord* record) { append(record, Limit::None); }

void ELC_write_log_alarm(const EventRecord* record) { append(record, Limit::Alarm); }

void ELC_write_log_event(const EventRecord* record) { append(record, Limit::Event); }

void ELC_reset_event_counter() { ELC_number_events_this_second.store(0); }

uint16_t ELC_Get_EvDepthHandle() { return ELC_DEPTH_HANDLE; }

AnyData* ELC_Get_CutoffPriPointer() { return &ELC_CutoffPri; }

int ELC_getModuleIndexForLogRegister(uint16_t handle, int32_t* index) {
  if (handle != HANDLE_EVENT_LOG) return 0;
  *index = 0;
  return 1;
}

void ELC_Inc_SetupCount(uint16_t instance) {
  if (instance == 0) ELC_SetupCount += 1;
}

void ELC_Factory_Init() {
  ELC_Setup_Flag = 0;
  ELC_Recalc_Flag = 1;
  LOGMEM->allocate(HANDLE_EVENT_LOG, &ELC_MHandle, EVR_RECORD_SIZE, AnyData_CastTo_UINT32(&ELC_Depth) + 1);
  ELC_SetupCount = 0;
  ELC_number_events_this_second.store(0);
  ELC_State = 1;
}

void ELC_PowerUp_Init() {
  ELC_number_events_this_second.store(0);
  ELC_event_log_enable.store(1);
}
