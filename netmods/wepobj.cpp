// The Web Page module's state, registers, initialisation and (empty) step.
#include <cstdio>
#include <cstring>

#include "netmods/wep.h"

// Holds the module's per-instance state and describes its setup registers to the framework. Each
// text setup is declared with its AnyData array and a strided view of its character table, so the
// shared helpers can reach any instance's text from one declaration. Factory and power-up
// initialisation hand the type description to those helpers, while the functions for default texts
// and valid characters serve the hooks of the type description.
MODHELP_DEFINE_STATE(WEP, WEP_NUM_INSTANCES, WEP_NUM_INPUTS);
WepTexts WEP_PageTitle_Text{}, WEP_PageLocation_Text{}, WEP_Namespace_Text{}, WEP_DeviceName_Text{};
std::array<std::array<char, WEP_XSLT_SIZE>, WEP_NUM_INSTANCES> WEP_Xslt_Text{};
std::array<AnyData, WEP_NUM_INSTANCES> WEP_PageTitle{}, WEP_PageLocation{}, WEP_XsltStylesheet{}, WEP_Namespace{},
    WEP_DeviceName{}, WEP_RefreshRate{}, WEP_Expires{};

namespace {

// The array has a fixed size of 9: a tenth name would not compile, but a removed one would leave a
// null pointer at the end.
constexpr std::array<const char*, 9> kRegisterNames = {"Source",
                                                       "Page Title",
                                                       "Page Location",
                                                       "XSLT Stylesheet",
                                                       "Gatewayed Device Namespace",
                                                       "Gatewayed Device Name",
                                                       "HTML Refresh Rate",
                                                       "HTTP Expires",
                                                       "Event"};

constexpr NBBounds WEP_HTML_Refresh_Rate_Bounds{ADT_UINT32, 0, 0, 604800, ADT_UINT32};
constexpr NBBounds WEP_HTTP_Expires_Bounds{ADT_UINT32, 0, 2, 604800, ADT_UINT32};

// Every setup register has two handle runs: instances 1 to 32, then 33 to 50.
constexpr ModuleRuns runs(uint16_t first, uint16_t second) { return MODHELP_runs({{1, 32, first}, {33, 50, second}}); }

// S is deduced from the table, so the stride follows the text size: instance i's text starts i x S
// characters after the first one.
template <std::size_t S>
constexpr Strided<char> texts(std::array<std::array<char, S>, WEP_NUM_INSTANCES>& table) {
  return Strided<char>{table[0].data(), static_cast<std::ptrdiff_t>(S)};
}

// In the order of method 1004.
constexpr std::array<RegisterDecl, 7> kSetups = {{
    MODHELP_string(1, runs(0x5745, 0x9A1A), WEP_PageTitle, WEP_TEXT_SIZE, "", texts(WEP_PageTitle_Text)),
    MODHELP_string(2, runs(0x5765, 0x9A2C), WEP_PageLocation, WEP_TEXT_SIZE, "", texts(WEP_PageLocation_Text)),
    MODHELP_string(3, runs(0x5785, 0x9A3E), WEP_XsltStylesheet, WEP_XSLT_SIZE, "", texts(WEP_Xslt_Text)),
    MODHELP_string(4, runs(0x57A5, 0x9A50), WEP_Namespace, WEP_TEXT_SIZE, "Default", texts(WEP_Namespace_Text)),
    MODHELP_string(5, runs(0x57C5, 0x9A62), WEP_DeviceName, WEP_TEXT_SIZE, "Default", texts(WEP_DeviceName_Text)),
    MODHELP_bounded(6, runs(0x478A, 0xB892), WEP_RefreshRate, &WEP_HTML_Refresh_Rate_Bounds),
    MODHELP_bounded(7, runs(0x47AA, 0xB8A4), WEP_Expires, &WEP_HTTP_Expires_Bounds),
}};

}  // namespace

constinit const ModuleRegisters WEP_registers{WEP_CLASS_ID, WEP_FIRST_HANDLE, 0,  WEP_NUM_INSTANCES,
                                              {},           kSetups,          {}, kRegisterNames};

// An empty string passes, so callers that need a text test for that themselves. The loop stops
// before the terminator, which strchr would otherwise find in any string.
bool WEP_is_valid_text(const char* text) {
  for (const char* p = text; *p != '\0'; ++p)
    if (std::strchr(WEP_ValidChars, *p) == nullptr) return false;
  return true;
}

// `i` counts from 0 and the texts from 1: instance 0 gets "Web Page Module 1" and "webpage1". The
// number keeps the default locations distinct, which the online check needs, since it refuses a
// location shared with another online module.
void WEP_set_instance_defaults(uint16_t i) {
  std::snprintf(WEP_PageTitle_Text[i].data(), WEP_TEXT_SIZE, "Web Page Module %u", static_cast<unsigned>(i + 1));
  std::snprintf(WEP_PageLocation_Text[i].data(), WEP_TEXT_SIZE, "webpage%u", static_cast<unsigned>(i + 1));
}

void WEP_Factory_Init() { MODHELP_factory_init(WEP_Type); }

void WEP_PowerUp_Init() { MODHELP_powerup_init(WEP_Type); }

// Nothing is computed per cycle, because sources are read when a method asks for them. The
// function exists because the type's sequencer entry names it as the step.
void WEP_Operate(uint16_t) {}
