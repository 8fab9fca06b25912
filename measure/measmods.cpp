// The fixed measurement modules (see measmods.h).
#include "measure/measmods.h"

#include <cstdio>

#include "framework/labels.h"
#include "framework/map2.h"
#include "framework/shared_constants.h"
#include "framework/sqr.h"
#include "framework/str_texts.h"

// clang-format off
const std::array<FftElement, 9> FFT_Element = {{
    {0x0F07, 0x0F00}, {0x0F08, 0x0F01}, {0x0F09, 0x0F02}, {0x0F0A, 0x0F03}, {0x0F0B, 0x0F04},
    {0x0F0C, 0x0F05}, {0x0F0D, 0x0F06}, {0x0F12, 0x0F14}, {0x0F13, 0x0F15},
}};
// clang-format on
const std::array<uint16_t, DAQ_num_output_registers> DAQ_output_registers = {0x0F07, 0x0F08, 0x0F09,
                                                                             0x0F0A, 0x0F0B, 0x0F0C};

// One element per instance. The module descriptions below keep pointers into these arrays, and
// all_online writes the states through them.
std::array<uint16_t, 1> DAQ_State{};
std::array<uint32_t, 1> DAQ_SetupCount{};
std::array<uint16_t, FFT_NUM_MODULES> FFT_State{};
std::array<uint32_t, FFT_NUM_MODULES> FFT_SetupCount{};
std::array<uint16_t, HAR_NUM_MODULES> HAR_State{};
std::array<uint32_t, HAR_NUM_MODULES> HAR_SetupCount{};
std::array<uint16_t, SYM_NUM_MODULES> SYM_State{};
std::array<uint32_t, SYM_NUM_MODULES> SYM_SetupCount{};

namespace {

// Each class has one set of flags, however many instances it has; the six Harmonics types share
// theirs too. The recalculation flags start at 1, the others at 0.
uint16_t DAQ_Setup_Flag = 0, DAQ_Recalc_Flag = 1, DAQ_Prev_CRC = 0;
uint16_t FFT_Setup_Flag = 0, FFT_Recalc_Flag = 1, FFT_Prev_CRC = 0;
uint16_t HAR_Setup_Flag = 0, HAR_Recalc_Flag = 1, HAR_Prev_CRC = 0;
uint16_t SYM_Setup_Flag = 0, SYM_Recalc_Flag = 1, SYM_Prev_CRC = 0;

// Inputs: the fixed source (channel references, class 29) and an unlinked
// Enable.
std::array<ModuleInput, 2 * FFT_NUM_MODULES> FFT_Input{};
// The slots of an instance lie together: Harmonics instance n owns 2 * n for its source and 2 * n
// + 1 for Enable.
std::array<ModuleInput, 2 * HAR_NUM_MODULES> HAR_Input{};
// Four slots per instance: three sources, then Enable.
std::array<ModuleInput, 4 * SYM_NUM_MODULES> SYM_Input{};

constexpr InputClassTable kSourceAndEnable = MODHELP_input_classes({
    {1, {InputClass::ChannelReference}},
    {1, {InputClass::Boolean}},
});
// The counts add up to four slots, the length that kUnlinkedThreeSources and kSymInputColumns must
// have as well.
constexpr InputClassTable kThreeSourcesAndEnable = MODHELP_input_classes({
    {3, {InputClass::ChannelReference}},
    {1, {InputClass::Boolean}},
});
// An unlinked Enable reads as on here, whereas the correction modules in itcmap.cpp take
// _BV_always_off.
constexpr std::array<const AnyData*, 2> kUnlinkedSourceAndEnable = {&_NV_always_zero, &_BV_always_on};
constexpr std::array<const AnyData*, 4> kUnlinkedThreeSources = {&_NV_always_zero, &_NV_always_zero, &_NV_always_zero,
                                                                 &_BV_always_on};

// The channel prefixes of the instances (Harmonics and their phasor
// registers: V1, V2, V3, I1, I2, I3, I4, V4).
constexpr std::array<const char*, 8> kChannelPrefixes = {"V1", "V2", "V3", "I1", "I2", "I3", "I4", "V4"};
// Runs parallel to FFT_Element: entry k is the channel of element k. It has one entry more than
// kChannelPrefixes, "I5" at the end.
constexpr std::array<const char*, 9> kFftPrefixes = {"V1", "V2", "V3", "I1", "I2", "I3", "I4", "V4", "I5"};

// Security: the 21-pair module table without the setup-count writes, 1001
// and 1004 never allowed; Data Acquisition has no inputs either.
constexpr std::array<MethodSecurity, 21> with_1001_never(std::array<MethodSecurity, 21> table) {
  // The table came in by value, so the change stays in this copy.
  for (MethodSecurity& pair : table)
    if (pair.method == 1001) pair.level = SEC_NEVER;
  return table;
}
constexpr auto kSecurity = with_1001_never(MODHELP_security<SECF_NO_SETUP_COUNT_WRITE | SECF_NO_SETUPS>());
constexpr auto kDaqSecurity = MODHELP_security<SECF_NO_SETUP_COUNT_WRITE | SECF_NO_SETUPS | SECF_NO_INPUTS>();

// Register names (method 30002 and the input names of 1007).
constexpr std::array<const char*, 13> DAQ_Register_Names = {"V1",   "V2",   "V3",   "I1",   "I2", "I3", "I4",
                                                            "AUX1", "AUX2", "AUX3", "AUX4", "V4", "I5"};
constexpr std::array<const char*, 4> FFT_Register_Names = {"Source", "Enable", "FFT", "Event"};
// Position of "FFT" in the list above; the two inputs take the columns 0 and 1.
constexpr uint16_t kFftColumn = 2;
constexpr std::array<uint16_t, 2> kSourceEnableColumns = {0, 1};
// Harmonics: the names of its register declarations first.
constexpr uint16_t kHarSourceColumn = 8;
// The columns of HarColumn fill 0 to 7 of the Harmonics names, so its two inputs follow at 8 and
// 9.
constexpr std::array<uint16_t, 2> kHarInputColumns = {kHarSourceColumn, kHarSourceColumn + 1};
constexpr std::array<uint16_t, 4> kSymInputColumns = {0, 1, 2, 3};

int name_or_counted(uint16_t instance, AnyData* a, uint32_t class_id, const char* prefix, const char* text) {
  // A null prefix stands for an instance without a channel name. The test has to come before
  // MEAS_reply_prefixed, which formats the prefix with "%s".
  if (prefix == nullptr) return COM_Module_Read_Name(instance, a, class_id);
  return MEAS_reply_prefixed(a, prefix, text);
}

// ---- Data Acquisition ----------------------------------------------------------

int daq_method(uint16_t, uint16_t method, AnyData* a, uint16_t requester) {
  switch (method) {
    case VYN_READ_OUTPUT_HANDLES:
      // Lists six outputs, fewer than the thirteen registers that can be named below.
      return MEAS_reply_handles(a, {DAQ_output_registers[0], DAQ_output_registers[1], DAQ_output_registers[2],
                                    DAQ_output_registers[3], DAQ_output_registers[4], DAQ_output_registers[5]});
    case VYN_INT_REGISTER_NAME:
      // Both ends are included: thirteen consecutive handles for the thirteen names. 0x0F12 gives
      // 0x0F12 - 0x0F07 = 11, which is "V4". There is no prefix, as the name is already the
      // channel.
      if (requester >= 0x0F07 && requester <= 0x0F13)
        return COM_Get_RegNameWithCustomModulePrefix(a, nullptr, DAQ_CLASS_ID,
                                                     static_cast<uint16_t>(requester - 0x0F07), 0);
      AnyData_Set_ExtExcept(a, EXC_NOT_AVAILABLE, 0, Str_BadHandle);
      return 0;
    default: return MODHELP_PASS;
  }
}

// ---- FFT -------------------------------------------------------------------------

int fft_name(uint16_t i, AnyData* a) {
  return name_or_counted(i, a, FFT_CLASS_ID, i < kFftPrefixes.size() ? kFftPrefixes[i] : nullptr, "FFT");
}

// The instance picks the element for the handle replies without a range test here, so it must lie
// within FFT_Element. A register name, in contrast, depends on the requested handle alone.
int fft_method(uint16_t i, uint16_t method, AnyData* a, uint16_t requester) {
  switch (method) {
    case VYN_READ_NAME: return fft_name(i, a);
    case VYN_READ_LABEL: return MEAS_read_label_or_name(a, static_cast<uint16_t>(FFT_MODULE_HANDLE + i), fft_name, i);
    case VYN_READ_OUTPUT_HANDLES: return MEAS_reply_handles(a, {FFT_Element[i].output, HANDLE_EVENT_REGISTER});
    case VYN_INT_MODULE_SOURCE: return COM_Read_ParentHandle(a, FFT_Element[i].input);
    case VYN_INT_REGISTER_NAME:
      // The output handles are not consecutive (0x0F06 is followed by 0x0F14), so the table is
      // searched and no offset is computed. 0x0F14 is found at k = 7 and takes the prefix "V4".
      for (std::size_t k = 0; k < FFT_Element.size(); ++k)
        if (FFT_Element[k].output == requester)
          return COM_Get_RegNameWithCustomModulePrefix(a, kFftPrefixes[k], FFT_CLASS_ID, kFftColumn, 0);
      AnyData_Set_ExtExcept(a, EXC_NOT_AVAILABLE, 0, Str_BadHandle);
      return 0;
    default: return MODHELP_PASS;
  }
}

// ---- Harmonics ---------------------------------------------------------------------

// The harmonic registers of a channel: orders 1-63 from `orders`, the three
// totals from `totals`, K factor and crest factor (0 for voltages).
struct HarmonicHandles {
  // The blocks of a channel adjoin: in the first row the 63 orders run from 0x5900 to 0x593E and
  // the three totals from 0x593F to 0x5941, and V2 starts at 0x5942.
  uint16_t orders;
  uint16_t totals;
  // Zero here and in the crest factor means that the channel has no such register; the search
  // tests for it before it compares.
  uint16_t kfactor;
  uint16_t crest;
};
// In the order of kChannelPrefixes.
constexpr std::array<HarmonicHandles, 8> kHarmonicHandles = {{
    {0x5900, 0x593F, 0, 0},
    {0x5942, 0x5981, 0, 0},
    {0x5984, 0x59C3, 0, 0},
    {0x59C6, 0x5A05, 0x5A08, 0x5EDA},
    {0x5A09, 0x5A48, 0x5A4B, 0x5EDB},
    {0x5A4C, 0x5A8B, 0x5A8E, 0x5EDC},
    {0x5A8F, 0x5ACE, 0x5AD1, 0x5EDD},
    {0x5E54, 0x5E93, 0, 0},
}};
// Columns of the Harmonics register names.
enum HarColumn : uint16_t {
  HAR_COL_HD = 0,
  // The first of three columns: the totals take 1, 2 and 3, which is why the next value is 4.
  HAR_COL_TOTAL = 1,
  HAR_COL_PHASOR_MAG = 4,
  HAR_COL_PHASOR_ANGLE = 5,
  HAR_COL_KFACTOR = 6,
  HAR_COL_CREST = 7,
};
constexpr uint16_t kPhasorPositions = 9;  // 0xB2B0-0xB2B8 and 0xB2B9-0xB2C1

// Tries the channels one after the other and then the two phasor blocks; the first match gives the
// reply. The prefix follows from the handle, so any Harmonics instance can name the registers of
// every channel in the table.
int har_register_name(AnyData* a, uint16_t handle) {
  for (std::size_t c = 0; c < kHarmonicHandles.size(); ++c) {
    const HarmonicHandles& h = kHarmonicHandles[c];
    const char* prefix = kChannelPrefixes[c];
    // Orders count from 1: 0x59C8 lies 2 past 0x59C6, so it is order 3 of "I1". Names without an
    // order pass 0 as the last argument.
    if (handle >= h.orders && handle < h.orders + HARM_NUM_ORDERS)
      return COM_Get_RegNameWithCustomModulePrefix(a, prefix, HAR_CLASS_ID, HAR_COL_HD,
                                                   static_cast<uint16_t>(handle - h.orders + 1));
    // Totals and columns run in step: 0x5940 gives column 1 + 0x5940 - 0x593F = 2.
    if (handle >= h.totals && handle < h.totals + 3)
      return COM_Get_RegNameWithCustomModulePrefix(a, prefix, HAR_CLASS_ID,
                                                   static_cast<uint16_t>(HAR_COL_TOTAL + handle - h.totals), 0);
    // Without the test for 0, a handle of 0 would match the empty entry of V1 and be named as its
    // K factor.
    if (h.kfactor != 0 && handle == h.kfactor)
      return COM_Get_RegNameWithCustomModulePrefix(a, prefix, HAR_CLASS_ID, HAR_COL_KFACTOR, 0);
    // Guarded against 0 for the same reason.
    if (h.crest != 0 && handle == h.crest)
      return COM_Get_RegNameWithCustomModulePrefix(a, prefix, HAR_CLASS_ID, HAR_COL_CREST, 0);
  }
  // The phasor registers take the prefix of their position; the ninth
  // position of each block has none and names nothing.
  for (uint16_t column : {HAR_COL_PHASOR_MAG, HAR_COL_PHASOR_ANGLE}) {
    // Both blocks are laid out alike, so the position gives the channel and the block gives the
    // column.
    const uint16_t first = column == HAR_COL_PHASOR_MAG ? HAR_PHASOR_MAG_HANDLE : HAR_PHASOR_ANGLE_HANDLE;
    if (handle >= first && handle < first + kPhasorPositions) {
      // Position 3 is "I1". Position 8 fails the size test, matches nothing further and ends at
      // the exception after the loop.
      const uint16_t position = static_cast<uint16_t>(handle - first);
      if (position < kChannelPrefixes.size())
        return COM_Get_RegNameWithCustomModulePrefix(a, kChannelPrefixes[position], HAR_CLASS_ID, column, 0);
    }
  }
  AnyData_Set_ExtExcept(a, EXC_NOT_AVAILABLE, 0, Str_BadHandle);
  return 0;
}

// The prefix is read without a range test, so n must be below 8.
int har_name(uint16_t n, AnyData* a) { return MEAS_reply_prefixed(a, kChannelPrefixes[n], "Harmonics"); }

// The module number is a template argument because har_map passes instance 0 to all six types: the
// unnamed first parameter cannot tell them apart.
template <uint16_t N>
int har_method(uint16_t, uint16_t method, AnyData* a, uint16_t requester) {
  switch (method) {
    case VYN_READ_NAME: return har_name(N, a);
    case VYN_READ_LABEL: return MEAS_read_label_or_name(a, static_cast<uint16_t>(HAR_MODULE_HANDLE + N), har_name, N);
    // The parent is the FFT output that this module reads, the same handle that HAR_Factory_Init
    // links.
    case VYN_INT_MODULE_SOURCE: return COM_Read_ParentHandle(a, HAR_Get_InputHandle(N));
    case VYN_INT_REGISTER_NAME: return har_register_name(a, requester);
    default: return MODHELP_PASS;
  }
}

// ---- Symmetrical Components -----------------------------------------------------------

constexpr std::array<const char*, 2> kSymPrefixes = {"V", "I"};

// Index 0 is the voltage set and 1 the current set; there is no range test, so no other index may
// arrive here.
int sym_name(uint16_t i, AnyData* a) { return MEAS_reply_prefixed(a, kSymPrefixes[i], "Symm Comp"); }

int sym_method(uint16_t i, uint16_t method, AnyData* a, uint16_t requester) {
  switch (method) {
    case VYN_READ_NAME: return sym_name(i, a);
    case VYN_READ_LABEL: return MEAS_read_label_or_name(a, static_cast<uint16_t>(SYM_MODULE_HANDLE + i), sym_name, i);
    case VYN_READ_OUTPUT_HANDLES: {
      // The twelve outputs, without the event register.
      const uint16_t v = static_cast<uint16_t>(i * SYM_VALUES_PER_SET);
      const uint16_t first = static_cast<uint16_t>(SYM_V_150180_HANDLE + v);
      const uint16_t ten = static_cast<uint16_t>(SYM_V_TEN_MIN_HANDLE + v);
      // Six consecutive handles from each block, in the order of the blocks.
      return MEAS_reply_handles(
          a, {first, static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 2),
              static_cast<uint16_t>(first + 3), static_cast<uint16_t>(first + 4), static_cast<uint16_t>(first + 5), ten,
              static_cast<uint16_t>(ten + 1), static_cast<uint16_t>(ten + 2), static_cast<uint16_t>(ten + 3),
              static_cast<uint16_t>(ten + 4), static_cast<uint16_t>(ten + 5)});
    }
    // Replies for handle 0, as this module has three sources and no single parent.
    case VYN_INT_MODULE_SOURCE: return COM_Read_ParentHandle(a, 0);
    case VYN_INT_REGISTER_NAME: {
      // The search fills both variables when it finds the handle. The prefix then follows the
      // instance that owns the register, which need not be i.
      std::size_t which = 0;
      uint16_t instance = 0;
      if (COM_Find_Register(requester, SYM_registers.outputs, &which, &instance))
        return COM_Get_RegNameWithCustomModulePrefix(a, kSymPrefixes[instance], SYM_CLASS_ID,
                                                     SYM_registers.outputs[which].name_index, 0);
      AnyData_Set_ExtExcept(a, EXC_NOT_AVAILABLE, 0, Str_BadHandle);
      return 0;
    }
    default: return MODHELP_PASS;
  }
}

// ---- descriptions --------------------------------------------------------------------------

constexpr ModuleType fixed_type(const ModuleRegisters& registers, uint16_t manager, uint8_t period, uint16_t* state,
                                uint32_t* setup_count, uint16_t* const* flags,
                                int (*method)(uint16_t, uint16_t, AnyData*, uint16_t)) {
  // Fills what the four classes have in common and leaves inputs, map, sequencer and inits to
  // with_inputs and placed. The flags must come in the order setup, recalculation, CRC: all three
  // are plain uint16_t pointers, so a swap would still compile.
  return ModuleType{.registers = &registers,
                    .manager = manager,
                    .security = kSecurity,
                    .sequenced = false,
                    .update_period = period,
                    .state = state,
                    .setup_count = setup_count,
                    .setup_flag = flags[0],
                    .recalc_flag = flags[1],
                    .prev_crc = flags[2],
                    .hooks = {.method = method}};
}

// The order of the pointers is the one that fixed_type reads by index.
constexpr uint16_t* const kDaqFlags[3] = {&DAQ_Setup_Flag, &DAQ_Recalc_Flag, &DAQ_Prev_CRC};
constexpr uint16_t* const kFftFlags[3] = {&FFT_Setup_Flag, &FFT_Recalc_Flag, &FFT_Prev_CRC};
constexpr uint16_t* const kHarFlags[3] = {&HAR_Setup_Flag, &HAR_Recalc_Flag, &HAR_Prev_CRC};
constexpr uint16_t* const kSymFlags[3] = {&SYM_Setup_Flag, &SYM_Recalc_Flag, &SYM_Prev_CRC};

constexpr ModuleType with_inputs(ModuleType t, std::span<const uint16_t> classes, std::span<const uint16_t> names,
                                 std::span<const AnyData* const> unlinked, ModuleInput* inputs) {
  // The tables go together: entry k of the names and of the unlinked values belongs to slot k of
  // an instance. Spans do not own their data, so the tables behind them need static storage.
  t.input_classes = classes;
  t.input_names = names;
  t.unlinked = unlinked;
  t.inputs = inputs;
  return t;
}

template <uint16_t N>
constexpr ModuleType har_type() {
  // The type gets pointers to element N of the shared arrays, so that its instance 0 is Harmonics
  // module N. For N = 2 its inputs start at slot 4.
  return with_inputs(fixed_type(HAR_registers[N], HAR_MANAGER_HANDLE, SQR_SPEED_ONE_SECOND, &HAR_State[N],
                                &HAR_SetupCount[N], kHarFlags, har_method<N>),
                     kSourceAndEnable, kHarInputColumns, kUnlinkedSourceAndEnable, &HAR_Input[2 * N]);
}

// The class's place in the meter: its handler, its fixed row in the
// sequencer and its inits.
constexpr ModuleType placed(ModuleType t, MapHandler map, uint8_t row, ModuleInit factory, ModuleInit powerup = {},
                            std::span<const uint8_t> fixed_speeds = {}) {
  // Changes its own copy of the description, so the helpers can be nested in one constant
  // expression. Omitted arguments leave the power-up init and the fixed speeds empty.
  t.map = map;
  t.sequencer = {.row = row, .fixed_speeds = fixed_speeds};
  t.factory = factory;
  t.powerup = powerup;
  return t;
}

// The Data Acquisition module runs at high speed.
constexpr std::array<uint8_t, 1> kDaqSpeed = {SQR_SPEED_HIGH};

void set_inputs(std::span<ModuleInput> inputs, std::initializer_list<uint16_t> sources) {
  std::size_t k = 0;
  // Fills the slots from the first on and leaves the rest, such as Enable, as they are. The span
  // must have at least as many slots as there are sources.
  for (uint16_t source : sources) inputs[k++].handle = source;
}

}  // namespace

constinit const ModuleRegisters DAQ_registers{DAQ_CLASS_ID, DAQ_MODULE_HANDLE, 0, 1, {}, {}, {}, DAQ_Register_Names};
constinit const ModuleRegisters FFT_registers{FFT_CLASS_ID, FFT_MODULE_HANDLE, 0, FFT_NUM_MODULES, {}, {},
                                              {},           FFT_Register_Names};

// The lambda is called at once: it lets the security table be replaced between the two helpers
// while constinit still demands a value computed at compile time. There is no with_inputs step, as
// this module has no inputs.
constinit const ModuleType DAQ_Type = [] {
  ModuleType t = fixed_type(DAQ_registers, DAQ_MANAGER_HANDLE, SQR_SPEED_HIGH, DAQ_State.data(), DAQ_SetupCount.data(),
                            kDaqFlags, daq_method);
  t.security = kDaqSecurity;
  return placed(t, MEAS_fixed_map_of<DAQ_Type>, 5, MODHELP_INIT(42, DAQ_Factory_Init), {}, kDaqSpeed);
}();
MODHELP_REGISTER(DAQ_Type);
// Built from the inside out: the common members, then the inputs, then the place in the meter.
constinit const ModuleType FFT_Type =
    placed(with_inputs(fixed_type(FFT_registers, FFT_MANAGER_HANDLE, SQR_SPEED_ONE_SECOND, FFT_State.data(),
                                  FFT_SetupCount.data(), kFftFlags, fft_method),
                       kSourceAndEnable, kSourceEnableColumns, kUnlinkedSourceAndEnable, FFT_Input.data()),
           MEAS_fixed_map_of<FFT_Type>, 3, MODHELP_INIT(41, FFT_Factory_Init));
MODHELP_REGISTER(FFT_Type);
constinit const ModuleType SYM_Type =
    placed(with_inputs(fixed_type(SYM_registers, SYM_MANAGER_HANDLE, SQR_SPEED_ONE_SECOND, SYM_State.data(),
                                  SYM_SetupCount.data(), kSymFlags, sym_method),
                       kThreeSourcesAndEnable, kSymInputColumns, kUnlinkedThreeSources, SYM_Input.data()),
           MEAS_fixed_map_of<SYM_Type>, 11, MODHELP_INIT(39, SYM_Factory_Init));
MODHELP_REGISTER(SYM_Type);
// These types carry no map, sequencer row or inits; HAR_Type holds them for all six. Entry k must
// be har_type<k>, because har_map uses the module index as the position here.
constinit const std::array<ModuleType, HAR_NUM_MODULES> HAR_Types = {har_type<0>(), har_type<1>(), har_type<2>(),
                                                                     har_type<3>(), har_type<4>(), har_type<5>()};

// The Harmonics class: six types of one instance each (their registers
// differ), answered by one handler that passes the index on as the type.
namespace {

// Spans the handles of all six modules but declares no registers; the declarations are reached
// through kHarCatalogue.
constinit const ModuleRegisters HAR_class_registers{
    HAR_CLASS_ID, HAR_MODULE_HANDLE, 0, HAR_NUM_MODULES, {}, {}, {}, {}};
constexpr std::array<const ModuleRegisters*, HAR_NUM_MODULES> kHarCatalogue = {
    &HAR_registers[0], &HAR_registers[1], &HAR_registers[2], &HAR_registers[3], &HAR_registers[4], &HAR_registers[5]};

// The test protects the access to HAR_Types. From here on the instance is 0, and har_method
// recovers the number from its template argument.
int har_map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  if (index >= HAR_NUM_MODULES) return MAP2_object_does_not_exist(a);
  return MEAS_fixed_map(HAR_Types[index], 0, method, a, requester);
}

// State, security and inputs are left out, since har_map answers from the entry in HAR_Types.
constinit const ModuleType HAR_Type{.registers = &HAR_class_registers,
                                    .manager = HAR_MANAGER_HANDLE,
                                    .map = har_map,
                                    .sequencer = {.row = 4},
                                    .factory = MODHELP_INIT(40, HAR_Factory_Init),
                                    .powerup = MODHELP_INIT(29, HAR_PowerUp_Init),
                                    .catalogue = kHarCatalogue};
MODHELP_REGISTER(HAR_Type);

}  // namespace

// ---- shared helpers ----------------------------------------------------------------------

int MEAS_reply_prefixed(AnyData* a, const char* prefix, const char* text) {
  char name[2 * COM_NAME_SIZE];
  // "I1" and "Harmonics" give "I1 Harmonics". A longer result is cut to the buffer and still
  // terminated.
  std::snprintf(name, sizeof name, "%s %s", prefix, text);
  return COM_Reply_Text(a, name);
}

int MEAS_read_label_or_name(AnyData* a, uint16_t module_handle, int (*name)(uint16_t instance, AnyData* a),
                            uint16_t instance) {
  // Keeps the caller's value, so that whatever a failed label lookup leaves in it is undone before
  // the name function sees it.
  const AnyData caller = *a;
  if (LABELS_Read_Label(a, module_handle, LABEL_KIND_LABEL)) return 1;
  *a = caller;
  return name(instance, a);
}

int MEAS_reply_handles(AnyData* a, std::initializer_list<uint16_t> handles) {
  a->type = ADT_HANDLE_LIST;
  // Element 0 is the number of handles and the handles follow from element 1. The Data Acquisition
  // outputs give 6, 0x0F07, 0x0F08 and so on to 0x0F0C.
  AnyData_Set_UINT16_ARRAY_Element(a, static_cast<uint16_t>(handles.size()), 0);
  uint32_t k = 1;
  for (uint16_t h : handles) AnyData_Set_UINT16_ARRAY_Element(a, h, k++);
  return 1;
}

// The 0 reports failure, as in the other handlers, and the exception in the value tells the
// reason.
int MEAS_not_implemented(AnyData* a) {
  AnyData_Set_ExtExcept(a, EXC_NOT_IMPLEMENTED, 0, Str_ToBeDone);
  return 0;
}

int MEAS_fixed_map(const ModuleType& type, uint16_t instance, uint16_t method, AnyData* a, uint16_t requester) {
  // Writing input handles is refused before the general handler sees the method, because the
  // sources are set by the factory inits.
  if (method == VYN_WRITE_INPUT_HANDLES) return MEAS_not_implemented(a);
  return MODHELP_map(type, instance, method, a, requester);
}

// ---- inits and accessors ------------------------------------------------------------------

namespace {
void all_online(const ModuleType& t) {
  // Comes first, so that the state written by the loop is the one that stands.
  MODHELP_factory_init(t);
  // The description is constant but its state member points to a writable array. For a Harmonics
  // type that pointer is element n of HAR_State, so i = 0 is the module itself.
  for (uint16_t i = 0; i < t.registers->instances; ++i) t.state[i] = 1;
}
}  // namespace

void DAQ_Factory_Init() { all_online(DAQ_Type); }

void FFT_Factory_Init() {
  all_online(FFT_Type);
  // Links slot 0 of each instance to its channel register and leaves Enable alone.
  for (uint16_t i = 0; i < FFT_NUM_MODULES; ++i) set_inputs(MODHELP_inputs(FFT_Type, i), {FFT_Element[i].input});
}

void HAR_Factory_Init() {
  for (uint16_t n = 0; n < HAR_NUM_MODULES; ++n) {
    all_online(HAR_Types[n]);
    // The type is selected by n and its slots by 0, its own instance number.
    set_inputs(MODHELP_inputs(HAR_Types[n], 0), {HAR_Get_InputHandle(n)});
  }
}

void SYM_Factory_Init() {
  all_online(SYM_Type);
  // Instance 0 is the voltage set: the FFT outputs of V1, V2 and V3. This order has to agree with
  // kSymPrefixes.
  set_inputs(MODHELP_inputs(SYM_Type, 0), {0x0F00, 0x0F01, 0x0F02});
  // Instance 1 is the current set: the FFT outputs of I1, I2 and I3.
  set_inputs(MODHELP_inputs(SYM_Type, 1), {0x0F03, 0x0F04, 0x0F05});
}

void HAR_PowerUp_Init() { HAR_HW_PowerUp_Init(); }

// There is no range test: a handle one below the base wraps to 65535, so the result has to be
// compared with HAR_NUM_MODULES before it is used as an index.
uint16_t HAR_ModuleHandleToIndex(uint16_t handle) { return static_cast<uint16_t>(handle - HAR_MODULE_HANDLE); }
// The bound is the length of FFT_Element; past it the reply is 0.
uint16_t FFT_Get_InputHandle(uint16_t instance) {
  return instance < FFT_Element.size() ? FFT_Element[instance].input : 0;
}
// Harmonics modules read the FFT outputs, so their input is the output of the FFT element with the
// same index: module 3 reads 0x0F03, the spectrum of "I1".
uint16_t HAR_Get_InputHandle(uint16_t instance) {
  return instance < FFT_Element.size() ? FFT_Element[instance].output : 0;
}

uint16_t FFT_JZ_convertFftHandleToChannel(uint16_t fft_output) {
  // The channel numbers skip 3, so the offset cannot serve as the channel: 0x0F03 gives k = 3 and
  // channel 4.
  constexpr std::array<uint16_t, FFT_NUM_MODULES> channels = {0, 1, 2, 4, 5, 6};
  // A handle below the first output wraps to a large k and fails the test. The reply is then 0,
  // which is also the channel of the first output.
  const uint16_t k = static_cast<uint16_t>(fft_output - FFT_Element[0].output);
  return k < channels.size() ? channels[k] : 0;
}
