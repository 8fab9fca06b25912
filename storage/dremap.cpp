// The Data Recorder's map side: its method handler's helpers.
#include "storage/dre.h"

#include "framework/logreg.h"

int DRE_getModuleIndexForLogRegister(uint16_t log_register, uint16_t* index) {
  if (!LOG_is_handle_a_data_recorder_log(log_register)) return 0;
  *index = LOG_get_compact_log_index(LOG_convert_handle_to_log_register_index(log_register));
  return 1;
}
