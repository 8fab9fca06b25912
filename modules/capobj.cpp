// The Calibration Pulser module's state, registers, initialisation, step and
// timer handler.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "framework/dtreg.h"
#include "framework/ioclass.h"
#include "framework/output.h"
#include "framework/regdecl.h"
#include "framework/timeutil.h"
#include "host/ravo_interfaces.h"
#include "host/time_ravo.h"
#include "modules/cap.h"
#include "modules/int.h"
#include "modules/pul.h"

// Turns measured power into timed output pulses through a queue with a writer and a reader.
// CAP_Operate adds up each second's energy and queues an instant for every whole revolution, while
// CAP_timer_handler takes the instants out and drives the port. Both sides share the CapWork
// record, where pulser_state tells what the next timer expiry has to do. CAP_reinitialize must run
// before the first step, because it derives the energy per revolution and the overload limit from
// the setups.
std::array<CapWork, CAP_NUM_INSTANCES> CAP_Work{};
std::array<KernelTimer, CAP_NUM_INSTANCES> CAP_Timers{};
std::array<AnyData, CAP_NUM_INSTANCES> CAP_Overload{}, CAP_Disk_Position{}, CAP_Revolution{};
std::array<AnyData, CAP_NUM_INSTANCES> CAP_PulseWidth{}, CAP_Kh{}, CAP_IntMode{}, CAP_OutMode{}, CAP_Port{};
MODHELP_DEFINE_STATE(CAP, CAP_NUM_INSTANCES, CAP_NUM_INPUTS);

namespace {

constexpr std::array<const char*, 11> CAP_Register_Names = {"Source",        "Enable",
                                                            "Pulse Width",   "Kt",
                                                            "Int Mode",      "OutputMode",
                                                            "Port",          "Overload",
                                                            "Disk Position", "Disk Revolution Complete",
                                                            "Event"};

// In thousandths of a second, so 10 to 1000 is 10 ms to 1 s.
constexpr NBBounds CAP_PulseWidthBounds{ADT_FIXED3, 10, 50, 1000, ADT_FIXED3};
constexpr NBBounds CAP_KhBounds{ADT_FLOAT, regdecl::f32(0.01f), regdecl::f32(1.8f), regdecl::f32(1000000000.0f),
                                ADT_FLOAT};

// Instances 1 to 10 and 11 to 14 lie in separate blocks.
constexpr ModuleRuns runs(uint16_t first, uint16_t second) { return MODHELP_runs({{1, 10, first}, {11, 14, second}}); }

// The first argument of each entry here and in CAP_Setups is a position in CAP_Register_Names, so
// the name order must not change alone.
constexpr std::array<RegisterDecl, 3> CAP_Outputs = {
    MODHELP_boolean(7, runs(0x6274, 0x6532), CAP_Overload, nullptr, "Pulsing suspended", "Pulsing normally"),
    MODHELP_numeric(8, runs(0x3FC5, 0x3FCF), CAP_Disk_Position),
    MODHELP_pulse(9, runs(0x31EF, 0x3244), CAP_Revolution),
};
constexpr std::array<RegisterDecl, 5> CAP_Setups = {
    MODHELP_bounded(2, runs(0x7773, 0x4782), CAP_PulseWidth, &CAP_PulseWidthBounds),
    MODHELP_bounded(3, runs(0x777D, 0x4786), CAP_Kh, &CAP_KhBounds),
    MODHELP_enumerated(4, runs(0x7E71, 0x7FDB), CAP_IntMode, &INT_IntMode_Enums, CAP_ABSOLUTE),
    MODHELP_enumerated(5, runs(0x7E7B, 0x7FDF), CAP_OutMode, &PUL_OutMode_Enums, CAP_PULSE_MODE),
    MODHELP_enumerated(6, runs(0x7A0B, 0x7A17), CAP_Port, &IO_Port_Enums),
};

// The timers' parameters: the instance numbers.
std::array<uint16_t, CAP_NUM_INSTANCES> CAP_Timer_Parameters{};

uint16_t port(uint16_t i) { return AnyData_CastTo_UINT16(&CAP_Port[i]); }
bool kyz(uint16_t i) { return AnyData_CastTo_UINT16(&CAP_OutMode[i]) == CAP_KYZ_MODE; }
// The pulse width in milliseconds: the thousandths taken as they are.
uint32_t pulse_width_ms(uint16_t i) { return static_cast<uint32_t>(AnyData_CastTo_Fixed3(&CAP_PulseWidth[i])); }

void set_port(uint16_t i) {
  PUL_set_port(port(i));
  // Recorded because the timer handler decides from it which way to switch the port next.
  CAP_Work[i].hardware_state = 0;
}
void reset_port(uint16_t i) {
  PUL_reset_port(port(i));
  CAP_Work[i].hardware_state = 1;
}
void restart_timer(uint16_t i, uint32_t ms) { cjtmwrite(&CAP_Timers[i], ms); }

// An instant queued; a full queue (249 waiting) keeps what it holds and
// drops the new one.
void queue_pulse(CapWork& w, const TimeStamp& t) {
  // One slot always stays free, since equal indexes mean empty. After slot 249 the index returns
  // to 0.
  const auto next = static_cast<uint16_t>((w.next_empty + 1) % CAP_QUEUE_SIZE);
  if (next == w.next_pulse) return;
  w.queue[w.next_empty] = t;
  w.next_empty = next;
}

// Only net mode can return a negative power, so only there can energy flow back and cancel pulses.
float power(uint16_t i, float v) {
  switch (AnyData_CastTo_UINT16(&CAP_IntMode[i])) {
    case CAP_FORWARD: return v > 0 ? v : 0;
    case CAP_REVERSE: return v < 0 ? -v : 0;
    case CAP_ABSOLUTE: return std::fabs(v);
    case CAP_NET: return v;
    default: return 0;
  }
}

// accumulated / energy per revolution, truncated toward zero into 16 bits
// (saturated).
int16_t whole_pulses(float accumulated, float per_revolution) {
  // With 6.48 per revolution, 18.48 gives 2, and -5 gives 0.
  AnyData q{};
  AnyData_Set_Float(&q, accumulated / per_revolution);
  return static_cast<int16_t>(std::clamp<int32_t>(AnyData_CastTo_INT32(&q), INT16_MIN, INT16_MAX));
}

// t + gap / |E| seconds, the microseconds truncated (saturated).
void add_gap(TimeStamp& t, float gap, float energy) {
  AnyData q{};
  AnyData_Set_Float(&q, gap * 1000000.0f / std::fabs(energy));
  const int64_t us = ANYDATA_castToInt64(&q);
  // Limited so that the seconds cannot wrap past the largest 32-bit value. The rest is under a
  // million microseconds and fits the 32-bit offset below.
  const int64_t seconds = std::min<int64_t>(us / 1000000, UINT32_MAX - t.seconds);
  t.seconds += static_cast<uint32_t>(seconds);
  Time_Add_OffsetUS(&t, static_cast<int32_t>(us % 1000000));
}

}  // namespace

constinit const ModuleRegisters CAP_registers{CAP_CLASS_ID, CAP_FIRST_HANDLE, 0,  CAP_NUM_INSTANCES,
                                              CAP_Outputs,  CAP_Setups,       {}, CAP_Register_Names};

// Writing a period of 0 stops the timer, so restart_timer must be given at least 1 ms to keep it
// running.
void CAP_stop_queue_timer(uint16_t i) { cjtmwrite(&CAP_Timers[i], 0); }

void CAP_initialize_queue(uint16_t i) {
  CapWork& w = CAP_Work[i];
  w.queue.fill(TimeStamp{});
  w.next_pulse = 0;
  w.next_empty = 0;
}

int CAP_get_queue_state(uint16_t i) { return CAP_Work[i].next_pulse != CAP_Work[i].next_empty ? 1 : 0; }

// Takes the oldest instant first. On an empty queue it returns 0 and leaves the caller's instant
// unchanged.
int CAP_extract_pulse_from_queue(uint16_t i, TimeStamp* instant) {
  CapWork& w = CAP_Work[i];
  if (w.next_pulse == w.next_empty) return 0;
  *instant = w.queue[w.next_pulse];
  w.next_pulse = static_cast<uint16_t>((w.next_pulse + 1) % CAP_QUEUE_SIZE);
  return 1;
}

void CAP_reinitialize(uint16_t i) {
  // Stopped first, so that the handler does not act on a half-cleared record.
  CAP_stop_queue_timer(i);
  CapWork& w = CAP_Work[i];
  w.accumulated = w.previous_accumulated = 0.0f;
  w.energy_1s_ago = w.energy_2s_ago = 0.0f;
  AnyData_Set_Float(&CAP_Disk_Position[i], 0.0f);
  w.restart = 1;
  w.pulser_state = CAP_IDLE;
  // Only the record is set; the port itself is reset by the first enabled step, which finds
  // restart at 1.
  w.hardware_state = 1;
  w.holdoff = 0;
  CAP_initialize_queue(i);
  // Kt in watt-hours becomes kilowatt-seconds: 1.8 gives 6.48.
  w.energy_per_revolution = AnyData_CastTo_Float(&CAP_Kh[i]) * 3.6f;
  const float width = static_cast<float>(AnyData_CastTo_Fixed3(&CAP_PulseWidth[i])) / 1000.0f;
  // A pulse needs its width on and as long off, and 5% is kept in reserve. With 6.48 and a width
  // of 0.05 s the limit is 0.95 x 6.48 / 0.1 = 61.56 kW. A KYZ pulse is a single change of the
  // port, so its limit is doubled to 123.12.
  w.max_power = width > 0.0f ? 0.95f * w.energy_per_revolution / (2.0f * width) : 0.0f;
  if (kyz(i)) w.max_power *= 2.0f;
  w.sanity_count = 0;
  MODHELP_not_available(&CAP_Overload[i]);
}

void CAP_Factory_Init() {
  MODHELP_factory_init(CAP_Type);
  for (uint16_t i = 0; i < CAP_NUM_INSTANCES; ++i) {
    // The timer keeps a pointer to this entry, so the number must live in static storage and not
    // in the loop variable.
    CAP_Timer_Parameters[i] = i;
    CAP_Timers[i] = KernelTimer{CAP_timer_handler, &CAP_Timer_Parameters[i], 0};
    OUTPUT_clearPowerdownOutputState(port(i));
  }
}

void CAP_PowerUp_Init() {
  MODHELP_powerup_init(CAP_Type);
  for (uint16_t i = 0; i < CAP_NUM_INSTANCES; ++i) CAP_reinitialize(i);
}

void CAP_Operate(uint16_t i) {
  CapWork& w = CAP_Work[i];
  if (AnyData_CastTo_Boolean(CAP_Input[i][CAP_ENABLE].value) == 0) {
    // Only the first disabled step stops the timer and resets the port; restart then marks this as
    // done and makes the next enabled step begin afresh.
    if (w.restart != 0) return;
    CAP_stop_queue_timer(i);
    w.restart = 1;
    MODHELP_not_available(&CAP_Overload[i]);
    reset_port(i);
    return;
  }
  // Converts back to watt-hours. The value is the remainder left by the step before last, because
  // previous_accumulated is moved on only after this line.
  AnyData_Set_Float(&CAP_Disk_Position[i], w.previous_accumulated * 0.2777778f);
  if (w.restart != 0) {
    w.pulser_state = CAP_IDLE;
    w.holdoff = 0;
    w.accumulated = w.previous_accumulated = 0.0f;
    w.energy_1s_ago = w.energy_2s_ago = 0.0f;
    CAP_initialize_queue(i);
    reset_port(i);
    // A KYZ port saved as set at power-down is recorded as set, so the next toggle resets it. The
    // saved state must be read before the next line clears it.
    if (kyz(i) && OUTPUT_getPowerdownOutputState(port(i)) == 1) w.hardware_state = 0;
    OUTPUT_clearPowerdownOutputState(port(i));
    w.restart = 0;
    restart_timer(i, CAP_IDLE_PERIOD_MS);
  } else {
    w.previous_accumulated = w.accumulated;
  }
  TimeStamp now{};
  TimeGet_MeterTime(&now);

  const float e = TIME_getOneSecInActualSecs() * power(i, AnyData_CastTo_Float(CAP_Input[i][CAP_SOURCE].value));
  // Carries the change over two steps forward: after 3 and 4, a reading of 5 gives 2 x 5 - 3 = 7,
  // while a steady 5 gives 5. After a restart the history is zero, so the first two steps count
  // double.
  const float energy = 2.0f * e - w.energy_2s_ago;
  w.energy_2s_ago = w.energy_1s_ago;
  w.energy_1s_ago = e;

  // The energy of one second in kWs equals the mean power in kW, so the two can be compared
  // directly.
  if (std::fabs(energy) >= w.max_power) {
    set_port(i);
    AnyData_Set_Boolean(&CAP_Overload[i], 1);
    w.accumulated = w.previous_accumulated = 0.0f;
    w.holdoff = 0;
    w.energy_2s_ago = w.energy_1s_ago;
  } else {
    // Reset only when leaving overload; doing it in every step would cut short a pulse in
    // progress.
    if (MODHELP_is_available(&CAP_Overload[i]) && CAP_Overload[i].v.u32 != 0) reset_port(i);
    AnyData_Set_Boolean(&CAP_Overload[i], 0);
    TimeStamp t = now;
    t.seconds += 1;
    const float per_revolution = w.energy_per_revolution;
    // The energy still missing for the first pulse, so it must be taken before this step's energy
    // is added. With 6.48 per revolution, 2.48 accumulated and 16 new, the gap is 4 and the first
    // pulse falls 0.25 s into the second. The next follows 6.48 / 16 = 0.405 s later, and 5.52
    // remains.
    float gap = per_revolution - std::fabs(w.accumulated);
    w.accumulated += energy;
    int16_t n = whole_pulses(w.accumulated, per_revolution);
    for (int pass = 1; n != 0; ++pass) {
      if (pass == 102) {
        w.accumulated = 0.0f;  // kept as the meter has it: the energy is dropped
        break;
      }
      // Energy in the direction of the accumulated sum queues a pulse; energy against it cancels
      // one.
      if (w.energy_1s_ago * w.accumulated >= 0.0f) {
        // Without energy the distance to the next pulse would be a division by zero, so the
        // instance starts over.
        if (energy == 0.0f) {
          CAP_reinitialize(i);
          return;
        }
        if (w.holdoff == 0) {
          add_gap(t, gap, energy);
          queue_pulse(w, t);
        } else {
          --w.holdoff;
        }
      } else {
        // The timer handler also changes the queue and pulser_state, so the test and the change
        // stay together between the paired cjkspriv calls.
        cjkspriv(1);
        const uint16_t due = kyz(i) ? CAP_PULSE_ON : CAP_PULSE_DUE;
        // With an empty queue, a pulse already taken out but not yet output is cancelled; failing
        // that, holdoff makes a later pulse be swallowed instead.
        if (CAP_get_queue_state(i) == 0) {
          if (w.pulser_state == due)
            w.pulser_state = CAP_IDLE;
          else
            ++w.holdoff;
        } else {
          TimeStamp dropped{};
          CAP_extract_pulse_from_queue(i, &dropped);
        }
        cjkspriv(0);
      }
      w.accumulated -= (n < 0 ? -1.0f : 1.0f) * per_revolution;
      gap = per_revolution;
      n = whole_pulses(w.accumulated, per_revolution);
    }
  }

  // The handler clears this count at each run. After six steps without one, the seventh starts the
  // timer again.
  if (w.sanity_count > 5) {
    restart_timer(i, CAP_IDLE_PERIOD_MS);
    w.sanity_count = 0;
  } else {
    ++w.sanity_count;
  }
}

void CAP_timer_handler(void* parameter) {
  const uint16_t i = *static_cast<const uint16_t*>(parameter);
  if (i >= CAP_NUM_INSTANCES) return;
  CapWork& w = CAP_Work[i];
  // In pulse mode a pulse takes two expiries: this one sets the port, and the next, after the
  // pulse width, ends it. The queue is not read in between.
  if (w.pulser_state == CAP_PULSE_DUE) {
    set_port(i);
    DT_GenPulse(&CAP_Revolution[i]);
    w.pulser_state = CAP_PULSE_ON;
    restart_timer(i, pulse_width_ms(i));
    w.sanity_count = 0;
    return;
  }
  if (w.pulser_state == CAP_PULSE_ON) {
    // In pulse mode the port is set at this point and gets reset. In KYZ mode either state may be
    // found, and it is reversed.
    if (w.hardware_state == 0)
      reset_port(i);
    else
      set_port(i);
    if (kyz(i)) DT_GenPulse(&CAP_Revolution[i]);
    w.pulser_state = CAP_IDLE;
  }
  TimeStamp due{};
  if (CAP_extract_pulse_from_queue(i, &due)) {
    TimeStamp now{};
    TimeGet_MeterTime(&now);
    const int32_t d = TIMEUTIL_getRoundedDiffInMs(&due, &now);
    if (d > 0) {
      // A KYZ pulse is one change, so it skips the due state and toggles at the next expiry.
      w.pulser_state = kyz(i) ? CAP_PULSE_ON : CAP_PULSE_DUE;
      restart_timer(i, static_cast<uint32_t>(d));
    } else {
      restart_timer(i, CAP_IDLE_PERIOD_MS);  // the instant has passed: the pulse is dropped
    }
  } else {
    w.pulser_state = CAP_IDLE;
    // With nothing queued the handler keeps polling, so new instants are found without a signal
    // from the step.
    restart_timer(i, CAP_IDLE_PERIOD_MS);
  }
  w.sanity_count = 0;
}

void CAP_step_portless_instances() {
  // CAP_online_rate keeps these instances out of the sequences, so they are not stepped twice.
  for (uint16_t i = 0; i < CAP_NUM_INSTANCES; ++i)
    if (CAP_CreateFlag[i] == 0 && CAP_State[i] == 1 && port(i) == 0) CAP_Operate(i);
}
