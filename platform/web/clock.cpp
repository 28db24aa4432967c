// The monotonic clock of the page (performance.now, which the browser keeps at a coarse
// resolution on purpose), counted in nanoseconds.
#include "platform/clock.h"

#include <time.h>

const char PlatformCounterCall[] = "clock_gettime()";

int32_t PlatformCounterFrequency(int64_t* value) {
  *value = 1000000000;
  return 1;
}

int32_t PlatformCounter(int64_t* value) {
  timespec now;
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0;
  *value = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  return 1;
}
