// PLACEHOLDER until the render window's timers land: lets everything link. Delete this file then.
#include "platform/timer.h"

int32_t PlatformSetTimer(PlatformWindow*, uintptr_t, uint32_t, PlatformTimerTick) { return 0; }
int32_t PlatformKillTimer(PlatformWindow*, uintptr_t) { return 0; }
