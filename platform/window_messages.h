// Message numbers delivered to window procedures by the render window's message loop. They
// keep the values of the system's own platform, so either backend delivers the same numbers.
#pragma once

#include <cstdint>

enum : uint32_t {
  PLATFORM_WM_CREATE = 0x0001,
  PLATFORM_WM_DESTROY = 0x0002,
  PLATFORM_WM_CLOSE = 0x0010,    // the window's close request (close box, Alt+F4)
  PLATFORM_WM_KEYDOWN = 0x0100,  // wParam: key code
  PLATFORM_WM_CHAR = 0x0102,     // wParam: character code; Escape is 27
  PLATFORM_WM_TIMER = 0x0113,    // wParam: timer identifier
  PLATFORM_WM_USER = 0x0400,
};
