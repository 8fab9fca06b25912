// Small questions to an object through Map2, for the rest of the framework.
// Each builds a local AnyData over a local buffer and calls Map2 with
// requester 0 (the framework itself).
#pragma once
#include <cstdint>

// 131: the parent handle, 0 on failure.
uint16_t VYNUTIL_GetParentHandle(uint16_t handle);
// 133 with class 20: 1 when the object is a register.
int VYNUTIL_IsARegister(uint16_t handle);
// 1: the class number, 0 when the object does not exist.
uint32_t VYNUTIL_VYNReadClass(uint16_t handle);
// Label writes (method 128, 500 or 501) of texts of at most 16 characters:
// an empty text is sent as void (tag 11), which erases the label, any other
// as the text with its NUL (tag 28). Another method or a longer text: 0
// without a call. Otherwise the call's result.
int VYNUTIL_WriteLabel(uint16_t handle, const char* text, uint16_t method);
// 1502: the class a manager manages, or 0.
uint32_t VYNUTIL_ModuleReadManagedClass(uint16_t handle);
// 1003 / 1004 into the caller's counted list (element 0 the count), which
// holds COM_MAX_HANDLE_LIST + 1 entries (framework/common.h): 1 or 0.
int VYNUTIL_ModuleReadOutputHandles(uint16_t handle, uint16_t* list);
int VYNUTIL_ModuleReadSetupHandles(uint16_t handle, uint16_t* list);
// The same with the 0 handles removed.
int VYNUTIL_ModuleReadCompactedOutputHandles(uint16_t handle, uint16_t* list);
int VYNUTIL_ModuleReadCompactedSetupHandles(uint16_t handle, uint16_t* list);
// Removes the 0 handles from a counted list in place, keeping the order, and
// lowers the count: {4; 5, 0, 0, 9} becomes {2; 5, 9}.
void VYNUTIL_CompactHandles(uint16_t* list);
// 1031 with a boolean pointer (tag 21) into the caller's buffer (at least
// ANYDATA_MIN_RESULT_BUFFER bytes, 8-byte aligned): 1 or 0.
int VYNUTIL_ModuleWriteState(uint16_t handle, uint32_t state, void* buffer);
// 129: 1 and the level of the method, or 0.
int VYNUTIL_VYNReadSecurityLevel(uint16_t handle, uint16_t method, uint16_t* level);
