// The viewer link: what this program and a panel viewer agree on.
//
// The block: "/VYNTulmOM_sharedMemory" followed by the viewer identifier,
// 2017 bytes, no header:
//   0..2014  the raster, 65 rows of 31 bytes, row 0 at the top; pixel (x, y)
//            is bit 7 - x % 8 of byte 31 y + x / 8 (1 = drawn)
//   2015     LED 1 (the watt LED): 1 on, 0 off
//   2016     LED 2 (the var LED): 1 on, 0 off
// The program creates it (mode 0600, zeroed), publishes into it after each
// display message it serves, and zeroes and removes it at shut-down. The
// viewer polls it.
//
// The buttons: five auto-reset events (named semaphores, mode 0600), each
// name followed by the identifier, signalled by the viewer: one per button
// when it is pressed, and the release event when the button is let go.
#pragma once
#include <array>
#include <cstddef>

inline constexpr int DISP_ROWS = 65;
inline constexpr int DISP_BYTES_PER_ROW = 31;
inline constexpr int DISP_WIDTH = 248;
inline constexpr std::size_t DISP_RASTER_BYTES = 2015;
inline constexpr std::size_t DISP_SHARED_MEMORY_BYTES = 2017;
inline constexpr std::size_t DISP_LED1_OFFSET = 2015;
inline constexpr std::size_t DISP_LED2_OFFSET = 2016;
inline constexpr const char* DISP_SHARED_MEMORY_NAME = "/VYNTulmOM_sharedMemory";

// The events in the order the button thread waits on them.
inline constexpr int BTN_EVENTS = 5;
inline constexpr int BTN_UP_EVENT = 0;
inline constexpr int BTN_DOWN_EVENT = 1;
inline constexpr int BTN_ENTER_EVENT = 2;
inline constexpr int BTN_DEMAND_EVENT = 3;
inline constexpr int BTN_RELEASE_EVENT = 4;
inline constexpr std::array<const char*, BTN_EVENTS> BTN_RAVO_eventNames = {
    "/VYNTulmOM_btnUpEvent", "/VYNTulmOM_btnDwnEvent", "/VYNTulmOM_btnEntEvent", "/VYNTulmOM_btnDmdEvent",
    "/VYNTulmOM_btnRelEvent"};
