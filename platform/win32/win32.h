// What the files of the Win32 backend share: the system's headers, and how the platform layer's
// handles map onto the system's own.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>

#include "platform/window.h"

// A PlatformWindow is the window's HWND itself, so that the system tells live windows from
// destroyed ones and every call can be made on the handle directly.
inline HWND HwndOf(PlatformWindow* window) { return reinterpret_cast<HWND>(window); }
inline PlatformWindow* WindowOf(HWND window) { return reinterpret_cast<PlatformWindow*>(window); }

// The executable's own module: the instance of its window classes, dialogs and resources.
inline HINSTANCE ProgramModule() { return GetModuleHandleA(nullptr); }

// What the backend keeps per render window (window.cpp), reached from the OpenGL context's code.
struct WindowRecord {
  PlatformWindowProc procedure;
  PlatformPixelFormat pixelFormat;  // set on the device context when the GL context is made
  HDC deviceContext;                // the window's own (CS_OWNDC), null until then
};

// Null for a window that is not one of the backend's.
WindowRecord* WindowRecordOf(HWND window);
