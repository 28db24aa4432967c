// Message numbers delivered to window procedures by the render window's message loop, and the
// key codes of its key-down messages. They keep the values of the system's own platform, so
// every backend delivers the same numbers.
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

// Key codes of the keys a show may care about. Letters and digits are their upper-case ASCII
// codes ('A'..'Z', '0'..'9'); F1..F12 follow one another from PLATFORM_KEY_F1.
enum : uint32_t {
  PLATFORM_KEY_BACKSPACE = 0x08,
  PLATFORM_KEY_TAB = 0x09,
  PLATFORM_KEY_RETURN = 0x0D,
  PLATFORM_KEY_ESCAPE = 0x1B,
  PLATFORM_KEY_SPACE = 0x20,
  PLATFORM_KEY_LEFT = 0x25,
  PLATFORM_KEY_UP = 0x26,
  PLATFORM_KEY_RIGHT = 0x27,
  PLATFORM_KEY_DOWN = 0x28,
  PLATFORM_KEY_F1 = 0x70,
};
