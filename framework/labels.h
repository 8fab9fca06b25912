// The label table: one table of user labels shared by every object of the
// meter. An object may carry a label (kind 0) that replaces its default name
// on reads; a boolean register may also carry an on-label (kind 1) and an
// off-label (kind 2) that replace its default on and off texts. A label holds
// at most 15 characters. At most one entry exists per (handle, kind).
//
// The table is guarded by a CRC-16 sanity check with two flags: every change
// sets `LABELS_Setup_Flag`; `LABELS_Recalc_Flag` makes the next check accept
// the table as it finds it (factory init, and after a change was seen).
//
// Everything here runs under the framework lock (framework/fwlock.h) held by
// the outermost caller.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "framework/anydata.h"

inline constexpr std::size_t LABELS_NUM_ENTRIES = 4500;
inline constexpr std::size_t LABEL_MAX_LENGTH = 15;                   // characters of a label
inline constexpr std::size_t LABEL_TEXT_SIZE = LABEL_MAX_LENGTH + 1;  // with its NUL

// Kinds of label.
inline constexpr uint16_t LABEL_KIND_LABEL = 0;
inline constexpr uint16_t LABEL_KIND_ON = 1;
inline constexpr uint16_t LABEL_KIND_OFF = 2;

// One entry (20 bytes, the unit of the table's CRC). Handle 0 = free.
struct LabelEntry {
  uint16_t handle;
  uint16_t kind;
  char text[LABEL_TEXT_SIZE];
};
static_assert(sizeof(LabelEntry) == 20, "a label entry is 20 bytes");

extern std::array<LabelEntry, LABELS_NUM_ENTRIES> Label_DataBase;
extern uint16_t LABELS_Setup_Flag;
extern uint16_t LABELS_Recalc_Flag;
extern uint16_t LABELS_Prev_CRC;

// Frees every entry (kind and text zeroed), setup flag 0, recalculation flag
// 1, and 4500 free labels published in `DIA_Num_Unused_Labels`.
void LABELS_Factory_Init();
// Publishes the number of free entries in `DIA_Num_Unused_Labels`.
void LABELS_PowerUp_Init();

// The label of (handle, kind) as a string (tag 28) copied into the buffer the
// value points at (16 bytes: the text padded with NULs); 1. Without one:
// exception 5 "No Label Programmed", 0.
int LABELS_Read_Label(AnyData* a, uint16_t handle, uint16_t kind);

// Writes (tag 28) or erases (tag 11, void) the label of (handle, kind) on
// behalf of `requester`. A text equal to the object's default text erases the
// label (and stores nothing when there is none). On success: an event
// {priority 10, state 3, cause the requester with "Changed Setup", effect the
// object with "Label Written"/"Label Erased" or its on-/off- form}, the
// owner's setup counter (the object, or a register's module) + 1, the value
// becomes boolean true (tag 10), 1. Failures: exception 3 "Wrong Data Type",
// 3 "Label Is Too Long" (more than 15 characters; an older label stays), 5
// "All Labels Used" (no free entry); 0. The free count is republished in
// every case.
int LABELS_Write_Label(AnyData* a, uint16_t handle, uint16_t kind, uint16_t requester);

// Frees the on-label, off-label and label of a handle and republishes the
// free count; 1.
int LABELS_Destroy_Label(uint16_t handle);

// The text of (handle, kind): 1 and the pointer, or 0 (pointer untouched).
int LABLES_Get_Label_Pointer(uint16_t handle, uint16_t kind, const char** text);

// The table's sanity check: 1 sound; 0 after an unexpected change, which
// raises diagnostic event 501 (effect handle 0) once and is then accepted.
int LABELS_CheckSanity();
