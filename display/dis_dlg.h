// Front-panel dialogs: a title and one or two lines on the two-line dialog
// template, then the status bar; the dialog stays until the next draw.
#pragma once
#include <cstdint>

// Dialog codes of the table (11, 15, 16, 17, 24, 26 to 31, 35 to 38) draw
// their dialog, with the caller's text as the second line of a one-line
// dialog; 32 the first information page; any other code draws nothing.
void DIS_DLG_HandleDialogEvent(uint32_t code, const char* text);

struct DialogMessage {
  uint32_t code;
  const char* title;
  int lines;  // 2: the second line is fixed; 1: it is the caller's text
  const char* first;
  const char* second;
};
// The entry of a dialog code, null for a code without a dialog.
const DialogMessage* DIS_DLG_find(uint32_t code);
