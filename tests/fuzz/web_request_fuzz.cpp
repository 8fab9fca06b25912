/*
 * Joins the web-request input to the started meter that answers it.
 */
#include "fuzz/web_request_input.h"

METER_FUZZ_TARGET(fuzz::web_request_input, fuzz::started_meter)
