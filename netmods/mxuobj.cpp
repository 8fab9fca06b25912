// The MMXU logical node's state, registers, initialisation and step.
#include "netmods/mxu.h"

// Holds the storage and constant tables of a node with 26 analog inputs, and hands each step to
// the shared analog-node routine. Two numberings run side by side: the arrays are packed by input,
// while register names follow 29 attribute places, three of which have no input. kPlaces
// translates from the first to the second. The descriptor at the end of the tables points the
// shared step at the same outputs, deadbands and remembered states that the reset functions clear.
MODHELP_DEFINE_STATE(MXU, 1, MXU_NUM_INPUTS);
std::array<AnyData, MXU_NUM_OUTPUTS> MXU_Output{};
std::array<TimeStamp, MXU_NUM_OUTPUTS> MXU_updateTime{};
// Indexed by input, in the same order as kReferences and kRanges, so a new input has to be added
// at the same position in all three.
std::array<float, MXU_NUM_INPUTS> mxuobj_deadband{};
// Handed to the deadband reset together with the deadbands, and reached by the shared step through
// a pointer in kNode.
uint32_t mxuobj_previousDbState = 0;
int32_t mxuobj_previousStackState = 0;

namespace {

// For the plain values: the five totals and the frequency group at the start of the list. The
// argument must be a string literal, since the suffix is joined to it by literal concatenation.
#define MXU_MAG(n) n ".instMag", n ".mag"
// For the phase, neutral and net attributes, whose magnitude sits one level deeper, under a
// complex value. As in MXU_MAG, the instantaneous name comes first, matching the output order 2k
// and 2k + 1.
#define MXU_CVAL(n) n ".instCVal.mag", n ".cVal.mag"
// The attributes (the neutral and net ones have no input and no output),
// then their outputs.
constexpr std::size_t kAttributes = 29;
// The size is 29 attributes, 58 output names and the final "Event", 88 in all. The names of the
// attribute at place p stand at 29 + 2p and 30 + 2p: A.phsA, at place 12, has 53 and 54. The
// neutral and net names must stay in the list although nothing feeds them, because removing one
// would shift each name after it.
constexpr std::array<const char*, 2 * kAttributes + kAttributes + 1> kRegisterNames = {"TotW",
                                                                                       "TotVAr",
                                                                                       "TotVA",
                                                                                       "TotPF",
                                                                                       "Hz",
                                                                                       "PPV.phsAB",
                                                                                       "PPV.phsBC",
                                                                                       "PPV.phsCA",
                                                                                       "PhV.phsA",
                                                                                       "PhV.phsB",
                                                                                       "PhV.phsC",
                                                                                       "PhV.neut",
                                                                                       "A.phsA",
                                                                                       "A.phsB",
                                                                                       "A.phsC",
                                                                                       "A.neut",
                                                                                       "A.net",
                                                                                       "W.phsA",
                                                                                       "W.phsB",
                                                                                       "W.phsC",
                                                                                       "VAr.phsA",
                                                                                       "VAr.phsB",
                                                                                       "VAr.phsC",
                                                                                       "VA.phsA",
                                                                                       "VA.phsB",
                                                                                       "VA.phsC",
                                                                                       "PF.phsA",
                                                                                       "PF.phsB",
                                                                                       "PF.phsC",
                                                                                       MXU_MAG("TotW"),
                                                                                       MXU_MAG("TotVAr"),
                                                                                       MXU_MAG("TotVA"),
                                                                                       MXU_MAG("TotPF"),
                                                                                       MXU_MAG("Hz"),
                                                                                       MXU_CVAL("PPV.phsAB"),
                                                                                       MXU_CVAL("PPV.phsBC"),
                                                                                       MXU_CVAL("PPV.phsCA"),
                                                                                       MXU_CVAL("PhV.phsA"),
                                                                                       MXU_CVAL("PhV.phsB"),
                                                                                       MXU_CVAL("PhV.phsC"),
                                                                                       MXU_CVAL("PhV.neut"),
                                                                                       MXU_CVAL("A.phsA"),
                                                                                       MXU_CVAL("A.phsB"),
                                                                                       MXU_CVAL("A.phsC"),
                                                                                       MXU_CVAL("A.neut"),
                                                                                       MXU_CVAL("A.net"),
                                                                                       MXU_CVAL("W.phsA"),
                                                                                       MXU_CVAL("W.phsB"),
                                                                                       MXU_CVAL("W.phsC"),
                                                                                       MXU_CVAL("VAr.phsA"),
                                                                                       MXU_CVAL("VAr.phsB"),
                                                                                       MXU_CVAL("VAr.phsC"),
                                                                                       MXU_CVAL("VA.phsA"),
                                                                                       MXU_CVAL("VA.phsB"),
                                                                                       MXU_CVAL("VA.phsC"),
                                                                                       MXU_CVAL("PF.phsA"),
                                                                                       MXU_CVAL("PF.phsB"),
                                                                                       MXU_CVAL("PF.phsC"),
                                                                                       "Event"};
#undef MXU_MAG
#undef MXU_CVAL

// Each input's place among the attributes.
constexpr std::array<uint16_t, MXU_NUM_INPUTS> kPlaces = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 12, 13,
                                                          14, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28};
// One entry per input, not per attribute. Inputs 0 to 2 (total powers) have 0.1, input 3 (total
// power factor) 0.01, input 4 (frequency) 0.001, inputs 5 to 10 (voltages) 1.0, inputs 11 to 22
// (currents and phase powers) 0.1, and inputs 23 to 25 (phase power factors) 0.01.
constexpr std::array<float, MXU_NUM_INPUTS> kRanges = {0.1f, 0.1f, 0.1f, 0.01f, 0.001f, 1.0f,  1.0f,  1.0f, 1.0f,
                                                       1.0f, 1.0f, 0.1f, 0.1f,  0.1f,   0.1f,  0.1f,  0.1f, 0.1f,
                                                       0.1f, 0.1f, 0.1f, 0.1f,  0.1f,   0.01f, 0.01f, 0.01f};
// The neutral and net attributes have no entry, so index 11 is A.phsA and index 14 is W.phsA. The
// order must follow the inputs, because a reference in the wrong position would give one input
// another's deadband.
constexpr std::array<const char*, MXU_NUM_INPUTS> kReferences = {
    "CF$TotW$db",      "CF$TotVAr$db",    "CF$TotVA$db",    "CF$TotPF$db",    "CF$Hz$db",       "CF$PPV$phsAB$db",
    "CF$PPV$phsBC$db", "CF$PPV$phsCA$db", "CF$PhV$phsA$db", "CF$PhV$phsB$db", "CF$PhV$phsC$db", "CF$A$phsA$db",
    "CF$A$phsB$db",    "CF$A$phsC$db",    "CF$W$phsA$db",   "CF$W$phsB$db",   "CF$W$phsC$db",   "CF$VAr$phsA$db",
    "CF$VAr$phsB$db",  "CF$VAr$phsC$db",  "CF$VA$phsA$db",  "CF$VA$phsB$db",  "CF$VA$phsC$db",  "CF$PF$phsA$db",
    "CF$PF$phsB$db",   "CF$PF$phsC$db"};

// Output registers start after all 29 attribute names, not after the 26 inputs. The gaps also
// count in the 0xB5A1 range: the last input has place 28, so its pair ends at 0xB5A1 + 57 =
// 0xB5DA, although MXU_Output itself holds only 52 values.
constexpr std::array<RegisterDecl, MXU_NUM_OUTPUTS> kOutputs =
    IEC61850_analogOutputs<MXU_NUM_INPUTS>(kAttributes, 0xB5A1, kPlaces, MXU_Output, MXU_updateTime);

// Gathers what the shared step needs. The deadbands and the two remembered states are passed by
// address, so what the step stores there is what the reset functions later clear.
const Iec61850AnalogNode kNode{
    mxuobj_itemList, mxuobj_deadband.data(), &mxuobj_previousDbState, &mxuobj_previousStackState, MXU_LOGICAL_NODE,
    MXU_Output,      MXU_updateTime};

}  // namespace

// The initialiser must be a compile-time constant, so the table is ready before any code runs at
// start-up. It takes the packed arrays, and places play no part: input 11 uses MXU_Output[22] and
// MXU_Output[23].
constinit const std::array<Iec61850AnalogLeaf, MXU_NUM_INPUTS> mxuobj_itemList =
    IEC61850_analogLeaves<MXU_NUM_INPUTS>(MXU_Input[0], MXU_Output, MXU_updateTime, kRanges, kReferences);

constinit const ModuleRegisters MXU_registers{MXU_CLASS_ID, MXU_MODULE_HANDLE, 0, 1, kOutputs, {}, {}, kRegisterNames};

// The instance number is ignored because there is one instance and one set of outputs.
void MXUOBJ_resetOutputRegisters(uint16_t) { IEC61850_resetOutputs(MXU_Output, MXU_updateTime); }
void MXUOBJ_resetDeadbands(uint16_t) {
  IEC61850_resetDeadbands(mxuobj_deadband.data(), mxuobj_deadband.size(), &mxuobj_previousDbState);
}
// The full clean start, used by destruction and by factory initialisation. It adds the remembered
// stack state to the two resets that going online and power-up perform.
void MXUOBJ_destroyCleanup(uint16_t i) {
  MXUOBJ_resetOutputRegisters(i);
  MXUOBJ_resetDeadbands(i);
  mxuobj_previousStackState = 0;
}
void MXUOBJ_factoryInit() {
  MODHELP_factory_init(MXU_Type);
  MXUOBJ_destroyCleanup(0);
}
// The framework's own power-up work comes first, then the node's outputs and deadbands are reset.
// The remembered stack state is left as it is.
void MXUOBJ_powerUpInit() {
  MODHELP_powerup_init(MXU_Type);
  MXUOBJ_resetOutputRegisters(0);
  MXUOBJ_resetDeadbands(0);
}
// The stack state, deadband refresh and output updates are all left to the shared routine, so a
// change to that routine also affects the MSTA node, which steps the same way.
void MXUOBJ_operate(uint16_t) { IEC61850_operateAnalogNode(kNode); }
