// OpenGL contexts on render windows. Everything here runs on the window's own thread.
#pragma once

#include <cstdint>

struct PlatformWindow;
struct PlatformGlContext;

// Creates a context for window (a compatibility context: OpenGL 1.1 immediate mode works).
// Null on failure.
PlatformGlContext* PlatformCreateGlContext(PlatformWindow* window);
// Returns 1, or 0 on failure.
int32_t PlatformMakeGlContextCurrent(PlatformWindow* window, PlatformGlContext* context);
// Leaves the calling thread without a current context.
void PlatformReleaseGlContext(PlatformWindow* window);
void PlatformDeleteGlContext(PlatformGlContext* context);
void PlatformSwapBuffers(PlatformWindow* window);
// Waits for interval vertical blanks per swap. Returns 1, or 0 when the driver does not offer it.
int32_t PlatformSetSwapInterval(int32_t interval);
