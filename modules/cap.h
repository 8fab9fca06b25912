// The Calibration Pulser module (class 574, "Calibration Pulser", prefix
// "CAP"; 14 instances, handles 0x1080 to 0x108D, manager 0xAE): energy
// pulses of a power Source on an output port (the watt and var LEDs or a
// relay), one per Kt of energy, as the test output of a revenue meter. Each
// second the step integrates the power and queues the instants of the
// coming second at which whole pulses fall due; the instance's kernel timer
// takes them out and drives the port (holding each pulse for the pulse
// width, or toggling a KYZ relay). Beyond the rate the pulse width allows
// the port is held on ("Overload"); energy flowing back cancels queued
// pulses. On this host kernel timers never expire: the queue fills and only
// enabling, disabling, restarting and overload drive the port.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/err.h"
#include "framework/modhelp.h"
#include "host/amx_ravo.h"
#include "host/timestamp.h"

inline constexpr uint16_t CAP_CLASS_ID = 574;
inline constexpr uint16_t CAP_FIRST_HANDLE = 0x1080;
inline constexpr uint16_t CAP_NUM_INSTANCES = 14;
inline constexpr uint16_t CAP_MANAGER_HANDLE = 0xAE;
inline constexpr std::size_t CAP_NUM_INPUTS = 2;  // Source, Enable
inline constexpr std::size_t CAP_SOURCE = 0, CAP_ENABLE = 1;
inline constexpr uint16_t CAP_QUEUE_SIZE = 250;
inline constexpr uint32_t CAP_IDLE_PERIOD_MS = 250;

// Int Mode and OutputMode values.
inline constexpr uint16_t CAP_FORWARD = 0, CAP_REVERSE = 1, CAP_ABSOLUTE = 2, CAP_NET = 3;
inline constexpr uint16_t CAP_PULSE_MODE = 0, CAP_KYZ_MODE = 1;
// Pulser states.
inline constexpr uint16_t CAP_IDLE = 0, CAP_PULSE_DUE = 1, CAP_PULSE_ON = 2;

// The working record of one instance.
struct CapWork {
  std::array<TimeStamp, CAP_QUEUE_SIZE> queue{};  // instants at which pulses fall due
  uint16_t next_pulse = 0;                        // read index
  uint16_t next_empty = 0;                        // write index; equal to the read index: empty
  float accumulated = 0.0f;                       // energy towards the next pulse, kWs
  float previous_accumulated = 0.0f;
  float energy_1s_ago = 0.0f, energy_2s_ago = 0.0f;
  float energy_per_revolution = 0.0f;  // Kt x 3.6 kWs
  float max_power = 0.0f;              // the overload limit, kW
  uint32_t restart = 1;
  uint16_t pulser_state = CAP_IDLE;
  uint16_t hardware_state = 1;  // 1 port reset, 0 port set
  uint16_t holdoff = 0;         // pulses still to be swallowed
  uint16_t sanity_count = 0;    // steps since the timer handler last ran
};

extern std::array<CapWork, CAP_NUM_INSTANCES> CAP_Work;
extern std::array<KernelTimer, CAP_NUM_INSTANCES> CAP_Timers;
extern std::array<AnyData, CAP_NUM_INSTANCES> CAP_Overload, CAP_Disk_Position, CAP_Revolution;
extern std::array<AnyData, CAP_NUM_INSTANCES> CAP_PulseWidth, CAP_Kh, CAP_IntMode, CAP_OutMode, CAP_Port;
MODHELP_DECLARE_STATE(CAP, CAP_NUM_INSTANCES, CAP_NUM_INPUTS);

extern const ModuleRegisters CAP_registers;
extern const ModuleType CAP_Type;

// Factory: every instance unlinked, offline, not created, its port's saved
// power-down state cleared. Power-up: links checked, every instance
// reinitialised.
void CAP_Factory_Init();
void CAP_PowerUp_Init();
// The timer stopped, the energies, the queue and the pulse state cleared,
// the energy per revolution and the overload limit from the setup, Overload
// not available.
void CAP_reinitialize(uint16_t instance);
// The timers' expiry procedure: the parameter points at the instance
// number. It drives the port at the queued instants (never called on this
// host; tests call it as the timer would).
void CAP_timer_handler(void* parameter);
void CAP_stop_queue_timer(uint16_t instance);
void CAP_initialize_queue(uint16_t instance);
int CAP_get_queue_state(uint16_t instance);  // 1 when a pulse is queued
// The oldest instant; 0 when the queue is empty.
int CAP_extract_pulse_from_queue(uint16_t instance, TimeStamp* instant);
// The once-a-second step of the online instances without a port (they are
// in no sequence), after the harmonics calculation of the module-execution
// thread's pass.
void CAP_step_portless_instances();

// The step, for each instance online at the class's speed.
void CAP_Operate(uint16_t instance);
