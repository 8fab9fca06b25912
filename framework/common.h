// The method handlers that most classes share, and the handle arithmetic of
// a class's registers.
//
// A module class's method handler follows one pattern:
//
//   int XYZ_Map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
//     if (!COM_check_module_method(XYZ_BASE, index, method, a, XYZ_CreateFlag[index], XYZ_State[index]))
//       return 0;
//     int ok = 0;
//     switch (method) { ... the COM_* handlers below ... }
//     if (ok) COM_update_after_method(method, &XYZ_Setup_Flag);
//     return ok;
//   }
//
// The register lists of a class are its catalogue declarations
// (framework/regcat.h): its `ModuleRegisters` outputs and setups, in the
// order of its output- and setup-handle lists.
//
// Replies that carry a list or a text are written into the buffer the
// caller's AnyData points at (an AnyBuffer of the size given with each
// reply). Every handler here runs in the caller's thread under the framework
// lock and keeps no state of its own.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "framework/anydata.h"
#include "framework/regcat.h"

// ---- method numbers ----------------------------------------------------------

enum VynMethod : uint16_t {
  VYN_READ_CLASS = 1,
  VYN_READ_NAME = 2,
  VYN_READ_LABEL = 3,
  VYN_READ_TIMESTAMP = 20,
  VYN_READ_VALUE = 21,
  VYN_WRITE_VALUE = 22,
  VYN_READ_ON_NAME = 28,
  VYN_READ_OFF_NAME = 29,
  VYN_READ_SETUP_COUNT = 80,
  VYN_METHOD_81 = 81,
  VYN_WRITE_LABEL = 128,
  VYN_READ_SECURITY_LEVEL = 129,
  VYN_READ_ALL_SECURITY_LEVELS = 130,
  VYN_READ_PARENT = 131,
  VYN_READ_OWNERS = 132,
  VYN_IS_A = 133,
  VYN_WRITE_ON_LABEL = 500,
  VYN_WRITE_OFF_LABEL = 501,
  VYN_READ_INPUT_HANDLES = 1000,
  VYN_WRITE_INPUT_HANDLES = 1001,
  VYN_READ_INPUT_CLASSES = 1002,
  VYN_READ_OUTPUT_HANDLES = 1003,
  VYN_READ_SETUP_HANDLES = 1004,
  VYN_READ_UPDATE_PERIOD = 1005,
  VYN_METHOD_1006 = 1006,
  VYN_READ_INPUT_NAMES = 1007,
  VYN_WRITE_SETUP_COUNT = 1020,
  VYN_READ_STATE = 1030,
  VYN_WRITE_STATE = 1031,
  VYN_MANAGER_READ_CLASS = 1502,
  VYN_INT_VALUE_POINTER = 30000,
  VYN_INT_REGISTER_NAME = 30002,
  VYN_INT_MAY_SETUP_CHANGE = 30003,
  VYN_INT_SETUP_CHANGED = 30004,
  VYN_INT_CREATE = 30011,
  VYN_INT_DESTROY = 30012,
  VYN_INT_SANITY_CHECK = 30029,
  VYN_INT_DEFAULT_LABEL = 30038,
  VYN_INT_OUTPUT_WRITTEN = 30041,
};

// ---- security tables ---------------------------------------------------------

inline constexpr uint16_t SEC_READ = 16;   // read access
inline constexpr uint16_t SEC_SETUP = 32;  // setup access
inline constexpr uint16_t SEC_BOTH = 48;   // create and destroy at managers that support creation
inline constexpr uint16_t SEC_NEVER = 1;   // never allowed

// One {method, level} pair of a class's `XYZ_MethodSecurity` table.
struct MethodSecurity {
  uint16_t method;
  uint16_t level;
};

// The typical module table (24 pairs, in this order).
inline constexpr std::array<MethodSecurity, 24> COM_Typical_Module_MethodSecurity = {{
    {1, 16},    {2, 16},    {3, 16},    {128, 32},  {129, 16},  {130, 16},  {131, 16},  {132, 16},
    {133, 16},  {1000, 16}, {1001, 32}, {1002, 16}, {1007, 16}, {1003, 16}, {1004, 16}, {80, 16},
    {1020, 32}, {81, 1},    {1021, 1},  {1005, 16}, {1022, 1},  {1006, 1},  {1030, 16}, {1031, 32},
}};

// ---- sizes of the caller's buffers -----------------------------------------

// Longest handle list of one object (1000, 1003, 1004), the count word not
// included; local lists of the framework hold this many handles.
inline constexpr std::size_t COM_MAX_HANDLE_LIST = 1024;
// Names and default texts: at most 39 characters and the NUL.
inline constexpr std::size_t COM_NAME_SIZE = 40;
// Owners: at most 200, after the count word.
inline constexpr std::size_t COM_MAX_OWNERS = 200;
// The reply of COM_Read_InputNames for n names: a pointer-wide count, n text
// pointers, then n texts of COM_NAME_SIZE bytes.
inline constexpr std::size_t COM_InputNames_Buffer_Size(std::size_t n) {
  return sizeof(void*) * (n + 1) + COM_NAME_SIZE * n;
}

inline constexpr const char Str_TooManyOwners[] = "Too many owners to read";

// ---- handle arithmetic -------------------------------------------------------

// Handle of an instance's register: the instance is found by walking the
// register's handle runs; 0 beyond them (and for a hole in a list).
uint16_t COM_Get_Register_Handle(uint16_t instance, const RegisterDecl& reg);
// The inverse: 1 and the instance when the handle lies in one of the runs, 0.
int COM_getRegisterIndex(uint16_t handle, const RegisterDecl& reg, uint16_t* instance);
// 1 when the handle lies in one of the register's runs.
int COM_Is_Handle_Register(uint16_t handle, const RegisterDecl& reg);
// 1 when the handle is one of the registers of the list (any instance).
int COM_Is_Handle_Register(uint16_t handle, std::span<const RegisterDecl> regs);
// Which register of the list, and which instance, a handle is: 1, else 0.
int COM_Find_Register(uint16_t handle, std::span<const RegisterDecl> regs, std::size_t* which, uint16_t* instance);
// The handle runs of a register.
uint16_t COM_Get_Number_Of_Handle_Blocks(const RegisterDecl& reg);
const HandleRun* COM_Get_Handle_Block_Pointer(const RegisterDecl& reg);
uint16_t COM_Get_Handle_Block_Start(const RegisterDecl& reg, uint16_t block);
uint16_t COM_Get_Handle_Block_Size(const RegisterDecl& reg, uint16_t block);

// Module handle of an instance: base + instance, or base + instance - 128 for
// instances from 128 on (the base of the second handle block is then given).
uint16_t COM_Module_Handle(uint16_t handle_base, uint16_t instance);

// ---- input-class tables ------------------------------------------------------
//
// `XYZ_InputClasses` (uint16 words): the number of groups, then per group
// {n allowed classes; the group's input count again; the group's input
// count; check flag (0 = any handle, unchecked); the n classes}.

// Sum of the groups' input counts; 0 for a table that is cut short.
uint16_t COM_Count_Inputs(std::span<const uint16_t> input_classes);

// ---- replies -----------------------------------------------------------------

// 1003: tag 38 {number of outputs + 1; each output's handle for the
// instance; the event register 0x1100}. Buffer: (outputs + 2) x 2 bytes.
int COM_Read_Output_Handles(uint16_t instance, AnyData* a, std::span<const RegisterDecl> outputs);
// 1004: tag 38 {number of setups; the handles}. Buffer: (setups + 1) x 2 bytes.
int COM_Read_Setup_Handles(uint16_t instance, AnyData* a, std::span<const RegisterDecl> setups);
// 1002: tag 37 {word count; the table's words}.
int COM_Read_InputClasses(AnyData* a, std::span<const uint16_t> input_classes);
// 1007: tag 32; the register names of the given name columns (register-name
// indices of the class), see COM_InputNames_Buffer_Size. A column without a
// name gives an empty text.
int COM_Read_InputNames(uint32_t class_id, AnyData* a, const uint16_t* columns, uint16_t n);
// 129: the AnyData must be a uint16 pointer (tag 17) holding the method
// number, else exception 3 "Wrong Data Type"; the level of the method's
// first pair (tag 42); a method not in the table: exception 3 "Invalid
// Method", 0.
int COM_Read_SecurityLevel(AnyData* a, std::span<const MethodSecurity> table);
// 130: tag 43 {2 x pairs; method and level of each pair, in table order}.
// Buffer: (2 x pairs + 1) x 2 bytes.
int COM_Read_AllSecurityLevels(AnyData* a, std::span<const MethodSecurity> table);
// 131: tag 39.
int COM_Read_ParentHandle(AnyData* a, uint16_t parent);
// 133: the class number in the AnyData; boolean pointer reply (tag 21):
// pic_is_a (own class, that class).
int COM_IsA(AnyData* a, int32_t own_class);
// 1020: counter := the value cast to uint32; boolean pointer reply 1.
int COM_write_setup_count(AnyData* a, uint32_t* counter);
// 1030: the instance's online state as a boolean pointer reply.
int COM_Read_State(uint16_t instance, AnyData* a, const uint8_t* state);
int COM_Read_State(uint16_t instance, AnyData* a, const uint16_t* state);
// 2: the module's name "<type name> <instance + 1>" (tag 28). Buffer:
// COM_NAME_SIZE.
int COM_Module_Read_Name(uint16_t instance, AnyData* a, uint32_t class_id);
// A text reply (tag 28) into the caller's buffer, cut to COM_NAME_SIZE - 1
// characters; always 1.
int COM_Reply_Text(AnyData* a, const char* text);
// 1: uint32 pointer reply (tag 15).
int COM_Module_Read_Class(AnyData* a, uint32_t class_id);
// 80: uint32 pointer reply (tag 15).
int COM_Module_Read_SetupCount(AnyData* a, uint32_t count);
// 1005: the sequencer's update period of the module (tag 50); a refusal
// without an exception of its own answers exception 8 "Internal Error".
int COM_Module_Read_UpdatePeriod(uint16_t module_handle, AnyData* a);
// A register name with a prefix of the caller's: "<prefix> <register name>"
// with the name of that column and number as get_register_name gives it
// without module number (the name alone without prefix). Tag 28, buffer
// COM_NAME_SIZE. A column the class has no name for: exception 5 "Invalid
// Handle", 0.
int COM_Get_RegNameWithCustomModulePrefix(AnyData* a, const char* prefix, uint32_t class_id, uint16_t column,
                                          uint16_t index);
// 30002 of a module type (the register's handle is the requester): the
// register's name "<prefix><instance + 1> <name>[ <number>]" from its
// declaration (tag 28, buffer COM_NAME_SIZE); a handle that is none of the
// type's registers: exception 5 "Invalid Handle", 0.
int COM_Read_ModuleRegisterName(AnyData* a, const ModuleRegisters& module, uint16_t register_handle);
// 3 of a module: the label (kind 0) of the module handle, else its name as
// COM_Module_Read_Name gives it.
int COM_Module_Read_Label(uint16_t instance, AnyData* a, uint32_t class_id, uint16_t module_handle);
// 3 of a register: its label (kind 0), else its name (COM_Read_Name).
// Both hand the fallback the caller's AnyData as it came in (a failed label
// read leaves an exception in it, which must not be written over as if it
// were the caller's buffer): a class with a fallback of its own does the same.
int COM_Read_Label(AnyData* a, uint16_t register_handle);
// A register's default label: method 30038 on its parent module, with the
// register as requester. A register without parent, or a refusal that left
// no exception of its own, answers exception 5 "Not Available": a failure
// never leaves the caller's argument standing as the answer.
int COM_Read_DefaultLabel(AnyData* a, uint16_t register_handle);
// 2 of a register: the name its module gives it (30002); else "Register of
// <module name>"; else "Unknown". Always 1 with a text (tag 28); buffer
// COM_NAME_SIZE.
int COM_Read_Name(AnyData* a, uint16_t register_handle);
// 132: every object whose lists refer to the handle, searched from the
// Feature Manager: a manager whose setup list (its children) holds it, a
// module once for each of its input, output and setup lists that holds it.
// Tag 38 {count; owners}, buffer (COM_MAX_OWNERS + 1) x 2 bytes; more than
// 200 owners: exception 5 "Too many owners to read", 0.
int COM_Read_Owners(AnyData* a, uint16_t handle);

// 1001: checks a new input-handle list against the input-class table. The
// AnyData must be a handle list (tag 38) of exactly COM_Count_Inputs entries,
// else exception 3 "Invalid Array". Each handle is accepted when it is 0
// (unlinked: the value points at the shared constant of the group's first
// class: always on for boolean, never a pulse for pulse, always zero for
// everything else), when its group is unchecked, or when its class (method 1)
// is one of the group's classes (classes 29 and 30 take no value pointer;
// the others take the pointer method 30000 answers). The first refused
// handle: exception 3 "Invalid Handle", 0.
//
// `handles` and `values` are scratch arrays of COM_Count_Inputs entries that
// the caller fills with its current links beforehand: inputs that take no
// pointer keep the one they have. Only when the answer is 1 does the class
// copy them into its input table (and bump its setup counter and write its
// "Inputs Changed" event); on 0 its links stay exactly as they were.
int COM_Write_InputHandles(uint16_t module_handle, AnyData* a, std::span<const uint16_t> input_classes,
                           uint16_t* handles, const AnyData** values);

// 30011: clears the create flag and creates the module's output and setup
// registers (30011 on each, requester passed on); boolean pointer reply 1.
int COM_create_module(uint16_t handle_base, uint16_t instance, AnyData* a, uint8_t* create_flag, uint16_t requester);
// 30012: takes the module out of the execution sequences (update rate 1),
// destroys its output and setup registers (30012 on each), erases its labels,
// runs the class's clean-up with the instance; boolean pointer reply 1.
int COM_destroy_module(uint16_t handle_base, uint16_t instance, AnyData* a, void (*cleanup)(uint16_t instance),
                       uint16_t requester);

// The gate every module handler runs first: 30029 always passes; an
// instance that is not created accepts only 30011 (anything else: exception
// 9 "VYN Object Does Not Exist"); an online instance refuses 1001 with
// exception 3 "No Setup Changes in ONLINE State". 1 passes, 0 refuses.
int COM_check_module_method(uint16_t handle_base, uint16_t instance, uint16_t method, AnyData* a, uint32_t not_created,
                            uint32_t online);
// Called after a method succeeded: for 1001, 1020, 1031, 30004, 30011 and
// 30012 it sets the class's setup-changed flag, so that the next sanity
// check takes the new CRC without an event.
void COM_update_after_method(uint16_t method, uint16_t* changed_flag);
// 30029: the two-flag CRC-16 check over a class's setup data. While the
// changed flag keeps being set the CRC is computed again and the recompute
// flag set; with the recompute flag set the CRC is stored (1). Otherwise an
// equal CRC answers 1; a different one raises diagnostic event 500 with the
// given effect handle (the class's manager), is stored, and answers 0.
// When the method's AnyData is given, it carries the answer: boolean
// pointer 1, or exception 8 "Internal Error" for a changed block.
int COM_CheckSanity(const void* data, std::size_t length, uint16_t* stored_crc, uint16_t* changed_flag,
                    uint16_t* recompute_flag, uint16_t effect_handle, AnyData* a = nullptr);
