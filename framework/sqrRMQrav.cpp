// The step of class row 0 (the pseudo-objects): it does nothing. The
// pseudo-objects are never sequenced, so the sequencer never calls it.
#include "framework/sqr.h"

void SQR_dummy_operate(uint16_t) {}
