// The scratch Alert module's state, registers, initialisation and step.
#include "scratch/scratch_alert.h"

// Keeps one step count per instance, readable through the register table as Sent; start-up
// prepares the state before any step adds to it.
MODHELP_DEFINE_STATE(SCA, SCA_NUM_INSTANCES, SCA_NUM_INPUTS);
std::array<AnyData, SCA_NUM_INSTANCES> SCA_Sent{};

namespace {

constexpr std::array<const char*, 3> kRegisterNames = {"Source", "Sent", "Event"};
constexpr std::array<RegisterDecl, 1> kOutputs = {{
    MODHELP_numeric(1, MODHELP_run(SCA_SENT_HANDLE, SCA_NUM_INSTANCES), SCA_Sent),
}};

}  // namespace

constinit const ModuleRegisters SCA_registers{SCA_CLASS_ID, SCA_FIRST_HANDLE, 0, SCA_NUM_INSTANCES, kOutputs, {},
                                              {},           kRegisterNames};

void SCA_Factory_Init() {
  MODHELP_factory_init(SCA_Type);
  // Covers instances that have never gone online; went_online zeroes a single count again.
  for (AnyData& sent : SCA_Sent) AnyData_Set_UINT32(&sent, 0);
}

void SCA_PowerUp_Init() { MODHELP_powerup_init(SCA_Type); }

// Counts on from went_online's 0, so three steps later Sent reads 3.
void SCA_Operate(uint16_t i) { AnyData_Set_UINT32(&SCA_Sent[i], AnyData_CastTo_UINT32(&SCA_Sent[i]) + 1); }
