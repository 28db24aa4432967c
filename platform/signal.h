// Named auto-reset completion signals, shared by name within the process: one thread creates a
// signal and waits on it, another opens it by name and sets it. A signal ceases to exist when
// its last handle is closed, so a late setter whose waiter gave up finds nothing to set.
#pragma once

#include <cstdint>

struct PlatformSignal;

// Creates the signal name, not set, or opens it when it exists already. Null on failure.
PlatformSignal* PlatformCreateSignal(const char* name);
// Opens the existing signal name. Null when there is none.
PlatformSignal* PlatformOpenSignal(const char* name);
void PlatformSetSignal(PlatformSignal* signal);
// Waits until the signal is set, then clears it. Returns 1, or 0 when timeoutMs passed first.
int32_t PlatformWaitSignal(PlatformSignal* signal, uint32_t timeoutMs);
void PlatformCloseSignal(PlatformSignal* signal);
