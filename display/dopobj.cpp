// The Display Options module's state, registers and initialisation.
#include "display/display_enums.h"
#include "display/dop.h"
#include "framework/regdecl.h"

MODHELP_DEFINE_FIXED_STATE(DOP, 1, 0);
// A single word is enough for the one module. may_change adds bits while setups are written, and
// went_online sends and clears them.
uint32_t DOP_ModuleChanges = 0;

namespace {

using regdecl::bounded;
using regdecl::enumerated;

constexpr std::size_t kSetups = 16;
// Cell k belongs to entry k of DOP_Setups.
std::array<AnyData, kSetups> DOP_Setup{};

// Takes the length from the array, so a new entry needs no separate count. The list keeps a
// pointer to the entries, so they must have static storage, as the arrays below do.
template <std::size_t N>
constexpr EnumList list(const std::array<EnumEntry, N>& entries) {
  return EnumList{entries.data(), static_cast<uint16_t>(N)};
}
constexpr std::array<EnumEntry, 3> PfEntries = {{{0, "LD/LG"}, {1, "+/-"}, {2, "CAP/IND"}}};
constexpr std::array<EnumEntry, 3> GroupingEntries = {{{0, "1000.0"}, {1, "1,000.0"}, {2, "1 000,0"}}};
constexpr std::array<EnumEntry, 3> DateEntries = {{{0, "MM/DD/YYYY"}, {1, "DD/MM/YYYY"}, {2, "YYYY/MM/DD"}}};
constexpr std::array<EnumEntry, 2> DstEntries = {{{0, "Display DST"}, {1, "Do not display DST"}}};
constexpr std::array<EnumEntry, 10> ContrastEntries = {
    {{0, "0"}, {1, "1"}, {2, "2"}, {3, "3"}, {4, "4"}, {5, "5"}, {6, "6"}, {7, "7"}, {8, "8"}, {9, "9"}}};
// The stored value is one less than the seconds: 0 means 1 s and 5 means 6 s.
constexpr std::array<EnumEntry, 6> UpdateEntries = {
    {{0, "1 s"}, {1, "2 s"}, {2, "3 s"}, {3, "4 s"}, {4, "5 s"}, {5, "6 s"}}};
constexpr std::array<EnumEntry, 2> ScalingModeEntries = {{{0, "Divide"}, {1, "Multiply"}}};
// A stored 1 forbids programming, the opposite of what the register's name suggests.
constexpr std::array<EnumEntry, 2> ProgrammingEntries = {{{0, "Allowed"}, {1, "Disallowed"}}};
constexpr std::array<EnumEntry, 2> DeltaEntries = {{{0, "Instrument"}, {1, "System"}}};
// The volts, current and power resolution registers share one list, so an entry added to it
// appears in all three.
constexpr EnumList PfEnums = list(PfEntries), GroupingEnums = list(GroupingEntries), DateEnums = list(DateEntries),
                   DstEnums = list(DstEntries), ResolutionEnums = list(DOP_Resolution_Entries),
                   ContrastEnums = list(ContrastEntries), UpdateEnums = list(UpdateEntries),
                   ScalingModeEnums = list(ScalingModeEntries), ProgrammingEnums = list(ProgrammingEntries),
                   DeltaEnums = list(DeltaEntries);

// The first and third numbers are the limits, in seconds: the backlight timeout goes up to 7200,
// which is 2 hours.
constexpr NBBounds BacklightBounds{ADT_UINT32, 0, 300, 7200, ADT_UINT32};
// The upper limit of 5184000 seconds is 60 days.
constexpr NBBounds LockoutBounds{ADT_UINT32, 0, 2160000, 5184000, ADT_UINT32};
// From one minute to 6 hours; unlike the two timeouts above, this one cannot be set to 0.
constexpr NBBounds TestModeBounds{ADT_UINT32, 60, 1800, 21600, ADT_UINT32};
// The limits are floats passed through f32, because the same bounds type also serves the integer
// registers. The lower limit of 1.0 keeps a factor used in Divide mode away from zero.
constexpr NBBounds ScalingBounds{ADT_FLOAT, regdecl::f32(1.0f), regdecl::f32(1.0f), regdecl::f32(999999.0f), ADT_FLOAT};

// The second argument of each setup declaration is a position in this list, so names 0 to 15 must
// stay in the order of DOP_Setups. Position 16 is the event.
constexpr std::array<const char*, 17> DOP_Register_Names = {"PF Symbol",
                                                            "Digit Grouping",
                                                            "Date Format",
                                                            "DST Options",
                                                            "Volts Resolution",
                                                            "Current Resolution",
                                                            "Power Resolution",
                                                            "Contrast",
                                                            "Backlight Timeout",
                                                            "Display Update Time",
                                                            "Demand Lockout Timeout",
                                                            "Test Mode Timeout",
                                                            "Display Scaling Factor",
                                                            "Display Scaling Mode",
                                                            "Front Panel Programming",
                                                            "Delta Vector Display Type",
                                                            "Event"};

// In the order of the setup list (1004), with each register's change bit.
constexpr std::array<RegisterDecl, kSetups> DOP_Setups = {
    enumerated(0, 0, 31753, &DOP_Setup[0], &PfEnums, 0),
    enumerated(0, 1, 31754, &DOP_Setup[1], &GroupingEnums, 0),
    enumerated(0, 2, 31755, &DOP_Setup[2], &DateEnums, 0),
    enumerated(0, 3, 31756, &DOP_Setup[3], &DstEnums, 0),
    enumerated(0, 4, 31757, &DOP_Setup[4], &ResolutionEnums, 1),
    enumerated(0, 5, 31758, &DOP_Setup[5], &ResolutionEnums, 2),
    enumerated(0, 6, 31759, &DOP_Setup[6], &ResolutionEnums, 2),
    enumerated(0, 7, 31760, &DOP_Setup[7], &ContrastEnums, 5),
    bounded(0, 8, 30121, &DOP_Setup[8], &BacklightBounds),
    enumerated(0, 9, 31761, &DOP_Setup[9], &UpdateEnums, 0),
    bounded(0, 10, 30157, &DOP_Setup[10], &LockoutBounds),
    bounded(0, 11, 30509, &DOP_Setup[11], &TestModeBounds),
    bounded(0, 12, 30689, &DOP_Setup[12], &ScalingBounds),
    enumerated(0, 13, 32389, &DOP_Setup[13], &ScalingModeEnums, 0),
    enumerated(0, 14, 32038, &DOP_Setup[14], &ProgrammingEnums, 0),
    enumerated(0, 15, 36853, &DOP_Setup[15], &DeltaEnums, 0),
};
// Paired with DOP_Setups by position, not by size: the backlight timeout at position 8 has 0x2000
// and the update time at 9 has 0x1000. The bits start at 0x10, which keeps them clear of the 0x1
// and 0x2 that mark going offline and online. The final 0 means that a new delta vector type is
// not reported.
constexpr std::array<uint32_t, kSetups> kChangeBits = {0x10,   0x20,   0x40,   0x80,   0x100,   0x200,   0x400,   0x800,
                                                       0x2000, 0x1000, 0x4000, 0x8000, 0x10000, 0x40000, 0x20000, 0};

}  // namespace

constinit const ModuleRegisters DOP_registers{DOP_CLASS_ID, DOP_HANDLE, 0, 1, {}, DOP_Setups, {}, DOP_Register_Names};

// Comparing the first handle of the first run is enough, because each of these registers has a
// single handle. Handle 31760, the contrast, matches at k = 7 and gives 0x800.
uint32_t DOP_change_bit(uint16_t handle) {
  for (std::size_t k = 0; k < kSetups; ++k)
    if (DOP_Setups[k].runs[0].first == handle) return kChangeBits[k];
  return 0;
}

void DOP_Factory_Init() {
  MODHELP_factory_init(DOP_Type);
  // Set after the common initialisation, so that this value is the one that stays. The state is
  // written directly and not by a call to went_online, so this line posts no message.
  DOP_State[0] = 1;
  DOP_SetupCount[0] = 0;
  DOP_ModuleChanges = 0;
}

// Only the pending change bits are dropped; the module's state and setups are not touched here.
void DOP_PowerUp_Init() { DOP_ModuleChanges = 0; }
