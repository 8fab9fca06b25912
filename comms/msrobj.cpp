// The Modbus Slave module: its data and registers, factory and power-up
// init, the conversion of input values into Modbus words, and the step.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "comms/modslv.h"
#include "comms/msr.h"
#include "framework/regdecl.h"
#include "framework/shared_constants.h"
#include "host/console_io.h"

MODHELP_DEFINE_STATE(MSR, MSR_NUM_MODULES, MSR_NUM_INPUTS);
std::array<uint16_t, MSR_NUM_MODULES> MSR_LinkedCount{};
std::array<AnyData, MSR_NUM_MODULES> MSR_Format{};
std::array<AnyData, MSR_NUM_MODULES> MSR_BaseAddr{};
std::array<AnyData, MSR_NUM_MODULES> MSR_Scaling{};
std::array<AnyData, MSR_NUM_MODULES> MSR_InZero{};
std::array<AnyData, MSR_NUM_MODULES> MSR_InFull{};
std::array<AnyData, MSR_NUM_MODULES> MSR_OutZero{};
std::array<AnyData, MSR_NUM_MODULES> MSR_OutFull{};
std::array<std::array<AnyData, MSR_NUM_OUTPUTS>, MSR_NUM_MODULES> MSR_ModVal{};
std::array<AnyData, MSR_NUM_MODULES> MSR_ModBase{};
std::array<AnyData, MSR_NUM_MODULES> MSR_ModLink{};
std::array<MsrConversion, MSR_NUM_MODULES> MSR_Conversion{};

namespace {

// Wraps from 65535 to 0, so two readings can be compared for equality but not for order.
std::atomic<uint16_t> msr_mapWriteCounter{0};
// Element n - 1 holds the count for n failed attempts.
std::array<std::atomic<uint32_t>, 8> msr_readMissesCounter{};

// Instances 0-3, 4-9 and 10-19 take their handles from three families.
constexpr std::array<uint16_t, 3> kFamilySize = {4, 6, 10};

// The handles of a register of all 20 instances in the three families.
constexpr ModuleRuns family(uint16_t h0, uint16_t h1, uint16_t h2) {
  // Each run gives its first and last instance, counted from 1, and the handle of the first: 1-4
  // from h0, 5-10 from h1, 11-20 from h2.
  return MODHELP_runs({{1, kFamilySize[0], h0},
                       {kFamilySize[0] + 1, kFamilySize[0] + kFamilySize[1], h1},
                       {kFamilySize[0] + kFamilySize[1] + 1, kFamilySize[0] + kFamilySize[1] + kFamilySize[2], h2}});
}

// Distance between the cells of neighbouring instances in a setup array, which holds one cell per
// instance.
constexpr std::ptrdiff_t kCell = sizeof(AnyData);

// clang-format off
constexpr EnumEntry kFormatEntries[] = {
    {0, "Unsigned 16B"},      {1, "Signed 16B"},        {2, "Unsigned 32B"},   {3, "Signed 32B"},
    {4, "Unsigned 32B-M10K"}, {5, "Signed 32B-M10K"},   {6, "Packed Boolean"}, {7, "Unsigned 16B Input Mode"},
};
// clang-format on
constexpr EnumList kFormatEnums{kFormatEntries, 8};
constexpr EnumEntry kScalingEntries[] = {{0, "No"}, {1, "Yes"}};
constexpr EnumList kScalingEnums{kScalingEntries, 2};

constexpr NBBounds kBaseAddrBounds{ADT_UINT32, 40001, 40011, 41800, ADT_UINT32};
constexpr NBBounds kInZeroBounds{ADT_FLOAT, regdecl::f32(-1e38f), regdecl::f32(-32767.0f), regdecl::f32(1e38f),
                                 ADT_FLOAT};
constexpr NBBounds kInFullBounds{ADT_FLOAT, regdecl::f32(-1e38f), regdecl::f32(32767.0f), regdecl::f32(1e38f),
                                 ADT_FLOAT};
constexpr NBBounds kOutZeroBounds{ADT_INT32, regdecl::i32(-2147483647), regdecl::i32(-32767), regdecl::i32(2147483647),
                                  ADT_INT32};
constexpr NBBounds kOutFullBounds{ADT_INT32, regdecl::i32(-2147483647), regdecl::i32(32767), regdecl::i32(2147483647),
                                  ADT_INT32};

constexpr RegisterDecl enum_setup(uint16_t name, uint16_t h0, uint16_t h1, uint16_t h2, AnyData* cells,
                                  const EnumList* enums) {
  return MODHELP_enumerated(name, family(h0, h1, h2), Strided<AnyData>{cells, kCell}, enums);
}

constexpr RegisterDecl bounded_setup(uint16_t name, uint16_t h0, uint16_t h1, uint16_t h2, AnyData* cells,
                                     const NBBounds* bounds) {
  return MODHELP_bounded(name, family(h0, h1, h2), Strided<AnyData>{cells, kCell}, bounds);
}

// Names: 0 "Source" (the input), 1-7 the setups, 8-10 the outputs.
constexpr const char* kRegisterNames[] = {"Source",  "Format",  "BaseAddr", "Scaling", "InZero",  "InFull",
                                          "OutZero", "OutFull", "ModVal",   "ModBase", "ModLink", "Events"};
// Index of "ModVal" in kRegisterNames. The name numbers in kSetups and kOutputs are indexes into
// the same table, so reordering the names means changing them too.
constexpr uint16_t kModValName = 8;

const std::array<RegisterDecl, 7> kSetups = {
    enum_setup(1, 0x7A53, 0x7CAB, 0x7E51, MSR_Format.data(), &kFormatEnums),
    bounded_setup(2, 0x7237, 0x77A5, 0x4270, MSR_BaseAddr.data(), &kBaseAddrBounds),
    enum_setup(3, 0x7A57, 0x7CB1, 0x7E5B, MSR_Scaling.data(), &kScalingEnums),
    bounded_setup(4, 0x723B, 0x77AB, 0x427A, MSR_InZero.data(), &kInZeroBounds),
    bounded_setup(5, 0x723F, 0x77B1, 0x4284, MSR_InFull.data(), &kInFullBounds),
    bounded_setup(6, 0x7243, 0x77B7, 0x428E, MSR_OutZero.data(), &kOutZeroBounds),
    bounded_setup(7, 0x7247, 0x77BD, 0x4298, MSR_OutFull.data(), &kOutFullBounds),
};

// The ModVal outputs' handles: one block per family, output k's run of a
// family at the block's first handle + k x the family's size.
constexpr std::array<uint16_t, 3> kModValFirst = {0x5B7E, 0x49A6, 0x3D29};

// Inside a block the instances of a family lie side by side for each output. Output 2 of the
// second family starts at 0x49A6 + 6 x 2 = 0x49B2. modval_instance undoes this layout, so the two
// have to change together.
uint16_t modval_handle(std::size_t f, uint16_t k) {
  return static_cast<uint16_t>(kModValFirst[f] + kFamilySize[f] * k);
}

// The instance whose ModVal output `handle` is, found from the blocks.
bool modval_instance(uint16_t handle, uint16_t* instance) {
  // Counts the instances of the families already passed, which turns a position inside a family
  // into an instance number.
  uint16_t before = 0;
  for (std::size_t f = 0; f < kModValFirst.size(); ++f) {
    // Wraps to a large number when the handle lies below the block, hence the separate handle test
    // in the next condition. For 0x49B5 the offset in the second block is 15, below 6 x 32 = 192,
    // and 15 % 6 = 3 after the 4 instances of the first family gives instance 7.
    const uint32_t offset = static_cast<uint32_t>(handle) - kModValFirst[f];
    if (handle >= kModValFirst[f] && offset < uint32_t{kFamilySize[f]} * MSR_NUM_OUTPUTS) {
      *instance = static_cast<uint16_t>(before + offset % kFamilySize[f]);
      return true;
    }
    before = static_cast<uint16_t>(before + kFamilySize[f]);
  }
  return false;
}

// Entries 0-31 are the ModVal outputs, followed by ModBase and ModLink. MSR_ModVal_handle and
// MSR_ModBase_handle index the array by these positions, so the order must stay.
const std::array<RegisterDecl, MSR_NUM_OUTPUTS + 2> kOutputs = [] {
  std::array<RegisterDecl, MSR_NUM_OUTPUTS + 2> o{};
  // MSR_ModVal is stored by instance, so the same output of the next instance lies a whole row of
  // 32 cells further on, not one cell.
  constexpr std::ptrdiff_t stride = sizeof(std::array<AnyData, MSR_NUM_OUTPUTS>);
  for (uint16_t k = 0; k < MSR_NUM_OUTPUTS; ++k)
    o[k] = MODHELP_numbered(
        MODHELP_numeric(kModValName, family(modval_handle(0, k), modval_handle(1, k), modval_handle(2, k)),
                        Strided<AnyData>{&MSR_ModVal[0][k], stride}),
        static_cast<uint16_t>(k + 1));
  o[MSR_NUM_OUTPUTS] = MODHELP_numeric(9, family(0x5BFE, 0x4A66, 0x3E69), MSR_ModBase);
  o[MSR_NUM_OUTPUTS + 1] = MODHELP_numeric(10, family(0x5C02, 0x4A6C, 0x3E73), MSR_ModLink);
  return o;
}();

// Range of a format (the clip bounds without scaling).
struct Range {
  double min;
  double max;
};
// Both ends of each range fit in an int32_t, which MSR_convert_value needs for its cast; that is
// why unsigned 32 stops at 2147483647. The M10K limits are 65535 x 10000 and 32767 x 10000, so the
// quotient still fits one word.
Range format_range(uint16_t format) {
  switch (format) {
    case MSR_FORMAT_UNSIGNED_16: return {0, 65535};
    case MSR_FORMAT_SIGNED_16: return {-32767, 32767};
    case MSR_FORMAT_UNSIGNED_32: return {0, 2147483647};
    case MSR_FORMAT_SIGNED_32: return {-2147483647, 2147483647};
    case MSR_FORMAT_UNSIGNED_M10K: return {0, 655350000};
    case MSR_FORMAT_SIGNED_M10K: return {-327670000, 327670000};
    default: return {0, 65535};
  }
}

void set_not_available(AnyData* cell) { AnyData_Set_Exception(cell, 0); }

}  // namespace

const ModuleRegisters MSR_registers{
    MSR_CLASS_ID, MSR_MODULE_HANDLE, 0, MSR_NUM_MODULES, kOutputs, kSetups, {}, kRegisterNames,
};

uint16_t MSR_ModVal_handle(uint16_t instance, uint16_t k) {
  return k < MSR_NUM_OUTPUTS ? REGCAT_handle_of(kOutputs[k], instance) : 0;
}
uint16_t MSR_ModBase_handle(uint16_t instance) { return REGCAT_handle_of(kOutputs[MSR_NUM_OUTPUTS], instance); }

// With all 16 inputs linked the two-word formats use 32 registers, exactly the number of ModVal
// outputs. MSR_setup_error uses the result for its overlap check, and went_online uses it for
// ModLink.
uint16_t MSR_registers_used(uint16_t format, uint16_t linked) {
  switch (format) {
    case MSR_FORMAT_UNSIGNED_16:
    case MSR_FORMAT_SIGNED_16: return linked;
    case MSR_FORMAT_PACKED_BOOLEAN: return 1;
    case MSR_FORMAT_INPUT_MODE: return MSR_NUM_OUTPUTS;
    default: return static_cast<uint16_t>(2 * linked);
  }
}

uint16_t MSR_getMapWriteCounter() { return msr_mapWriteCounter.load(); }
void MSR_incrementMapWriteCounter() { msr_mapWriteCounter.fetch_add(1); }
void MSR_incrementReadMissCounter(uint32_t n) {
  // The lower test also keeps n = 0 from wrapping to a huge index.
  if (n >= 1 && n <= msr_readMissesCounter.size()) msr_readMissesCounter[n - 1].fetch_add(1);
}
void MSR_resetReadMissCounters() {
  for (auto& c : msr_readMissesCounter) c.store(0);
}
uint32_t MSR_getReadMissCounter(uint32_t n) {
  return n >= 1 && n <= msr_readMissesCounter.size() ? msr_readMissesCounter[n - 1].load() : 0;
}

void MSR_dumpDebugTerm() {
  CON_printf("\nModbus Slave Read - Read Attempts Failed\n");
  CON_printf("-------------------------------------------------\n");
  for (uint32_t n = 1; n <= msr_readMissesCounter.size(); ++n)
    CON_printf("# of read requests where exactly %d attempts failed: %lu\n", static_cast<int>(n),
               static_cast<unsigned long>(msr_readMissesCounter[n - 1].load()));
  // The 8 is written out here and has to follow the size of msr_readMissesCounter.
  CON_printf("\n(Where %d attempts failed, no response was sent to the device.)\n\n", 8);
}

// Works in double up to the final clip, then splits the whole number into one or two words. Under
// the default rounding mode halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
// Packed boolean and input mode must not come here, as they would fall into the M10K branch;
// MSR_Operate handles them itself.
uint16_t MSR_convert_value(const MsrConversion& c, const AnyData* value, uint16_t* words, uint16_t count) {
  if (count >= MSR_NUM_OUTPUTS) return count;
  double v = AnyData_CastTo_Double(value);
  // A NaN input counts as 0 before scaling, so with scaling on it yields the offset, clipped to
  // the output range.
  if (std::isnan(v)) v = 0;
  if (c.scaled) v = c.offset + v * c.slope;
  // Round to a whole number, then hold it in the bounds.
  v = std::nearbyint(std::clamp(v, -2147483648.0, 2147483647.0));
  // With scaling on, the bounds are the ordered OutZero and OutFull, so an input outside InZero to
  // InFull stays at the nearer end instead of running on along the line.
  const auto x = static_cast<int32_t>(std::clamp(v, c.lower, c.upper));
  // Keeps the low 16 bits, so negative words come out in two's complement, and drops a word that
  // would pass the end of the 32-word buffer.
  const auto put = [&](int32_t word) {
    if (count < MSR_NUM_OUTPUTS) words[count++] = static_cast<uint16_t>(word);
  };
  switch (c.format) {
    case MSR_FORMAT_UNSIGNED_16:
    case MSR_FORMAT_SIGNED_16: put(x); break;
    case MSR_FORMAT_UNSIGNED_32:
    case MSR_FORMAT_SIGNED_32:
      // High word first: 70000 is 0x11170 and gives 1, then 0x1170 (4464).
      put(static_cast<int32_t>(static_cast<uint32_t>(x) >> 16));
      put(x);
      break;
    default:  // the two M10K formats: quotient toward zero, remainder with the value's sign
      // -12345 gives -1 and -2345, stored as 65535 and 63191; a client gets the value back as
      // first x 10000 + second, both read as signed.
      put(x / 10000);
      put(x % 10000);
      break;
  }
  return count;
}

void MSR_Operate(uint16_t i) {
  if (i >= MSR_NUM_MODULES) return;
  // The step uses the conversion committed when the instance went online, not the setup cells, so
  // the scaling is not worked out again on each step.
  const MsrConversion& c = MSR_Conversion[i];
  const uint16_t linked = MSR_LinkedCount[i];
  if (linked == 0 || c.format == MSR_FORMAT_INPUT_MODE) return;
  // The words are built here first, so the output cells are touched only in the short loop at the
  // end.
  std::array<uint16_t, MSR_NUM_OUTPUTS> words{};
  uint16_t count = 0;
  if (c.format == MSR_FORMAT_PACKED_BOOLEAN) {
    uint16_t packed = 0;
    for (uint16_t n = 0; n < linked && n < MSR_NUM_INPUTS; ++n) {
      const AnyData* v = MSR_Input[i][n].value;
      // The first input goes to the top bit and the 16th to the lowest. Inputs 1 and 3 true give
      // 0x8000 | 0x2000 = 0xA000. An input without a value pointer leaves its bit at 0.
      if (v != nullptr && AnyData_CastTo_Boolean(v) != 0) packed = static_cast<uint16_t>(packed | (0x8000u >> n));
    }
    words[count++] = packed;
  } else {
    for (uint16_t n = 0; n < linked && n < MSR_NUM_INPUTS; ++n) {
      // An unlinked input between linked ones still takes its words, as a zero value, so the
      // inputs after it keep their register addresses.
      AnyData value = MSR_Input[i][n].value != nullptr ? *MSR_Input[i][n].value : _NV_always_zero;
      count = MSR_convert_value(c, &value, words.data(), count);
    }
  }
  for (uint16_t k = 0; k < count; ++k) AnyData_Set_UINT16(&MSR_ModVal[i][k], words[k]);
  // Raised only after the last cell is written. A reader that finds the same count before and
  // after its copy knows that no step finished writing in between.
  MSR_incrementMapWriteCounter();
}

void MSR_count_linked(uint16_t i) {
  uint16_t linked = 0;
  for (uint16_t n = 0; n < MSR_NUM_INPUTS; ++n)
    if (MSR_Input[i][n].handle != 0) linked = static_cast<uint16_t>(n + 1);
  // Gaps are included: with only inputs 1 and 3 linked the count is 3, and MSR_Operate and
  // MSR_registers_used then cover input 2 as well.
  MSR_LinkedCount[i] = linked;
}

void MSR_Factory_Init() {
  MODHELP_factory_init(MSR_Type);
  for (uint16_t i = 0; i < MSR_NUM_MODULES; ++i) {
    MSR_LinkedCount[i] = 0;
    // Back to the struct's defaults until went_online commits a conversion; with a linked count of
    // 0 MSR_Operate returns before using it.
    MSR_Conversion[i] = MsrConversion{};
    set_not_available(&MSR_ModBase[i]);
    set_not_available(&MSR_ModLink[i]);
  }
  MSR_resetReadMissCounters();
}

void MSR_PowerUp_Init() {
  MODHELP_powerup_init(MSR_Type);
  // The count follows from the input handles alone, so it is rebuilt here rather than relied on
  // from before the restart.
  for (uint16_t i = 0; i < MSR_NUM_MODULES; ++i) MSR_count_linked(i);
  mbmiRefreshRegisterMap();
  MSR_resetReadMissCounters();
}

int MSR_are_writes_allowed(uint16_t module) {
  const uint16_t i = static_cast<uint16_t>(module - MSR_MODULE_HANDLE);
  // The subtraction wraps for handles below the module range, so the handle itself is tested too.
  if (module < MSR_MODULE_HANDLE || i >= MSR_NUM_MODULES) return 0;
  return MSR_CreateFlag[i] == 0 && MSR_State[i] == 1 && MSR_LinkedCount[i] == 0 &&
                 AnyData_CastTo_UINT16(&MSR_Format[i]) == MSR_FORMAT_INPUT_MODE
             ? 1
             : 0;
}

int MSR_is_register_a_write_output_register(uint16_t handle) {
  // Asked of every numeric register's every method: the blocks answer
  // without a search of the 32 outputs.
  uint16_t instance = 0;
  if (!modval_instance(handle, &instance)) return 0;
  return MSR_are_writes_allowed(static_cast<uint16_t>(MSR_MODULE_HANDLE + instance));
}

// The conversion an instance's setups give (exposed to the map file).
MsrConversion MSR_conversion_of(uint16_t i) {
  MsrConversion c;
  c.format = AnyData_CastTo_UINT16(&MSR_Format[i]);
  // Scaling applies to formats 0-5 only; packed boolean and input mode ignore the setup.
  // MSR_setup_error uses the same condition, so the scaling setups are checked exactly when they
  // are used.
  c.scaled = AnyData_CastTo_UINT16(&MSR_Scaling[i]) == 1 && c.format <= MSR_FORMAT_SIGNED_M10K;
  const Range r = format_range(c.format);
  if (!c.scaled) {
    c.lower = r.min;
    c.upper = r.max;
    return c;
  }
  const double in_zero = AnyData_CastTo_Double(&MSR_InZero[i]);
  const double in_full = AnyData_CastTo_Double(&MSR_InFull[i]);
  const double out_zero = AnyData_CastTo_INT32(&MSR_OutZero[i]);
  const double out_full = AnyData_CastTo_INT32(&MSR_OutFull[i]);
  // The line through (InZero, OutZero) and (InFull, OutFull). Inputs 4 to 20 onto 0 to 32000 give
  // slope 2000 and offset -8000, so 12 becomes 16000. The division relies on MSR_setup_error
  // having refused an InZero that is not below InFull.
  c.slope = (out_full - out_zero) / (in_full - in_zero);
  c.offset = (in_full * out_zero - in_zero * out_full) / (in_full - in_zero);
  // OutZero may be the larger one, for an output that falls as the input rises, while std::clamp
  // needs its lower bound first.
  c.lower = std::min(out_zero, out_full);
  c.upper = std::max(out_zero, out_full);
  return c;
}

// The setup errors of going online, by the order of the checks; null when
// the setup is sound. `value` gets the exception value.
const char* MSR_setup_error(uint16_t i, int32_t* value) {
  // `value` is set ahead of each group of checks, so a returned text always goes with the number
  // set last. After a null return it still holds such a number and means nothing.
  const uint16_t format = AnyData_CastTo_UINT16(&MSR_Format[i]);
  *value = 0;
  if (format == MSR_FORMAT_INPUT_MODE && MSR_LinkedCount[i] != 0) return "No inputs can be linked with this format";
  if (format != MSR_FORMAT_INPUT_MODE && MSR_LinkedCount[i] == 0) return "at least one Source input must be linked";
  *value = 1;
  if (format > MSR_FORMAT_INPUT_MODE) return "Invalid Format selected";
  if (AnyData_CastTo_UINT16(&MSR_Scaling[i]) == 1 && format <= MSR_FORMAT_SIGNED_M10K) {
    const Range r = format_range(format);
    const double out_zero = AnyData_CastTo_INT32(&MSR_OutZero[i]);
    const double out_full = AnyData_CastTo_INT32(&MSR_OutFull[i]);
    *value = 2;
    // Both ends must lie in the format's range, because the scaled clip uses them in place of that
    // range. OutZero = -32767 with an unsigned format is refused here.
    if (out_zero < r.min) return "OutZero is below valid range for selected Format";
    *value = 3;
    if (out_full < r.min) return "OutFull is below valid range for selected Format";
    *value = 4;
    if (out_full > r.max) return "OutFull is above valid range for selected Format";
    *value = 5;
    if (out_zero > r.max) return "OutZero is above valid range for selected Format";
    *value = 6;
    // Written as a negated "less than" so that a NaN on either side is refused as well as equal or
    // reversed values.
    if (!(AnyData_CastTo_Float(&MSR_InZero[i]) < AnyData_CastTo_Float(&MSR_InFull[i])))
      return "InZero must be less than InFull";
  }
  const uint32_t base = AnyData_CastTo_UINT32(&MSR_BaseAddr[i]);
  const uint32_t end = base + MSR_registers_used(format, MSR_LinkedCount[i]);  // one past the last
  *value = 6;
  for (uint16_t j = 0; j < MSR_NUM_MODULES; ++j) {
    // Only other instances that are online count, since went_online is what fills the ModBase and
    // ModLink compared below.
    if (j == i || MSR_CreateFlag[j] != 0 || MSR_State[j] != 1) continue;
    const uint32_t other_base = AnyData_CastTo_UINT32(&MSR_ModBase[j]);
    const uint32_t other_end = AnyData_CastTo_UINT32(&MSR_ModLink[j]);
    // Both ranges exclude their end, so neighbours may touch: 40011 with 10 registers ends at
    // 40021, and another instance may start there.
    if (base < other_end && other_base < end) return "Modbus addresses overlap with another Modbus Module";
  }
  return nullptr;
}
