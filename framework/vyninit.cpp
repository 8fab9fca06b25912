// The factory and power-up passes over every class (see vyninit.h).
//
// Every init of the build has its place in its pass: a module type names
// its inits and their places in its description, a service registers its
// own beside its code (MODHELP_REGISTER_INIT), and the module registry
// (framework/modreg.h) puts them in the order of the places, checking that
// no place is taken twice. A class not built yet keeps its places empty.
#include "framework/vyninit.h"

#include "framework/fac.h"
#include "framework/modreg.h"

void VYNINIT_factory(int full, int full_memory) { MODREG_run_pass(InitPass::Factory, full, full_memory); }

void VYNINIT_powerUp(int full) {
  MODREG_run_pass(InitPass::PowerUp, full, full);
  AnyData_Set_UINT32(&FAC_NomFreqNum, AnyData_CastTo_UINT16(&FAC_NomFreq) == 1 ? 50 : 60);
}
