// The Flicker module's state, registers, initialisation and step.
#include "framework/clk.h"
#include "framework/dtreg.h"
#include "measure/pow.h"
#include "modules/flk.h"
#include "modules/flk_stat.h"
#include "modules/flksrv.h"

// Closes the short (Pst) and long (Plt) flicker intervals at multiples of their periods in local
// time and keeps the values, countdowns and update pulses that go with them. FLK_Operate first
// applies pending start times, resets and volts-mode changes, then the Enable input, and last
// passes both Interval descriptions through interval_step. There the statistics code is told to
// calculate or restart each phase. The two FLK_update functions take phase results into the
// registers, masked by publish. Start times and store flags are flat arrays shared with the
// statistics, indexed by instance times phases plus phase.
std::array<std::array<AnyData, FLK_NUM_INSTANCES>, FLK_NUM_OUTPUTS> FLK_Output{};
std::array<AnyData, FLK_NUM_INSTANCES> FLK_PstPeriod{}, FLK_PltPeriod{}, FLK_LampType{};
std::array<uint16_t, FLK_NUM_INSTANCES> FLK_Last_Volts_Mode{};
// Held as 0 or 1. Because it starts at 1, a first step with Enable off still blanks the outputs,
// while one with Enable on does not restart the statistics a second time.
std::array<uint32_t, FLK_NUM_INSTANCES> FLK_Last_Enable_Value{};
MODHELP_DEFINE_STATE(FLK, FLK_NUM_INSTANCES, FLK_NUM_INPUTS);

namespace {

// The register tables refer to these names by position: 10 to 12 are the setups and 13 to 22 the
// outputs, so an entry put in the middle shifts the names behind it.
constexpr std::array<const char*, 23> FLK_Register_Names = {"V1",
                                                            "V2",
                                                            "V3",
                                                            "V1 Delta",
                                                            "V2 Delta",
                                                            "V3 Delta",
                                                            "VoltsMode",
                                                            "NomFreq",
                                                            "Enable",
                                                            "Reset",
                                                            "Pst Period",
                                                            "Plt Period",
                                                            "Lamp Type",
                                                            "Phase 1 Pst",
                                                            "Phase 2 Pst",
                                                            "Phase 3 Pst",
                                                            "Seconds Until Pst Update",
                                                            "Pst Update",
                                                            "Phase 1 Plt",
                                                            "Phase 2 Plt",
                                                            "Phase 3 Plt",
                                                            "Seconds Until Plt Update",
                                                            "Plt Update"};

// The smallest period must stay above 10, because interval_step subtracts 10 from it in unsigned
// arithmetic.
constexpr NBBounds FLK_Pst_Period_Bounds{ADT_UINT32, 60, 600, 86400, ADT_UINT32};
constexpr NBBounds FLK_Plt_Period_Bounds{ADT_UINT32, 60, 7200, 604800, ADT_UINT32};
constexpr std::array<EnumEntry, 3> FLK_Lamp_Type_Entries = {
    {{0, "Automatic"}, {1, "230V-50Hz-60W Incandescent"}, {2, "120V-60Hz-60W Incandescent (Draft)"}}};
constexpr EnumList FLK_Lamp_Type_Enums{FLK_Lamp_Type_Entries.data(), 3};

constexpr RegisterDecl output(RegClass cls, uint16_t name, uint16_t handle, std::size_t n) {
  return {.cls = cls, .name_index = name, .runs = MODHELP_run(handle, 1), .cells = MODHELP_cells(FLK_Output[n])};
}
// clang-format off
constexpr std::array<RegisterDecl, FLK_NUM_OUTPUTS> FLK_Outputs = {
    output(RegClass::Numeric, 13, 0x4D3C, FLK_PST),
    output(RegClass::Numeric, 14, 0x4D3E, FLK_PST + 1),
    output(RegClass::Numeric, 15, 0x4D40, FLK_PST + 2),
    output(RegClass::Numeric, 16, 0x4D48, FLK_PST_COUNTDOWN),
    output(RegClass::Pulse, 17, 0x6F3E, FLK_PST_UPDATE),
    output(RegClass::Numeric, 18, 0x4D42, FLK_PLT),
    output(RegClass::Numeric, 19, 0x4D44, FLK_PLT + 1),
    output(RegClass::Numeric, 20, 0x4D46, FLK_PLT + 2),
    output(RegClass::Numeric, 21, 0x4D4A, FLK_PLT_COUNTDOWN),
    output(RegClass::Pulse, 22, 0x6F40, FLK_PLT_UPDATE),
};
// clang-format on
constexpr std::array<RegisterDecl, 3> FLK_Setups = {{
    MODHELP_bounded(10, MODHELP_run(0x40A0, 1), FLK_PstPeriod, &FLK_Pst_Period_Bounds),
    MODHELP_bounded(11, MODHELP_run(0x40A2, 1), FLK_PltPeriod, &FLK_Plt_Period_Bounds),
    MODHELP_enumerated(12, MODHELP_run(0x7DB5, 1), FLK_LampType, &FLK_Lamp_Type_Enums),
}};

uint16_t volts_mode() { return AnyData_CastTo_UINT16(&POW_VoltsMode); }
uint32_t local_time() { return AnyData_CastTo_UINT32(&CLK_LocalTime); }

// Publishes a phase's value through the volts-mode mask.
void publish(AnyData& cell, uint16_t phase, float value) {
  const uint16_t mode = volts_mode();
  // Phases count from 0, so the one masked in the 36S and 29S modes is the register named Phase 2;
  // the demo mode masks all three.
  if (mode == POW_VMODE_DEMO || (phase == 1 && (mode == POW_VMODE_36S || mode == POW_VMODE_29S)))
    MODHELP_not_available(&cell);
  else
    AnyData_Set_Float(&cell, value);
}

// One interval kind of the step: Pst (short) or Plt (long).
struct Interval {
  // A reference, so a changed period setting takes effect at the next step.
  const std::array<AnyData, FLK_NUM_INSTANCES>& period;
  std::array<uint32_t, FLK_STAT_NUM_ENTRIES>& init_time;
  void (*calculate)(uint16_t instance, uint16_t phase);
  void (*restart)(uint16_t instance, uint16_t phase, int keep_time);
  std::size_t values;
  std::size_t countdown;
  std::size_t update;
};
// interval_step recognises the short interval by this object's address, so a copy of it would be
// handled as the long one.
const Interval kPst{FLK_PstPeriod,
                    FLK_STAT_timeOfPstInitialization,
                    FLK_STAT_calculateShortTermFlicker,
                    FLK_STAT_initializePstStats,
                    FLK_PST,
                    FLK_PST_COUNTDOWN,
                    FLK_PST_UPDATE};
const Interval kPlt{FLK_PltPeriod,
                    FLK_STAT_timeOfPltInitialization,
                    FLK_STAT_calculateLongTermFlicker,
                    FLK_STAT_initializePltStats,
                    FLK_PLT,
                    FLK_PLT_COUNTDOWN,
                    FLK_PLT_UPDATE};

// The interval's boundary (when `now` is one) and its countdown. The
// tolerance of 10 s that counts an interval as complete also decides which
// boundary the countdown shows.
void interval_step(uint16_t i, const Interval& k, uint32_t now) {
  const uint32_t period = AnyData_CastTo_UINT32(&k.period[i]);
  if (period == 0) return;
  const std::size_t first = std::size_t{i} * FLK_STAT_NUM_PHASES;
  // Boundaries are multiples of the period and do not depend on when the statistics began. Only a
  // step that runs in exactly that second closes the interval.
  if (now % period == 0) {
    if (&k == &kPst) {
      // The debug summary prints the value counts used for the Pst, so it has to run before the
      // loop below calculates or restarts the phases.
      FLKSRV_Init_Inst_Flicker(1);
      for (std::size_t p = 0; p < FLK_STAT_NUM_PHASES; ++p) FLK_STAT_storeInstantaneousValues[first + p] = 0;
    }
    bool computed = false;
    for (uint16_t p = 0; p < FLK_STAT_NUM_PHASES; ++p) {
      // With a period of 600, a phase begun at 1205 has 595 s at the boundary 1800, more than 590,
      // and is calculated. One begun at 1300 has only 500 s there, so it starts over and its
      // register shows no value.
      if (now - k.init_time[first + p] > period - 10) {
        k.calculate(i, p);
        computed = true;
      } else {
        k.restart(i, p, 0);
        MODHELP_not_available(&FLK_Output[k.values + p][i]);
      }
    }
    if (&k == &kPst)
      for (std::size_t p = 0; p < FLK_STAT_NUM_PHASES; ++p) FLK_STAT_storeInstantaneousValues[first + p] = 1;
    // One pulse per boundary, however many phases were calculated, and none when all were
    // restarted.
    if (computed && volts_mode() != POW_VMODE_DEMO) DT_GenPulse(&FLK_Output[k.update][i]);
  }
  AnyData& countdown = FLK_Output[k.countdown][i];
  if (volts_mode() == POW_VMODE_DEMO) {
    MODHELP_not_available(&countdown);
    return;
  }
  // Runs from the whole period down to 1 and is never 0: on the boundary itself it already counts
  // to the next one.
  const uint32_t rem = period - now % period;
  const uint32_t since = now - k.init_time[first];
  // The sum is the age the first phase's interval will have at the next boundary. With a period of
  // 600 and a start at 1205, 595 s remain and are shown. After a start at 1300 the 500 s left
  // would end an incomplete interval, so 1100 is shown.
  AnyData_Set_UINT32(&countdown, since + rem > period - 10 ? rem : rem + period);
}

void start_of_statistics(uint16_t i) {
  FLK_STAT_initializeAllFlickerStats(i, 1);
  FLK_initialize_output_registers(i);
  FLK_Last_Enable_Value[i] = 1;
  FLK_Last_Volts_Mode[i] = volts_mode();
}

}  // namespace

constinit const ModuleRegisters FLK_registers{FLK_CLASS_ID, FLK_FIRST_HANDLE, 0,  FLK_NUM_INSTANCES,
                                              FLK_Outputs,  FLK_Setups,       {}, FLK_Register_Names};

void FLK_initialize_output_registers(uint16_t i) {
  // The two update registers are pulses, not values, and are left alone.
  for (std::size_t n = 0; n < FLK_NUM_OUTPUTS; ++n)
    if (n != FLK_PST_UPDATE && n != FLK_PLT_UPDATE) MODHELP_not_available(&FLK_Output[n][i]);
}

void FLK_update_pst_output_register(uint16_t i, uint16_t phase, float value) {
  if (i < FLK_NUM_INSTANCES && phase < 3) publish(FLK_Output[FLK_PST + phase][i], phase, value);
}

void FLK_update_plt_output_register(uint16_t i, uint16_t phase, float value) {
  if (i < FLK_NUM_INSTANCES && phase < 3) publish(FLK_Output[FLK_PLT + phase][i], phase, value);
}

uint16_t FLK_Check_Reset(uint16_t i) { return i < FLK_NUM_INSTANCES ? MODHELP_pulses(FLK_Input[i][FLK_RESET]) : 0; }

void FLK_Factory_Init() {
  MODHELP_factory_init(FLK_Type);
  for (uint16_t i = 0; i < FLK_NUM_INSTANCES; ++i) start_of_statistics(i);
}

void FLK_PowerUp_Init() {
  MODHELP_powerup_init(FLK_Type);
  for (uint16_t i = 0; i < FLK_NUM_INSTANCES; ++i) start_of_statistics(i);
}

void FLK_Operate(uint16_t i) {
  const uint32_t now = local_time();
  const std::size_t first = std::size_t{i} * FLK_STAT_NUM_PHASES;
  // Start times come from the same clock reading that the interval tests below use, so a fresh
  // start has an age of exactly 0 in this step.
  if (FLK_STAT_initializationTimeUpdateRequired[i] != 0) {
    for (std::size_t p = 0; p < FLK_STAT_NUM_PHASES; ++p) {
      FLK_STAT_timeOfPstInitialization[first + p] = now;
      FLK_STAT_timeOfPltInitialization[first + p] = now;
    }
    FLK_STAT_initializationTimeUpdateRequired[i] = 0;
  }
  const uint16_t resets = FLK_Check_Reset(i);
  // Compared before Enable is looked at, so a mode change while the module is disabled is followed
  // at once and does not turn up as new on enabling.
  const bool mode_changed = volts_mode() != FLK_Last_Volts_Mode[i];
  if (mode_changed) {
    FLK_Last_Volts_Mode[i] = volts_mode();
    FLKSRV_Init_Inst_Flicker(0);
  }
  if (resets > 0 || mode_changed) {
    FLK_initialize_output_registers(i);
    FLK_STAT_initializeAllFlickerStats(i, 0);
  }
  const uint32_t enable = AnyData_CastTo_Boolean(FLK_Input[i][FLK_ENABLE].value) != 0 ? 1 : 0;
  if (enable == 0) {
    if (FLK_Last_Enable_Value[i] != 0) FLK_initialize_output_registers(i);
    FLK_Last_Enable_Value[i] = 0;
    return;
  }
  // After a pause the statistics start over before the interval tests run.
  if (FLK_Last_Enable_Value[i] == 0) FLK_STAT_initializeAllFlickerStats(i, 0);
  interval_step(i, kPst, now);
  interval_step(i, kPlt, now);
  FLK_Last_Enable_Value[i] = enable;
}
