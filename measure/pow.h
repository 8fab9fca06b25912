// The Power Meter module type (class 501): three fixed instances ("Power
// Meter", "MU Power Meter", "HS Power Meter", handles 0x100 to 0x102) that
// share one setup and one online state and differ by their output
// registers: the one-second real-time registers on the primary side, their
// unscaled ("MU") copies and their high-speed ("HS") copies. The module has
// no step: the demo generator writes every output value once per second.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/common.h"
#include "framework/regcat.h"

inline constexpr uint16_t POW_CLASS_ID = 501;
inline constexpr uint16_t POW_MANAGER_HANDLE = 0x98;
inline constexpr uint16_t POW_MODULE_HANDLE = 0x100;
inline constexpr uint16_t POW_NUM_INSTANCES = 3;
inline constexpr uint16_t POW_NUM_OUTPUTS = 49;  // method 1003, the event register included
inline constexpr uint16_t POW_NUM_SETUPS = 25;   // method 1004, holes included

// Setup register handles.
inline constexpr uint16_t POW_VOLTS_MODE_HANDLE = 0x7800;
inline constexpr uint16_t POW_PT_PRIM_HANDLE = 0x7000;
inline constexpr uint16_t POW_PT_SEC_HANDLE = 0x7001;
inline constexpr uint16_t POW_CT_PRIM_HANDLE = 0x7002;
inline constexpr uint16_t POW_CT_SEC_HANDLE = 0x7003;
inline constexpr uint16_t POW_I4_CT_PRIM_HANDLE = 0x7004;
inline constexpr uint16_t POW_I4_CT_SEC_HANDLE = 0x7005;
inline constexpr uint16_t POW_V1_POLARITY_HANDLE = 0x7A4A;  // V2 0x7A4B, V3 0x7A4C
inline constexpr uint16_t POW_I1_POLARITY_HANDLE = 0x7801;  // I2 0x7802, I3 0x7803
inline constexpr uint16_t POW_PHASE_ORDER_HANDLE = 0x7804;
inline constexpr uint16_t POW_PHASE_LABELS_HANDLE = 0x7805;
inline constexpr uint16_t POW_KVA_METHOD_HANDLE = 0x8E8D;

// Volts Mode values.
enum PowVoltsMode : uint16_t {
  POW_VMODE_9S = 0,    // "9S - 4 Wire Wye/Delta"
  POW_VMODE_35S = 1,   // "35S - 3 Wire"
  POW_VMODE_DEMO = 3,  // "DEMO"
  POW_VMODE_36S = 4,   // "36S - 4 Wire Wye"
  POW_VMODE_29S = 6,   // "29S - 4 Wire Wye"
};

// ---- setup register cells (shared by the three instances) ---------------
extern AnyData POW_VoltsMode;                                   // enumerated (tag 5)
extern AnyData VPrim, VSec, IPrim, ISec, I4Prim, I4Sec;         // bounded, float
extern AnyData POW_V1Polarity, POW_V2Polarity, POW_V3Polarity;  // 0 "Normal", 1 "Inverted"
extern AnyData POW_I1Polarity, POW_I2Polarity, POW_I3Polarity;
extern AnyData POW_PhaseOrder;      // 0 "ABC", 1 "ACB"
extern AnyData POW_PhaseLabels;     // 0 "ABC" .. 5 "123"
extern AnyData POW_kVA_tot_Method;  // stored only

// Setup values as the measurement engine reads them.
uint16_t POW_Get_VoltsMode();
uint16_t POW_Get_PhaseOrder();
// 1 for Volts Mode 1 or 7 (3-wire wiring).
int POW_Is_3Wire();
float POW_Get_PtPrimary();
float POW_Get_PtSecondary();
float POW_Get_CtPrimary();
float POW_Get_CtSecondary();
// V4 PT primary and secondary: this model has no such setup registers; the
// answers are 1.0 (ratio 1).
float POW_Get_V4PtPrimary();
float POW_Get_V4PtSecondary();
// Polarity setup of a channel (V1 V2 V3 V4 I1 I2 I3 = 0..6): 1 "Inverted",
// 0 "Normal" (V4 has no setup: 0).
uint16_t POW_Get_Polarity(uint16_t channel);

// Scale factors of the kVA-scale check; nothing sets them (they stay 0).
extern float Vscale;
extern float Iscale;

// ---- output register cells ---------------------------------------------
// POW_RT[0] the one-second set (0x5800-0x5827), POW_RT[1] the MU set
// (0x5B23-0x5B3B: only the cells up to kVA tot, I 4 and V 4 are used), POW_RT[2]
// the HS set (0x5828-0x584F). Cell order is that of the one-second handles;
// RT_V4 has no handle.
enum PowRtCell : uint8_t {
  RT_VA = 0,
  RT_VB,
  RT_VC,
  RT_VLN_AVE,
  RT_VAB,
  RT_VBC,
  RT_VCA,
  RT_VLL_AVE,
  RT_IA,
  RT_IB,
  RT_IC,
  RT_I_AVE,
  RT_KW_A,
  RT_KW_B,
  RT_KW_C,
  RT_KW_TOT,
  RT_KVAR_A,
  RT_KVAR_B,
  RT_KVAR_C,
  RT_KVAR_TOT,
  RT_KVA_A,
  RT_KVA_B,
  RT_KVA_C,
  RT_KVA_TOT,
  RT_PF_A,
  RT_PF_B,
  RT_PF_C,
  RT_PF_TOT,
  RT_PFLD_A,
  RT_PFLD_B,
  RT_PFLD_C,
  RT_PFLD_TOT,
  RT_PFLG_A,
  RT_PFLG_B,
  RT_PFLG_C,
  RT_PFLG_TOT,
  RT_VUNB,
  RT_IUNB,
  RT_I4,
  RT_FREQ,
  RT_V4,
  POW_RT_CELLS,
};
extern AnyData POW_RT[3][POW_RT_CELLS];
// one-second set
inline AnyData& VaRT = POW_RT[0][RT_VA];
inline AnyData& VbRT = POW_RT[0][RT_VB];
inline AnyData& VcRT = POW_RT[0][RT_VC];
inline AnyData& VlnAveRT = POW_RT[0][RT_VLN_AVE];
inline AnyData& VabRT = POW_RT[0][RT_VAB];
inline AnyData& VbcRT = POW_RT[0][RT_VBC];
inline AnyData& VcaRT = POW_RT[0][RT_VCA];
inline AnyData& VllAveRT = POW_RT[0][RT_VLL_AVE];
inline AnyData& IaRT = POW_RT[0][RT_IA];
inline AnyData& IbRT = POW_RT[0][RT_IB];
inline AnyData& IcRT = POW_RT[0][RT_IC];
inline AnyData& IAveRT = POW_RT[0][RT_I_AVE];
inline AnyData& KWaRT = POW_RT[0][RT_KW_A];
inline AnyData& KWbRT = POW_RT[0][RT_KW_B];
inline AnyData& KWcRT = POW_RT[0][RT_KW_C];
inline AnyData& KWtotalRT = POW_RT[0][RT_KW_TOT];
inline AnyData& KVRaRT = POW_RT[0][RT_KVAR_A];
inline AnyData& KVRbRT = POW_RT[0][RT_KVAR_B];
inline AnyData& KVRcRT = POW_RT[0][RT_KVAR_C];
inline AnyData& KVRtotalRT = POW_RT[0][RT_KVAR_TOT];
inline AnyData& KVAaRT = POW_RT[0][RT_KVA_A];
inline AnyData& KVAbRT = POW_RT[0][RT_KVA_B];
inline AnyData& KVAcRT = POW_RT[0][RT_KVA_C];
inline AnyData& KVAtotalRT = POW_RT[0][RT_KVA_TOT];
inline AnyData& PFaRT = POW_RT[0][RT_PF_A];
inline AnyData& PFbRT = POW_RT[0][RT_PF_B];
inline AnyData& PFcRT = POW_RT[0][RT_PF_C];
inline AnyData& PFtotalRT = POW_RT[0][RT_PF_TOT];
inline AnyData& PFaLD_RT = POW_RT[0][RT_PFLD_A];
inline AnyData& PFbLD_RT = POW_RT[0][RT_PFLD_B];
inline AnyData& PFcLD_RT = POW_RT[0][RT_PFLD_C];
inline AnyData& PFtotalLD_RT = POW_RT[0][RT_PFLD_TOT];
inline AnyData& PFaLG_RT = POW_RT[0][RT_PFLG_A];
inline AnyData& PFbLG_RT = POW_RT[0][RT_PFLG_B];
inline AnyData& PFcLG_RT = POW_RT[0][RT_PFLG_C];
inline AnyData& PFtotalLG_RT = POW_RT[0][RT_PFLG_TOT];
inline AnyData& VunbRT = POW_RT[0][RT_VUNB];
inline AnyData& IunbRT = POW_RT[0][RT_IUNB];
inline AnyData& I4RT = POW_RT[0][RT_I4];
inline AnyData& FrequencyRT = POW_RT[0][RT_FREQ];
inline AnyData& V4RT = POW_RT[0][RT_V4];
// MU set
inline AnyData& MV_VaRT = POW_RT[1][RT_VA];
inline AnyData& MV_VbRT = POW_RT[1][RT_VB];
inline AnyData& MV_VcRT = POW_RT[1][RT_VC];
inline AnyData& MV_VlnAveRT = POW_RT[1][RT_VLN_AVE];
inline AnyData& MV_VabRT = POW_RT[1][RT_VAB];
inline AnyData& MV_VbcRT = POW_RT[1][RT_VBC];
inline AnyData& MV_VcaRT = POW_RT[1][RT_VCA];
inline AnyData& MV_VllAveRT = POW_RT[1][RT_VLL_AVE];
inline AnyData& MV_IaRT = POW_RT[1][RT_IA];
inline AnyData& MV_IbRT = POW_RT[1][RT_IB];
inline AnyData& MV_IcRT = POW_RT[1][RT_IC];
inline AnyData& MV_IAveRT = POW_RT[1][RT_I_AVE];
inline AnyData& MV_KWaRT = POW_RT[1][RT_KW_A];
inline AnyData& MV_KWbRT = POW_RT[1][RT_KW_B];
inline AnyData& MV_KWcRT = POW_RT[1][RT_KW_C];
inline AnyData& MV_KWtotalRT = POW_RT[1][RT_KW_TOT];
inline AnyData& MV_KVRaRT = POW_RT[1][RT_KVAR_A];
inline AnyData& MV_KVRbRT = POW_RT[1][RT_KVAR_B];
inline AnyData& MV_KVRcRT = POW_RT[1][RT_KVAR_C];
inline AnyData& MV_KVRtotalRT = POW_RT[1][RT_KVAR_TOT];
inline AnyData& MV_KVAaRT = POW_RT[1][RT_KVA_A];
inline AnyData& MV_KVAbRT = POW_RT[1][RT_KVA_B];
inline AnyData& MV_KVAcRT = POW_RT[1][RT_KVA_C];
inline AnyData& MV_KVAtotalRT = POW_RT[1][RT_KVA_TOT];
inline AnyData& MV_I4RT = POW_RT[1][RT_I4];
inline AnyData& MV_V4RT = POW_RT[1][RT_V4];
// HS set
inline AnyData& HSVaRT = POW_RT[2][RT_VA];
inline AnyData& HSVbRT = POW_RT[2][RT_VB];
inline AnyData& HSVcRT = POW_RT[2][RT_VC];
inline AnyData& HSVlnAveRT = POW_RT[2][RT_VLN_AVE];
inline AnyData& HSVabRT = POW_RT[2][RT_VAB];
inline AnyData& HSVbcRT = POW_RT[2][RT_VBC];
inline AnyData& HSVcaRT = POW_RT[2][RT_VCA];
inline AnyData& HSVllAveRT = POW_RT[2][RT_VLL_AVE];
inline AnyData& HSIaRT = POW_RT[2][RT_IA];
inline AnyData& HSIbRT = POW_RT[2][RT_IB];
inline AnyData& HSIcRT = POW_RT[2][RT_IC];
inline AnyData& HSIAveRT = POW_RT[2][RT_I_AVE];
inline AnyData& HSKWaRT = POW_RT[2][RT_KW_A];
inline AnyData& HSKWbRT = POW_RT[2][RT_KW_B];
inline AnyData& HSKWcRT = POW_RT[2][RT_KW_C];
inline AnyData& HSKWtotalRT = POW_RT[2][RT_KW_TOT];
inline AnyData& HSKVRaRT = POW_RT[2][RT_KVAR_A];
inline AnyData& HSKVRbRT = POW_RT[2][RT_KVAR_B];
inline AnyData& HSKVRcRT = POW_RT[2][RT_KVAR_C];
inline AnyData& HSKVRtotalRT = POW_RT[2][RT_KVAR_TOT];
inline AnyData& HSKVAaRT = POW_RT[2][RT_KVA_A];
inline AnyData& HSKVAbRT = POW_RT[2][RT_KVA_B];
inline AnyData& HSKVAcRT = POW_RT[2][RT_KVA_C];
inline AnyData& HSKVAtotalRT = POW_RT[2][RT_KVA_TOT];
inline AnyData& HSPFaRT = POW_RT[2][RT_PF_A];
inline AnyData& HSPFbRT = POW_RT[2][RT_PF_B];
inline AnyData& HSPFcRT = POW_RT[2][RT_PF_C];
inline AnyData& HSPFtotalRT = POW_RT[2][RT_PF_TOT];
inline AnyData& HSPFaLD_RT = POW_RT[2][RT_PFLD_A];
inline AnyData& HSPFbLD_RT = POW_RT[2][RT_PFLD_B];
inline AnyData& HSPFcLD_RT = POW_RT[2][RT_PFLD_C];
inline AnyData& HSPFtotalLD_RT = POW_RT[2][RT_PFLD_TOT];
inline AnyData& HSPFaLG_RT = POW_RT[2][RT_PFLG_A];
inline AnyData& HSPFbLG_RT = POW_RT[2][RT_PFLG_B];
inline AnyData& HSPFcLG_RT = POW_RT[2][RT_PFLG_C];
inline AnyData& HSPFtotalLG_RT = POW_RT[2][RT_PFLG_TOT];
inline AnyData& HSVunbRT = POW_RT[2][RT_VUNB];
inline AnyData& HSIunbRT = POW_RT[2][RT_IUNB];
inline AnyData& HSI4RT = POW_RT[2][RT_I4];
inline AnyData& HSFrequency = POW_RT[2][RT_FREQ];
inline AnyData& HSV4RT = POW_RT[2][RT_V4];

// Quadrants of the total power (booleans 0x61FB-0x61FE) and the phase
// reversal (boolean 0x6000, on/off texts "ACB"/"ABC").
extern AnyData POW_Quadrant1, POW_Quadrant2, POW_Quadrant3, POW_Quadrant4;
extern AnyData PhaseReversalRT;
inline constexpr uint16_t POW_QUADRANT1_HANDLE = 0x61FB;
inline constexpr uint16_t POW_PHASE_REV_HANDLE = 0x6000;

// ---- class state -------------------------------------------------------
extern uint16_t POW_State;  // 1 online, 0 offline, for all three instances
extern uint32_t POW_Counter[POW_NUM_INSTANCES];

extern const ModuleRegisters POW_registers;
extern const std::array<MethodSecurity, 21> POW_MethodSecurity;

// Factory: setup counters 0, online.
void POW_Factory_Init();
void POW_Inc_SetupCount(uint16_t instance);
