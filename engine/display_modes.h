// Display devices and modes: the one device "Default", its direct-colour modes and the switch
// to fullscreen at a chosen one.
//
// The mode logic reads and changes modes only through a DisplayModeDriver, so that it runs the
// same over the platform's display and over a table of modes in a test.
#pragma once

#include <cstdint>

#include "engine/k3d.h"
#include "platform/display_modes.h"

struct DisplayModeDriver {
  // Mode number index (0, 1, 2, ...); 1 and *mode filled, or 0 past the last one.
  int32_t (*query)(void* context, int32_t index, PlatformDisplayMode* mode);
  // Goes fullscreen at mode, meeting the PLATFORM_MODE_* fields given; 1 on success.
  int32_t (*change)(void* context, const PlatformDisplayMode& mode, uint32_t fields);
  // Back to the desktop's mode.
  void (*restore)(void* context);
  void* context;
};

// The platform's primary display, with window as the one that goes fullscreen.
DisplayModeDriver PlatformDisplayDriver(PlatformWindow* window);

// Builds the one-entry device list with every mode of 16 bits per pixel or more, in the
// driver's order, duplicates kept. Returns 1, or 0 with the reason in instance's errorText.
int32_t ListDisplayDevices(K3DInstance& instance, const DisplayModeDriver& driver,
                           K3DDevice** list, int32_t* count);

// Switches to width x height x bitsPerPixel (in a window of that size where windowed and the
// display lists such modes): the exact listed mode first, then that mode's fields on a
// template, then the depth followed by the size. Returns 1, or 0 with the display as it was
// (a half-done switch is restored).
int32_t SwitchToFullscreen(const DisplayModeDriver& driver, int32_t width, int32_t height,
                           int32_t bitsPerPixel, bool windowed = false);
