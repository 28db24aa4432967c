// The counter of SDL, which needs no initialisation.
#include "platform/clock.h"

#include <SDL.h>

// The counter is read through this layer's own call; SDL's cannot fail.
const char PlatformCounterCall[] = "PlatformCounter()";

int32_t PlatformCounterFrequency(int64_t* value) {
  Uint64 frequency = SDL_GetPerformanceFrequency();
  if (frequency == 0) return 0;
  *value = static_cast<int64_t>(frequency);
  return 1;
}

int32_t PlatformCounter(int64_t* value) {
  Uint64 counter = SDL_GetPerformanceCounter();
  if (counter == 0) return 0;
  *value = static_cast<int64_t>(counter);
  return 1;
}
