// The Waveform Recorder's map side: its method handler's helpers.
#include "storage/wre.h"

#include "framework/logreg.h"

int WRE_getModuleIndexForLogRegister(uint16_t log_register, uint16_t* index) {
  if (!LOG_is_handle_a_waveform_recorder_log(log_register)) return 0;
  *index = static_cast<uint16_t>(LOG_get_compact_log_index(LOG_convert_handle_to_log_register_index(log_register)) -
                                 LOG_DATA_RECORDER_LOGS);
  return 1;
}
