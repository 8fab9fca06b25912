// The display task's display-test flag: while the terminal's display test
// runs, the on-board output operations leave the front-panel LEDs alone.
// Nothing starts the test yet, so the flag stays 0.
#pragma once

int DIS_TSK_getDisplayTestModeState();         // 1 while the display test runs, else 0
void DIS_TSK_setDisplayTestModeState(int on);  // 1 on, 0 off
