// The MHAI logical node's description and method handler.
#include "framework/shared_constants.h"
#include "framework/str_texts.h"
#include "framework/vynutil.h"
#include "modules/hme.h"
#include "netmods/mha.h"

namespace {

// Inputs 1 to 6 take the harmonic registers without a class check; the
// others numeric registers.
constexpr InputClassTable kInputClasses = MODHELP_input_classes({
    {MHA_NUM_FIXED, {InputClass::Numeric}, false},
    {MHA_NUM_INPUTS - MHA_NUM_FIXED, {InputClass::Numeric}},
});
// Each entry is the input's index in the register name list, which also holds V4, I4 and I5
// channels that this node has no input for. Indexes 3, 7 and 8 are therefore skipped: input 3 (I1
// HAR) has name 4, and input 12 (Freq) has name 15.
constexpr std::array<uint16_t, MHA_NUM_INPUTS> kInputNames = {0, 1, 2, 4, 5, 6, 9, 10, 11, 12, 13, 14, 15};
constexpr auto kUnlinked = [] {
  std::array<const AnyData*, MHA_NUM_INPUTS> u{};
  u.fill(NV_always_zero_ptr);
  return u;
}();

constexpr char kInvalidInput[] = "Invalid input type for this module";

// Drops the handles gathered so far together with the linked flag before answering with the
// bad-argument exception; the 0 returned keeps the module offline.
int refuse(AnyData* a) {
  MHA_hmeHandleList.fill(0);
  MHA_hmeInputsLinked = 0;
  AnyData_Set_ExtExcept(a, EXC_BAD_ARGUMENT, 0, kInvalidInput);
  return 0;
}

// Going online decides whether the HME modules feed the node: none or all
// six inputs linked to Harmonics Measurement modules.
int may_go_online(uint16_t i, AnyData* a) {
  std::size_t linked = 0;
  for (std::size_t j = 0; j < MHA_NUM_HME; ++j) {
    const uint16_t handle = MHA_Input[i][MHA_V1_HME + j].handle;
    uint16_t parent = 0;
    if (handle != 0) {
      // The link names a register, while the class check needs the module that owns it. A parent
      // of 0 is stored as 0 and then counts like an unlinked input.
      parent = VYNUTIL_GetParentHandle(handle);
      if (parent != 0 && VYNUTIL_VYNReadClass(parent) != HME_CLASS_ID) return refuse(a);
    }
    MHA_hmeHandleList[j] = parent;
  }
  // Runs only after every linked parent has passed the class check, so the subtraction below is
  // done on HME handles alone and gives the HME instance number.
  for (std::size_t j = 0; j < MHA_NUM_HME; ++j) {
    if (MHA_hmeHandleList[j] == 0) continue;
    MHA_hmeIndexList[j] = static_cast<uint16_t>(MHA_hmeHandleList[j] - HME_FIRST_HANDLE);
    ++linked;
  }
  // With the three voltages linked but no currents, linked is 3 and the request is refused; only 0
  // and 6 pass.
  if (linked != 0 && linked != MHA_NUM_HME) {
    MHA_hmeInputsLinked = 0;
    AnyData_Set_ExtExcept(a, EXC_BAD_ARGUMENT, 0, kInvalidInput);
    return 0;
  }
  MHA_hmeInputsLinked = linked == MHA_NUM_HME ? 1 : 0;
  return 1;
}

// Needs the decision of may_go_online, because the input map built here follows
// MHA_hmeInputsLinked.
void went_online(uint16_t i) {
  MHAOBJ_resetOutputRegisters(i);
  MHAOBJ_initializeInternals(i);
}

// A new instance reads the order-1 harmonic registers of its six channels.
int create_values(uint16_t i, AnyData*) {
  for (std::size_t k = 0; k < MHA_NUM_FIXED; ++k) MODHELP_link(MHA_Type, i, k, MHA_FIXED_LINKS[k]);
  return 1;
}

void destroyed(uint16_t i) { MHAOBJ_destroyCleanup(i); }

int method(uint16_t i, uint16_t m, AnyData* a, uint16_t) {
  const int node = IEC61850_nodeMethod(m, a, false);
  // The common node methods go first; only what they pass on reaches the helper that guards the
  // links of inputs 1 to 6.
  if (node != MODHELP_PASS) return node;
  return MODHELP_keep_fixed_links(MHA_Type, i, m, a, 0, MHA_NUM_FIXED);
}

}  // namespace

constinit const ModuleType MHA_Type{
    .registers = &MHA_registers,
    .manager = MHA_MANAGER_HANDLE,
    .security = IEC61850_NodeSecurity,
    .input_classes = kInputClasses,
    .input_names = kInputNames,
    .unlinked = kUnlinked,
    MODHELP_STATE(MHA),
    .hooks = {.may_go_online = may_go_online,
              .went_online = went_online,
              .create_values = create_values,
              .destroy = destroyed,
              .method = method},
    .map = MHA_map,
    .sequencer = {.row = 78,
                  .dependencies = MHA_NUM_INPUTS,
                  .speed_source = SQR_SOURCE_SLOWEST_ACTIVE,
                  .forced_speed = SQR_SPEED_ONE_SECOND,
                  .step = MHAOBJ_operate,
                  .costs = MODHELP_one_second_cost(3000)},
    .factory = MODHELP_INIT(95, MHAOBJ_factoryInit),
    .powerup = MODHELP_INIT(84, MHAOBJ_powerUpInit),
};
MODHELP_REGISTER(MHA_Type);

int MHA_map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  return MODHELP_map(MHA_Type, index, method, a, requester);
}
