// The primary display's modes and the switch to fullscreen at one of them.
//
// Called on a thread that has opened the window system (platform/window.h).
#pragma once

#include <cstdint>

struct PlatformWindow;

struct PlatformDisplayMode {
  int32_t width;         // pixels
  int32_t height;        // pixels
  int32_t bitsPerPixel;  // colour depth
  int32_t refreshRate;   // Hz; 0 when the display does not say
  // Shown in a window of this size on the desktop as it is (the page's canvas sizes), not
  // fullscreen. False for every mode of a display that switches modes.
  bool windowed = false;
};

// Fields of a mode request that must be met (the others keep the current mode's values).
enum : uint32_t {
  PLATFORM_MODE_SIZE = 1,     // width and height
  PLATFORM_MODE_DEPTH = 2,    // bits per pixel
  PLATFORM_MODE_REFRESH = 4,  // refresh rate
};

// Mode number index of the primary display, in the order the display reports them, duplicates
// kept. Returns 1, or 0 when there is no such mode.
int32_t PlatformGetDisplayMode(int32_t index, PlatformDisplayMode* mode);

// Shows window fullscreen at the first listed mode that has the requested fields of mode and
// the current mode's other fields. Returns 1, or 0 with the display unchanged.
int32_t PlatformChangeDisplayMode(PlatformWindow* window, const PlatformDisplayMode& mode,
                                  uint32_t fields);

// Returns the display to the desktop's own mode.
void PlatformRestoreDisplayMode();
