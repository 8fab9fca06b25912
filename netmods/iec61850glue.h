// The glue between the meter and an IEC 61850 server stack: the meter-side
// state of the stack (its state machine and the deadband state the logical
// nodes follow), the IEC 61850 log ("log.txt" in the user folder
// "/IEC61850"), the limits a configuration (CID) file must keep, the data
// map through which the stack reads meter values, and the lookups through
// which the logical-node modules reach the stack's configuration.
//
// The stack here is the stand-in of netmods/iec61850stack.h, which runs only
// with a drive. Without it the state stays between 0 and 1 and the lookups
// answer "nothing configured".
//
// Threads: the stack state, the deadband state and the published state are
// atomic words, changed inside the interrupt-masked section; the user-file
// interface moves them from whatever thread changed a file, the stack from
// its own. The log ring is the stack's (a leaf lock of its own guards it
// against the user-file interface's wipe). Getters and lookups run under the
// framework lock; file work never does.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/timestamp.h"
#include "storage/ufsi.h"

// ---- stack state (iec61850glue_states.cpp) ---------------------------------
// 0 not running, 1 CID file needs parsing, 2 parsing the CID file, 3 running.
inline constexpr int32_t IEC61850GLUE_NOT_RUNNING = 0;
inline constexpr int32_t IEC61850GLUE_NEEDS_PARSING = 1;
inline constexpr int32_t IEC61850GLUE_PARSING = 2;
inline constexpr int32_t IEC61850GLUE_RUNNING = 3;
// Events: 1 CID file deleted, 2 new CID file stored (the user-file
// interface), 3 parsing started, 4 parsing succeeded, 5 and 7 stopped with
// an error, 0, 6, 8 as the transition table gives.
inline constexpr int32_t IEC61850GLUE_EV_CID_DELETED = 1;
inline constexpr int32_t IEC61850GLUE_EV_CID_STORED = 2;
inline constexpr int32_t IEC61850GLUE_EV_PARSE_STARTED = 3;
inline constexpr int32_t IEC61850GLUE_EV_PARSE_OK = 4;
inline constexpr int32_t IEC61850GLUE_EV_STOPPED_ERROR = 5;

int32_t IEC61850GLUE_getIec61850StackState();
// The value the Diagnostics register "DIA1 IEC61850 State" shows: the state,
// or 4 when it became 0 through event 5 or 7.
uint32_t IEC61850GLUE_getPublishedIec61850State();
void IEC61850GLUE_updateIec61850StackState(int32_t event);
// A file was created or overwritten in "/IEC61850" (its bare name): any name
// but "log.txt" is event 2 and becomes the current CID file name.
void IEC61850GLUE_newFileIn61850Dir(const char* file_name);
// A file was deleted from "/IEC61850": any name but "log.txt" is event 1 and
// the current CID file name becomes "NONE".
void IEC61850GLUE_fileDeletedIn61850Dir(const char* file_name);
// 0 not running, 1 the modules must fetch their deadbands, 2 fetched.
uint32_t IEC61850GLUE_getIec61850DeadbandState();
void IEC61850GLUE_setIec61850DeadbandState(uint32_t state);
void IEC61850GLUE_markDeadbandsRead();  // 1 becomes 2
// Prints the current state's terminal text to a debug output slot.
void IEC61850GLUE_terminalPrintCurrentIec61850StackState(uint32_t slot);
const char* IEC61850GLUE_stackStateText(int32_t state);
// Tests only: state, published state, deadband state and CID file name as
// at start (1, 1, 0, "NONE"), or the given state.
void IEC61850GLUE_resetStackStateForTest(int32_t state = IEC61850GLUE_NEEDS_PARSING);

// ---- log file (iec61850glue_log.cpp) ----------------------------------------
inline constexpr std::size_t IEC61850GLUE_LOG_ENTRIES = 50;
inline constexpr std::size_t IEC61850GLUE_LOG_ENTRY_SIZE = 347;    // 346 characters and the NUL
inline constexpr std::size_t IEC61850GLUE_LOG_LOADED_TEXT = 344;   // a loaded line, then CR LF
inline constexpr std::size_t IEC61850GLUE_LOG_READ_LIMIT = 17697;  // 51 x 347
inline constexpr char IEC61850GLUE_LOG_FILE_NAME[] = "log.txt";
inline constexpr char IEC61850GLUE_LOG_HEADER[] = "****  IEC61850 Log File  ****\r\n";
inline constexpr uint32_t IEC61850GLUE_NUM_PARSING_ERRORS = 17;  // 0 to 16

// Loads the ring from "log.txt", or empties it and makes an empty read-only
// "log.txt".
void IEC61850GLUE_initializeLogFile();
// Adds the text to the ring and writes the file anew; the result of making
// it read-only again, 0 when it does not open.
int IEC61850GLUE_addEntryToLogFile(const char* text);
// "YYYY-MM-DD hh:mm:ss - " [prefix " - "] text.
int IEC61850GLUE_addEntryWithTimeStampToLogFile(const char* text, const char* prefix);
void IEC61850GLUE_setParsingErrorType(uint32_t number);
uint32_t IEC61850GLUE_getParsingErrorType();
const char* IEC61850GLUE_parsingErrorText(uint32_t number);  // null beyond 16
// The pending error's text into the ring (not yet the file); pending 0.
void IEC61850GLUE_addParsingErrorMessageToLogFileAndResetError();
void IEC61850GLUE_clearLogFileArray();
void IEC61850GLUE_terminalDeleteLogFile(uint32_t slot);
// The ring as it stands (tests, the terminal): entries oldest first.
struct Iec61850LogView {
  uint32_t head, tail, count;
  char entries[IEC61850GLUE_LOG_ENTRIES][IEC61850GLUE_LOG_ENTRY_SIZE];
};
void IEC61850GLUE_readLogArray(Iec61850LogView* out);

// ---- file access and CID validation (iec61850glue_cid.cpp) ------------------
// Opens, reads and the folder scan are tried again while the user-file
// interface answers "offline" (or "access", or "other" for reads): at most
// this many tries, this far apart.
inline constexpr uint32_t IEC61850GLUE_FILE_TRIES = 20;
inline constexpr uint32_t IEC61850GLUE_RETRY_PAUSE_MS = 50;
// Tests only: the pause between two tries (0 tries again at once).
void IEC61850GLUE_setRetryPauseForTest(uint32_t ms);
void iec61850glue_retryPause();

inline constexpr std::size_t IEC61850GLUE_CID_NAME_SIZE = 256;
inline constexpr std::size_t IEC61850GLUE_DIR_SIZE = 240;
inline constexpr std::size_t IEC61850GLUE_NAME_LENGTH = 64;  // parsed names are cut to this
inline constexpr uint32_t IEC61850GLUE_MAX_DATA_SETS = 6;
inline constexpr uint32_t IEC61850GLUE_MAX_BRCB = 4;
inline constexpr uint32_t IEC61850GLUE_MAX_URCB = 20;
inline constexpr uint32_t IEC61850GLUE_MAX_DATA_SET_MEMBERS = 50;

int IEC61850GLUE_fileOpen(const char* name, const char* mode, UfsiFile* file);  // 1 opened
int IEC61850GLUE_fileRead(void* buffer, uint32_t size, UfsiFile* file);         // bytes read
void IEC61850GLUE_fileClose(UfsiFile* file);
// 0 no CID file, 1 a name whose extension is not "CID", 2 a CID file (its
// name in `buffer`, IEC61850GLUE_CID_NAME_SIZE bytes).
int IEC61850GLUE_getValidCidFileName(char* buffer);
void IEC61850GLUE_setUploadedCidFileName(const char* name);
void IEC61850GLUE_getCurrentCidFileName(char* buffer);  // IEC61850GLUE_CID_NAME_SIZE bytes
void IEC61850GLUE_storeTimeStampOfCidFile(UfsiFile* file);
void IEC61850GLUE_getTimeStampOfCidFile(char* buffer);  // 20 bytes

void IEC61850GLUE_initializeParsedInformation();
int IEC61850GLUE_wasIedNameSet();
void IEC61850GLUE_setIedName(const char* name);
int IEC61850GLUE_wasAccessPointNameSet();
void IEC61850GLUE_setAccessPointName(const char* name);
int IEC61850GLUE_wasLogicalDeviceNameSet();
void IEC61850GLUE_setLogicalDeviceName(const char* name);
const char* IEC61850GLUE_getLogicalDeviceName();
int IEC61850GLUE_validateLogicalNodeFullName(const char* name);
const char* IEC61850GLUE_getOnboardGGIOLogicalNodeName();
const char* IEC61850GLUE_getExpansionGGIOLogicalNodeName();
int IEC61850GLUE_areAllDefaultLogicalNodesPresent();
int IEC61850GLUE_incDataSetCountAndValidateCount();
int IEC61850GLUE_updateBrcbInformation(uint32_t* number);
int IEC61850GLUE_updateUrcbInformation(uint32_t* number);
void IEC61850GLUE_storeThisReportDataSetName(uint32_t kind, const char* name);
int IEC61850GLUE_validateReportControlBlockDataSets();

// ---- data map and getters (iec61850glue_datamap.cpp) ------------------------
inline constexpr int32_t IEC61850GLUE_CAT_NOT_MAPPED = 32;
inline constexpr float IEC61850GLUE_NOT_AVAILABLE_FLOAT = 3.4028235e38f;
inline constexpr uint8_t IEC61850GLUE_QUALITY_GOOD = 0;
inline constexpr uint8_t IEC61850GLUE_QUALITY_INVALID = 64;
inline constexpr uint32_t IEC61850GLUE_NO_DEADBAND = 0xFFFFFFFFu;
inline constexpr int32_t IEC61850GLUE_NO_INTEGER_CONTROL = 2147483647;

// t0 is the text; each "." in turn becomes a NUL and the next token starts
// behind it, for at most four dots; tokens beyond the last dot stay as given.
void IEC61850GLUE_breakStringIntoTokens(char* text, char** t0, char** t1, char** t2, char** t3, char** t4);
int32_t IEC61850GLUE_getDataMapCategory(const char* token);

uint32_t IEC61850GLUE_getBooleanValueFromVyn(const char* handle_text);
float IEC61850GLUE_getFloatValueFromVyn(const char* handle_text);
int32_t IEC61850GLUE_getInt32ValueFromVyn(const char* handle_text);
// Prints the value into `buffer` (`size` bytes, cut to fit): 1 printed, 0 a
// type the printer does not handle, -1 the read failed.
int IEC61850GLUE_getStringValueFromVyn(const char* handle_text, char* buffer, std::size_t size);
uint8_t IEC61850GLUE_getQualityByte1ForThisLeaf(const char* handle_text);

int IEC61850GLUE_getTimeStampFromVyn(const char* handle_text, TimeStamp* out);
void IEC61850GLUE_setLln0TimeStamp();
void IEC61850GLUE_getLln0TimeStamp(TimeStamp* out);
int IEC61850GLUE_getCommonAttributeTimeStamp(const char* module_handle_text, TimeStamp* out);
void IEC61850GLUE_getRdreTimeStamp(const char* instance_text, TimeStamp* out);
int IEC61850GLUE_getTimeStamp(const char* handle_text, const char* instance_text, int32_t category, TimeStamp* out);

uint32_t IEC61850GLUE_getModuleState(uint16_t handle);
uint32_t IEC61850GLUE_getCommonAttributeMod(const char* module_handle_text);
uint32_t IEC61850GLUE_getCommonAttributeBeh(const char* module_handle_text);
uint32_t IEC61850GLUE_getCommonAttributeHealth(const char* module_handle_text);

float IEC61850GLUE_getHarmonicValue(const char* phase, const char* part, const char* order, const char* instance,
                                    int32_t category);
uint8_t IEC61850GLUE_getQualityByte1ForThisHarmonics(const char* phase, const char* part, const char* order,
                                                     const char* instance, int32_t category);

uint32_t IEC61850GLUE_getRdreRcdMade(const char* instance_text);
uint32_t IEC61850GLUE_getRdreFltNum(const char* instance_text);
void IEC61850GLUE_initRdreLogicalNodeParameters();
void IEC61850GLUE_updateRdreLogicalNodeParameters();

uint32_t IEC61850GLUE_iec61850DeadbandLookUp(const char* deadband_reference, const char* logical_node);
uint32_t IEC61850GLUE_iec61850BooleanCtlValLookUp(const char* control_reference, const char* logical_node);
int32_t IEC61850GLUE_iec61850IntegerCtlValLookUp(const char* control_reference, const char* logical_node);

int IEC61850GLUE_isControlAllowedForOnboardGgioModule(const char* control_reference);
int IEC61850GLUE_isControlAllowedForExpGgioModuleDigitalOutput(const char* control_reference);
int IEC61850GLUE_isControlAllowedForExpGgioModuleAnalogOutput();

uint32_t IEC61850GLUE_getKeepAliveValue();
uint32_t IEC61850GLUE_getTimeSyncStatus();
