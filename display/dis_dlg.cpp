/*
 * Turns a dialog code into a picture on the panel. The code is looked up in a fixed table, the
 * entry's texts are placed in one shared two-line template, and the template is rasterized over a
 * cleared raster. The status bar is added last, before the raster is shown. One code bypasses the
 * table and goes to the information page.
 */
#include "display/dis_dlg.h"

#include <array>

#include "display/dis_dat.h"
#include "display/dispdrv.h"
#include "display/font.h"
#include "display/screen.h"

namespace {

// An entry with one line has a null second text, because the caller's text takes that place.
constexpr std::array<DialogMessage, 15> messages = {{
    {11, "INFORMATION", 1, "CURRENT CONTRAST VALUE", nullptr},
    {15, "ERROR", 1, "DEMAND LOCKOUT", nullptr},
    {16, "DEMAND RESET", 1, "RESET COMPLETED", nullptr},
    {17, "DEMAND RESET", 1, "HOLD TO CONTINUE", nullptr},
    {24, "MASTER RESET", 1, "IN PROGRESS", nullptr},
    {26, "WARNING", 1, "RESET FAILED", nullptr},
    {27, "MASTER RESET", 1, "HOLD TO CONTINUE", nullptr},
    {28, "PASSWORD RESET", 1, "PASSWORD SET TO DEFAULT", nullptr},
    {29, "PASSWORD RESET", 1, "HOLD TO CONTINUE", nullptr},
    {30, "PASSWORD WARNING", 1, "THIS IS THE DEFAULT PASSWORD", nullptr},
    {31, "INFORMATION", 2, "CONFIGURATION MODE", "LOCKED OUT"},
    {35, "MASTER RESET", 1, "COMPLETED", nullptr},
    {36, "MASTER RESET", 2, "UNAVAILABLE IN", "TEST MODE"},
    {37, "LOCKED METER", 2, "PARTIAL RESET", "IN PROGRESS"},
    {38, "LOCKED METER", 2, "PARTIAL RESET", "COMPLETED"},
}};

constexpr uint32_t kFirstInformationPage = 32;

ScreenParams dialogScreen{SCREEN_ID_TWO_LINE_DIALOG, {}, {}};

void DIS_DLG_WriteToDisplay(const DialogMessage& entry, ScreenParams* record, const char* text) {
  // The record is reused by the dialogs, so items of the previous one must be cleared first.
  record->attributes.fill(0);
  record->data.fill(nullptr);
  record->data[0] = entry.title;
  record->data[4] = entry.first;
  // For a two-line entry the caller's text is ignored.
  record->data[5] = entry.lines == 2 ? entry.second : text;
  record->attributes[0] = record->attributes[4] = record->attributes[5] = 1;
  FONTfillRasterMap(0, &DISPDRVscreen);
  SCREENrasterize(record, &DISPDRVscreen);
  DIS_DAT_ApplyStatusBar(&DISPDRVscreen);
  DISPDRVshowBuffer(&DISPDRVscreen);
}

}  // namespace

const DialogMessage* DIS_DLG_find(uint32_t code) {
  for (const DialogMessage& m : messages)
    if (m.code == code) return &m;
  return nullptr;
}

void DIS_DLG_HandleDialogEvent(uint32_t code, const char* text) {
  // Checked before the lookup, since code 32 has no table entry and would otherwise draw nothing.
  if (code == kFirstInformationPage) {
    DIS_DAT_DrawPatentScreen(0);
    return;
  }
  if (const DialogMessage* entry = DIS_DLG_find(code)) DIS_DLG_WriteToDisplay(*entry, &dialogScreen, text);
}
