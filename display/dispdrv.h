// The display driver: the panel's frame buffer and its publication, with
// the two LED states, to the viewer through the viewer link (viewer_link.h).
//
// Only the display thread draws into the frame buffer and publishes. The LED
// states are atomics: the digital outputs set them from the module-execution
// thread, the publication reads them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "display/viewer_link.h"

// A one-bit raster: rows of `bytes_per_row` bytes, most significant bit
// leftmost.
struct RasterMap {
  int16_t rows;
  int16_t bytes_per_row;
  int16_t width;   // in pixels
  int16_t planes;  // 1
  uint8_t* data;
  int16_t size;  // bytes of data
};

// The global raster all panel drawing uses; its data is the frame buffer.
extern RasterMap DISPDRVscreen;

// The block's name for an identifier.
std::string DISPDRV_RAVO_sharedMemoryName(const char* identifier);

// Creates the block (2017 bytes, mode 0600, zeroed). When it cannot be
// created, or a block of that name is not ours alone, one console line says
// so and publications are skipped.
void DISPDRV_RAVO_createSharedMem(const char* identifier);
// Frame buffer to the block, then the two LED bytes.
void DISPDRV_RAVO_writeToSharedMem();
// Zeroes the block, unmaps it and removes its name.
void DISPDRV_RAVO_destroySharedMem();
// 1 while the block is open.
int DISPDRV_RAVO_isSharedMemOpen();

// LED 1 or 2 on or off (other numbers: nothing); seen at the next
// publication.
void DISPDRV_RAVO_turnOnLed(int led);
void DISPDRV_RAVO_turnOffLed(int led);
uint8_t DISPDRV_RAVO_ledState(int led);  // 1 on, 0 off; 0 for any other number

// The map's first 2015 bytes into the frame buffer, then published.
void DISPDRVshowBuffer(const RasterMap* map);
// The splash screen (template 25) with the text as its status line, drawn
// into DISPDRVscreen and shown.
void DISPDRV_showSplashScreen(const char* text);
// Zeroes the first 16 bytes of the frame buffer.
void DISPDRVinit();

// Panel-controller operations: nothing to do on the desktop.
void DISPDRVon();
void DISPDRVoff();
void DISPDRVlcdEnable();
void DISPDRVlcdDisable();
void DISPDRVbackLightOn();
void DISPDRVbackLightOff();
int DISPDRVsetLcdContrast(int value);  // 1
int DISPDRVirPortOn();                 // 1
