// The display driver's splash screen, which the file-system start-up shows
// while it formats a drive. display/pending_splash.cpp stands in until the
// display driver is built, and draws nothing.
#pragma once

// Draws the splash-screen template with one line of text into the display
// raster and shows it at once (" " clears the line).
void DISPDRV_showSplashScreen(const char* text);
