/*
 * Forwards each DNP entry point to the function of the same role in one table, reached through a
 * single atomic pointer that starts at the desktop engine. The pointer is loaded anew by each
 * call, so a newly installed engine takes effect from the next call, and two calls in a row may
 * reach different engines. The forwarders check neither arguments nor table members; they pass
 * everything on as received.
 */
#include "host/dnp_ravo.h"

#include <atomic>
#include <bit>

namespace {

// Serves both the add and the add-or-modify member, so a point added twice is answered 1 both
// times.
int add_export_point(int, int, uint32_t, int, int, int, int) { return 1; }
void by_instance(int) {}
void import_point(int, uint32_t, int) {}
void delete_import_point(int, uint32_t) {}
void nothing() {}
int no_comm_loss() { return 0; }
void counter_value(int, uint32_t, uint32_t, uint8_t, const TimeStamp*) {}
void point_value(int, uint32_t, const DNP_PointValue*, uint8_t, const TimeStamp*) {}
void binary_event(int, uint32_t, uint8_t, const TimeStamp*) {}
// The bits are a quiet NaN: a difference taken with it is NaN again, and every ordered comparison
// with NaN is false. The argument is not read.
float not_a_number(const DNP_PointValue*) { return std::bit_cast<float>(uint32_t{0x7FC00000}); }
// An ordinary number, unlike the NaN above: two readings in a row give 0 and 0, a difference of 0.
uint32_t zero(const DNP_PointValue*) { return 0; }

// Initialised with a constant address, so an entry point called while other files' statics are
// still being constructed already finds a table.
std::atomic<const DnpEngine*> g_engine{&DNP_desktopEngine};

}  // namespace

// The members must stay in the order of the struct's declaration. One left out would compile as a
// null pointer, and the forwarders would call it unchecked.
constinit const DnpEngine DNP_desktopEngine{
    .addExportPnt = add_export_point,
    .addOrModifyExportPnt = add_export_point,
    .deleteExportPntsOwnedByModule = by_instance,
    .addImportPoint = import_point,
    .deleteImportPoint = delete_import_point,
    .deleteImportPntsOwnedByModule = by_instance,
    .updateImportList = nothing,
    .checkForMmiCommLoss = no_comm_loss,
    .freezeBinCounter = counter_value,
    .freezeAnalogInput = point_value,
    .addBinInputEvent = binary_event,
    .addBinCntrEvent = counter_value,
    .addAnlgInputEvent = point_value,
    .addFrzBinCntrEvent = counter_value,
    .addFrzAnlgInputEvent = point_value,
    .commPowerUpInit = nothing,
    .dbasPowerUpInit = nothing,
    .notifyThatDSOChanged = by_instance,
    .dbandValueFloat = not_a_number,
    .dbandValueULong = zero,
};

// Null is replaced here so that the pointer never holds it. Only the address is stored, and calls
// already running in the previous engine are not waited for. The release store pairs with the
// acquire load below: a thread that sees the new address also sees the table as filled in before
// the call.
void DNP_use_engine(const DnpEngine* engine) {
  g_engine.store(engine != nullptr ? engine : &DNP_desktopEngine, std::memory_order_release);
}

const DnpEngine& DNP_engine() { return *g_engine.load(std::memory_order_acquire); }

int DNP_dbasAddExportPnt(int static_type, int instance, uint32_t point, int source, int event_class, int frozen_statics,
                         int frozen_events) {
  return DNP_engine().addExportPnt(static_type, instance, point, source, event_class, frozen_statics, frozen_events);
}
int DNP_dbasAddOrModifyExportPnt(int static_type, int instance, uint32_t point, int source, int event_class,
                                 int frozen_statics, int frozen_events) {
  return DNP_engine().addOrModifyExportPnt(static_type, instance, point, source, event_class, frozen_statics,
                                           frozen_events);
}
void DNP_dbasDeleteExportPntsOwnedByModule(int instance) { DNP_engine().deleteExportPntsOwnedByModule(instance); }
void DNP_dbasAddImportPoint(int instance, uint32_t point, int object_group) {
  DNP_engine().addImportPoint(instance, point, object_group);
}
void DNP_dbasDeleteImportPoint(int instance, uint32_t point) { DNP_engine().deleteImportPoint(instance, point); }
void DNP_dbasDeleteImportPntsOwnedByModule(int instance) { DNP_engine().deleteImportPntsOwnedByModule(instance); }
void DNP_dbasUpdateImportList() { DNP_engine().updateImportList(); }
int DNP_dbasCheckForMmiCommLoss() { return DNP_engine().checkForMmiCommLoss(); }

// From here to the frozen events, `value` and `time` are handed over as pointers and not copied,
// and `port` is not range-checked; what an engine keeps beyond the call it must copy itself.
void DNP_dbasFreezeBinCounter(int port, uint32_t point, uint32_t value, uint8_t flags, const TimeStamp* time) {
  DNP_engine().freezeBinCounter(port, point, value, flags, time);
}
void DNP_dbasFreezeAnalogInput(int port, uint32_t point, const DNP_PointValue* value, uint8_t flags,
                               const TimeStamp* time) {
  DNP_engine().freezeAnalogInput(port, point, value, flags, time);
}
void DNP_commAddBinInputEvent(int port, uint32_t point, uint8_t flags, const TimeStamp* time) {
  DNP_engine().addBinInputEvent(port, point, flags, time);
}
void DNP_commAddBinCntrEvent(int port, uint32_t point, uint32_t value, uint8_t flags, const TimeStamp* time) {
  DNP_engine().addBinCntrEvent(port, point, value, flags, time);
}
void DNP_commAddAnlgInputEvent(int port, uint32_t point, const DNP_PointValue* value, uint8_t flags,
                               const TimeStamp* time) {
  DNP_engine().addAnlgInputEvent(port, point, value, flags, time);
}
void DNP_commAddFrzBinCntrEvent(int port, uint32_t point, uint32_t value, uint8_t flags, const TimeStamp* time) {
  DNP_engine().addFrzBinCntrEvent(port, point, value, flags, time);
}
void DNP_commAddFrzAnlgInputEvent(int port, uint32_t point, const DNP_PointValue* value, uint8_t flags,
                                  const TimeStamp* time) {
  DNP_engine().addFrzAnlgInputEvent(port, point, value, flags, time);
}

void DNP_commPowerUpInit() { DNP_engine().commPowerUpInit(); }
void DNP_dbasPowerUpInit() { DNP_engine().dbasPowerUpInit(); }
void DNP_commNotifyThatDSOChanged(int options_instance) { DNP_engine().notifyThatDSOChanged(options_instance); }

// The dead-band values come from the engine too, so installing another one can change which
// changes the modules report, not just where they go.
float dnputil_getAnlgDBandValueFloat(const DNP_PointValue* value) { return DNP_engine().dbandValueFloat(value); }
uint32_t dnputil_getAnlgDBandValueULong(const DNP_PointValue* value) { return DNP_engine().dbandValueULong(value); }
