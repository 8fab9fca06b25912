// The Averaging module's state, registers, initialisation and step.
#include <cmath>

#include "host/time_ravo.h"
#include "modules/avg.h"

// Computes a running mean or root mean square for each source from just a sum and a sample count,
// so no samples are stored and a step costs the same however long it has been averaging.
// AVG_Operate handles Reset first, then Enable, then adds one sample per linked and available
// source and writes the result. Sums are held by instance and then source, but outputs and times
// by source and then instance, so the index order differs between them.
std::array<std::array<AvgSum, AVG_NUM_SOURCES>, AVG_NUM_INSTANCES> AVG_Sums{};
std::array<std::array<AnyData, AVG_NUM_INSTANCES>, AVG_NUM_SOURCES> AVG_Output{};
std::array<std::array<TimeStamp, AVG_NUM_INSTANCES>, AVG_NUM_SOURCES> AVG_UpdateTime{};
std::array<AnyData, AVG_NUM_INSTANCES> AVG_CalcMode{};
std::array<uint32_t, AVG_NUM_INSTANCES> AVG_LastEnableValue{};
MODHELP_DEFINE_STATE(AVG, AVG_NUM_INSTANCES, AVG_NUM_INPUTS);

namespace {

constexpr std::array<const char*, 7> AVG_Register_Names = {"Source",    "Enable", "Reset", "Operate Now",
                                                           "Calc Mode", "Value",  "Event"};

constexpr std::array<EnumEntry, 2> AVG_CalcModeEntries = {{{0, "Average Mode"}, {1, "RMS Mode"}}};
constexpr EnumList AVG_CalcModeList{AVG_CalcModeEntries.data(), 2};

// Value k (1 to 16) of instance n at 0xA6CC + 50 (k - 1) + (n - 1) for k up
// to 6, 0xA800 + 50 (k - 7) + (n - 1) from 7 on.
constexpr std::array<RegisterDecl, AVG_NUM_SOURCES> make_values() {
  std::array<RegisterDecl, AVG_NUM_SOURCES> values{};
  for (uint16_t k = 1; k <= AVG_NUM_SOURCES; ++k) {
    // Two address blocks: Value 6 starts at 0xA6CC + 250 = 0xA7C6 and ends with instance 50 at
    // 0xA7F7, and Value 7 then starts at 0xA800, not at the next address 0xA7F8.
    const auto first = static_cast<uint16_t>(k <= 6 ? 0xA6CC + 50 * (k - 1) : 0xA800 + 50 * (k - 7));
    values[k - 1] = MODHELP_numbered(
        MODHELP_numeric(5, MODHELP_run(first, AVG_NUM_INSTANCES), AVG_Output[k - 1], AVG_UpdateTime[k - 1]), k);
  }
  return values;
}
constexpr std::array<RegisterDecl, AVG_NUM_SOURCES> AVG_Outputs = make_values();
constexpr std::array<RegisterDecl, 1> AVG_Setups = {{
    MODHELP_enumerated(4, MODHELP_run(0xC000, AVG_NUM_INSTANCES), AVG_CalcMode, &AVG_CalcModeList),
}};

void not_available_now(uint16_t i) {
  TimeStamp now{};
  TimeGet(&now);
  AVG_Set_Outputs_To_Not_Available(i, now);
}

}  // namespace

constinit const ModuleRegisters AVG_registers{AVG_CLASS_ID, AVG_FIRST_HANDLE, 0,  AVG_NUM_INSTANCES,
                                              AVG_Outputs,  AVG_Setups,       {}, AVG_Register_Names};

// Sum and count are cleared together, since the mean is the one divided by the other.
void AVG_Reinitialize(uint16_t i, std::size_t k) { AVG_Sums[i][k] = AvgSum{}; }

void AVG_Reinitialize_All(uint16_t i) { AVG_Sums[i].fill(AvgSum{}); }

void AVG_Set_Outputs_To_Not_Available(uint16_t i, const TimeStamp& time) {
  for (std::size_t k = 0; k < AVG_NUM_SOURCES; ++k) {
    MODHELP_not_available(&AVG_Output[k][i]);
    AVG_UpdateTime[k][i] = time;
  }
}

// Does no range check: 0x2931 gives 49, but a handle below the first one wraps round to a large
// index, so the caller must pass a handle of this class.
uint16_t AVG_GetModuleIndexFromHandle(uint16_t handle) { return static_cast<uint16_t>(handle - AVG_FIRST_HANDLE); }

void AVG_went_online(uint16_t i) {
  not_available_now(i);
  AVG_Reinitialize_All(i);
}

void AVG_Factory_Init() {
  MODHELP_factory_init(AVG_Type);
  for (uint16_t i = 0; i < AVG_NUM_INSTANCES; ++i) AVG_Set_Outputs_To_Not_Available(i, TimeStamp{0, 0});
}

void AVG_PowerUp_Init() {
  MODHELP_powerup_init(AVG_Type);
  for (uint16_t i = 0; i < AVG_NUM_INSTANCES; ++i) {
    // The first enabled step after power-up therefore counts as Enable turning on.
    AVG_LastEnableValue[i] = 0;
    AVG_went_online(i);
  }
}

void AVG_Operate(uint16_t i) {
  TimeStamp now{};
  TimeGet(&now);
  auto& in = AVG_Input[i];
  // Handled before Enable, so Reset also works while averaging is off. A sample taken in the same
  // step becomes the first of the new mean.
  if (MODHELP_pulses(in[AVG_RESET]) != 0) {
    AVG_Set_Outputs_To_Not_Available(i, now);
    AVG_Reinitialize_All(i);
    MODHELP_reset_event(now, in[AVG_RESET].handle, MODHELP_module_handle(AVG_Type, i));
  }
  // Reduced to 0 or 1 and kept at the end of the step, so that the next step can tell when Enable
  // changes.
  const uint32_t enable = AnyData_CastTo_Boolean(in[AVG_ENABLE].value) != 0 ? 1 : 0;
  if (enable != 0) {
    if (AVG_LastEnableValue[i] == 0) AVG_Reinitialize_All(i);  // averaging starts again
    // An unlinked Operate Now samples at every enabled step.
    if (in[AVG_OPERATE_NOW].handle == 0 || MODHELP_pulses(in[AVG_OPERATE_NOW]) != 0) {
      const bool rms = AnyData_CastTo_UINT16(&AVG_CalcMode[i]) != 0;
      for (std::size_t k = 0; k < AVG_NUM_SOURCES; ++k) {
        const AnyData* source = in[k].value;
        // One lost source restarts only its own mean; the others go on counting.
        if (!MODHELP_is_available(source)) {
          AVG_Reinitialize(i, k);
          MODHELP_not_available(&AVG_Output[k][i]);
        } else if (in[k].handle != 0) {
          AvgSum& s = AVG_Sums[i][k];
          const double x = AnyData_CastTo_Double(source);
          // Counted before the division, so the divisor is at least 1.
          s.count += 1;
          // Samples 3 and 4 give 7 / 2 = 3.5 in Average Mode; in RMS Mode the sum is 9 + 16 = 25,
          // and the root of 12.5 is about 3.54.
          s.sum += rms ? x * x : x;
          const double mean = s.sum / static_cast<double>(s.count);
          AnyData_Set_Float(&AVG_Output[k][i], static_cast<float>(rms ? std::sqrt(mean) : mean));
          AVG_UpdateTime[k][i] = now;
        }
      }
    }
  } else if (AVG_LastEnableValue[i] != 0) {
    // Done once, on the step where Enable turns off. The old sums stay until Enable turns on again
    // and clears them.
    AVG_Set_Outputs_To_Not_Available(i, now);
  }
  AVG_LastEnableValue[i] = enable;
}
