// The program's Modbus master (option -M): a supervisor thread in place of
// the meter's port-control layer. Every half second it asks the Modbus
// Master Options module's TCP task state machine, which steps every 4 s
// (MMO_ScanForConfigChanges) and on the task's and the module's events:
// in state 1 (start requested) it starts the Modbus master TCP task, a
// thread running MODMASTMain for the Ethernet port (0x0C04, queue 2); in
// state 4 (stop requested) it sets that task's done flag. No comm task runs
// on a serial device here, so serial connections get no master.
//
// Without -M nothing starts: no queue is registered and the import, export
// and device modules queue nothing, as on the desktop.
#pragma once
#include <atomic>

// The -M option.
void MODMAST_RAVO_enable(bool on);
bool MODMAST_RAVO_enabled();
// The supervisor's thread body: returns once `stop` is set, after it has
// ended the master task (the master task's channel waits are woken by
// TCPCH_shutdown_all).
void MODMAST_RAVO_supervisorThread(const std::atomic<bool>& stop);
// Whether the master TCP task runs now (for tests).
bool MODMAST_RAVO_taskRunning();
