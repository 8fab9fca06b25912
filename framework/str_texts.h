// The shared exception texts of the framework.
#pragma once
#include <cstdint>

// Each text is an inline constexpr array, so all translation units that include this header share
// one object with one address. Because it is an array and not a pointer, sizeof counts the closing
// zero: 33 for this text of 32 characters.
inline constexpr const char Str_NoSetupChanges[] = "No Setup Changes in ONLINE State";
inline constexpr const char Str_NoMoreModules[] = "Unable to Create Module";
inline constexpr const char Str_DoesNotExist[] = "VYN Object Does Not Exist";
// The 25 is written out by hand. It matches the level of SQR_RANK_MAX in sqr.h (0x1FFFFFF, 25
// one-bits), and nothing ties the two together, so a change of that limit has to be made in both
// places.
inline constexpr const char Str_LinkTooLong[] = "Chain of Links Too Long - Max 25";
// A loop has no end and so no depth, which is why it has a text apart from the one for a chain
// that ends but is too deep.
inline constexpr const char Str_CircularLinkage[] = "Circular Linkages Not Allowed";
inline constexpr const char Str_NotEnoughProcPwr[] = "Not Enough Processing Power";
inline constexpr const char Str_MemoryAllocFailed[] = "Memory Allocation Failed";
inline constexpr const char Str_MemoryDeallocFailed[] = "Memory Deallocation Failed";
inline constexpr const char Str_NotEnoughMemory[] = "Not Enough Memory";
inline constexpr const char Str_NotEnoughLabels[] = "Not Enough Labels";
inline constexpr const char Str_AllLabelsUsed[] = "All Labels Used";
inline constexpr const char Str_NoLabelProgrammed[] = "No Label Programmed";
inline constexpr const char Str_NotAvailable[] = "Not Available";
inline constexpr const char Str_MixedInptSpeeds[] = "Mixed Speeds";
inline constexpr const char Str_IOWrongPort[] = "Not This Port";
inline constexpr const char Str_InvalidMethod[] = "Invalid Method";
inline constexpr const char Str_QravIntFault[] = "Qrav Int. Fault";
inline constexpr const char Str_WrongDataType[] = "Wrong Data Type";
inline constexpr const char Str_InvalidString[] = "Invalid String";
inline constexpr const char Str_KVAOutOfBounds[] = "KVA Scale Out of Bounds";
inline constexpr const char Str_OutOfBounds[] = "Out of Bounds";
// A constant's name and its wording can differ, as here, so look up a message seen by a user by
// its text.
inline constexpr const char Str_LowSecurity[] = "Invalid Security";
inline constexpr const char Str_BadArray[] = "Invalid Array";
inline constexpr const char Str_BadHandle[] = "Invalid Handle";
inline constexpr const char Str_TooFast[] = "Input Too Fast";
inline constexpr const char Str_GetLost[] = "Invalid request";
inline constexpr const char Str_ToBeDone[] = "Not implemented";
inline constexpr const char Str_NoHandle[] = "No Handle";
inline constexpr const char Str_NoPoint[] = "No Pointer";
inline constexpr const char Str_Reinit[] = "Re-initialize";
inline constexpr const char Str_Internal[] = "Internal Error";
inline constexpr const char Str_LoopFull[] = "Speed loop full";
inline constexpr const char Str_SpeedNotSupported[] = "Invalid speed";
inline constexpr const char Str_NotManaged[] = "Wrong Manager";
inline constexpr const char Str_NotEnoughInputs[] = "At Least One Source Input Must Be Linked";
inline constexpr const char Str_InvalidInput[] = "Invalid input type for this module";
inline constexpr const char Str_LabelTooLong[] = "Label Is Too Long";
inline constexpr const char Str_AlreadyExists[] = "Already Exists";
inline constexpr const char Str_TLError[] = "Transport Layer Error";
inline constexpr const char Str_TLUnsupportedType[] = "Transport Layer Unsupported Type";
inline constexpr const char Str_FormulaTooLong[] = "Formula Is Too Long";
inline constexpr const char Str_InvalidDSTSetup[] = "Invalid DST Setup";
inline constexpr const char Str_InvalidPassword[] = "Invalid Password";
// The longest of these texts: 47 characters, 48 bytes with the closing zero. A fixed buffer meant
// to hold whichever text comes needs at least that.
inline constexpr const char Str_HardwareLockout[] = "Attempt to access Hardware Locked module denied";

// Exception codes.
inline constexpr uint16_t EXC_BAD_ARGUMENT = 3;
inline constexpr uint16_t EXC_NOT_IMPLEMENTED = 4;
inline constexpr uint16_t EXC_NOT_AVAILABLE = 5;
inline constexpr uint16_t EXC_INVALID_REQUEST = 6;
// The value 7 is not defined here: the codes run from 3 to 6 and then from 8 to 10. A range check
// or a table indexed by code has to allow for the gap.
inline constexpr uint16_t EXC_INTERNAL = 8;
inline constexpr uint16_t EXC_DOES_NOT_EXIST = 9;
inline constexpr uint16_t EXC_ACCESS_REFUSED = 10;
