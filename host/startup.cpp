// The start-up order (see startup.h).
//
// Start-up runs factory and power-up initialisation at every start, in one
// fixed order: access control is suspended while the templates configure the
// framework and while the power-up pass runs, the templates run between the
// factory and the power-up pass, and events are dropped until everything
// stands. Nothing here prints but the "Installing default framework..."
// line (and a line when a drive directory was given and its file system
// cannot start); a template that fails only shows in its result.
//
// Services not built yet keep their place in the order as commented calls;
// each goes in at its place when its part is built.
#include "host/startup.h"

#include <cstring>

#include "display/dis_dat.h"
#include "display/dis_tsk.h"
#include "framework/anydata.h"
#include "framework/authlog.h"
#include "framework/dia_shared.h"
#include "framework/dtreg.h"
#include "framework/evr.h"
#include "framework/factory_passwords.h"
#include "framework/fac.h"
#include "framework/fwlock.h"
#include "framework/map2.h"
#include "framework/modhelp.h"
#include "framework/modsetup.h"
#include "framework/revlk.h"
#include "framework/sop.h"
#include "framework/vyninit.h"
#include "host/battery.h"
#include "host/console_io.h"
#include "host/ioclass.h"
#include "host/main.h"
#include "host/ravo_interfaces.h"
#include "measure/calc_JZ.h"
#include "measure/calibrat.h"
#include "measure/en_harm.h"
#include "measure/smp_rate.h"
#include "storage/dre.h"
#include "storage/fskit.h"
#include "storage/storage_task.h"
#include "storage/ufsi.h"
#include "variant.h"

namespace {

constexpr char kFactoryLabel[] = "TulmVYN";
constexpr uint16_t kFactoryLabelRequester = 0x8F;
constexpr char kPlaceholderSerialNumber[] = "PQ-9999A999-99";
static_assert(sizeof kPlaceholderSerialNumber <= sizeof FAC_serial_number);

// The user-0 password while password security is on, else none (-1).
int64_t kept_user0_password() {
  return REVLK_Get_Password_Security_Enable() == 1 ? static_cast<int64_t>(REVLKJQ_GetUser0Password()) : -1;
}

void restore_user0_password(int64_t kept) {
  if (kept != -1) REVLKJQ_SetUser0Password(static_cast<uint32_t>(kept));
}

}  // namespace

void Setup_FAC() {
  AnyBuffer<16> label{};
  static_assert(sizeof kFactoryLabel <= sizeof label.bytes);
  std::memcpy(label.bytes, kFactoryLabel, sizeof kFactoryLabel);
  AnyData a = AnyData_MakeBuffer(label.data());
  a.type = ADT_UINT8_ARRAY;
  Map2(HANDLE_FACTORY, VYN_WRITE_LABEL, &a, kFactoryLabelRequester);
}

int STARTUP_install_persistent_modules() { return MODSETUP_Main(MODSETUP_PersistentModules()); }

int STARTUP_install_default_framework() { return MODSETUP_Main(MODSETUP_DefaultModules()); }

const char* STARTUP_template_name() { return FAC_template_string; }

void STARTUP_run() {
  // No other thread exists yet; the lock keeps to the framework's rule.
  FrameworkLock lock;

  // 1. Host layer.
  RAVO_INT_Init();

  // 2. Events off.
  EVR_disable_eventing();

  // 3. Access control in its factory state.
  REVLK_FactoryInit(1);

  // 4. Suspend access control for the template installs: keep the user-0
  // password while password security is on (else none, -1), park the
  // hardware-lock enable flag, keep the advanced-security state and switch
  // it off, then password security and the hardware lock off.
  int64_t kept_user0 = kept_user0_password();
  REVLK_INIT_Save_HWLockEnableFlag();
  const int kept_advanced = SOP_get_security_phase_2_enabled_state();
  SOP_set_security_phase_2_enabled_state(0);
  REVLK_Set_Password_Security_Disabled();
  REVLK_Set_Hardware_Lock_Enable(0);

  // 5. With a drive directory (option -d) the file system starts first, with
  // its statistics, throughput monitor and flash credits; then the factory
  // pass.
  if (FSKIT_haveDriveDirectory() && !STORAGE_startFileSystem())
    CON_line("The file system could not be started: it stays offline.");
  cali_FullScales_Init();
  SMP_RATE_FactoryInit(SMP_RATE_DEFAULT);
  VYNINIT_factory(1, 1);
  IO_Factory();
  DIS_TSK_factoryInit();
  DIS_DAT_FactoryInit();
  UFSI_factoryInit(1);
  REVLK_CopyStaticLockedLists();

  // 6. Templates: the persistent modules, the Factory module's label and the
  // default framework.
  const int persistent_ok = STARTUP_install_persistent_modules();
  Setup_FAC();
  const int framework_ok = STARTUP_install_default_framework();

  // 7. Resume access control.
  restore_user0_password(kept_user0);
  REVLK_INIT_Restore_HWLockEnableFlag();
  SOP_set_security_phase_2_enabled_state(static_cast<uint32_t>(kept_advanced));
  INIT_ModsetupSuccess = (persistent_ok == 1 && framework_ok == 1) ? 1 : 0;

  // 8. Calculation core, access control power-up.
  CALC_factoryInit();
  REVLK_PowerUpInit();

  // 9. Suspend access control again for the power-up pass.
  kept_user0 = kept_user0_password();
  REVLK_Get_Hardware_Lock_Enable();  // read, the result is not used
  REVLK_INIT_Save_HWLockEnableFlag();
  EVR_disable_eventing();
  REVLK_Set_Password_Security_Disabled();
  REVLK_Set_Hardware_Lock_Enable(0);

  // 10. Power-up pass.
  IO_PowerUp();
  ENHARM_init();
  UFSI_powerupInit();
  if constexpr (variant::kHasCommPortLimit) {
    // CMM_setCommLimit(0);
    // CMM_setupEnabledPortsFromFacModule(1);
  }
  VYNINIT_powerUp(1);
  DRE_perform_data_recorder_log_fill_in();
  BATT_powerUpInit();

  // 11. Events stay off while the passwords are put back; the user-0
  // password then takes its factory default.
  EVR_disable_eventing();
  restore_user0_password(kept_user0);
  REVLK_INIT_Restore_HWLockEnableFlag();
  REVLKJQ_SetUser0Password(REVLK_factory_default_password(REVLK_USER_METER));

  // 12. Events on; the login-attempt log.
  EVR_enable_eventing();
  AUTHLOG_powerupInit();

  // 13. The power-up pulse.
  DT_GenPulse(&DIA_PUP_Pulse);

  // 14. The neutral-voltage full scale marked changed, and the full scales
  // written again.
  VN_FullScale.flag = 1;
  cali_FullScales_Init();

  // 15. The default framework once more, unless -n was given.
  if (main_installFmwkOnStartup) {
    CON_line("Installing default framework...");
    Setup_FAC();
    STARTUP_install_default_framework();
  }

  // 16. The desktop program runs with password security and the hardware
  // lock off.
  DIA_set_boolean(&DIA_Hardware_LockableReg, 0);
  DIA_set_boolean(&DIA_Password_EnabledReg, 0);
  SOP_clear_single_security_state_flag(SOP_STATE_PASSWORD_SECURITY);
  DIA_set_boolean(&DIA_Hardware_LockedReg, 0);
  REVLK_Set_Password_Security_Disabled();
  REVLK_Set_Hardware_Lock_Enable(0);

  // 17. A placeholder serial number.
  std::memcpy(FAC_serial_number, kPlaceholderSerialNumber, sizeof kPlaceholderSerialNumber);

  // 18. The persistent modules again.
  STARTUP_install_persistent_modules();
}

// The host's stack monitor takes its place in the power-up pass
// (framework/vyninit.h).
MODHELP_REGISTER_INIT(InitPass::PowerUp, MODHELP_INIT(88, stckmonInit));
