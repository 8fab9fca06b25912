// The module-setup language: the interpreter of the built-in templates.
//
// A template is a list of lines, one module per line, each a sequence of
// tokens separated by blanks or tabs:
//
//   M<handle>           make this module the current one (hexadecimal, 1 to 4 digits)
//   C<manager>          pass 1: create the current module through its manager when it does not exist
//   L{text}             its label (method 128), at most 16 characters
//   SR{v,v,...}         setup register values, one per register of its compacted setup list
//   I{h,h,...}          input links (method 1001), hexadecimal handles, 0 = unlinked, at most 98
//   OL{n=text,...}      labels of output registers n (from 1, compacted output list)
//   SL{n=text,...}      labels of setup registers n
//   BL{n=on|off,...}    on- and off-label (methods 500, 501) of boolean output n
//   BV<digit>           the first output's value, a boolean
//   NV<number>          the first output's value, a number
//   CV[L data]          calendar data (L = 2924 bytes) to the first setup register (method 602)
//   PV[L data]          a profile (120 index entries, then at most 900 activities) (method 604)
//   PL{name,...}        profile names, at most 120, each cut to 15 characters (method 606)
//
// Inside a brace group `@` takes the next character literally and items are
// separated by commas; `[` with a 16-bit little-endian length L is followed
// by L bytes of binary payload, which the token reader skips whole.
//
// Numbers (NV and the items for bounded numeric registers): at most 15
// characters; a decimal text with "." or "e" is a float, a text beginning
// with "-" a signed 32-bit integer, anything else an unsigned 32-bit integer
// (prefix 0x hexadecimal, leading 0 octal). A hexadecimal text such as
// "0x1e" is an integer. A text that is not wholly a number fails its token.
//
// `MODSETUP_Main` runs two passes over the lines through Map2 as requester
// 0: pass 1 reads only M and C (so every module exists before pass 2 links
// inputs to it), pass 2 applies the rest. Every module named in a line goes
// offline while the line is applied and online again at the end of the line.
// No failure stops the interpreter and nothing is reported; the template
// check (framework/template_check.h) runs the same passes and collects every
// failing token with the reason.
//
// The interpreter keeps its position and scratch buffer in file-level data:
// it takes the framework lock and must not be entered again from a method
// it calls.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/anydata.h"
#include "framework/common.h"

// ---- sizes ------------------------------------------------------------------

inline constexpr std::size_t MODSETUP_MAX_TEXT = 2591;            // a setup text item, NUL not counted
inline constexpr std::size_t MODSETUP_MAX_LABEL = 16;             // label texts handed to the label write
inline constexpr std::size_t MODSETUP_MAX_NUMBER = 15;            // characters of a number
inline constexpr std::size_t MODSETUP_MAX_INPUTS = 98;            // handles of one I token
inline constexpr std::size_t MODSETUP_CALENDAR_SIZE = 2924;       // calendar data (tag 47)
inline constexpr std::size_t MODSETUP_PROFILE_SIZE = 3842;        // profile record (tag 48)
inline constexpr std::size_t MODSETUP_PROFILE_INDEX_BYTES = 240;  // 120 u16 index entries
inline constexpr std::size_t MODSETUP_PROFILE_COUNT_AT = 3840;    // u16 number of activities
inline constexpr std::size_t MODSETUP_MAX_ACTIVITIES = 900;       // activities the record holds
inline constexpr std::size_t MODSETUP_PROFILE_NAMES = 120;        // names of a profile-name list
inline constexpr std::size_t MODSETUP_PROFILE_NAME_SIZE = 16;     // 15 characters and the NUL
// A profile-name list: a pointer-wide count, the 120 text pointers, then the
// 120 texts.
inline constexpr std::size_t MODSETUP_PROFILE_NAMES_SIZE =
    sizeof(void*) * (MODSETUP_PROFILE_NAMES + 1) + MODSETUP_PROFILE_NAME_SIZE * MODSETUP_PROFILE_NAMES;

// The shared scratch buffer: a counted handle list and a text, or one
// payload (calendar data, a profile, a profile-name list). Every payload the
// interpreter accepts fits; one that would not is refused.
union ModsetupBuffer {
  struct Lists {
    uint16_t handles[COM_MAX_HANDLE_LIST + 1];  // element 0 the count
    alignas(8) char text[MODSETUP_MAX_TEXT + 1];
  } lists;
  alignas(8) unsigned char payload[sizeof(Lists)];
};
static_assert(sizeof(ModsetupBuffer::payload) >= MODSETUP_CALENDAR_SIZE);
static_assert(sizeof(ModsetupBuffer::payload) >= MODSETUP_PROFILE_SIZE);
static_assert(sizeof(ModsetupBuffer::payload) >= MODSETUP_PROFILE_NAMES_SIZE);
static_assert(MODSETUP_PROFILE_INDEX_BYTES + 4 * MODSETUP_MAX_ACTIVITIES == MODSETUP_PROFILE_COUNT_AT);

// ---- state --------------------------------------------------------------------

extern uint16_t MODSETUP_ModuleHandle;  // the current module, 0 = none
extern ModsetupBuffer MODSETUP_Buffer;

// The event text of MODSETUP_SendFailEvent.
extern const AnyData MODSETUP_AnyStr_Fail;  // "MODSETUP Failure"

// ---- the built-in templates of this build ---------------------------------------

// The persistent-module commands (9 lines) and the default framework.
std::span<const std::string_view> MODSETUP_PersistentModules();
std::size_t MODSETUP_NumPersistentModuleCommands();
std::span<const std::string_view> MODSETUP_DefaultModules();
std::size_t MODSETUP_NumDefaultModuleCommands();

// ---- interpreter ------------------------------------------------------------------

// Interprets the lines in two passes; 1 when every token of every line
// succeeded in both passes (also for no lines), else 0.
int MODSETUP_Main(std::span<const std::string_view> lines);

// One failing token, as the template check reports it.
struct ModsetupFault {
  std::size_t line = 0;  // 1-based position in the lines given
  int pass = 0;          // 1 or 2
  std::string token;     // the token (a binary payload shown as "[...]")
  std::string reason;
  uint16_t code = 0;  // exception code of the refusing object, 0 when no call refused
};
// The same two passes, adding every failing token to `faults`.
int MODSETUP_Main_Collecting(std::span<const std::string_view> lines, std::vector<ModsetupFault>& faults);

// Token reader: `line` starts a new line, null continues the current one.
// 1 and the next token, or 0 at the end of the line.
int MODSETUP_GetNextToken(const std::string_view* line, std::string_view* token);
// Item reader over the inside of a brace group (escapes kept): `group`
// starts a new group, null continues. An empty group has no items.
int MODSETUP_GetNextSubToken(const std::string_view* group, std::string_view* item);
// 1 to 4 hexadecimal digits; anything else gives handle 0.
uint16_t MODSETUP_TokenTextToHandle(std::string_view text);
// Copies the text with its escapes resolved into `out` (limit + 1 bytes) and
// terminates it; 0 when the text has more than `limit` characters.
int MODSETUP_TokenTextToString(std::string_view text, char* out, std::size_t limit);
// The M token: the module of its handle becomes the current one.
int MODSETUP_ExecModule(std::string_view token);
// Writes a number (rules above) to a register with method 22.
int MODSETUP_WriteNumericRegister(uint16_t handle, std::string_view text);
// OL (outputs) or SL (setups): the items n=text of the group.
int MODSETUP_WriteRegisterLabels(std::string_view group, bool outputs);

// Writes the event {255, 0, the Diagnostics module with "Internal Error",
// the Factory module with "MODSETUP Failure"}.
void MODSETUP_SendFailEvent();
