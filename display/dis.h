// The Display module type (class 569, "Display", prefix DIS): one front-panel
// data screen each, 90 instances 0x1D00 to 0x1D59, manager 169.
//
// A module describes its screen (type, title, up to four sources with their
// titles and units, resolution, status-bar and last-digit options) and has
// three Show pulse inputs that bring the screen to the panel. It measures
// nothing: its step only watches the Show inputs, and every change of its
// state or setup reaches the display task as message 18 whose flags are the
// module-change bits (0x1 offline, 0x2 online, 0x4 created, 0x8 destroyed,
// 0x10 type, 0x80 title, 0x100 inputs, 0x200 resolution, 0x400 status bar,
// 0x1000 last digit, 0x2000 a source title, 0x4000 a source unit, 0x8000
// show).
#pragma once
#include <array>
#include <cstdint>

#include "framework/modhelp.h"

inline constexpr uint16_t DIS_CLASS_ID = 569;
inline constexpr uint16_t DIS_FIRST_HANDLE = 0x1D00;
inline constexpr uint16_t DIS_NUM_INSTANCES = 90;
inline constexpr uint16_t DIS_MANAGER_HANDLE = 169;
inline constexpr std::size_t DIS_NUM_INPUTS = 7;  // Source1..4, Show1..3
inline constexpr std::size_t DIS_NUM_SOURCES = 4;
inline constexpr std::size_t DIS_TITLE_MAX = 25;
inline constexpr std::size_t DIS_TEXT_SIZE = DIS_TITLE_MAX + 1;

MODHELP_DECLARE_STATE(DIS, DIS_NUM_INSTANCES, DIS_NUM_INPUTS);
extern std::array<uint32_t, DIS_NUM_INSTANCES> DIS_ModuleChanges;

extern const ModuleRegisters DIS_registers;
extern const ModuleType DIS_Type;

void DIS_Factory_Init();
void DIS_PowerUp_Init();
void DIS_Operate(uint16_t instance);
// The "Screen Type" register of an instance.
uint16_t DIS_screen_type_handle(uint16_t instance);
// The number of sources a screen type takes; -1 for a value that is no type.
int DIS_sources_of_type(uint32_t type);
// The module-change bit of one of an instance's setup registers; 0 for a
// handle that is none of them.
uint32_t DIS_change_bit(uint16_t instance, uint16_t register_handle);

// Posts message 18 with these flags for every Display module; 1. (No caller
// in this program.)
int DIS_Delete_All_Cleanup();

// The setup registers of an instance, in the order of its setup list.
enum DisSetupIndex : uint16_t {
  DIS_SETUP_SCREEN_TYPE = 0,
  DIS_SETUP_SCREEN_TITLE = 1,
  DIS_SETUP_RESOLUTION = 2,
  DIS_SETUP_STATUS_BAR = 3,
  DIS_SETUP_LAST_DIGIT = 4,
  DIS_SETUP_SOURCE_TITLE = 5,  // 5..8: Source 1 Title .. Source 4 Title
  DIS_SETUP_SOURCE_UNITS = 9,  // 9..12: Source 1 Units .. Source 4 Units
};
// The handle of setup register `which` of an instance.
uint16_t DIS_setup_handle(uint16_t instance, uint16_t which);
