// The Display modules' type description and method handler.
#include <cstring>

#include "display/dis.h"
#include "display/dis_tsk.h"
#include "framework/map2.h"
#include "framework/shared_constants.h"
#include "framework/str_texts.h"

namespace {

// The typical table, with the output list (1003) never allowed.
constexpr auto DIS_MethodSecurity = [] {
  // The lambda copies the typical table and changes one level while compiling, so the finished
  // table is a constant and the shared typical table stays as it was.
  auto table = MODHELP_security<SECF_TYPICAL>();
  for (MethodSecurity& pair : table)
    if (pair.method == VYN_READ_OUTPUT_HANDLES) pair.level = SEC_NEVER;
  return table;
}();

// Sources: numeric, bounded numeric, boolean or a log; Show: pulses.
constexpr InputClassTable DIS_InputClasses = MODHELP_input_classes({
    {4, {InputClass::Numeric, InputClass::BoundedNumeric, InputClass::Boolean, InputClass::Log}},
    {3, {InputClass::Pulse}},
});
// Indexes into DIS_Register_Names, where entries 0 to 6 are the four sources and the three Show
// inputs.
constexpr std::array<uint16_t, 7> DIS_InputNames = {0, 1, 2, 3, 4, 5, 6};
// In input order, like the names: the four sources get the constant zero and the three Show inputs
// a pulse that never comes. A new input needs an entry at its own position.
constexpr std::array<const AnyData*, DIS_NUM_INPUTS> DIS_Unlinked = {
    NV_always_zero_ptr,   NV_always_zero_ptr,   NV_always_zero_ptr,  NV_always_zero_ptr,
    DT_never_a_pulse_ptr, DT_never_a_pulse_ptr, DT_never_a_pulse_ptr};

// The Waveform Recorders' logs.
constexpr uint16_t kFirstWaveformLog = 3988;
// Both ends belong to the range, so it covers 14 handles.
constexpr uint16_t kLastWaveformLog = 4001;

constexpr char Str_DisTitleTooLong[] = "Screen Title too long -- max 25 characters";
constexpr char Str_DisInvalidInput[] = "Invalid input connected for this screen";
constexpr char Str_DisWaveformLog[] = "Waveform Logs cannot be linked to this module";
constexpr char Str_DisNoSource[] = "At Least One Source Input Must Be Linked";

uint16_t module_of(uint16_t i) { return MODHELP_module_handle(DIS_Type, i); }

void announce(uint16_t i, uint32_t flags) { sendDisplayMessage(module_of(i), flags); }

// Returns nullptr when the module may go online, otherwise the text that says why not. The screen
// type is read back through Map2, and DIS_sources_of_type turns it into the number of sources the
// screen uses.
const char* online_check(uint16_t i) {
  const std::array<ModuleInput, DIS_NUM_INPUTS>& in = DIS_Input[i];
  AnyBuffer<32> buffer{};
  AnyData type = AnyData_MakeBuffer(buffer.data());
  const int n = Map2(DIS_screen_type_handle(i), 30013, &type, REQUESTER_INTERNAL)
                    ? DIS_sources_of_type(AnyData_CastTo_UINT32(&type))
                    : -1;
  // Reached both when the read fails and when the type is not in the table, since each leaves n at
  // -1.
  if (n < 0) return Str_Internal;
  // Sources past the ones the screen uses must be unlinked. With n = 2, inputs 2 and 3 are
  // checked; with n = 0 all four are.
  for (std::size_t k = static_cast<std::size_t>(n); k < DIS_NUM_SOURCES; ++k)
    if (in[k].handle != 0) return Str_DisInvalidInput;
  if (in[0].handle >= kFirstWaveformLog && in[0].handle <= kLastWaveformLog) return Str_DisWaveformLog;
  // A screen type that uses no sources may go online with nothing linked, hence the test for zero.
  if (n != 0 && !MODHELP_any_linked(DIS_Type, i, 0, static_cast<std::size_t>(n))) return Str_DisNoSource;
  return nullptr;
}

// Pulses the Show inputs took earlier are forgotten first, so that DIS_Operate does not act on
// them. The message carries the collected change bits together with 0x2, and the bits are cleared
// only after they have been sent.
void went_online(uint16_t i) {
  for (std::size_t k = DIS_NUM_SOURCES; k < DIS_NUM_INPUTS; ++k) MODHELP_forget_pulses(DIS_Input[i][k]);
  announce(i, DIS_ModuleChanges[i] | 0x2);
  DIS_ModuleChanges[i] = 0;
}

void went_offline(uint16_t i) { announce(i, 0x1); }
// 0x100 is not among the bits DIS_change_bit returns, so a new link can be told from a setup
// change.
void after_link(uint16_t i) { DIS_ModuleChanges[i] |= 0x100; }

// Changes collected before this point are dropped: the message carries 0x4 alone.
int create_values(uint16_t i, AnyData*) {
  announce(i, 0x4);
  DIS_ModuleChanges[i] = 0;
  return 1;
}

void destroyed(uint16_t i) {
  DIS_ModuleChanges[i] = 0;
  announce(i, 0x8);
}

// Accepts or refuses a setup change and, when it accepts, records its bit for the next
// went_online. A refused change returns before the bit is set, so it leaves no trace in
// DIS_ModuleChanges.
int may_change(uint16_t i, AnyData* a, uint16_t handle) {
  const uint32_t bit = DIS_change_bit(i, handle);
  if (bit == 0) {
    AnyData_Set_ExtExcept(a, EXC_BAD_ARGUMENT, 0, Str_Internal);
    return 0;
  }
  // Only the screen title has bit 0x80. A title of exactly DIS_TITLE_MAX characters passes, and
  // strnlen stops one character further on, so a long text is not read to its end. A null text
  // skips the length check.
  if (bit == 0x80) {
    const auto* title = static_cast<const char*>(AnyData_CastTo_VoidPtr(a));
    if (title != nullptr && strnlen(title, DIS_TITLE_MAX + 1) > DIS_TITLE_MAX) {
      AnyData_Set_ExtExcept(a, EXC_BAD_ARGUMENT, 0, Str_DisTitleTooLong);
      return 0;
    }
  }
  DIS_ModuleChanges[i] |= bit;
  return 1;
}

// Refuses method 1021 with an exception and passes the rest on by returning MODHELP_PASS.
int method(uint16_t, uint16_t m, AnyData* a, uint16_t) {
  if (m == 1021) {
    AnyData_Set_ExtExcept(a, EXC_NOT_IMPLEMENTED, 0, Str_ToBeDone);
    return 0;
  }
  return MODHELP_PASS;
}

}  // namespace

// constinit makes the compiler build this description, so it is complete before any run-time
// initialisation can use it.
constinit const ModuleType DIS_Type{.registers = &DIS_registers,
                                    .manager = DIS_MANAGER_HANDLE,
                                    .security = DIS_MethodSecurity,
                                    .input_classes = DIS_InputClasses,
                                    .input_names = DIS_InputNames,
                                    .unlinked = DIS_Unlinked,
                                    MODHELP_STATE(DIS),
                                    .hooks = {.online_check = online_check,
                                              .went_online = went_online,
                                              .went_offline = went_offline,
                                              .after_link = after_link,
                                              .create_values = create_values,
                                              .destroy = destroyed,
                                              .may_change = may_change,
                                              .method = method},
                                    .sequencer = {.row = 43,
                                                  .dependencies = 7,
                                                  .speed_source = SQR_SOURCE_OR_OF_INPUTS,
                                                  .forced_speed = SQR_FORCED_BASIC,
                                                  .step = DIS_Operate,
                                                  .costs = MODHELP_costs(9, 1100)},
                                    .factory = MODHELP_INIT(50, DIS_Factory_Init),
                                    .powerup = MODHELP_INIT(37, DIS_PowerUp_Init)};
MODHELP_REGISTER(DIS_Type);

// Setups of the soft keys: the desktop panel has none.
int DIS_Write_Softkey_Number(AnyData* a) {
  // Every write is refused, whatever the value.
  AnyData_Set_ExtExcept(a, EXC_BAD_ARGUMENT, 0, Str_GetLost);
  return 0;
}
int DIS_Read_Softkey_Number_Enumerations() { return 0; }
