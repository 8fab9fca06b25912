/*
 * Turns each input into one run of the e-mail text checks, with console output dropped beforehand.
 */
#include "fuzz/email_text_input.h"

METER_FUZZ_TARGET(fuzz::email_text_input, fuzz::quiet_console)
