// The Web Page module (class 587, "Web Page", prefix "WEP"; 50 instances,
// handles 0x2680 to 0x26B1, manager 0xBE): one page of the meter's web
// server. Up to 50 linked registers (numeric, boolean or bounded numeric),
// the page's title and location, an XSLT stylesheet, the gatewayed device's
// namespace and name, the HTML refresh rate and the HTTP expiry. The step
// does nothing: the web server (netmods/websrv.h) reads a page through the
// methods 30051 to 30059. Going online checks the setup, above all that no
// other module serves the location.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/modhelp.h"

inline constexpr uint16_t WEP_CLASS_ID = 587;
inline constexpr uint16_t WEP_FIRST_HANDLE = 0x2680;
inline constexpr uint16_t WEP_NUM_INSTANCES = 50;
inline constexpr uint16_t WEP_MANAGER_HANDLE = 0x00BE;
inline constexpr std::size_t WEP_NUM_INPUTS = 50;  // Source 1 to 50

// Text sizes: the longest text and its NUL.
inline constexpr std::size_t WEP_TEXT_SIZE = 81;   // title, location, namespace, name: 80 characters
inline constexpr std::size_t WEP_XSLT_SIZE = 256;  // the stylesheet: 255 characters

// The methods the web server reads a page with. 30051 and 30052 take a
// source index 0 to 49; the texts are written into the caller's buffer
// (at least WEP_XSLT_SIZE bytes), typed as text (28).
inline constexpr uint16_t WEP_READ_SOURCE_LABEL = 30051;  // the linked register's label
inline constexpr uint16_t WEP_READ_SOURCE_VALUE = 30052;  // its value as text
inline constexpr uint16_t WEP_READ_TITLE = 30053;
inline constexpr uint16_t WEP_READ_XSLT = 30054;
inline constexpr uint16_t WEP_READ_REFRESH_RATE = 30055;  // as text, "%lu"
inline constexpr uint16_t WEP_READ_EXPIRES = 30056;       // unsigned 32-bit
inline constexpr uint16_t WEP_READ_LOCATION = 30057;
inline constexpr uint16_t WEP_READ_NAMESPACE = 30058;    // "Default": the Factory module's Device Namespace
inline constexpr uint16_t WEP_READ_DEVICE_NAME = 30059;  // "Default": the Factory module's Device Name

// The characters of a page location and of the gatewayed device's strings.
inline constexpr const char* WEP_ValidChars = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-.";
// True when every character of `text` is one of WEP_ValidChars.
bool WEP_is_valid_text(const char* text);

MODHELP_DECLARE_STATE(WEP, WEP_NUM_INSTANCES, WEP_NUM_INPUTS);

using WepTexts = std::array<std::array<char, WEP_TEXT_SIZE>, WEP_NUM_INSTANCES>;
extern WepTexts WEP_PageTitle_Text, WEP_PageLocation_Text, WEP_Namespace_Text, WEP_DeviceName_Text;
extern std::array<std::array<char, WEP_XSLT_SIZE>, WEP_NUM_INSTANCES> WEP_Xslt_Text;
extern std::array<AnyData, WEP_NUM_INSTANCES> WEP_PageTitle, WEP_PageLocation, WEP_XsltStylesheet, WEP_Namespace,
    WEP_DeviceName, WEP_RefreshRate, WEP_Expires;

extern const ModuleRegisters WEP_registers;
extern const ModuleType WEP_Type;

inline uint16_t WEP_GetModuleIndexFromHandle(uint16_t handle) {
  return static_cast<uint16_t>(handle - WEP_FIRST_HANDLE);
}

void WEP_Factory_Init();
void WEP_PowerUp_Init();
// The step: nothing to do.
void WEP_Operate(uint16_t instance);
// The texts a new instance starts with: "Web Page Module <n>", "webpage<n>".
void WEP_set_instance_defaults(uint16_t instance);
