// The Security User modules' data, their registers in the catalogue, their
// initialisation and the rules of a user's rights.
#include <array>

#include "framework/regcat.h"
#include "framework/revlk.h"
#include "framework/sec.h"
#include "framework/sop.h"
#include "framework/str_texts.h"

namespace {

constexpr AnyData yes() { return AnyData{0, ADT_UINT16, {.u16 = 1}}; }
constexpr AnyData no() { return AnyData{0, ADT_UINT16, {.u16 = 0}}; }

// Being constexpr, it lets the register arrays below be filled by constant initialisation, before
// any dynamic initialiser can read them.
template <AnyData (*Value)()>
constexpr std::array<AnyData, SEC_NUM_MODULES> cells() {
  std::array<AnyData, SEC_NUM_MODULES> out{};
  for (AnyData& c : out) c = Value();
  return out;
}

}  // namespace

// These start values repeat the defaults passed to access_register below: 1 for the six rights, 0
// for calibration access. Change both places together.
std::array<AnyData, SEC_NUM_MODULES> SEC_Read_Access = cells<yes>();
std::array<AnyData, SEC_NUM_MODULES> SEC_Peak_Demand_Reset_Access = cells<yes>();
std::array<AnyData, SEC_NUM_MODULES> SEC_Time_Sync_Access = cells<yes>();
std::array<AnyData, SEC_NUM_MODULES> SEC_Full_Meter_Config_Access = cells<yes>();
std::array<AnyData, SEC_NUM_MODULES> SEC_Test_Mode_Access = cells<yes>();
std::array<AnyData, SEC_NUM_MODULES> SEC_Password_Config_Access = cells<yes>();
std::array<AnyData, SEC_NUM_MODULES> SEC_User_Calibration_Access = cells<no>();

MODHELP_DEFINE_STATE(SEC, SEC_NUM_MODULES, 0);

namespace {

constexpr std::array<EnumEntry, 2> SEC_NoYesEntries = {{{0, "No"}, {1, "Yes"}}};
constexpr EnumList SEC_NoYes{SEC_NoYesEntries.data(), 2};

// Names of the type's registers ("SEC3 Test Mode Access"), by name index.
constexpr std::array<const char*, 8> SEC_Register_Names = {
    "Read Access",      "Peak Demand Reset Access", "Time Sync Access",        "Full Meter Config Access",
    "Test Mode Access", "Security Config Access",   "User Calibration Access", "Event",
};

constexpr RegisterDecl access_register(uint16_t name_index, uint16_t first_handle,
                                       std::array<AnyData, SEC_NUM_MODULES>& cells, uint16_t default_value) {
  return MODHELP_flagged(
      MODHELP_enumerated(name_index, MODHELP_run(first_handle, SEC_NUM_MODULES), cells, &SEC_NoYes, default_value),
      REG_KEEP);
}

// The order is shared with SEC_Access_Bits: SEC_access_register finds a bit's position there and
// uses the same index here. Moving a row in one table alone would make a bit read another right's
// register. The first argument is the index into SEC_Register_Names.
const std::array<RegisterDecl, SEC_NUM_SETUPS> SEC_Setup_Regs = {{
    access_register(0, SEC_READ_ACCESS_HANDLE, SEC_Read_Access, 1),
    access_register(1, SEC_PEAK_DEMAND_RESET_ACCESS_HANDLE, SEC_Peak_Demand_Reset_Access, 1),
    access_register(2, SEC_TIME_SYNC_ACCESS_HANDLE, SEC_Time_Sync_Access, 1),
    access_register(3, SEC_FULL_METER_CONFIG_ACCESS_HANDLE, SEC_Full_Meter_Config_Access, 1),
    access_register(4, SEC_TEST_MODE_ACCESS_HANDLE, SEC_Test_Mode_Access, 1),
    access_register(5, SEC_SECURITY_CONFIG_ACCESS_HANDLE, SEC_Password_Config_Access, 1),
}};

// Kept out of the setup table because this register has no access bit, so SEC_access_register
// never returns it.
const std::array<RegisterDecl, 1> SEC_Other_Regs = {{
    access_register(6, SEC_USER_CALIBRATION_ACCESS_HANDLE, SEC_User_Calibration_Access, 0),
}};

// The access bit each setup register grants, in setup order.
constexpr std::array<uint16_t, SEC_NUM_SETUPS> SEC_Access_Bits = {
    REVLK_ACCESS_READ,        REVLK_ACCESS_PEAK_DEMAND_RESET, REVLK_ACCESS_TIME_SYNC,
    REVLK_ACCESS_FULL_CONFIG, REVLK_ACCESS_TEST_MODE,         REVLK_ACCESS_SECURITY_CONFIG,
};

// The rules of a user's rights.
constexpr const char SEC_Str_NeedsRead[] = "Must Also Have Read Access To Support The Selected Access Levels";
constexpr const char SEC_Str_NeedsTestMode[] = "Must Also Have Test Mode Access To Support The Selected Access Levels";
constexpr const char SEC_Str_NeedsFullConfig[] =
    "Must Also Have Full Meter Config Access To Support Security Config Access";

}  // namespace

const ModuleRegisters SEC_registers{
    SEC_CLASS_ID, SEC_MODULE_HANDLE, 0, SEC_NUM_MODULES, {}, SEC_Setup_Regs, SEC_Other_Regs, SEC_Register_Names,
};

const AnyData* SEC_access_register(uint16_t instance, uint16_t bit) {
  if (instance >= SEC_NUM_MODULES) return nullptr;
  // The bit must match exactly, so a mask of several bits finds nothing and gives null.
  for (std::size_t i = 0; i < SEC_NUM_SETUPS; ++i)
    if (SEC_Access_Bits[i] == bit) return SEC_Setup_Regs[i].cells.at(instance);
  return nullptr;
}

// The create flag is inverted: 0 means the module exists, 1 that it does not.
bool SEC_is_present(uint16_t instance) { return instance < SEC_NUM_MODULES && SEC_CreateFlag[instance] == 0; }
bool SEC_is_online(uint16_t instance) { return SEC_is_present(instance) && SEC_State[instance] == 1; }

// The rights form a chain: security config needs full config, full config needs test mode, and all
// of these, like peak demand reset, need read. Time sync alone needs nothing. Later rules
// overwrite earlier ones: with security config alone, first_only gives the read text, otherwise
// the full config text is returned.
const char* SEC_rights_error(uint16_t word, bool first_only) {
  const char* error = nullptr;
  constexpr uint16_t kNeedRead =
      REVLK_ACCESS_PEAK_DEMAND_RESET | REVLK_ACCESS_FULL_CONFIG | REVLK_ACCESS_TEST_MODE | REVLK_ACCESS_SECURITY_CONFIG;
  if ((word & kNeedRead) != 0 && (word & REVLK_ACCESS_READ) == 0) {
    error = SEC_Str_NeedsRead;
    if (first_only) return error;
  }
  if ((word & REVLK_ACCESS_FULL_CONFIG) != 0 && (word & REVLK_ACCESS_TEST_MODE) == 0) {
    error = SEC_Str_NeedsTestMode;
    if (first_only) return error;
  }
  if ((word & REVLK_ACCESS_SECURITY_CONFIG) != 0 && (word & REVLK_ACCESS_FULL_CONFIG) == 0)
    error = SEC_Str_NeedsFullConfig;
  return error;
}

// Builds the word from the registers rather than from the user's stored access word, so a changed
// setup is judged even before SOP_update_user_security_access_levels has taken it over. The
// returned text sits in the thread's composed-text buffer and lasts only until that thread
// composes another.
const char* SEC_configuration_error(uint16_t instance) {
  const auto user = static_cast<uint16_t>(instance + 1);
  uint16_t word = 0;
  for (uint16_t bit : SEC_Access_Bits)
    if (SOP_is_security_register_set(user, bit)) word |= bit;
  const char* error = SEC_rights_error(word, false);
  return error != nullptr ? SOP_compose_user_text(user, error) : nullptr;
}

int SEC_is_the_sec_configuration_valid(uint16_t instance, AnyData* a) {
  const char* error = SEC_configuration_error(instance);
  if (error == nullptr) return 1;
  AnyData_Set_ExtExcept(a, EXC_BAD_ARGUMENT, 0, error);
  return 0;
}

void SEC_Initialize_Internal_Configuration_Data() {}
void SEC_initialize_output_registers() {}

// Kind 1 removes every user; any other kind keeps the existing ones and puts them online directly,
// without the online_check hook. With kind 0 and only instance 2 present, user 3 goes online with
// a refreshed access word, while the other 15 are set offline and their words cleared.
void SEC_Factory_Init(int kind) {
  SEC_Setup_Flag = 0;
  SEC_Recalc_Flag = 1;
  for (uint16_t i = 0; i < SEC_NUM_MODULES; ++i) {
    SEC_SetupCount[i] = 0;
    const auto user = static_cast<uint16_t>(i + 1);
    if (kind == 1 || SEC_CreateFlag[i] != 0) {
      SEC_CreateFlag[i] = 1;
      SEC_State[i] = 0;
      SOP_clear_user_security_access_levels(user);
    } else {
      SEC_State[i] = 1;
      SOP_update_user_security_access_levels(user);
    }
  }
}

void SEC_PowerUp_Init() {
  // Counts from 1 because user 0 is the factory user, whose rights belong to the Security Options
  // module. Create flags and online states are left as they stand.
  for (uint16_t user = 1; user <= SEC_NUM_MODULES; ++user) SOP_update_user_security_access_levels(user);
}

void SEC_destroy_cleanup(uint16_t instance) {
  if (instance >= SEC_NUM_MODULES) return;
  SEC_SetupCount[instance] = 0;
  SEC_CreateFlag[instance] = 1;
  SEC_State[instance] = 0;
  // Without this the deleted user's access word would go on granting rights. The password is not
  // touched here; the create hook resets it when the module is made again.
  SOP_clear_user_security_access_levels(static_cast<uint16_t>(instance + 1));
}
