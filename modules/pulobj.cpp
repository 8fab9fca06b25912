// The Pulser module's state, registers, initialisation and step.
#include <algorithm>

#include "framework/ioclass.h"
#include "framework/output.h"
#include "modules/pul.h"

// Turns a growing pulse count into edges on an output port. PUL_operate takes the count from the
// Source, works out how many pulses are still owed and asks PUL_next_edge how to spread them over
// the coming second. It then puts out an edge at once or arms the instance's timer, whose expiry
// leads through pulser_timer to PUL_outputPulse. That method rearms the timer after each edge
// until pulsesComplete catches up with pulsesQueued. Both paths share PUL_Work, with timerStart as
// the gate between them and firstOne as the request to latch the setups again.
MODHELP_DEFINE_STATE(PUL, PUL_NUM_INSTANCES, 1);
std::array<AnyData, PUL_NUM_INSTANCES> PUL_Pulsew{}, PUL_Mode{}, PUL_OutPol{}, PUL_IO_Port{};
std::array<PulWork, PUL_NUM_INSTANCES> PUL_Work{};
std::array<KernelTimer, PUL_NUM_INSTANCES> PUL_Timers{};

namespace {

constexpr uint8_t kKYZ = 1;
constexpr int64_t kSecondMs = 1000;

// Raw thousandths, which the timing code uses directly as milliseconds: 1000 is one second and 20
// the shortest width. The upper bound still fits the int32_t that PUL_operate reads it into.
constexpr NBBounds kPulseWidthBounds{ADT_FIXED3, 20, 1000, 2000000000, ADT_FIXED3};
constexpr std::array<EnumEntry, 2> kModeEntries = {{{0, "Pulse"}, {1, "KYZ"}}};

}  // namespace

constinit const EnumList PUL_OutMode_Enums{kModeEntries.data(), 2};

namespace {
constexpr std::array<EnumEntry, 1> kPolarityEntries = {{{0, "Non-Inverting"}}};
constexpr EnumList kPolarity{kPolarityEntries.data(), 1};

constexpr std::array<const char*, 6> kRegisterNames = {"Source",   "PulseWidth", "OutputMode",
                                                       "Polarity", "Port",       "Event"};

// Instances 1 to 10 and 11 to 12 lie in separate handle blocks; a and b are the first handle of
// each.
constexpr auto kRuns = [](uint16_t a, uint16_t b) { return MODHELP_runs({{1, 10, a}, {11, 12, b}}); };
constexpr std::array<RegisterDecl, 4> kSetups = {{
    MODHELP_bounded(1, kRuns(0x70AA, 0x4780), PUL_Pulsew, &kPulseWidthBounds),
    MODHELP_enumerated(2, kRuns(0x78B4, 0x7FD7), PUL_Mode, &PUL_OutMode_Enums),
    MODHELP_enumerated(3, kRuns(0x78BE, 0x7FD9), PUL_OutPol, &kPolarity),
    MODHELP_enumerated(4, kRuns(0x7A01, 0x7A15), PUL_IO_Port, &IO_Port_Enums),
}};

// Each timer holds a pointer to its element here, so the array must live as long as the timers do.
std::array<uint16_t, PUL_NUM_INSTANCES> timer_parameters{};

uint16_t setup_port(uint16_t i) { return AnyData_CastTo_UINT16(&PUL_IO_Port[i]); }

void drive(uint16_t port, uint8_t level) {
  if (level != 0)
    PUL_set_port(port);
  else
    PUL_reset_port(port);
}

// Keeps an interval from falling below the configured width: 10 ms with a minimum of 20 gives 20.
uint32_t at_least(int64_t interval, uint32_t minimum) {
  return static_cast<uint32_t>(std::max<int64_t>(interval, minimum));
}

}  // namespace

constinit const ModuleRegisters PUL_registers{PUL_CLASS_ID, PUL_FIRST_HANDLE, 0,  PUL_NUM_INSTANCES,
                                              {},           kSetups,          {}, kRegisterNames};

void PUL_factoryInit() {
  MODHELP_factory_init(PUL_Type);
  for (uint16_t i = 0; i < PUL_NUM_INSTANCES; ++i) {
    timer_parameters[i] = i;
    // The timer must be built before PUL_reinitialize, which writes to it.
    PUL_Timers[i] = KernelTimer{pulser_timer, &timer_parameters[i], 0};
    PUL_reinitialize(i);
    OUTPUT_clearPowerdownOutputState(setup_port(i));
  }
}

// The loop leaves the saved power-down output state alone, unlike PUL_restart, because the first
// step in KYZ mode reads it.
void PUL_powerUpInit() {
  MODHELP_powerup_init(PUL_Type);
  for (uint16_t i = 0; i < PUL_NUM_INSTANCES; ++i) PUL_reinitialize(i);
}

// Sets firstOne so that the next PUL_operate reads the setups again, and clears timerStart so that
// PUL_outputPulse does nothing until then. The port is not touched here.
void PUL_reinitialize(uint16_t i) {
  PUL_Work[i].firstOne = 1;
  cjtmwrite(&PUL_Timers[i], 0);
  PUL_Work[i].timerStart = 0;
}

void PUL_restart(uint16_t i) {
  PUL_reinitialize(i);
  OUTPUT_clearPowerdownOutputState(setup_port(i));
}

void pulser_timer(void* parameter) {
  // An index from the timer's user data beyond the Pulsers names none.
  const uint16_t i = *static_cast<const uint16_t*>(parameter);
  if (i < PUL_NUM_INSTANCES) PUL_outputPulse(i);
}

void PUL_operate(uint16_t i) {
  PulWork& w = PUL_Work[i];
  const AnyData* source = PUL_Input[i][0].value;
  // Without a source value the last count stays, so no false difference appears.
  w.pulsesQueued = source != nullptr ? source->v.u16 : w.pulsesQueued;

  if (w.firstOne != 0) {
    w.mode = static_cast<uint8_t>(AnyData_CastTo_UINT16(&PUL_Mode[i]));
    w.outputPolarity = static_cast<uint8_t>(AnyData_CastTo_Boolean(&PUL_OutPol[i]));
    const int32_t width = AnyData_CastTo_Fixed3(&PUL_Pulsew[i]);
    w.minPulseWidth = static_cast<uint32_t>(std::max(width, 0));
    w.pulseWidth = w.minPulseWidth;
    w.port = setup_port(i);
    w.outputState = 0;
    // Pulses counted before the first step are not played out: the two counts start equal and this
    // step returns below.
    w.pulsesComplete = w.pulsesQueued;
    w.firstOne = 0;
    if (w.mode == kKYZ) {
      w.presentOutput = static_cast<uint8_t>(OUTPUT_getPowerdownOutputState(w.port));
      PUL_reset_port(w.port);
    } else {
      w.presentOutput = w.outputPolarity;
      drive(w.port, w.presentOutput);
    }
    OUTPUT_clearPowerdownOutputState(w.port);
  }

  // The 16-bit subtraction survives a wrap of the count: 3 queued against 65534 complete gives 5.
  const auto n = static_cast<uint16_t>(w.pulsesQueued - w.pulsesComplete);
  if (n == 0) return;

  // The timer's remaining time, and the time spent in the current interval.
  w.timerStart = 0;
  uint32_t remaining = 0;
  cjtmread(&PUL_Timers[i], &remaining);
  cjtmwrite(&PUL_Timers[i], 0);
  // While timerStart was 0, a timer expiry returned from PUL_outputPulse without an edge. It must
  // be 1 again before the direct call below, or that call would do nothing too.
  w.timerStart = 1;
  const PulTiming timing = PUL_next_edge(w, n, remaining);
  // Stored only now, since PUL_next_edge needs the old interval to find the time spent, and before
  // the edge, since PUL_outputPulse rearms with it.
  w.pulseWidth = timing.interval;
  if (timing.now)
    PUL_outputPulse(i);
  else
    cjtmwrite(&PUL_Timers[i], timing.next);
}

// Needs n of at least 1, as it divides by it; PUL_operate returns earlier on 0. The time spent is
// the old interval less what remains on the timer.
PulTiming PUL_next_edge(const PulWork& w, uint16_t n, uint32_t remaining) {
  const int64_t r = remaining;
  const int64_t spent = std::max<int64_t>(static_cast<int64_t>(w.pulseWidth) - r, 0);
  const int64_t rest_of_second = std::max<int64_t>(kSecondMs - r, 0);
  PulTiming t;
  int64_t next = r;
  if (w.mode != kKYZ && w.outputState == 1) {
    // A pulse is in progress, so its time already spent counts too. With 60 ms spent, n = 2 and a
    // small minimum, (60 + 1000) / 4 gives 265 ms, and the next edge comes in 205.
    t.interval = at_least((spent + kSecondMs) / (2 * n), w.minPulseWidth);
    t.now = t.interval < spent;
    next = t.interval - spent;
  } else if (w.mode != kKYZ) {
    // Between pulses the running gap is left to finish. With nothing remaining and n = 5, 1000 /
    // 10 gives an edge every 100 ms, the first at once.
    t.interval = at_least(rest_of_second / (2 * n), w.minPulseWidth);
  } else if (r >= w.pulseWidth / 2) {
    // Less than about half the interval has passed, so it is stretched or cut as well: width 400,
    // 300 remaining and n = 4 give 1100 / 5 = 220, with 120 ms to go.
    t.interval = at_least((spent + kSecondMs) / (n + 1), w.minPulseWidth);
    t.now = t.interval < spent;
    next = t.interval - spent;
  } else {
    t.interval = at_least(rest_of_second / n, w.minPulseWidth);
  }
  // A next edge that is due or overdue is put out at once, so the cast below sees positive values
  // only.
  t.now = t.now || next <= 0;
  t.next = t.now ? 0 : static_cast<uint32_t>(next);
  return t;
}

// In KYZ mode each change of level is one complete pulse. In Pulse mode it takes two calls, and
// the pulse counts only when the output returns to its idle level.
void PUL_outputPulse(uint16_t i) {
  PulWork& w = PUL_Work[i];
  if (w.timerStart == 0 || w.pulsesQueued == w.pulsesComplete) return;
  uint8_t level = 0;
  if (w.mode == kKYZ) {
    level = w.presentOutput != 0 ? 0 : 1;
    ++w.pulsesComplete;
  } else if (w.outputState == 0) {
    w.outputState = 1;
    level = w.outputPolarity != 0 ? 0 : 1;
  } else {
    w.outputState = 0;
    level = w.outputPolarity;
    ++w.pulsesComplete;
  }
  w.presentOutput = level;
  drive(w.port, level);
  // Also armed after the last edge: that expiry finds nothing owed and returns, but until then
  // PUL_operate sees time remaining and keeps the spacing.
  cjtmwrite(&PUL_Timers[i], w.pulseWidth);
}
