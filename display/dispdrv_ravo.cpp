/*
 * Keeps the panel's picture in a private frame buffer and copies it, with two LED states, into a
 * shared memory block for the viewer. Drawing goes through DISPDRVscreen, which points at that
 * buffer, so a change stays invisible until the next publication. The block has to be created
 * first; until then publishing does nothing while drawing still works. The LED states may change
 * from another thread and are picked up when a picture is published. The splash screen and the LED
 * switches are also handed to the file system and the digital outputs.
 */
#include <array>
#include <atomic>
#include <cstring>

#include "display/dis_tsk.h"
#include "display/dispdrv.h"
#include "display/font.h"
#include "display/screen.h"
#include "framework/output.h"
#include "host/console_io.h"
#include "host/named_objects.h"
#include "storage/filesys.h"

namespace {

std::array<uint8_t, DISP_RASTER_BYTES> _dispdrvScreenbuf{};
// LED 1 is the watt LED and LED 2 the var LED in the functions below.
std::atomic<int> dispdrv_ravo_wattLedStatus{0};
std::atomic<int> dispdrv_ravo_varLedStatus{0};
NamedSharedMemory dispdrv_ravo_sm;

const char kSplashPicture[] = " ";

}  // namespace

// Slot 0 stays fixed. Slot 1 is the status line, which DISPDRV_showSplashScreen fills for the
// length of one drawing.
ScreenParams startupScreen = [] {
  ScreenParams p{};
  p.id = SCREEN_ID_SPLASH;
  p.data[0] = kSplashPicture;
  p.attributes[0] = 1;
  return p;
}();

// The size field is an int16_t, so the raster has to stay below 32768 bytes.
RasterMap DISPDRVscreen{DISP_ROWS, DISP_BYTES_PER_ROW,       DISP_WIDTH,
                        1,         _dispdrvScreenbuf.data(), static_cast<int16_t>(DISP_RASTER_BYTES)};

std::string DISPDRV_RAVO_sharedMemoryName(const char* identifier) {
  return std::string(DISP_SHARED_MEMORY_NAME) + (identifier != nullptr ? identifier : "");
}

void DISPDRV_RAVO_createSharedMem(const char* identifier) {
  const std::string name = DISPDRV_RAVO_sharedMemoryName(identifier);
  const NamedResult r = dispdrv_ravo_sm.create(name, DISP_SHARED_MEMORY_BYTES);
  if (r != NamedResult::Ok)
    CON_printf("Display shared memory %s %s: the panel is not published\n", name.c_str(), HOST_named_result_text(r));
}

void DISPDRV_RAVO_writeToSharedMem() {
  uint8_t* block = dispdrv_ravo_sm.data();
  if (block == nullptr) return;
  std::memcpy(block, _dispdrvScreenbuf.data(), DISP_RASTER_BYTES);
  block[DISP_LED1_OFFSET] = static_cast<uint8_t>(dispdrv_ravo_wattLedStatus.load());
  block[DISP_LED2_OFFSET] = static_cast<uint8_t>(dispdrv_ravo_varLedStatus.load());
}

// The block is zeroed while it is still mapped, so a viewer that stays attached sees a blank panel
// and not the last picture.
void DISPDRV_RAVO_destroySharedMem() {
  if (dispdrv_ravo_sm.data() != nullptr) std::memset(dispdrv_ravo_sm.data(), 0, DISP_SHARED_MEMORY_BYTES);
  dispdrv_ravo_sm.close();
  dispdrv_ravo_sm.unlink();
}

int DISPDRV_RAVO_isSharedMemOpen() { return dispdrv_ravo_sm.is_open() ? 1 : 0; }

void DISPDRV_RAVO_turnOnLed(int led) {
  if (led == 1) dispdrv_ravo_wattLedStatus.store(1);
  if (led == 2) dispdrv_ravo_varLedStatus.store(1);
}

void DISPDRV_RAVO_turnOffLed(int led) {
  if (led == 1) dispdrv_ravo_wattLedStatus.store(0);
  if (led == 2) dispdrv_ravo_varLedStatus.store(0);
}

uint8_t DISPDRV_RAVO_ledState(int led) {
  if (led == 1) return static_cast<uint8_t>(dispdrv_ravo_wattLedStatus.load());
  if (led == 2) return static_cast<uint8_t>(dispdrv_ravo_varLedStatus.load());
  return 0;
}

void DISPDRVshowBuffer(const RasterMap* map) {
  if (map == nullptr || map->data == nullptr) return;
  // DISPDRVscreen already points at the frame buffer, so copying it would be copying memory onto
  // itself. Another map replaces only as many bytes as it has, up to the raster's size, and the
  // rest of the picture stays.
  if (map->data != _dispdrvScreenbuf.data()) {
    const std::size_t n =
        map->size < static_cast<int16_t>(DISP_RASTER_BYTES) ? static_cast<std::size_t>(map->size) : DISP_RASTER_BYTES;
    std::memcpy(_dispdrvScreenbuf.data(), map->data, n);
  }
  DISPDRV_RAVO_writeToSharedMem();
}

void DISPDRV_showSplashScreen(const char* text) {
  startupScreen.data[1] = text;
  startupScreen.attributes[1] = 1;
  FONTfillRasterMap(0, &DISPDRVscreen);
  SCREENrasterize(&startupScreen, &DISPDRVscreen);
  DISPDRVshowBuffer(&DISPDRVscreen);
  // The text belongs to the caller, so the slot is emptied before returning and no pointer to it
  // is kept.
  startupScreen.attributes[1] = 0;
  startupScreen.data[1] = nullptr;
}

constinit const FilesysSplash DISPDRV_FilesysSplash{DISPDRV_showSplashScreen};
PROVIDE(FILESYS_Splash, DISPDRV_FilesysSplash);

namespace {
// The flag is an atomic, so the outputs can ask from their own thread.
bool display_test_running() { return DIS_TSK_getDisplayTestModeState() != 0; }
}  // namespace
constinit const OutputFrontPanelLeds DISPDRV_FrontPanelLeds{DISPDRV_RAVO_turnOnLed, DISPDRV_RAVO_turnOffLed,
                                                            display_test_running};
PROVIDE(OUTPUT_FrontPanelLeds, DISPDRV_FrontPanelLeds);

// The buffer starts out zeroed, as static storage does.
void DISPDRVinit() { std::memset(_dispdrvScreenbuf.data(), 0, 16); }

void DISPDRVon() {}
void DISPDRVoff() {}
void DISPDRVlcdEnable() {}
void DISPDRVlcdDisable() {}
void DISPDRVbackLightOn() {}
void DISPDRVbackLightOff() {}
int DISPDRVsetLcdContrast(int) { return 1; }
int DISPDRVirPortOn() { return 1; }
