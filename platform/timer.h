// Window timers, delivered through the render window's message loop on the thread that owns
// the window.
#pragma once

#include <cstdint>

struct PlatformWindow;

// The platform's names for the calls below, for failure texts ("SetTimer()", "KillTimer()").
extern const char PlatformSetTimerCall[];
extern const char PlatformKillTimerCall[];

// Called on the window's thread for each expiry of timer id.
typedef void (*PlatformTimerTick)(PlatformWindow* window, uintptr_t id);

// Starts (or restarts) timer id on window with the given period. Callable from any thread.
// Returns 1, or 0 when the window does not exist or the timer cannot be made.
int32_t PlatformSetTimer(PlatformWindow* window, uintptr_t id, uint32_t periodMs,
                         PlatformTimerTick tick);

// Stops timer id of window. Returns 1, or 0 when there was no such timer.
int32_t PlatformKillTimer(PlatformWindow* window, uintptr_t id);
