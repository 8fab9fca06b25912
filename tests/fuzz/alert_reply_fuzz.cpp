/*
 * Runs the alert reply checks on fuzzer bytes, with quiet_console alongside.
 */
#include "fuzz/alert_reply_input.h"

METER_FUZZ_TARGET(fuzz::alert_reply_input, fuzz::quiet_console)
