// The flicker service (see flksrv.h).
#include "modules/flksrv.h"

#include "framework/fac.h"
#include "framework/modhelp.h"
#include "host/debug.h"
#include "host/time_ravo.h"
#include "measure/en_harm.h"
#include "modules/flk.h"
#include "modules/flk_stat.h"

// Passes instantaneous flicker samples on to the statistics, but only once a start-up delay has
// run out; until then they are counted as lost. FLKSRV_doBlock5 takes the result blocks, while
// FLKSRV_OneSecondOps has to run once a second to count the delay down and print the debug line.
// Both work on the same minimum and maximum per phase, which restart after a debug line. The
// remaining functions hold the enable state, the debug switches and the choice of lamp model.
int32_t flksrv_enableState = 0;
uint32_t flksrv_debugState = 0;
int32_t flksrv_minMaxInstFlickerDebug = 0;
std::array<float, 6> flksrv_instFlicker{};
std::array<float, 3> flksrv_minInstFlicker = {FLKSRV_MIN_RESET, FLKSRV_MIN_RESET, FLKSRV_MIN_RESET};
std::array<float, 3> flksrv_maxInstFlicker{};
uint32_t flksrvLostPstDataCnt = 0;
int32_t flksrv_startupDelayRemainingInSeconds = 60;

namespace {

constexpr int32_t STARTUP_DELAY = 60;

void flksrv_initMinMaxInstFlicker() {
  flksrv_minInstFlicker.fill(FLKSRV_MIN_RESET);
  flksrv_maxInstFlicker.fill(0.0f);
}

// The local time of day as "hh:mm:ss,".
void print_local_time() {
  const uint32_t day = ENHARM_localSeconds(HOST_clock_seconds()) % 86400;
  varg_debug("%02d:%02d:%02d,", static_cast<int>(day / 3600), static_cast<int>(day / 60 % 60),
             static_cast<int>(day % 60));
}

}  // namespace

void FLKSRV_Factory_Init() { FLKSRV_Set_Enable(0); }

void FLKSRV_PowerUp_Init() { FLKSRV_Init_Inst_Flicker(0); }

void FLKSRV_Set_Enable(int32_t enable) {
  // Only the change from 0 to 1 adds delay; enabling an enabled service leaves a running delay
  // alone.
  if (flksrv_enableState == 0 && enable == 1) FLKSRV_Init_Inst_Flicker(0);
  flksrv_enableState = enable;
}

int32_t FLKSRV_Get_Enable() { return flksrv_enableState; }

void FLKSRV_Init_Inst_Flicker(int32_t what) {
  if (what == 0) {
    // Adds to what is left instead of setting it: 60 at load plus 60 at power-up makes 120, and
    // enabling the service before a second is counted makes 180.
    flksrv_startupDelayRemainingInSeconds += STARTUP_DELAY;
    flksrv_initMinMaxInstFlicker();
  } else if (what == 1 && (flksrv_debugState & FLKSRV_DEBUG_SUMMARY) != 0) {
    varg_debug("PrevLostData: %d\n", static_cast<int>(flksrvLostPstDataCnt));
    varg_debug("PST Interval Ended. Number of Inst Flicker values used for PST:\n");
    for (uint32_t n : FLK_STAT_numberOfInstantaneousFlickerValues) varg_debug("%d\t", static_cast<int>(n));
    varg_debug("\n");
    varg_debug("LostData: %d\n", static_cast<int>(flksrvLostPstDataCnt));
  }
}

void FLKSRV_doBlock5(const float* block) {
  for (uint16_t p = 0; p < 3; ++p) {
    for (std::size_t j = 0; j < 2; ++j) {
      // For phase 1 these are elements 8 and 9, stored at 2 and 3. The last phase reads up to
      // element 14, so the block must hold FLKSRV_BLOCK_SIZE floats.
      float v = block[5 * p + 3 + j];
      // The clamp lies just below the reset value, so a minimum equal to FLKSRV_MIN_RESET means
      // that no sample has lowered it yet.
      if (v >= FLKSRV_MIN_RESET) v = FLKSRV_CLAMP;
      flksrv_instFlicker[2 * p + j] = v;
      if (v < flksrv_minInstFlicker[p]) flksrv_minInstFlicker[p] = v;
      if (v > flksrv_maxInstFlicker[p]) flksrv_maxInstFlicker[p] = v;
      if (flksrv_startupDelayRemainingInSeconds > 0)
        flksrvLostPstDataCnt += 1;
      else
        FLK_STAT_addInstantaneousFlickerValueToStats(0, p, v);
    }
  }
}

void FLKSRV_OneSecondOps() {
  if (flksrv_enableState == 0) return;
  if (flksrv_minMaxInstFlickerDebug == 1) {
    print_local_time();
    bool none = false;
    // One phase without a sample is enough to turn the whole line into n/a.
    for (float m : flksrv_minInstFlicker) none = none || m == FLKSRV_MIN_RESET;
    if (none)
      varg_debug("n/a,n/a,n/a,n/a,n/a,n/a");
    else
      varg_debug("%.4f,%.4f,%.4f,%.4f,%.4f,%.4f", static_cast<double>(flksrv_minInstFlicker[0]),
                 static_cast<double>(flksrv_maxInstFlicker[0]), static_cast<double>(flksrv_minInstFlicker[1]),
                 static_cast<double>(flksrv_maxInstFlicker[1]), static_cast<double>(flksrv_minInstFlicker[2]),
                 static_cast<double>(flksrv_maxInstFlicker[2]));
    varg_debug("\n");
    flksrv_initMinMaxInstFlicker();
  }
  // Stops at 0, and stands still while the service is disabled because of the return above.
  if (flksrv_startupDelayRemainingInSeconds > 0) flksrv_startupDelayRemainingInSeconds -= 1;
}

int32_t FLKSRV_getFlickerMethodForDSP() {
  if (FLK_Check_Reset(0) > 0) return 0;
  switch (AnyData_CastTo_UINT16(&FLK_LampType[0])) {
    case FLK_LAMP_230V: return 1;
    case FLK_LAMP_120V: return 2;
    // Automatic and any unlisted lamp value follow the nominal frequency.
    default: return AnyData_CastTo_UINT16(&FAC_NomFreq) == 1 ? 1 : 2;  // "50Hz" : "60Hz"
  }
}

uint32_t FLKSRV_getDebugState() { return flksrv_debugState; }

void FLKSRV_setDebugState(uint32_t bits) { flksrv_debugState = bits; }

void FLKSRV_toggleMinMaxInstFlickerDebug() {
  if (flksrv_minMaxInstFlickerDebug == 1) {
    FLKSRV_disableMinMaxInstFlickerDebug();
    return;
  }
  PQA_stopAllPqaDebugOutput();
  ENHARM_setDebugMode(ENHARM_DEBUG_OFF, 0);
  varg_debug("Min/Max Instantaneous Flicker Debug Enabled\n");
  varg_debug("Time,V1FlkMin,V1FlkMax,V2FlkMin,V2FlkMax,V3FlkMin,V3FlkMax\n");
  // Raised last, so the column headings are out before FLKSRV_OneSecondOps prints a line.
  flksrv_minMaxInstFlickerDebug = 1;
}

void FLKSRV_disableMinMaxInstFlickerDebug() {
  if (flksrv_minMaxInstFlickerDebug != 1) return;
  varg_debug("Min/Max Instantaneous Flicker Debug Disabled\n");
  flksrv_minMaxInstFlickerDebug = 0;
}

// Until a sample arrives after a restart, the minimum reads 100000 and not 0.
float flksrv_getMinInstFlicker(uint16_t phase) { return phase < 3 ? flksrv_minInstFlicker[phase] : 0.0f; }
float flksrv_getMaxInstFlicker(uint16_t phase) { return phase < 3 ? flksrv_maxInstFlicker[phase] : 0.0f; }

// Places in the start-up passes (framework/vyninit.h).
MODHELP_REGISTER_INIT(InitPass::Factory, MODHELP_INIT(66, FLKSRV_Factory_Init));
MODHELP_REGISTER_INIT(InitPass::PowerUp, MODHELP_INIT(53, FLKSRV_PowerUp_Init));
