#include "host/startup.h"

#include <cstring>

#include "framework/anydata.h"
#include "framework/fac.h"
#include "framework/map2.h"
#include "framework/modsetup.h"
#include "host/ravo_interfaces.h"

void Setup_FAC() {
  AnyBuffer<16> label{};
  std::memcpy(label.bytes, "TulmVYN", 7);
  AnyData a = AnyData_MakeBuffer(label.data());
  a.type = ADT_UINT8_ARRAY;
  Map2(HANDLE_FACTORY, 128, &a, 0x8F);
}

int STARTUP_install_persistent_modules() { return MODSETUP_Main(MODSETUP_PersistentModules()); }

int STARTUP_install_default_framework() { return MODSETUP_Main(MODSETUP_DefaultModules()); }

const char* STARTUP_template_name() { return FAC_template_string; }

void STARTUP_run() {
  RAVO_INT_Init();
  // The factory pass, the template installs and the power-up pass join here
  // as the classes they initialise are built.
}
