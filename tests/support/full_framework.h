// A default framework of full size for benchmarks and tests: the build's default
// framework, plus generated template lines for the modules of the types the
// full framework of variant A holds and the build's lines do not (yet): the
// module library's types, the recorders and the Pulser, each up to its count
// in the full framework (Minimum 68, Maximum 155, Data Rec 38, Wform Rec 12,
// Integrator 91, Counter 44, Digital Out 13, Pulser 1, Setpoint 18, OneShot
// Tmr 21, Periodic Tmr 18, Ext Num 30, Ext Bool 32, Ext Pulse 26, AND/OR 50,
// Pulse Merge 51, Arithmetic 53, Averaging 2), each line with its label, the
// label of its first output, its setup values and its links:
//   - measurements into Setpoints, Setpoints and switches into AND/ORs (the
//     second 25 also fed by the first 25), AND/OR outputs into Pulse Merges
//     and those into Counters; measurements into Maximums into Minimums, into
//     Integrators, Averagings and Data Recorders; Periodic Timers starting
//     One-Shots; Setpoints driving the Digital Outs;
//   - Arithmetics with eight formulas each, 23 of them in a chain that a
//     Maximum ends at level 25, the deepest chain the sequencer takes;
//   - Waveform Recorders on the Data Acquisition outputs.
// Lines are generated only for instances that no line of the build's default
// framework or persistent modules names, and only as many as the build's
// lines of that type leave to the count: once the full framework is built,
// the stand-in is the build's default framework itself.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/map2.h"
#include "framework/modsetup.h"
#include "framework/regcat.h"
#include "modules/and.h"
#include "modules/art.h"
#include "modules/avg.h"
#include "modules/cnt.h"
#include "modules/dio.h"
#include "modules/ext.h"
#include "modules/int.h"
#include "modules/max.h"
#include "modules/ost.h"
#include "modules/per.h"
#include "modules/pmg.h"
#include "modules/pul.h"
#include "modules/set.h"
#include "storage/dre.h"
#include "storage/wre.h"

namespace fullsize {

struct Framework {
  std::vector<std::string> generated;  // the lines added to the build's
  std::vector<std::string_view> lines;  // the build's lines, then the generated ones
};

namespace detail {

// The first token of each kind in a line ('M' handle, 'C' manager).
struct LineHead {
  uint16_t module = 0;
  uint16_t manager = 0;
};
inline LineHead head_of(std::string_view line) {
  LineHead h;
  std::string_view token;
  for (const std::string_view* start = &line; MODSETUP_GetNextToken(start, &token); start = nullptr) {
    if (token.size() > 1 && token[0] == 'M' && h.module == 0) h.module = MODSETUP_TokenTextToHandle(token.substr(1));
    if (token.size() > 1 && token[0] == 'C' && h.manager == 0) h.manager = MODSETUP_TokenTextToHandle(token.substr(1));
  }
  return h;
}

// A text item of a brace group: commas, braces and '@' escaped.
inline std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ',' || c == '{' || c == '}' || c == '@' || c == '|') out.push_back('@');
    out.push_back(c);
  }
  return out;
}

inline std::string hex(uint16_t h) {
  char b[8];
  std::snprintf(b, sizeof b, "%x", h);
  return b;
}

// The template item of a setup register's value as the instance holds it
// after factory init.
inline std::string setup_item(const RegisterDecl& decl, uint16_t instance) {
  const AnyData* cell = decl.cells.at(instance);
  char b[32] = "0";
  if (cell == nullptr) return b;
  switch (decl.cls) {
    case RegClass::Enumerated:
      if (decl.enums != nullptr)
        for (uint16_t k = 0; k < decl.enums->count; ++k)
          if (decl.enums->entries[k].value == AnyData_CastTo_UINT32(cell)) return escaped(decl.enums->entries[k].text);
      return b;
    case RegClass::String: {
      const auto* text = static_cast<const char*>(AnyData_CastTo_VoidPtr(cell));
      return escaped(text != nullptr ? text : "");
    }
    default:
      switch (cell->type) {
        case ADT_FLOAT:
        case ADT_FIXED3:
        case ADT_FIXED6: {
          std::snprintf(b, sizeof b, "%.6g", static_cast<double>(AnyData_CastTo_Float(cell)));
          std::string s = b;
          if (s.find_first_of(".e") == std::string::npos) s += ".0";
          return s;
        }
        case ADT_INT32: std::snprintf(b, sizeof b, "%d", static_cast<int>(AnyData_CastTo_INT32(cell))); return b;
        default: std::snprintf(b, sizeof b, "%u", static_cast<unsigned>(AnyData_CastTo_UINT32(cell))); return b;
      }
  }
}

// One generated type: its registers, manager, label word and count in the
// full framework; the instances it gets.
struct Type {
  const ModuleRegisters* registers;
  uint16_t manager;
  const char* label;
  int count;
  std::vector<uint16_t> instances{};
  uint16_t module(std::size_t k) const { return REGCAT_module_handle(*registers, instances[k]); }
  uint16_t out(std::size_t k, std::size_t output = 0) const {
    return REGCAT_handle_of(registers->outputs[output], instances[k % instances.size()]);
  }
  bool any() const { return !instances.empty(); }
};

// A one-second measurement of the Power Meter (0x5800 onwards).
inline uint16_t measurement(unsigned k) { return static_cast<uint16_t>(0x5800 + k % 40); }

inline std::string line(const Type& t, std::size_t k, const std::vector<uint16_t>& inputs,
                        std::span<const std::string> setups = {}, std::string_view extra = {}) {
  const uint16_t instance = t.instances[k];
  const std::string label = std::string(t.label) + " " + std::to_string(k + 1);
  std::string s = "M" + hex(t.module(k)) + " C" + hex(t.manager) + " L{" + label + "}";
  std::vector<std::string> items;
  for (const RegisterDecl& decl : t.registers->setups)
    if (decl.cls != RegClass::None && REGCAT_handle_of(decl, instance) != 0) items.push_back(setup_item(decl, instance));
  for (std::size_t i = 0; i < setups.size() && i < items.size(); ++i)
    if (!setups[i].empty()) items[i] = setups[i];
  if (!items.empty()) {
    s += " SR{";
    for (std::size_t i = 0; i < items.size(); ++i) s += (i ? "," : "") + items[i];
    s += "}";
  }
  if (!inputs.empty()) {
    s += " I{";
    for (std::size_t i = 0; i < inputs.size(); ++i) s += (i ? "," : "") + hex(inputs[i]);
    s += "}";
  }
  if (!t.registers->outputs.empty()) s += " OL{1=" + label + "}";
  if (!extra.empty()) s.append(" ").append(extra);
  return s;
}

}  // namespace detail

// The build's default framework with the generated lines after it.
inline Framework framework() {
  using namespace detail;
  Framework f;
  const auto build_lines = MODSETUP_DefaultModules();
  f.lines.assign(build_lines.begin(), build_lines.end());

  std::set<uint16_t> named;
  std::vector<uint16_t> managers;
  for (std::string_view l : build_lines) {
    const LineHead h = head_of(l);
    named.insert(h.module);
    managers.push_back(h.manager);
  }
  for (std::string_view l : MODSETUP_PersistentModules()) named.insert(head_of(l).module);

  std::array<Type, 18> types = {{
      {&ENV_registers, ENV_MANAGER_HANDLE, "Ext Num", 30},
      {&EBV_registers, EBV_MANAGER_HANDLE, "Ext Bool", 32},
      {&EPU_registers, EPU_MANAGER_HANDLE, "Ext Pulse", 26},
      {&SET_registers, SET_MANAGER_HANDLE, "Setpoint", 18},
      {&AND_registers, AND_MANAGER_HANDLE, "AND/OR", 50},
      {&PMG_registers, PMG_MANAGER_HANDLE, "Pulse Merge", 51},
      {&ART_registers, ART_MANAGER_HANDLE, "Arithmetic", 53},
      {&MAX_registers, MAX_MANAGER_HANDLE, "Maximum", 155},
      {&MIN_registers, MIN_MANAGER_HANDLE, "Minimum", 68},
      {&AVG_registers, AVG_MANAGER_HANDLE, "Averaging", 2},
      {&INT_registers, INT_MANAGER_HANDLE, "Integrator", 91},
      {&CNT_registers, CNT_MANAGER_HANDLE, "Counter", 44},
      {&PER_registers, PER_MANAGER_HANDLE, "Periodic", 18},
      {&OST_registers, OST_MANAGER_HANDLE, "One-Shot", 21},
      {&DIO_registers, DIO_MANAGER_HANDLE, "Digital Out", 13},
      {&PUL_registers, PUL_MANAGER_HANDLE, "Pulser", 1},
      {&DRE_registers, DRE_MANAGER_HANDLE, "Data Rec", 38},
      {&WRE_registers, WRE_MANAGER_HANDLE, "Wform Rec", 12},
  }};
  for (Type& t : types) {
    int wanted = t.count;
    for (uint16_t m : managers)
      if (m == t.manager) --wanted;
    for (uint16_t i = 0; i < t.registers->instances && wanted > 0; ++i)
      if (!named.contains(REGCAT_module_handle(*t.registers, i))) {
        t.instances.push_back(i);
        --wanted;
      }
  }
  auto& [env, ebv, epu, set, andor, pmg, art, max, min, avg, integ, cnt, per, ost, dio, pul, dre, wre] = types;
  // Switches and pulses: the generated ones, else a measurement and the
  // never-pulsing unlinked input.
  const auto ext_bool = [&](unsigned k) -> uint16_t { return ebv.any() ? ebv.out(k) : 0; };
  const auto ext_pulse = [&](unsigned k) -> uint16_t { return epu.any() ? epu.out(k) : 0; };
  const auto add = [&](std::string s) { f.generated.push_back(std::move(s)); };

  for (std::size_t k = 0; k < env.instances.size(); ++k) add(line(env, k, {}));
  for (std::size_t k = 0; k < ebv.instances.size(); ++k) add(line(ebv, k, {}, {}, "BV1"));
  for (std::size_t k = 0; k < epu.instances.size(); ++k) add(line(epu, k, {}));
  for (std::size_t k = 0; k < set.instances.size(); ++k)
    add(line(set, k, {measurement(static_cast<unsigned>(k)), ext_bool(static_cast<unsigned>(k))}));
  for (std::size_t k = 0; k < andor.instances.size(); ++k) {
    std::vector<uint16_t> in(AND_NUM_INPUTS, 0);
    if (set.any()) in[0] = set.out(k);
    in[1] = ext_bool(static_cast<unsigned>(k));
    if (k >= 25) in[2] = andor.out(k - 25);
    add(line(andor, k, in));
  }
  for (std::size_t k = 0; k < pmg.instances.size(); ++k) {
    std::vector<uint16_t> in(PMG_NUM_INPUTS, 0);
    if (andor.any()) {
      in[0] = andor.out(k, 1);
      in[PMG_ENABLE] = andor.out(k);
    }
    in[1] = ext_pulse(static_cast<unsigned>(k));
    add(line(pmg, k, in));
  }
  // Arithmetic: eight formulas each; the first 23 in a chain, each reading
  // its predecessor's first result.
  const std::array<std::string, ART_FORMULAS> formulas = {
      escaped("avg(p1(1:10),p2(1:10),p3(1:10))"), "S1*S2/1000", "sqrt(sumsq(s1:s3))", escaped("if(s4>s5,s4-s5,s5-s4)"),
      "max(s1:s8)-min(s1:s8)", "R1+R2*PR3", "c_to_f(s6)", "abs(s7)+floor(s8)"};
  constexpr std::size_t kChain = 23;
  for (std::size_t k = 0; k < art.instances.size(); ++k) {
    std::vector<uint16_t> in(ART_INPUT_RECORDS, 0);
    for (unsigned s = 0; s < ART_INPUTS; ++s) in[s] = measurement(static_cast<unsigned>(k) + s);
    if (k > 0 && k < kChain) in[0] = art.out(k - 1);
    add(line(art, k, in, formulas));
  }
  for (std::size_t k = 0; k < max.instances.size(); ++k) {
    uint16_t source = measurement(static_cast<unsigned>(k));
    // The last Maximum ends the Arithmetic chain at level 25.
    if (k + 1 == max.instances.size() && art.instances.size() >= kChain) source = art.out(kChain - 1);
    add(line(max, k, {source, ext_bool(static_cast<unsigned>(k)), ext_pulse(static_cast<unsigned>(k))}));
  }
  for (std::size_t k = 0; k < min.instances.size(); ++k)
    add(line(min, k,
             {max.any() ? max.out(k) : measurement(static_cast<unsigned>(k)), ext_bool(static_cast<unsigned>(k)),
              ext_pulse(static_cast<unsigned>(k))}));
  for (std::size_t k = 0; k < avg.instances.size(); ++k) {
    std::vector<uint16_t> in(AVG_NUM_INPUTS, 0);
    for (unsigned s = 0; s < AVG_NUM_SOURCES; ++s) in[s] = measurement(static_cast<unsigned>(k) * 16 + s);
    in[AVG_RESET] = ext_pulse(static_cast<unsigned>(k));
    add(line(avg, k, in));
  }
  for (std::size_t k = 0; k < integ.instances.size(); ++k)
    add(line(integ, k,
             {measurement(static_cast<unsigned>(k)), ext_bool(static_cast<unsigned>(k)), ext_pulse(static_cast<unsigned>(k)), 0, 0}));
  for (std::size_t k = 0; k < cnt.instances.size(); ++k)
    add(line(cnt, k, {pmg.any() ? pmg.out(k) : uint16_t{0}, ext_bool(static_cast<unsigned>(k)), ext_pulse(static_cast<unsigned>(k))}));
  for (std::size_t k = 0; k < per.instances.size(); ++k) add(line(per, k, {ext_bool(static_cast<unsigned>(k)), 0}));
  for (std::size_t k = 0; k < ost.instances.size(); ++k)
    add(line(ost, k, {ext_bool(static_cast<unsigned>(k)), per.any() ? per.out(k) : uint16_t{0}}));
  // The output ports the build's framework leaves free (its Calibration
  // Pulsers own the two LEDs).
  constexpr std::array<const char*, 13> kPorts = {
      "I/O Exp FormC 1",  "I/O Exp FormC 2",  "I/O Exp FormC 3",  "I/O Exp FormC 4",  "I/O Exp FormA 1",
      "I/O Exp FormA 2",  "I/O Exp FormA 3",  "I/O Exp FormA 4",  "On-Board FormC 1", "On-Board FormC 2",
      "On-Board FormC 3", "On-Board FormC 4", "On-Board FormA Out 1"};
  for (std::size_t k = 0; k < dio.instances.size(); ++k) {
    std::vector<std::string> setups(4);
    setups[3] = kPorts[dio.instances[k] % kPorts.size()];
    add(line(dio, k, {set.any() ? set.out(k) : uint16_t{0}, ext_pulse(static_cast<unsigned>(k)), 0, 0}, setups));
  }
  for (std::size_t k = 0; k < pul.instances.size(); ++k) add(line(pul, k, {ext_pulse(static_cast<unsigned>(k))}));
  // Recorders: a Data Recorder's depth of 100 records, Waveform Recorders
  // of format "16x96" and depth 3.
  const std::array<std::string, 1> kRecorderDepth = {"100"};
  const std::array<std::string, 4> kWaveformSetups = {"3", "", "", "16x96"};
  for (std::size_t k = 0; k < dre.instances.size(); ++k) {
    std::vector<uint16_t> in(DRE_NUM_INPUTS, 0);
    for (unsigned s = 0; s < DRE_NUM_SOURCES; ++s) in[s] = measurement(static_cast<unsigned>(k) + s);
    in[DRE_RECORD_INPUT] = ext_pulse(static_cast<unsigned>(k));
    add(line(dre, k, in, kRecorderDepth));
  }
  for (std::size_t k = 0; k < wre.instances.size(); ++k)
    add(line(wre, k, {static_cast<uint16_t>(WRE_FIRST_SOURCE + k % 6), 0, ext_pulse(static_cast<unsigned>(k)), 0},
             kWaveformSetups));

  for (const std::string& s : f.generated) f.lines.emplace_back(s);
  return f;
}

// The first line whose module is not online after an install (empty when
// all are); the fixed objects keep their own states.
inline std::string first_offline(std::span<const std::string_view> lines) {
  for (std::string_view l : lines) {
    const uint16_t module = detail::head_of(l).module;
    if (module < 0x80 || module == 0x0B80 || module == 0x1580 || (module >= 0x100 && module <= 0x102)) continue;
    AnyBuffer<16> buffer{};
    AnyData a = AnyData_MakeBuffer(buffer.data());
    if (Map2(module, VYN_READ_STATE, &a, REQUESTER_INTERNAL) != 1 || AnyData_CastTo_UINT32(&a) != 1)
      return std::string(l.substr(0, 80));
  }
  return {};
}

}  // namespace fullsize
