// What the IEC 61850 logical-node modules share: their leaves (an input with
// its outputs, time stamps and deadband reference), the deadband fetch and
// the updates of one leaf, the common step of the analog nodes, their
// method-security table and the register declarations of one output.
//
// The nodes are singletons (instance 0) in the later module classes' blocks
// of 64 (0xC800 to 0xCA00). Once a second, while the stack state is RUNNING
// (3), a node copies each linked input into its outputs with a time stamp;
// otherwise its outputs are not available. An analog attribute has an
// instantaneous output and a deadbanded one, which follows the input only
// when it has moved by at least the attribute's deadband from the stack.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "framework/anydata.h"
#include "framework/err.h"
#include "framework/modhelp.h"
#include "host/timestamp.h"

// No deadband (2^32): the attribute is not served.
inline constexpr float IEC61850_NO_DEADBAND = 4294967296.0f;

struct Iec61850AnalogLeaf {
  ModuleInput* input;
  AnyData* instantaneous;
  AnyData* deadbanded;
  float range;            // the deadband's unit
  const char* reference;  // "CF$TotW$db"
  TimeStamp* instantaneous_time;
  TimeStamp* deadbanded_time;
};
struct Iec61850StatusLeaf {
  ModuleInput* input;
  AnyData* output;
  TimeStamp* time;
};

// A single-point control of a GGIO control node: its input, output, time
// stamp, control-mode register and control reference
// ("CO$SPCSO1$Oper$ctlVal").
struct Iec61850ControlLeaf {
  ModuleInput* input;
  AnyData* output;
  TimeStamp* time;
  AnyData* mode;
  const char* reference;
};
// Control modes: 0 "VYN Input" (the output mirrors its input), 1 "IEC 61850
// ctlVal" (the stack's last control value).
inline constexpr uint32_t IEC61850_MODE_INPUT = 0;
inline constexpr uint32_t IEC61850_MODE_CONTROL = 1;

// The time stamp of an input's register (method 20, requester 0), or now
// when it keeps none.
TimeStamp IEC61850_inputTime(uint16_t handle);
// Whether a deadbanded output at `deadbanded` moves to `x`.
bool IEC61850_deadbandMoved(float x, float deadbanded, float deadband);
// Every deadband "none", the remembered deadband state 0.
void IEC61850_resetDeadbands(float* deadbands, std::size_t count, uint32_t* remembered_state);
// Each leaf's deadband from the stack: the looked-up value x range factor,
// "none" for 0xFFFFFFFF.
void IEC61850_updateDeadbands(std::span<const Iec61850AnalogLeaf> leaves, float* deadbands, const char* logical_node);
void IEC61850_updateModuleOutputs(const Iec61850AnalogLeaf& leaf, float deadband);
void IEC61850_updateModuleBooleanOutputs(ModuleInput& input, AnyData* output, TimeStamp* time);
void IEC61850_updateModuleIntegerOutputs(ModuleInput& input, AnyData* output, TimeStamp* time);
void IEC61850_updateModuleControlOutputs(const Iec61850StatusLeaf& leaf);
// Outputs not available, their time stamps cleared.
void IEC61850_resetOutputs(std::span<AnyData> outputs, std::span<TimeStamp> times);

// An analog node (MMXU, MSTA, GGIO custom analog): its leaves, deadbands,
// remembered states, logical-node name and outputs.
struct Iec61850AnalogNode {
  std::span<const Iec61850AnalogLeaf> leaves;
  float* deadbands;
  uint32_t* previous_deadband_state;
  int32_t* previous_stack_state;
  const char* logical_node;
  std::span<AnyData> outputs;
  std::span<TimeStamp> times;
};
// The step: outside RUNNING the outputs and deadbands reset once; a
// deadband state of 1 (or none fetched yet) fetches the deadbands and
// resets the outputs; then each leaf.
void IEC61850_operateAnalogNode(const Iec61850AnalogNode& node);
// A status node (MMTR, GGIO custom digital): outside RUNNING the outputs
// reset once; else each leaf by `update`.
void IEC61850_operateStatusNode(std::span<const Iec61850StatusLeaf> leaves, int32_t* previous_stack_state,
                                std::span<AnyData> outputs, std::span<TimeStamp> times,
                                void (*update)(const Iec61850StatusLeaf& leaf));

// The GGIO control nodes: 1 when the control leaf named by `text` (its
// whole control reference, or its data object "SPCSO3") is in mode 1; 0 for
// a text that names none.
int IEC61850_isControlModeSelected(std::span<const Iec61850ControlLeaf> leaves, const char* text);
// Whether any control mode is 1 (such a node with no input linked runs once
// a second).
bool IEC61850_anyControlMode(std::span<const AnyData> modes);
// Each control leaf by its mode: 1 the stack's last value for its reference
// on `logical_node`, stamped now; 0 its input; another value not available.
void IEC61850_updateControlLeaves(std::span<const Iec61850ControlLeaf> leaves, const char* logical_node);
// Each status leaf from its input; one whose time stamp reads 0 s is not
// available.
void IEC61850_updateIndicationLeaves(std::span<const Iec61850StatusLeaf> leaves);

// The method security of the nodes (25 pairs, in the order 130 answers
// them); the GGIO control nodes read their setups (1004 at 16).
namespace iec61850_detail {
constexpr std::array<MethodSecurity, 25> security(uint8_t setups) {
  return {{{1, 16},  {2, 16},    {3, 16},    {128, 32},  {129, 16},  {130, 16},  {131, 16},      {132, 16}, {133, 16},
           {134, 1}, {1000, 16}, {1001, 32}, {1002, 16}, {1007, 16}, {1003, 16}, {1004, setups}, {80, 16},  {1020, 32},
           {81, 1},  {1021, 1},  {1005, 16}, {1022, 1},  {1006, 1},  {1030, 16}, {1031, 32}}};
}
}  // namespace iec61850_detail
inline constexpr std::array<MethodSecurity, 25> IEC61850_NodeSecurity = iec61850_detail::security(1);
inline constexpr std::array<MethodSecurity, 25> IEC61850_ControlNodeSecurity = iec61850_detail::security(16);
// The nodes' own answers before the helper's: 134, 1021 and 1022 "Not
// implemented"; for a node without setups 1004 "Not implemented" and 30029
// "Invalid request" (it has no setup block).
int IEC61850_nodeMethod(uint16_t method, AnyData* a, bool has_setups);

// The declaration of output `k` of a node: numeric or boolean, at `handle`,
// named by register-name index `name`, its cell and time stamp.
template <std::size_t N>
constexpr RegisterDecl IEC61850_numericOutput(uint16_t name, uint16_t handle, std::array<AnyData, N>& cells,
                                              std::array<TimeStamp, N>& times, std::size_t k) {
  return MODHELP_numeric(name, MODHELP_run(handle, 1), Strided<AnyData>{&cells[k], sizeof(AnyData)},
                         Strided<TimeStamp>{&times[k], sizeof(TimeStamp)});
}
template <std::size_t N>
constexpr RegisterDecl IEC61850_booleanOutput(uint16_t name, uint16_t handle, std::array<AnyData, N>& cells,
                                              std::array<TimeStamp, N>& times, std::size_t k) {
  return MODHELP_boolean(name, MODHELP_run(handle, 1), Strided<AnyData>{&cells[k], sizeof(AnyData)}, &times[k], "ON",
                         "OFF");
}

// The analog leaves of a node whose leaf k has input k, outputs 2k
// (instantaneous) and 2k + 1 (deadbanded) and their time stamps.
template <std::size_t L, std::size_t I>
constexpr std::array<Iec61850AnalogLeaf, L> IEC61850_analogLeaves(std::array<ModuleInput, I>& inputs,
                                                                  std::array<AnyData, 2 * L>& outputs,
                                                                  std::array<TimeStamp, 2 * L>& times,
                                                                  const std::array<float, L>& ranges,
                                                                  const std::array<const char*, L>& references) {
  std::array<Iec61850AnalogLeaf, L> leaves{};
  for (std::size_t k = 0; k < L; ++k)
    leaves[k] = Iec61850AnalogLeaf{&inputs[k],    &outputs[2 * k], &outputs[2 * k + 1], ranges[k],
                                   references[k], &times[2 * k],   &times[2 * k + 1]};
  return leaves;
}
// Their output declarations: leaf k's outputs are named by register-name
// index `names + 2 p_k` (and + 1), at `handles + 2 p_k` (and + 1), where
// p_k is the leaf's place among the node's attributes.
template <std::size_t L>
constexpr std::array<RegisterDecl, 2 * L> IEC61850_analogOutputs(uint16_t names, uint16_t handles,
                                                                 const std::array<uint16_t, L>& places,
                                                                 std::array<AnyData, 2 * L>& outputs,
                                                                 std::array<TimeStamp, 2 * L>& times) {
  std::array<RegisterDecl, 2 * L> decls{};
  for (std::size_t k = 0; k < L; ++k)
    for (std::size_t j = 0; j < 2; ++j)
      decls[2 * k + j] =
          IEC61850_numericOutput(static_cast<uint16_t>(names + 2 * places[k] + j),
                                 static_cast<uint16_t>(handles + 2 * places[k] + j), outputs, times, 2 * k + j);
  return decls;
}
