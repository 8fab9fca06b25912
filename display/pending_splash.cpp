// PLACEHOLDER until the display driver is built: no splash screen is drawn
// (display/pending_splash.h).
#include "display/pending_splash.h"

void DISPDRV_showSplashScreen(const char*) {}
