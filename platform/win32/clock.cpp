// The high-resolution counter: the system's performance counter.
#include "platform/clock.h"

#include "win32.h"

// Reads the system's tick counter and its rate; a tick difference divided by the rate gives
// seconds.
const char PlatformCounterCall[] = "QueryPerformanceCounter()";

int32_t PlatformCounterFrequency(int64_t* value) {
  LARGE_INTEGER frequency;
  // On failure or zero, the caller's value is left unwritten.
  if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart == 0) return 0;
  *value = frequency.QuadPart;
  return 1;
}

int32_t PlatformCounter(int64_t* value) {
  LARGE_INTEGER counter;
  if (!QueryPerformanceCounter(&counter) || counter.QuadPart == 0) return 0;
  *value = counter.QuadPart;
  return 1;
}
