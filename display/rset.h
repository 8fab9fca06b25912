// The master-reset task: empties every Data Recorder and Waveform Recorder
// log and the event log, clears the panel's event-log screens and the
// demand-reset lockout, and reports the outcome as events and, through the
// display task, as dialogs. Most modules reset themselves from the "Master
// Reset" pulse; this task does the rest.
//
// The task is a kernel task of the meter build. The desktop program does not
// start it, and its mailbox delivers nothing on the host, so a master reset
// leaves the logs as they are there and no completion is reported.
#pragma once
#include <cstdint>

#include "framework/anydata.h"

inline constexpr uint32_t RSET_MASTER_RESET = 25;
inline constexpr uint16_t RSET_EVENT_EFFECT = 26816;  // the "Master Reset" pulse

// 1 when the last reset cleared every recorder, else 0.
extern uint32_t rset_LastMasterResetStatus;

void RSET_SendResetMessage(uint32_t code);
// The task body (never returns; not started on the desktop).
[[noreturn]] void RSET_ResetTask();
// One request from the mailbox: the reset itself for code 25, else nothing.
void RSET_HandleRequest(uint32_t code);
// When the reset monitor reports the backup finished: the completion event,
// the status in `out` and 1; else 0.
int RSET_CheckMasterResetComplete(uint32_t* out);
// The cause handle of the newest event-log entry; 0 when it cannot be read.
uint16_t RSET_ReadResetLog();
// {now, 30, 0, cause "Changed Setup", 26816 with the text}.
void RSET_EventSend(uint16_t cause, const AnyData* text);
// Empties one recorder's log by writing its depth 0 and back while it is
// offline; 1 when cleared or when the recorder does not exist.
int RSET_ClearDataRecorders(uint16_t module, uint16_t requester, uint16_t depth_register);

// The depth register of Data Recorder i (0..49) and Waveform Recorder i
// (0..13).
uint16_t RSET_dataRecorderDepth(uint16_t instance);
uint16_t RSET_waveformRecorderDepth(uint16_t instance);
