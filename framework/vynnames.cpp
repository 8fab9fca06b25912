// Default names of managers, modules and registers (see vynnames.h).
#include "framework/vynnames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "framework/utils.h"

// Class id - 501: short prefix, type name, number of register names.
// clang-format off
constexpr std::array<VynModuleName, vyn_module_names_size> vyn_module_names = {{
    {"PM", "Power Meter", 84},  // 501
    {"AI", "Analog In", 5},  // 502
    {"AO", "Analog Out", 6},  // 503
    {"DI", "Digital In", 9},  // 504
    {"DO", "Digital Out", 11},  // 505
    {"PU", "Pulser", 6},  // 506
    {nullptr, nullptr, 0},  // 507
    {"SD", "SWinDemand", 13},  // 508
    {"TD", "ThrmDemand", 7},  // 509
    {"IN", "Integrator", 15},  // 510
    {"MN", "Minimum", 6},  // 511
    {"MX", "Maximum", 6},  // 512
    {"SP", "Setpoint", 21},  // 513
    {"FFT", "FFT", 4},  // 514
    {"HA", "Harmonics", 14},  // 515
    {nullptr, nullptr, 0},  // 516
    {nullptr, nullptr, 0},  // 517
    {"PT", "Periodic Tmr", 6},  // 518
    {"OS", "OneShot Tmr", 6},  // 519
    {"CN", "Counter", 10},  // 520
    {"AN", "AND/OR", 10},  // 521
    {"EL", "EventLogCtl", 5},  // 522
    {"DA", "Data Acqn", 13},  // 523
    {"CM", "Comm", 40},  // 524
    {"DIA", "Diagnostics", 19},  // 525
    {"CL", "Clock", 27},  // 526
    {"FAC", "Factory", 222},  // 527
    {nullptr, nullptr, 0},  // 528
    {nullptr, nullptr, 0},  // 529
    {nullptr, nullptr, 0},  // 530
    {"SYM", "Symm Comp", 17},  // 531
    {nullptr, nullptr, 0},  // 532
    {nullptr, nullptr, 0},  // 533
    {nullptr, nullptr, 0},  // 534
    {"SLC", "System Log Ctrl", 5},  // 535
    {"WR", "Wform Rec", 14},  // 536
    {"RE", "Data Rec", 15},  // 537
    {"LAM", "Log Acquisition", 5},  // 538
    {"SCH", "Scheduler", 7},  // 539
    {"SS", "Sag/Swell", 49},  // 540
    {"ART", "Arithmetic", 7},  // 541
    {"PG", "Pulse Merge", 5},  // 542
    {"LA", "Launching", 6},  // 543
    {"EP", "Ext Pulse", 3},  // 544
    {"EB", "Ext Bool", 3},  // 545
    {"EN", "Ext Num", 3},  // 546
    {"DD", "DDE Input", 6},  // 547
    {"MI", "Modbus Import", 22},  // 548
    {"ME", "Modbus Export", 23},  // 549
    {"LI", "LON Import", 4},  // 550
    {"LE", "LON Export", 6},  // 551
    {"HF", "HIFI", 0},  // 552
    {"MSR", "Modbus Slave", 12},  // 553
    {"DM", "Data Monitor", 8},  // 554
    {"DN", "Dist Num", 12},  // 555
    {"DB", "Dist Bool", 11},  // 556
    {"DP", "Dist Pulse", 9},  // 557
    {"ALR", "Alert", 23},  // 558
    {"CNV", "Convert", 8},  // 559
    {"LM", "Log Monitor", 22},  // 560
    {"DSE", "DNP Slave Export", 16},  // 561
    {"DSI", "DNP Slave Import", 7},  // 562
    {"DSO", "DNP Slave Options", 37},  // 563
    {"RSP", "Relative Setpoint", 16},  // 564
    {"TR", "Transient", 25},  // 565
    {"PWH", "Power Harmonics", 31},  // 566
    {"FBK", "Feedback", 4},  // 567
    {"PSE", "Profibus", 13},  // 568
    {"DIS", "Display", 39},  // 569
    {"DOP", "Display Options", 23},  // 570
    {"SCL", "Scroll", 11},  // 571
    {"STO", "Store", 7},  // 572
    {"TOU", "Time Of Use", 58},  // 573
    {"CAP", "Calibration Pulser", 11},  // 574
    {"FLK", "Flicker", 24},  // 575
    {nullptr, nullptr, 0},  // 576
    {"BIN", "Bin", 12},  // 577
    {"HEV", "Harmonics Evaluation", 16},  // 578
    {"MSE", "Mains Signaling Evaluation", 15},  // 579
    {"DAN", "Disturbance Analyzer", 23},  // 580
    {"HME", "Harmonics Measurement", 115},  // 581
    {"VSL", "Voltage Selection", 15},  // 582
    {"SLE", "Signal Limit Evaluation", 16},  // 583
    {"LOX", "Log Export", 15},  // 584
    {"SEC", "Security User", 8},  // 585
    {"SOP", "Security Options", 26},  // 586
    {"WEP", "Web Page", 9},  // 587
    {"XIM", "XML Import", 10},  // 588
    {"SUM", "Difference Summation", 11},  // 589
    {"ITC", "Instr Xformer Correction", 9},  // 590
    {"QM", "Query", 2},  // 591
    {"AVG", "Averaging", 7},  // 592
    {"MMM", "Modbus Master Map", 3},  // 593
    {"MD", "Modbus Master Device", 16},  // 594
    {"MMO", "Modbus Master Options", 8},  // 595
    {"UV", "Universal", 0},  // 596
    {"PQA", "Power Quality Aggregator", 51},  // 597
    {"DDD", "Dist Direction Detection", 19},  // 598
    {"SMM", "SNMP Mapping", 11},  // 599
    {"TRF", "Trending and Forecasting", 3},  // 600
    {"MXU", "IEC 61850 MMXU", 88},  // 601
    {"MTR", "IEC 61850 MMTR", 15},  // 602
    {"MST", "IEC 61850 MSTA", 28},  // 603
    {"MSQ", "IEC 61850 MSQI", 37},  // 604
    {"GCA", "IEC 61850 GGIO Cust AI", 49},  // 605
    {"GCD", "IEC 61850 GGIO Cust DI", 33},  // 606
    {"GIO", "IEC 61850 GGIO Onb", 38},  // 607
    {"GIE", "IEC 61850 GGIO Exp", 57},  // 608
    {"MHA", "IEC 61850 MHAI", 111},  // 609
    {"CMT", "COMTRADE", 15},  // 610
}};
// clang-format on

namespace {

// Builds the search table at compile time from the named rows of vyn_module_names. The class id
// comes from the row's position, so rows must never be moved or removed without leaving an empty
// row in their place.
constexpr std::array<SortedModuleName, sorted_module_names_size> make_sorted_module_names() {
  std::array<SortedModuleName, sorted_module_names_size> out{};
  std::size_t n = 0;
  for (std::size_t i = 0; i < vyn_module_names.size(); ++i) {
    if (vyn_module_names[i].type_name == nullptr) continue;
    // Row 14, "Harmonics", becomes class 515. The id has to be taken here, before sorting, because
    // the position is lost afterwards.
    out[n++] = {vyn_module_names[i].type_name, static_cast<uint32_t>(VYN_FIRST_MODULE_CLASS + i)};
  }
  // This must be the same byte order that module_name_search compares by, or its halving steps
  // would go the wrong way. Upper case sorts before lower case, so "AND/OR" comes before "Alert".
  std::sort(out.begin(), out.end(), [](const SortedModuleName& x, const SortedModuleName& y) {
    return std::string_view(x.name) < std::string_view(y.name);
  });
  return out;
}

constexpr std::size_t count_named_rows() {
  std::size_t n = 0;
  for (const VynModuleName& row : vyn_module_names) n += row.type_name != nullptr ? 1 : 0;
  return n;
}
// With more named rows than entries the fill would run past the array; with fewer, null names
// would be left over for the sort to read.
static_assert(count_named_rows() == sorted_module_names_size, "every named row has one sorted entry");

// Answers null both for an id outside the table and for an empty row such as 507, so callers need
// one test only and can then use type_name without checking it.
const VynModuleName* vyn_row(uint32_t class_id) {
  if (class_id < VYN_FIRST_MODULE_CLASS || class_id - VYN_FIRST_MODULE_CLASS >= vyn_module_names.size()) return nullptr;
  const VynModuleName& row = vyn_module_names[class_id - VYN_FIRST_MODULE_CLASS];
  return row.type_name == nullptr ? nullptr : &row;
}

// Copies the text only when it is shorter than the buffer.
char* conditional_return(char* buffer, std::size_t size, const char* text) {
  const std::size_t n = std::strlen(text);
  // Equality fails too, because the terminator needs a byte: "Power Meter" has 11 characters and
  // needs a buffer of 12. On failure the buffer is left untouched, never filled with a cut name.
  if (buffer == nullptr || n >= size) return nullptr;
  std::memcpy(buffer, text, n + 1);
  return buffer;
}

// The list is created on the first call, so it can be used whatever the order in which static
// objects are initialised. It is shared by all callers and has no lock.
std::vector<const ModuleRegisters*>& fixture_modules() {
  static std::vector<const ModuleRegisters*> modules;
  return modules;
}

// The first module with the class id decides, even when its own list is empty. The result is a
// view into that module's names, not a copy.
std::span<const char* const> names_in(std::span<const ModuleRegisters* const> modules, uint32_t class_id) {
  for (const ModuleRegisters* m : modules)
    if (m != nullptr && m->class_id == class_id) return m->register_names;
  return {};
}

}  // namespace

constexpr std::array<SortedModuleName, sorted_module_names_size> sorted_module_names = make_sorted_module_names();

std::span<const char* const> VYNNAMES_register_names(uint32_t class_id) {
  std::span<const char* const> names = names_in(REGCAT_all_modules(), class_id);
  // The fixtures serve only as a fallback: they are asked when the catalogue has no such class or
  // has it without names, so they cannot replace names already found there.
  if (names.empty()) names = names_in(fixture_modules(), class_id);
  return names;
}

void VYNNAMES_use_fixture_modules(std::span<const ModuleRegisters* const> fixtures) {
  // Each call replaces the former list, and an empty span clears it. Only the pointers are copied,
  // so the modules must outlive their use here.
  fixture_modules().assign(fixtures.begin(), fixtures.end());
}

char* get_manager_name(char* buffer, std::size_t size, uint32_t class_id) {
  // The manager class has a fixed name and is answered before the table is consulted. Other
  // classes get the plural form, such as "Power Meter Modules" for 501.
  if (class_id == VYN_MANAGER_CLASS) return conditional_return(buffer, size, "Feature Manager");
  const VynModuleName* row = vyn_row(class_id);
  if (row == nullptr) return nullptr;
  // The longest type name has 26 characters, so the text fits with room to spare; a much longer
  // name in the table would need this size checked again.
  char text[96];
  std::snprintf(text, sizeof text, "%s Modules", row->type_name);
  return conditional_return(buffer, size, text);
}

// Class 502 with instance 3 gives "Analog In 3", a form that parse_module_name reads back.
// Instance 0 gives the bare type name, which the parser rejects for lack of a number.
char* get_module_name(char* buffer, std::size_t size, uint32_t class_id, uint32_t instance_number) {
  const VynModuleName* row = vyn_row(class_id);
  if (row == nullptr) return nullptr;
  char text[96];
  if (instance_number != 0)
    std::snprintf(text, sizeof text, "%s %u", row->type_name, static_cast<unsigned>(instance_number));
  else
    std::snprintf(text, sizeof text, "%s", row->type_name);
  return conditional_return(buffer, size, text);
}

// Zero for the module or register number leaves that part out. With prefix "AI", module 3, the
// name "Scaled" and register 2 the text is "AI3 Scaled 2"; without the module it is "Scaled 2",
// without the register "AI3 Scaled".
char* get_register_name(char* buffer, std::size_t size, uint32_t class_id, uint32_t module_number, uint16_t name_index,
                        uint32_t register_number) {
  const VynModuleName* row = vyn_row(class_id);
  if (row == nullptr) return nullptr;
  const std::span<const char* const> names = VYNNAMES_register_names(class_id);
  // The index is checked against the list actually found, not against the count in
  // vyn_module_names. A class without a list therefore answers null for every index, as does a gap
  // within a list.
  if (name_index >= names.size() || names[name_index] == nullptr) return nullptr;
  const char* name = names[name_index];
  const unsigned m = module_number;
  const unsigned r = register_number;
  char text[160];
  if (m != 0 && r != 0)
    std::snprintf(text, sizeof text, "%s%u %s %u", row->prefix, m, name, r);
  else if (m != 0)
    std::snprintf(text, sizeof text, "%s%u %s", row->prefix, m, name);
  else if (r != 0)
    std::snprintf(text, sizeof text, "%s %u", name, r);
  else
    std::snprintf(text, sizeof text, "%s", name);
  return conditional_return(buffer, size, text);
}

namespace {
constexpr std::size_t MAX_MODULE_NAME = 64;  // a longer text names no module
bool name_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
}  // namespace

// Works from the end of the text towards the front. In "Analog In #12 " the last blank is dropped,
// the digits start at position 11, the name ends at 9, and the search for "Analog In" gives class
// 502, instance 12. The output is written only on success.
int parse_module_name(const char* text, ParsedModuleName* out) {
  if (text == nullptr || out == nullptr) return 0;
  // Reading one character past the limit is enough to tell that a text is too long, without going
  // through the rest. Trailing blanks count towards the limit.
  std::size_t end = strnlen(text, MAX_MODULE_NAME + 1);
  if (end > MAX_MODULE_NAME) return 0;
  while (end > 0 && name_blank(text[end - 1])) --end;
  // Only the last run of digits is the number, so digits within a type name stay part of it: "IEC
  // 61850 MMXU 1" splits into "IEC 61850 MMXU" and 1.
  std::size_t digits = end;
  while (digits > 0 && text[digits - 1] >= '0' && text[digits - 1] <= '9') --digits;
  if (digits == end) return 0;  // no number
  uint32_t number = 0;
  for (std::size_t i = digits; i < end; ++i) {
    const auto digit = static_cast<uint32_t>(text[i] - '0');
    // The test comes before the multiplication so that the value cannot wrap: 4294967295 is still
    // exact, while 4294967296 stays at the maximum, as do longer numbers.
    number = number > (UINT32_MAX - digit) / 10 ? UINT32_MAX : number * 10 + digit;
  }
  // Instance 0 stands for a name without a number in get_module_name, so "Power Meter 0" names no
  // module.
  if (number == 0) return 0;
  std::size_t name_end = digits;
  while (name_end > 0 && (name_blank(text[name_end - 1]) || text[name_end - 1] == '#')) --name_end;
  // Nothing but a number, such as "12" or "#12", has no type name to look up.
  if (name_end == 0) return 0;
  // The length marks the end of the name, so the text needs no copy or cut. Case must match, and
  // leading blanks are not skipped, so a text that starts with one finds nothing.
  const uint32_t class_id = module_name_search(sorted_module_names.data(), sorted_module_names.size(), text, name_end);
  if (class_id == 0) return 0;
  out->class_id = class_id;
  out->instance = number;
  return 1;
}
