// The Display modules' state, registers, initialisation and step.
#include "display/dis.h"
#include "display/dis_tsk.h"
#include "display/display_enums.h"

MODHELP_DEFINE_STATE(DIS, DIS_NUM_INSTANCES, DIS_NUM_INPUTS);
// One word of change bits per instance. The may_change and after_link hooks add to it; went_online
// sends it and sets it back to zero. Creating or destroying a module and both initialisations also
// clear it.
std::array<uint32_t, DIS_NUM_INSTANCES> DIS_ModuleChanges{};

namespace {

// Lies above the setup and link bits, so a request to show the screen cannot be mistaken for a
// change.
constexpr uint32_t kShow = 0x8000;
// Inputs 0 to 3 are the sources and 4 to 6 the Show inputs. DIS_Operate starts here.
constexpr std::size_t kFirstShow = 4;

// Setup values.
std::array<AnyData, DIS_NUM_INSTANCES> DIS_ScreenType{};
std::array<AnyData, DIS_NUM_INSTANCES> DIS_ScreenTitle{};
// The characters live here, apart from the AnyData cells above; the text register is declared with
// both arrays, which must have one entry per instance.
std::array<std::array<char, DIS_TEXT_SIZE>, DIS_NUM_INSTANCES> DIS_ScreenTitleText{};
std::array<AnyData, DIS_NUM_INSTANCES> DIS_ScreenResolution{};
std::array<AnyData, DIS_NUM_INSTANCES> DIS_StatusBarOption{};
std::array<AnyData, DIS_NUM_INSTANCES> DIS_LastDigitMode{};
// Indexed by source first and instance second, because a register declaration takes one array that
// spans the instances. DIS_SourceTitle[2][5] is the third source title of instance 5.
std::array<std::array<AnyData, DIS_NUM_INSTANCES>, DIS_NUM_SOURCES> DIS_SourceTitle{};
std::array<std::array<std::array<char, DIS_TEXT_SIZE>, DIS_NUM_INSTANCES>, DIS_NUM_SOURCES> DIS_SourceTitleText{};
std::array<std::array<AnyData, DIS_NUM_INSTANCES>, DIS_NUM_SOURCES> DIS_SourceUnits{};

constexpr EnumList DIS_ScreenType_Enums{DIS_ScreenType_Entries.data(), DIS_ScreenType_Entries.size()};
constexpr EnumList DIS_ScreenResolution_Enums{DIS_ScreenResolution_Entries.data(), DIS_ScreenResolution_Entries.size()};
constexpr std::array<EnumEntry, 2> StatusBarEntries = {{{0, "Show Status Bar"}, {1, "Hide Status Bar"}}};
constexpr EnumList DIS_StatusBar_Enums{StatusBarEntries.data(), 2};
constexpr std::array<EnumEntry, 2> LastDigitEntries = {{{0, "Round"}, {1, "Truncate"}}};
constexpr EnumList DIS_LastDigit_Enums{LastDigitEntries.data(), 2};
constexpr EnumList DIS_unitEnums{DIS_unitEntries.data(), DIS_unitEntries.size()};

// The register declarations refer to these names by position: 0 to 6 are the inputs, 7 to 19 the
// setups and 20 the event. A name inserted in the middle shifts the later ones, so the kName
// constants, the literal indexes 8 to 11 and DIS_InputNames must then follow.
constexpr std::array<const char*, 21> DIS_Register_Names = {"Source1",
                                                            "Source2",
                                                            "Source3",
                                                            "Source4",
                                                            "Show1",
                                                            "Show2",
                                                            "Show3",
                                                            "Screen Type",
                                                            "Screen Title",
                                                            "Screen Resolution",
                                                            "Status Bar Option",
                                                            "Last Digit Mode",
                                                            "Source 1 Title",
                                                            "Source 2 Title",
                                                            "Source 3 Title",
                                                            "Source 4 Title",
                                                            "Source 1 Units",
                                                            "Source 2 Units",
                                                            "Source 3 Units",
                                                            "Source 4 Units",
                                                            "Event"};
constexpr uint16_t kNameScreenType = 7;
constexpr uint16_t kNameSourceTitle = 12;
constexpr uint16_t kNameSourceUnits = 16;

// Describes the texts as a start address and a step of DIS_TEXT_SIZE characters, so the text of
// instance i begins i * DIS_TEXT_SIZE characters after the first. This relies on the nested arrays
// lying back to back.
constexpr Strided<char> text_cells(std::array<std::array<char, DIS_TEXT_SIZE>, DIS_NUM_INSTANCES>& texts) {
  return Strided<char>{texts[0].data(), static_cast<std::ptrdiff_t>(DIS_TEXT_SIZE)};
}

constexpr RegisterDecl enumerated(uint16_t name, const std::array<HandleRun, REGCAT_MAX_RUNS>& runs,
                                  std::array<AnyData, DIS_NUM_INSTANCES>& cells, const EnumList* enums) {
  return MODHELP_enumerated(name, runs, cells, enums);
}
constexpr RegisterDecl text(uint16_t name, const std::array<HandleRun, REGCAT_MAX_RUNS>& runs,
                            std::array<AnyData, DIS_NUM_INSTANCES>& cells,
                            std::array<std::array<char, DIS_TEXT_SIZE>, DIS_NUM_INSTANCES>& texts) {
  return MODHELP_string(name, runs, cells, DIS_TEXT_SIZE, "", text_cells(texts));
}

// The order is fixed by its users: DIS_screen_type_handle takes entry 0, DIS_setup_handle takes a
// position, and DIS_change_bit pairs each entry with a bit. Handles of one register can come in
// several runs: the screen type starts at 31673 for module 1 and again at 31855 for module 41. Ask
// REGCAT_handle_of for a handle instead of adding the instance to the first one.
constexpr std::array<RegisterDecl, 13> DIS_Setups = {
    enumerated(kNameScreenType, MODHELP_runs({{1, 40, 31673}, {41, 70, 31855}, {71, 90, 35008}}), DIS_ScreenType,
               &DIS_ScreenType_Enums),
    text(8, MODHELP_runs({{1, 40, 20520}, {41, 70, 20624}, {71, 90, 21959}}), DIS_ScreenTitle, DIS_ScreenTitleText),
    enumerated(9, MODHELP_runs({{1, 70, 32039}, {71, 90, 35048}}), DIS_ScreenResolution, &DIS_ScreenResolution_Enums),
    enumerated(10, MODHELP_runs({{1, 70, 32109}, {71, 90, 35068}}), DIS_StatusBarOption, &DIS_StatusBar_Enums),
    enumerated(11, MODHELP_run(35620, 90), DIS_LastDigitMode, &DIS_LastDigit_Enums),
    text(kNameSourceTitle, MODHELP_run(21979, 90), DIS_SourceTitle[0], DIS_SourceTitleText[0]),
    text(kNameSourceTitle + 1, MODHELP_run(22069, 90), DIS_SourceTitle[1], DIS_SourceTitleText[1]),
    text(kNameSourceTitle + 2, MODHELP_run(22159, 90), DIS_SourceTitle[2], DIS_SourceTitleText[2]),
    text(kNameSourceTitle + 3, MODHELP_run(22249, 90), DIS_SourceTitle[3], DIS_SourceTitleText[3]),
    enumerated(kNameSourceUnits, MODHELP_run(49572, 90), DIS_SourceUnits[0], &DIS_unitEnums),
    enumerated(kNameSourceUnits + 1, MODHELP_run(49662, 90), DIS_SourceUnits[1], &DIS_unitEnums),
    enumerated(kNameSourceUnits + 2, MODHELP_run(49752, 90), DIS_SourceUnits[2], &DIS_unitEnums),
    enumerated(kNameSourceUnits + 3, MODHELP_run(49842, 90), DIS_SourceUnits[3], &DIS_unitEnums),
};

}  // namespace

constinit const ModuleRegisters DIS_registers{DIS_CLASS_ID, DIS_FIRST_HANDLE, 0,  DIS_NUM_INSTANCES,
                                              {},           DIS_Setups,       {}, DIS_Register_Names};

// The module's online check reads the screen type through this handle, so the type has to stay
// first in the list.
uint16_t DIS_screen_type_handle(uint16_t instance) { return REGCAT_handle_of(DIS_Setups[0], instance); }

// A position past the end of the list gives 0 instead of reading beyond the array. The instance is
// not checked here, so the caller must pass a valid one.
uint16_t DIS_setup_handle(uint16_t instance, uint16_t which) {
  return which < DIS_Setups.size() ? REGCAT_handle_of(DIS_Setups[which], instance) : 0;
}

// Unknown types give -1 and not 0, because 0 is a valid answer for a screen without sources.
int DIS_sources_of_type(uint32_t type) {
  for (const DisScreenInputs& t : DIS_MaxInputsAllowed)
    if (t.type == type) return t.sources;
  return -1;
}

uint32_t DIS_change_bit(uint16_t instance, uint16_t handle) {
  // In the order of the setup list: type, title, resolution, status bar,
  // last digit, four source titles, four source units.
  constexpr uint32_t bits[13] = {0x10,   0x80,   0x200,  0x400,  0x1000, 0x2000, 0x2000,
                                 0x2000, 0x2000, 0x4000, 0x4000, 0x4000, 0x4000};
  // The handle is compared with this instance's own registers, so a setup of another instance
  // gives 0, which may_change refuses. For instance 0, handle 22069 matches at k = 6, the second
  // source title, and gives 0x2000. The four source titles share that bit and the four units share
  // 0x4000, so a message does not tell which source changed.
  for (std::size_t k = 0; k < 13; ++k)
    if (REGCAT_handle_of(DIS_Setups[k], instance) == handle) return bits[k];
  return 0;
}

// The bits are cleared last, so that the next message about a module reports only changes made
// after the initialisation.
void DIS_Factory_Init() {
  MODHELP_factory_init(DIS_Type);
  DIS_ModuleChanges.fill(0);
}

void DIS_PowerUp_Init() {
  MODHELP_powerup_init(DIS_Type);
  DIS_ModuleChanges.fill(0);
}

// The step of one module: a pulse on any Show input asks the display task to bring up the screen.
// Several inputs pulsing in the same step still give one message.
void DIS_Operate(uint16_t instance) {
  bool shown = false;
  for (std::size_t k = kFirstShow; k < DIS_NUM_INPUTS; ++k)
    if (MODHELP_pulses(DIS_Input[instance][k]) != 0) shown = true;  // every Show input is looked at
  // Nothing is drawn here. The message is queued and the display thread acts on it later.
  if (shown) sendDisplayMessage(MODHELP_module_handle(DIS_Type, instance), kShow);
}

// Posts the same 0x8 message as destroying a single module, once for each possible instance,
// without asking which of them exist.
int DIS_Delete_All_Cleanup() {
  for (uint16_t i = 0; i < DIS_NUM_INSTANCES; ++i) sendDisplayMessage(MODHELP_module_handle(DIS_Type, i), 0x8);
  return 1;
}
